#pragma once

#include "cleaning/TextArea.h"
#include "platform/SingleWindow.h"

#include <QWidget>

// The protocol window: one text area, shown in debug mode.
class Protokoll : public QWidget, public SingleWindow<Protokoll> {
    Q_OBJECT
public:
    Protokoll();
    TextArea *ProtokollText = nullptr;
};
