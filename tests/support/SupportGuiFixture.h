#pragma once

#include <QApplication>
#include <QPalette>
#include <QStandardPaths>
#include <QStyle>

// Light and dark appearances as a desktop switches them: by the application palette.
inline void setAppearance(bool dark)
{
    QPalette p = QApplication::style()->standardPalette();
    if (dark) {
        p.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
        p.setColor(QPalette::WindowText, Qt::white);
        p.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
        p.setColor(QPalette::Text, Qt::white);
    }
    QApplication::setPalette(p);
    QApplication::processEvents();
}
