// The manual of the language the test runs in (PURVANEX_LANGUAGE; ctest runs it once per shipped
// language) names what the user must find as the program shows it: every term it sets in bold is a
// menu path ("File > Open Volume") whose menu and items read so, or the caption of a button, toolbar
// page or check box of the main or settings window.
#include "app/App.h"
#include "cleaning/Window1.h"
#include "common/Windows.h"
#include "core/MenuBar1.h"
#include "platform/Localization.h"
#include "settings/WindowSettings.h"

#include <QAbstractButton>
#include <QAction>
#include <QFile>
#include <QMenu>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {

// The Markdown source of the manual the shipped PDF is made from.
QString manualSource()
{
    const QString language = Localization::shownLanguage();
    return QStringLiteral(PX_HELP_SOURCE_DIR "/manual") + (language.isEmpty() ? QString() : u'-' + language) +
           QStringLiteral(".md");
}

QStringList boldTerms(const QString &markdown)
{
    QStringList terms;
    static const QRegularExpression bold(QStringLiteral(R"(\*\*(.+?)\*\*)"));
    for (const QRegularExpressionMatch &m : bold.globalMatch(markdown))
        terms << m.captured(1);
    return terms;
}

// True when the menu bar has a menu titled path[0] whose items (and submenus) lead along the rest.
bool menuPathExists(const QStringList &path)
{
    MenuBar1 *bar = MenuBar1::instance();
    QStringList names = bar->menuNames();
    for (qsizetype i = 0; i < path.size(); ++i) {
        const auto shown = [&](const QString &name) {
            const QString text = i == 0 ? bar->menu(name)->title() : bar->item(name)->text();
            return Localization::withoutAccessKey(text) == path.at(i);
        };
        const auto it = std::find_if(names.cbegin(), names.cend(), shown);
        if (it == names.cend())
            return false;
        names = i + 1 < path.size() ? bar->childNames(*it) : QStringList();
    }
    return true;
}

// The captions of every button, check box and toolbar page of the open windows.
QSet<QString> captions()
{
    QSet<QString> out;
    for (QWidget *w : QApplication::allWidgets()) {
        if (auto *b = qobject_cast<QAbstractButton *>(w))
            out << Localization::withoutAccessKey(b->text());
        for (QAction *a : w->actions())
            out << Localization::withoutAccessKey(a->text());
    }
    out.remove(QString());
    return out;
}

} // namespace

class TestManualWords : public QObject {
    Q_OBJECT

private slots:
    void boldTermsAreWhatTheProgramShows()
    {
        QFile source(manualSource());
        QVERIFY2(source.open(QIODevice::ReadOnly), qPrintable(source.fileName()));
        const QStringList terms = boldTerms(QString::fromUtf8(source.readAll()));
        QVERIFY2(!terms.isEmpty(), qPrintable(source.fileName()));

        Window1 *main = Window1::instance();
        WindowSettings *settings = WindowSettings::instance();
        QVERIFY(main && settings);
        const QSet<QString> shown = captions();
        // The information button shows a letter in a picture, not a caption.
        QVERIFY(main->findChild<QWidget *>(QStringLiteral("cvInfo")));
        for (const QString &term : terms) {
            const QStringList path = term.split(QStringLiteral(" > "));
            const bool found =
                path.size() > 1 ? menuPathExists(path) : shown.contains(term) || term == QLatin1String("i");
            QVERIFY2(found, qPrintable(QStringLiteral("%1 names \"%2\", which the program does not show")
                                           .arg(source.fileName(), term)));
        }
        closeAll();
    }
};

int main(int argc, char **argv)
{
    App app(argc, argv);
    TestManualWords test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_manual_words.moc"
