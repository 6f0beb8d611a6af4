/*
 * Creates pageCount child pages, each sized to the panel, with only the selected one visible.
 * Every resize sets all of them to the panel's rect, whether shown or hidden.
 */
#include "widgets/PagePanel.h"

PagePanel::PagePanel(int pageCount, QWidget *parent) : QWidget(parent)
{
    setProperty("pxBackground", true);
    for (int i = 0; i < pageCount; ++i) {
        auto *page = new QWidget(this);
        page->setObjectName(QStringLiteral("page%1").arg(i));
        page->setProperty("pxBackground", true);
        // The panel's size may still change; resizeEvent or layoutPages keeps the pages covering
        // it.
        page->setGeometry(rect());
        page->setVisible(i == m_selected);
        m_pages.append(page);
    }
}

void PagePanel::setSelectedPanelIndex(int index)
{
    // An index out of range is ignored, and the selection stays as it was.
    if (index < 0 || index >= m_pages.size())
        return;
    m_selected = index;
    // Show the new page before hiding the old one, so the focus never leaves the window.
    m_pages[index]->setVisible(true);
    for (int i = 0; i < m_pages.size(); ++i)
        if (i != index)
            m_pages[i]->setVisible(false);
}

void PagePanel::resizeEvent(QResizeEvent *event)
{
    // The base handler runs first, then every page is set to the new rect.
    QWidget::resizeEvent(event);
    layoutPages();
}

void PagePanel::layoutPages()
{
    for (QWidget *page : std::as_const(m_pages))
        page->setGeometry(rect());
}
