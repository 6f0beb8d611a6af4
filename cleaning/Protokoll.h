#pragma once

#include "platform/SingleWindow.h"
#include "widgets/TextArea.h"

#include <QWidget>

// The protocol window of debug mode: one read-only text area, black on white in every appearance.
// Creating it shows it.
class Protokoll : public QWidget, public SingleWindow<Protokoll> {
    Q_OBJECT
public:
    Protokoll();
    TextArea *ProtokollText = nullptr;
};
