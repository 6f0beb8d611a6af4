// Typesets one Markdown help document into an A4 PDF: make_help_pdf SOURCE.md OUTPUT.pdf TITLE
#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>

#include <cstdio>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 4) {
        std::fputs("Usage: make_help_pdf SOURCE.md OUTPUT.pdf TITLE\n", stderr);
        return 64;
    }
    QFile source(QString::fromLocal8Bit(argv[1]));
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "make_help_pdf: cannot read %s\n", argv[1]);
        return 1;
    }
    QTextDocument doc;
    QFont font = doc.defaultFont();
    font.setPointSize(11);
    doc.setDefaultFont(font);
    doc.setMarkdown(QString::fromUtf8(source.readAll()));

    const QString out = QString::fromLocal8Bit(argv[2]);
    {
        QPdfWriter writer(out);
        writer.setTitle(QString::fromLocal8Bit(argv[3]));
        writer.setCreator(QStringLiteral("Purvanex"));
        // Printing adds margins of its own (2 cm on each side), so the page itself has none.
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
        doc.print(&writer);
    }
    if (QFile(out).size() == 0) {
        std::fprintf(stderr, "make_help_pdf: nothing written to %s\n", argv[2]);
        return 1;
    }
    return 0;
}
