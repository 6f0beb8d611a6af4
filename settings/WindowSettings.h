#pragma once

#include "platform/SingleWindow.h"

#include <QWidget>

// The settings window; WindowSettings::instance() is its accessor.
class WindowSettings : public QWidget, public SingleWindow<WindowSettings> {
    Q_OBJECT
public:
    WindowSettings();
};
