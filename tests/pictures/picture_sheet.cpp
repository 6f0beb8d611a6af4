// Draws every named picture on a light and on a dark palette and saves the window as a PNG,
// so a person can check that each picture reads on the appearance it is used in.
// Usage: px_picture_sheet OUT.png   (under a display server, e.g. xvfb-run)
#include "core/Pictures.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// Light picture -> its dark-appearance partner.
const QList<QPair<QString, QString>> kPairs = {
    {"ZindrelLogoV3Black128", "ZindrelLogoV3White128"},
    {"twitter16", "Twitter_weiss16"},
    {"facebook16", "Facebook_weiss16"},
    {"ShareIcon24", "ShareIcon_w24"},
    {"Outline_info24", "Info_w24"},
    {"PrintAllHoch24", "PrintAllHoch_w24"},
    {"PurvanexSilver16", "PurvanexSilver_w16"},
    {"OptionsRahmen16", "OptionsRahmen_w16"},
    {"quit16", "quit_w16"},
    {"Share16", "ShareIcon_w16"},
};

// Window and Base get the same colour so the panel and its labels share one background; text is
// near-white on the dark panel and near-black on the light one.
QPalette paletteFor(bool dark)
{
    QPalette p;
    const QColor window = dark ? QColor(0x26, 0x26, 0x28) : QColor(0xEC, 0xEC, 0xEC);
    const QColor text = dark ? QColor(0xF2, 0xF2, 0xF2) : QColor(0x1C, 0x1C, 0x1E);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::Base, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Text, text);
    return p;
}

QWidget *panel(bool dark)
{
    // Holds the pictures meant for the other appearance: the light member of each pair on the dark
    // panel, the dark member on the light panel. Those are skipped below, and names that are in no
    // pair appear on both panels.
    QSet<QString> otherAppearance;
    for (const auto &pair : kPairs)
        otherAppearance.insert(dark ? pair.first : pair.second);

    // Made without a parent; the caller's layout takes ownership when it adds the panel. Auto-fill
    // is needed, or the palette's Window colour is never painted behind the pictures.
    auto *box = new QWidget;
    box->setAutoFillBackground(true);
    box->setPalette(paletteFor(dark));
    auto *outer = new QVBoxLayout(box);
    auto *title = new QLabel(dark ? QStringLiteral("Dark appearance") : QStringLiteral("Light appearance"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    outer->addWidget(title);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(10);
    // Counts only the pictures shown, so skipped names leave no gaps in the six-column grid: the
    // eighth shown picture (i = 7) lands in row 1, column 1.
    int i = 0;
    for (const QString &name : Pictures::names()) {
        if (otherAppearance.contains(name))
            continue;
        auto *cell = new QVBoxLayout;
        auto *picture = new QLabel;
        picture->setPixmap(Pictures::render(Pictures::picturePath(name)));
        picture->setAlignment(Qt::AlignCenter);
        picture->setMinimumHeight(40);
        auto *caption = new QLabel(name);
        caption->setTextFormat(Qt::PlainText);
        caption->setAlignment(Qt::AlignCenter);
        QFont small = caption->font();
        small.setPointSizeF(small.pointSizeF() * 0.8);
        caption->setFont(small);
        cell->addWidget(picture, 1);
        cell->addWidget(caption);
        grid->addLayout(cell, i / 6, i % 6);
        ++i;
    }
    outer->addLayout(grid);
    return box;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Checked after QApplication is built, because that constructor removes Qt's own options (such
    // as -platform) from argc and argv.
    if (argc != 2) {
        std::fprintf(stderr, "usage: px_picture_sheet OUT.png\n");
        return 2;
    }
    // Every name must render before any window is built, so a missing picture fails the run with
    // exit code 1 instead of leaving an empty cell in the sheet.
    for (const QString &name : Pictures::names()) {
        if (Pictures::render(Pictures::picturePath(name)).isNull()) {
            std::fprintf(stderr, "px_picture_sheet: no picture %s\n", qPrintable(name));
            return 1;
        }
    }
    QWidget window;
    window.setWindowTitle(QStringLiteral("Pictures"));
    auto *row = new QHBoxLayout(&window);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(panel(false));
    row->addWidget(panel(true));
    window.show();
    const QString out = QString::fromLocal8Bit(argv[1]);
    int status = 1;
    // The 300 ms delay lets the event loop show and lay out the window before it is grabbed. If
    // the timer never fires, status stays 1.
    QTimer::singleShot(300, &app, [&] {
        status = window.grab().save(out, "PNG") ? 0 : 1;
        app.quit();
    });
    app.exec();
    return status;
}
