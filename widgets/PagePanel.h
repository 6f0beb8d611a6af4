#pragma once

#include <QList>
#include <QWidget>

// A panel of pages of which one is shown. Every page always covers the whole panel, shown or not,
// so controls locked on a hidden page follow the window's size too.
class PagePanel : public QWidget {
    Q_OBJECT
public:
    PagePanel(int pageCount, QWidget *parent = nullptr);

    int PageCount() const { return int(m_pages.size()); }
    QWidget *page(int index) const { return m_pages.value(index); }
    int SelectedPanelIndex() const { return m_selected; }
    void setSelectedPanelIndex(int index);
    // Makes every page cover the panel now (a panel not yet on screen gets no resize events).
    void layoutPages();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QList<QWidget *> m_pages;
    int m_selected = 0;
};
