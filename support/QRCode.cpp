/*
 * Turns a text into a QR symbol with libqrencode: its UTF-8 bytes in 8-bit mode, at error level M,
 * in the smallest version that fits. modules returns the dark/light matrix, and encode paints that
 * matrix one pixel per module.
 */
#include "support/QRCode.h"

#include <QColor>

#include <qrencode.h>

#include <memory>

namespace QRCode {

QList<QList<bool>> modules(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_M), &QRcode_free);
    QList<QList<bool>> rows;
    if (!code)
        return rows;
    for (int y = 0; y < code->width; ++y) {
        QList<bool> row;
        for (int x = 0; x < code->width; ++x)
            row.append(code->data[y * code->width + x] & 1);
        rows.append(row);
    }
    return rows;
}

QImage encode(const QString &text, const QColor &foreground, const QColor &background, int border)
{
    const QList<QList<bool>> m = modules(text);
    if (m.isEmpty())
        return QImage();
    // Example: a 25-module symbol with border 1 gives a 27 x 27 image with the code starting at
    // pixel 1,1.
    const int size = int(m.size()) + 2 * border;
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(background);
    for (int y = 0; y < m.size(); ++y)
        for (int x = 0; x < m.size(); ++x)
            if (m[y][x])
                image.setPixel(x + border, y + border, foreground.rgb());
    return image;
}

} // namespace QRCode
