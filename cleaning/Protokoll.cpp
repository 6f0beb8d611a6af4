/*
 * Builds the debug protocol window: one text area in fixed colours, held at a 6-point margin by
 * Locks, shown as soon as it is built.
 */
#include "cleaning/Protokoll.h"

#include "widgets/FixedColours.h"
#include "widgets/Locks.h"

Protokoll::Protokoll() : SingleWindow(this)
{
    setObjectName(QStringLiteral("Protokoll"));
    // A fixed title; not localized.
    setWindowTitle(QStringLiteral("Protokoll"));
    // CustomizeWindowHint turns off the default title-bar buttons, so only the menu, minimise and
    // close hints listed here appear.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);
    resize(300, 180);

    ProtokollText = new TextArea(this);
    ProtokollText->setObjectName(QStringLiteral("ProtokollText"));
    ProtokollText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ProtokollText->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFixedColours(ProtokollText, QColor(0x00, 0x00, 0x00), QColor(0xFF, 0xFF, 0xFF));
    // A 6-point margin on every side, kept while the window is resized.
    auto *locks = new Locks(this);
    // 288 by 168 is the 300 by 180 size above less 6 on every side.
    locks->place(ProtokollText, {6, 6, 288, 168}, Locks::Left | Locks::Top | Locks::Right | Locks::Bottom);
    show();
}
