/*
 * Builds the settings window: a toolbar that picks one of four page containers inside a page
 * panel, and a hint label along the bottom. Every page control is positioned by Locks relative to
 * its parent, so it follows window resizes. The constructor builds the controls, links the Tab
 * chain and page keys, and sizes the content area. It then runs the opening steps: the label, the
 * toolbar, each page's Open, and last Event_Opening. A toolbar press selects the page and resizes
 * the content area to that page's height. The open flag is set in Event_Opening and cleared on
 * closing or destruction.
 */
#include "settings/WindowSettings.h"

#include "core/Language.h"
#include "core/MenuBar1.h"
#include "core/Module1.h"
#include "core/Module1Windows.h"
#include "core/MoveCompleteWindow.h"
#include "settings/ARListBox.h"
#include "settings/CheckBoxPages.h"
#include "settings/ContainerDelete.h"
#include "settings/SettingsControls.h"
#include "settings/ToolbarSettings.h"
#include "widgets/FixedColours.h"
#include "widgets/PagePanel.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLayout>
#include <QShortcut>

using SettingsControls::guarded;

namespace {
// The page panel ends this far above the content area's bottom edge; the hint label lies there.
constexpr int HintStrip = 20;
constexpr int PageCount = 4;
} // namespace

WindowSettings::WindowSettings() : SingleWindow(this)
{
    // Layout must come first: it creates m_content and m_locks, which CreateControls places
    // everything on.
    Layout();
    CreateControls();
    // bindKeys reads the buttons and each page's Tab controls, so it needs the controls already
    // made.
    bindKeys();
    // Escape closes the window once no edit is open (an open one ends with it first).
    Module1::CloseOnEscape(this);
    // This runs before show, so setContentSize skips the on-screen check for this first sizing.
    setContentSize(QSize(DesignWidth, DesignHeight));
    // The controls' own opening steps, in creation order, come before the window's.
    guarded("WindowSettings.InfoLine_Opening", [this] { InfoLine_Opening(InfoLine); });
    guarded("WindowSettings.ToolbarSettings1_Opening",
            [this] { ToolbarSettings1_Opening(ToolbarSettings1); });
    ContainerNotify1->Open();
    ContainerExtHDD1->Open();
    ContainerDelete1->Open();
    ContainerUpdate1->Open();
    guarded("WindowSettings.Event_Opening", [this] { Event_Opening(); });
    show();
}

WindowSettings::~WindowSettings()
{
    // However the window goes, it is no longer open.
    if (existing() == this)
        Module1::WindowSettingsIsOpen = false;
}

void WindowSettings::Layout()
{
    setObjectName(QStringLiteral("WindowSettings"));
    setWindowTitle(Localization::withoutAccessKey(Language::langMnuSettings()));
    // Close and minimise buttons; resizable, but no zoom or full-screen button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setContextMenuPolicy(Qt::NoContextMenu);
    MenuBar1::instance()->install(this);
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("content"));
    setCentralWidget(m_content);
    // The pages set heights from 74 to 290 points, so the user's resizing may go down to the
    // smallest of them; the width keeps its minimum of 400.
    m_content->setMinimumSize(400, 74);
    m_content->setMaximumSize(32000, 32000);
    m_content->resize(DesignWidth, DesignHeight);
    m_locks = new Locks(m_content);
}

void WindowSettings::CreateControls()
{
    _CreateControls0();
}

void WindowSettings::_CreateControls0()
{
    using E = Locks::Edge;

    InfoLine = new QLabel(m_content);
    InfoLine->setObjectName(QStringLiteral("InfoLine"));
    InfoLine->setTextFormat(Qt::PlainText);
    InfoLine->setTextInteractionFlags(Qt::NoTextInteraction);
    InfoLine->setWordWrap(false);
    InfoLine->setFont(Locks::sizedFont(font(), 10));
    InfoLine->setProperty("pxBackground", true);
    // Black as designed; on a dark window background the appearance's text colour.
    setLayoutTextColour(InfoLine, QColor(0x00, 0x00, 0x00));
    // The label's top, 270, is DesignHeight minus HintStrip, so it fills the strip below the page
    // panel.
    m_locks->place(InfoLine, {18, 270, 364, 20}, E::Left | E::Right | E::Bottom);

    ToolbarSettings1 = new ToolbarSettings(this);
    ToolbarSettings1->setObjectName(QStringLiteral("ToolbarSettings1"));
    ToolbarSettings1->setProperty("pxBackground", true);
    addToolBar(Qt::TopToolBarArea, ToolbarSettings1);
    ToolbarSettings1->setVisible(true);
    ToolbarSettings1->setEnabled(true);

    PagePanel1 = new PagePanel(PageCount, m_content);
    PagePanel1->setObjectName(QStringLiteral("PagePanel1"));
    m_locks->place(PagePanel1, {0, 0, DesignWidth, DesignHeight - HintStrip},
                   E::Left | E::Top | E::Right | E::Bottom);
    PagePanel1->layoutPages();
    PagePanel1->setSelectedPanelIndex(0);
    // Each page gets its own Locks, indexed by page number, which putPage and movePage rely on.
    for (int i = 0; i < PageCount; ++i)
        m_pageLocks.append(new Locks(PagePanel1->page(i)));

    // Panel and window coordinates coincide: the panel lies at 0, 0.
    const auto putPage = [this](QWidget *container, const char *name, int page, int height,
                                Locks::Edges edges) {
        container->setObjectName(QLatin1String(name));
        // All containers share the point 20, 20 and the width 362; only the height differs per
        // page.
        m_pageLocks[page]->place(container, {20, 20, 362, height}, edges);
        container->setVisible(true);
        container->setEnabled(true);
    };
    const Locks::Edges upper = E::Left | E::Top | E::Right;
    ContainerNotify1 = new ContainerNotify(PagePanel1->page(0));
    putPage(ContainerNotify1, "ContainerNotify1", 0, 54, upper);
    ContainerExtHDD1 = new ContainerExtHDD(PagePanel1->page(1));
    putPage(ContainerExtHDD1, "ContainerExtHDD1", 1, 20, upper);
    ContainerDelete1 = new ContainerDelete(PagePanel1->page(2));
    // Only the delete page is also locked to the bottom, so it stretches when the window grows
    // taller.
    putPage(ContainerDelete1, "ContainerDelete1", 2, 250, upper | E::Bottom);
    ContainerUpdate1 = new ContainerUpdate(PagePanel1->page(3));
    putPage(ContainerUpdate1, "ContainerUpdate1", 3, 20, upper);

    // Every triggered toolbar action comes here, including presses made by pressNeighbour.
    connect(ToolbarSettings1, &QToolBar::actionTriggered, this, [this](QAction *item) {
        guarded("WindowSettings.ToolbarSettings1_Pressed",
                [&] { ToolbarSettings1_Pressed(ToolbarSettings1, item); });
    });
}

QList<SettingsPage *> WindowSettings::pages() const
{
    // The order must match the page panel's indices 0 to 3, because stepPage indexes this list
    // with SelectedPanelIndex.
    return {ContainerNotify1, ContainerExtHDD1, ContainerDelete1, ContainerUpdate1};
}

void WindowSettings::bindKeys()
{
    QList<QWidget *> chain = ToolbarSettings1->buttons();
    for (SettingsPage *page : pages())
        chain += page->tabControls();
    // Each neighbouring pair is linked, so Tab runs from the last toolbar button into page 0's
    // first control and on through the pages.
    for (qsizetype i = 0; i + 1 < chain.size(); ++i)
        setTabOrder(chain[i], chain[i + 1]);
    const struct {
        QKeySequence key;
        int step;
    } keys[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_Tab), 1},
        // Shift+Tab comes as Backtab or as Tab with Shift, as the keyboard layout has it.
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), -1},
        {QKeySequence(Qt::CTRL | Qt::Key_PageDown), 1},
        {QKeySequence(Qt::CTRL | Qt::Key_PageUp), -1},
    };
    for (const auto &k : keys) {
        auto *shortcut = new QShortcut(k.key, this);
        // The window context makes the page keys work from any control in this window, not only
        // the focused one.
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this,
                [this, step = k.step] { guarded("WindowSettings.stepPage", [&] { stepPage(step); }); });
    }
}

void WindowSettings::stepPage(int step)
{
    const QWidget *focus = QApplication::focusWidget();
    // This is measured before the switch, since after the switch the focused control may lie on a
    // page no longer shown.
    const bool onPage = focus && PagePanel1->isAncestorOf(focus);
    ToolbarSettings1->pressNeighbour(step, true);
    if (!onPage)
        return;
    // After the press, SelectedPanelIndex names the new page; its first visible, enabled control
    // gets the focus.
    for (QWidget *control : pages().at(PagePanel1->SelectedPanelIndex())->tabControls()) {
        if (control->isVisible() && control->isEnabled()) {
            control->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    // With no usable control on the page, focus falls back to that page's toolbar button, the one
    // just pressed.
    ToolbarSettings1->buttons().at(PagePanel1->SelectedPanelIndex())->setFocus(Qt::TabFocusReason);
}

int WindowSettings::contentHeight() const
{
    return m_content->height();
}

void WindowSettings::setContentHeight(int height)
{
    setContentSize(QSize(m_content->width(), height));
}

void WindowSettings::setContentSize(const QSize &size)
{
    // The content area gets what the menu bar and the toolbar leave of the window.
    layout()->activate();
    // The chrome is whatever the window holds besides the content area. For example, a 402 by 360
    // window around 402 by 290 content gives 0 by 70, so content 116 high makes the window 186
    // high.
    const QSize chrome = this->size() - m_content->size();
    const QRect before = geometry();
    resize(size + chrome);
    // A page that makes the window taller never pushes it off the bottom of the screen.
    if (isVisible())
        Module1::KeepGrowthOnScreen(this, before);
    // Invalidating and then activating again lays the content area out at its new size.
    layout()->invalidate();
    layout()->activate();
}

void WindowSettings::InfoLine_Opening(QLabel *label)
{
    label->setText(QString());
}

void WindowSettings::ToolbarSettings1_Opening(ToolbarSettings *toolbar)
{
    toolbar->tbNotify->setChecked(true);
}

void WindowSettings::ToolbarSettings1_Pressed(ToolbarSettings *, QAction *item)
{
    // A null item gives an empty name, which matches no button and returns before anything
    // changes.
    const QString name = item ? item->objectName() : QString();
    int page = -1;
    int height = 0;
    // The containers' heights are read at the moment of the switch.
    if (name == QLatin1String("tbNotify")) {
        page = 0;
        // With a notify page 54 high this gives 109.
        height = ContainerNotify1->height() + 55;
    } else if (name == QLatin1String("tbDisk")) {
        page = 1;
        height = ContainerExtHDD1->height() + 55;
    } else if (name == QLatin1String("tbDelete")) {
        page = 2;
        // The delete page's height comes from the setting alone: 290 while user files are selected
        // for deletion, else 116.
        height = Module1::DeleteUserSelectedFiles ? 290 : 116;
    } else if (name == QLatin1String("tbUpdate")) {
        page = 3;
        height = ContainerNotify1->height() + 20;
    }
    if (page < 0)
        return;
    PagePanel1->setSelectedPanelIndex(page);
    // The resize goes through the single instance's accessor, not through this.
    WindowSettings::instance()->setContentHeight(height);
    InfoLine->setText(QString());
}

void WindowSettings::Event_Opening()
{
    if (Module1::NeedsFixAutoSaveAndRestore())
        Module1::FixAutoSaveAndRestore(this, ToolbarSettings1);
    MoveCompleteWindow::Prepare(this);
    // The starting height follows the notify page, which the toolbar's opening step has pressed.
    setContentHeight(ContainerNotify1->height() + 55);
    // The first call takes the notify page's top, the second its left, so the update container
    // ends at the notify container's point.
    movePage(ContainerUpdate1, QPoint(ContainerUpdate1->x(), ContainerNotify1->y()));
    movePage(ContainerUpdate1, QPoint(ContainerNotify1->x(), ContainerUpdate1->y()));
    // The flag is set before UpdateItems and stays set until closing or destruction.
    Module1::WindowSettingsIsOpen = true;
    UpdateItems();
}

void WindowSettings::movePage(QWidget *container, const QPoint &to)
{
    for (Locks *locks : std::as_const(m_pageLocks))
        if (locks->parent() == container->parentWidget())
            locks->place(container, QRect(to, container->size()), locks->edges(container));
}

bool WindowSettings::Event_CancelClosing(bool)
{
    // Clearing the flag here means it is already false when the window is hidden but not yet
    // destroyed.
    Module1::WindowSettingsIsOpen = false;
    return false;
}

void WindowSettings::closeEvent(QCloseEvent *event)
{
    bool refuse = false;
    // If the handler throws, refuse stays false and the window closes.
    guarded("WindowSettings.Event_CancelClosing", [&] { refuse = Event_CancelClosing(false); });
    if (refuse) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

bool WindowSettings::Event_MouseDown(int, int)
{
    // The passed coordinates go unused; the position comes from the drag helper's cursor.
    return MoveCompleteWindow::MouseDown(this, m_drag.cursor());
}

void WindowSettings::Event_MouseDrag(int, int)
{
    MoveCompleteWindow::MouseDrag(this, m_drag.cursor());
}

void WindowSettings::UpdateItems()
{
    ContainerDelete1->ListboxDeleteUserFiles->Refresh(false);
}
