#pragma once

#include "core/MoveCompleteWindow.h"
#include "platform/SingleWindow.h"
#include "widgets/Locks.h"

#include <QList>
#include <QMainWindow>

class ContainerDelete;
class ContainerExtHDD;
class ContainerNotify;
class ContainerUpdate;
class PagePanel;
class QAction;
class QLabel;
class SettingsPage;
class ToolbarSettings;

// The settings window; WindowSettings::instance() is its accessor. A toolbar of four buttons chooses
// one of four pages; every control stores its change at once, so the window has no OK or Cancel.
// Sizes are those of the content area below the menu bar and the toolbar. Module1::WindowSettingsIsOpen
// is true from the window's opening until it closes or goes.
class WindowSettings : public QMainWindow, public SingleWindow<WindowSettings> {
    Q_OBJECT
public:
    WindowSettings();
    ~WindowSettings() override;

    // The content area's size in the layout.
    static constexpr int DesignWidth = 402;
    static constexpr int DesignHeight = 290;

    // Controls, in creation order.
    QLabel *InfoLine = nullptr; // hint label along the bottom edge
    ToolbarSettings *ToolbarSettings1 = nullptr;
    PagePanel *PagePanel1 = nullptr;
    ContainerNotify *ContainerNotify1 = nullptr; // page 0
    ContainerExtHDD *ContainerExtHDD1 = nullptr; // page 1
    ContainerDelete *ContainerDelete1 = nullptr; // page 2
    ContainerUpdate *ContainerUpdate1 = nullptr; // page 3

    // The content area's height; setting it resizes the window at once.
    int contentHeight() const;
    void setContentHeight(int height);

    // Control handlers.
    void InfoLine_Opening(QLabel *label);
    void ToolbarSettings1_Pressed(ToolbarSettings *toolbar, QAction *item);
    void ToolbarSettings1_Opening(ToolbarSettings *toolbar);

    // Window events.
    void Event_Opening();
    // Returns true to refuse closing; it never does.
    bool Event_CancelClosing(bool appQuitting);
    bool Event_MouseDown(int x, int y);
    void Event_MouseDrag(int x, int y);

    // Repaints the user file list in the current row colours (after an appearance change).
    void UpdateItems();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void Layout();
    void CreateControls();
    void _CreateControls0();
    void setContentSize(const QSize &size);
    // Moves a page container within its page; its locks keep the new place.
    void movePage(QWidget *container, const QPoint &to);
    // The keyboard's way through the window: the page switcher, then each page's controls in reading
    // order; and the keys that switch pages from anywhere in the window.
    void bindKeys();
    // Shows the page step places from the one shown, round from the last to the first; the focus,
    // when it was on the page left, goes to the first control of the page shown.
    void stepPage(int step);
    QList<SettingsPage *> pages() const;

    QWidget *m_content = nullptr;
    Locks *m_locks = nullptr;
    QList<Locks *> m_pageLocks;
    MoveCompleteWindow::BackgroundDrag m_drag{this, [this](int x, int y) { return Event_MouseDown(x, y); },
                                              [this](int x, int y) { Event_MouseDrag(x, y); },
                                              "WindowSettings"};
};
