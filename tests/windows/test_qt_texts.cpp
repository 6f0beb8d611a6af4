// Qt's own texts follow the application's language: the application started in German shows the
// folder dialog, message-box buttons and the context menu of a text field in German; without Qt's
// catalogue (or in English) they stay English and nothing fails.
#include "app/App.h"
#include "core/Language.h"
#include "platform/Dialogs.h"
#include "platform/FolderDialog.h"
#include "platform/Localization.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

QStringList textsOf(QWidget *window)
{
    QStringList out;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(window))
            continue;
        if (auto *label = qobject_cast<QLabel *>(w))
            out << label->text();
        else if (auto *button = qobject_cast<QAbstractButton *>(w))
            out << button->text();
    }
    out.removeAll(QString());
    return out;
}

QStringList contextMenuTexts()
{
    QLineEdit field(QStringLiteral("text"));
    const std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    QStringList out;
    for (QAction *a : menu->actions())
        if (!a->isSeparator())
            out << a->text().remove(u'&').section(u'\t', 0, 0);
    return out;
}

QString cancelText()
{
    QDialogButtonBox box(QDialogButtonBox::Cancel);
    return box.button(QDialogButtonBox::Cancel)->text();
}

} // namespace

class TestQtTexts : public QObject {
    Q_OBJECT

    // The tests that change the language come last, each setting up its own.
private slots:
    // Started in German (as main() below does): the folder dialog as Open Volume shows it.
    void folderDialogIsGerman()
    {
        const std::unique_ptr<FolderDialog> dialog(Dialogs::folderDialog(
            Language::langSelectVolume(), QStringLiteral("Purvanex"), QDir::rootPath()));
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        const QStringList texts = textsOf(dialog.get());
        QVERIFY2(texts.contains(QStringLiteral("Medium auswählen")), qPrintable(texts.join(" | ")));
        QVERIFY2(texts.contains(QStringLiteral("Abbrechen")), qPrintable(texts.join(" | ")));
        // The field names what is chosen with the application's own word, as its manual does.
        QVERIFY2(texts.contains(QStringLiteral("Ordner:")), qPrintable(texts.join(" | ")));
        // Qt's English labels of this dialog, none of which may show.
        for (const char *english : {"Cancel", "Look in:", "Directory:", "&Choose", "Open"})
            QVERIFY2(!texts.contains(QLatin1String(english)), english);
    }

    void buttonsAndTextFieldMenuAreGerman()
    {
        QCOMPARE(cancelText(), QStringLiteral("Abbrechen"));
        const QStringList menu = contextMenuTexts();
        for (const QString &item : {QStringLiteral("Rückgängig"), QStringLiteral("Kopieren"),
                                    QStringLiteral("Einfügen"), QStringLiteral("Alles auswählen")})
            QVERIFY2(menu.contains(item), qPrintable(menu.join(" | ")));
    }

    void withoutCatalogueOrInEnglishQtStaysEnglish_data()
    {
        QTest::addColumn<QByteArray>("language");
        QTest::addColumn<bool>("emptyFolder");
        QTest::newRow("German, no catalogue installed") << QByteArray("de-at") << true;
        QTest::newRow("English") << QByteArray("en-us") << false;
        QTest::newRow("a language we do not ship") << QByteArray("fr") << false;
    }
    void withoutCatalogueOrInEnglishQtStaysEnglish()
    {
        QFETCH(QByteArray, language);
        QFETCH(bool, emptyFolder);
        QTemporaryDir empty;
        qputenv("PURVANEX_LANGUAGE", language);
        Localization::reset();
        QVERIFY(!Localization::installQtTranslations(emptyFolder ? empty.path() : QString()));
        QCOMPARE(cancelText(), QStringLiteral("Cancel"));
        QVERIFY(contextMenuTexts().contains(QStringLiteral("Copy")));
    }

    // A regional German takes the German of the strings file and of Qt alike.
    void regionTakesItsLanguage()
    {
        qputenv("PURVANEX_LANGUAGE", "de-ch");
        Localization::reset();
        QCOMPARE(Localization::shownLanguage(), QStringLiteral("de"));
        QVERIFY(Localization::installQtTranslations());
        QCOMPARE(cancelText(), QStringLiteral("Abbrechen"));
    }
};

int main(int argc, char **argv)
{
    // As a German desktop session starts the application.
    qputenv("PURVANEX_LANGUAGE", "de");
    App app(argc, argv);
    TestQtTexts test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_qt_texts.moc"
