#pragma once

#include "platform/SingleWindow.h"

#include <QWidget>

// The about window; wAbout::instance() is its accessor.
class wAbout : public QWidget, public SingleWindow<wAbout> {
    Q_OBJECT
public:
    wAbout();
};
