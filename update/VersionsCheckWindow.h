#pragma once

#include "platform/SingleWindow.h"

#include <QWidget>

// The update window; VersionsCheckWindow::instance() is its accessor.
class VersionsCheckWindow : public QWidget, public SingleWindow<VersionsCheckWindow> {
    Q_OBJECT
public:
    VersionsCheckWindow();
};
