#pragma once

#include <QImage>
#include <QString>

// QR codes (ISO/IEC 18004) of a text, black modules on a light ground.
namespace QRCode {
// One pixel per module with a quiet border of `border` modules; null when the text cannot be encoded.
QImage encode(const QString &text, const QColor &foreground, const QColor &background, int border = 1);
// The module matrix (true = dark) without border; empty when the text cannot be encoded.
QList<QList<bool>> modules(const QString &text);
} // namespace QRCode
