// Renders an SVG into a square PNG of the given size (build step for the icon theme).
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: px_render_icon IN.svg OUT.png SIZE\n");
        return 2;
    }
    const QString in = QString::fromLocal8Bit(argv[1]);
    const QString out = QString::fromLocal8Bit(argv[2]);
    // toInt gives 0 for text that is not a number, which the size check rejects along with
    // negative sizes.
    const int size = QByteArray(argv[3]).toInt();
    QSvgRenderer svg(in);
    if (!svg.isValid() || size <= 0) {
        std::fprintf(stderr, "px_render_icon: cannot render %s\n", argv[1]);
        return 1;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // Filled first so parts the SVG leaves uncovered stay transparent rather than holding whatever
    // the new image contained.
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        svg.render(&painter, QRectF(0, 0, size, size));
    }
    // The output folder is created first because saving does not create missing folders.
    QDir().mkpath(QFileInfo(out).absolutePath());
    if (!image.save(out, "PNG")) {
        std::fprintf(stderr, "px_render_icon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
