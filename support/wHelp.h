#pragma once

#include "core/Module1Links.h"
#include "platform/SingleWindow.h"

#include <QWidget>

// The help window; wHelp::instance() is its accessor.
class wHelp : public QWidget, public SingleWindow<wHelp>, public HelpPages {
    Q_OBJECT
public:
    wHelp();
    void HelpPageToShow(const QString &page) override;
};
