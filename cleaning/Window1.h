#pragma once

#include "cleaning/TextArea.h"
#include "platform/SingleWindow.h"

#include <QMainWindow>

// The main window. Its controls are named members; Window1::instance() is its accessor.
class Window1 : public QMainWindow, public SingleWindow<Window1> {
    Q_OBJECT
public:
    Window1();

    // Log pane.
    TextArea *ProtokollText = nullptr;
};
