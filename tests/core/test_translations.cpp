// A shipped language is whole: every text that some code looks up has its translation, shaped so that
// the callers' joining still works, and the menus of the bar have no two access keys alike. The test
// runs in the language of PURVANEX_LANGUAGE (English when unset); ctest runs it once per strings file.
#include "core/Language.h"
#include "core/MenuBar1.h"
#include "platform/Bundle.h"
#include "platform/Localization.h"
#include "support/ModuleErrorAndFeature.h"
#include "update/UpdateLanguage.h"

#include <QAction>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QRegularExpression>
#include <QUrl>
#include <QtTest>

namespace {

using TextFunction = QString (*)(const QString &);

// The text modules' own tables, as the code expands them.
QMap<QString, TextFunction> moduleTables()
{
    QMap<QString, TextFunction> out;
#define PX_TEXT(name, dflt) out.insert(QStringLiteral("Language." #name), &Language::name);
#include "core/LanguageTexts.inc"
#undef PX_TEXT
#define PX_TEXT(name, dflt) out.insert(QStringLiteral("UpdateLanguage." #name), &UpdateLanguage::name);
#include "update/UpdateLanguageTexts.inc"
#undef PX_TEXT
#define PX_TEXT(name, dflt)                                                                                  \
    out.insert(QStringLiteral("ModuleErrorAndFeature." #name), &ModuleErrorAndFeature::name);
#include "support/ModuleErrorAndFeatureTexts.inc"
#undef PX_TEXT
    return out;
}

QString readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Every key the application's sources look up, with its English default where the source gives it
// as a literal: the tables that a text module expands with PX_DEFINE_TEXT, and direct lookups.
QMap<QString, QString> keysInSources(const QString &root)
{
    static const QRegularExpression defineText(QStringLiteral(R"(PX_DEFINE_TEXT\((\w+),)"));
    static const QRegularExpression include(QStringLiteral(R"(#include\s+"([^"]+\.inc)\")"));
    static const QRegularExpression tableEntry(QStringLiteral(R"(^PX_TEXT\((\w+),)"),
                                               QRegularExpression::MultilineOption);
    static const QRegularExpression lookup(QStringLiteral(
        R"re(Localization::lookup\(\s*QStringLiteral\("([^"]+)"\)\s*,\s*(?:QStringLiteral\("((?:[^"\\]|\\.)*)"\))?)re"));
    QMap<QString, QString> out;
    for (const QString &folder : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (folder == QLatin1String("tests") || folder.startsWith(QLatin1String("build")))
            continue;
        QDirIterator it(root + '/' + folder, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString source = readAll(it.next());
            const QRegularExpressionMatch module = defineText.match(source);
            if (module.hasMatch() && !source.contains(QLatin1String("#define PX_DEFINE_TEXT"))) {
                for (auto inc = include.globalMatch(source); inc.hasNext();) {
                    const QString table = readAll(root + '/' + inc.next().captured(1));
                    for (auto entry = tableEntry.globalMatch(table); entry.hasNext();)
                        out.insert(module.captured(1) + '.' + entry.next().captured(1), QString());
                }
            }
            for (auto m = lookup.globalMatch(source); m.hasNext();) {
                const QRegularExpressionMatch hit = m.next();
                out.insert(hit.captured(1), hit.captured(2));
            }
        }
    }
    return out;
}

QJsonObject stringsOf(const QString &language)
{
    return QJsonDocument::fromJson(readAll(Bundle::resourcePath("strings/" + language + ".json")).toUtf8())
        .object();
}

// The placeholder words a caller replaces ("XXVOL", "XDISKX" …).
QStringList placeholders(const QString &text)
{
    static const QRegularExpression word(QStringLiteral(R"(\bX[A-Z]{3,}\b)"));
    QStringList out;
    for (auto m = word.globalMatch(text); m.hasNext();)
        out << m.next().captured();
    return out;
}

// What a line of a listing begins with: blanks and a bullet, or nothing.
QString linePrefix(const QString &line)
{
    static const QRegularExpression prefix(QStringLiteral("^\\s*\u2022? ?"));
    return line.isEmpty() ? QStringLiteral("<empty>") : prefix.match(line).captured();
}

bool isWebAddress(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

} // namespace

class TestTranslations : public QObject {
    Q_OBJECT

    QString m_language;
    bool m_english = true;
    QJsonObject m_strings;
    QMap<QString, TextFunction> m_tables;
    QMap<QString, QString> m_keys; // every looked-up key with its English default

private slots:
    void initTestCase()
    {
        m_language = qEnvironmentVariable("PURVANEX_LANGUAGE", QStringLiteral("en"));
        m_english = m_language.startsWith(QLatin1String("en"));
        m_strings = stringsOf(m_language);
        QVERIFY2(m_english || !m_strings.isEmpty(), qPrintable("no strings file for " + m_language));

        m_tables = moduleTables();
        m_keys = keysInSources(qEnvironmentVariable("PURVANEX_SOURCE_DIR"));
        // The scan of the sources finds at least what the modules' tables hold.
        for (auto it = m_tables.cbegin(); it != m_tables.cend(); ++it) {
            QVERIFY2(m_keys.contains(it.key()), qPrintable("the source scan missed " + it.key()));
            m_keys[it.key()] = it.value()(QStringLiteral("en"));
        }
        QVERIFY(m_keys.size() > m_tables.size()); // direct lookups too
    }

    // Each key some code looks up has a text in the language; a web address may stay the same for
    // every language and needs none. Nothing in the file is looked up by no code (a misspelt key).
    void everyLookedUpKeyIsTranslated()
    {
        if (m_english)
            QSKIP("English texts are the built-in defaults");
        QStringList missing;
        for (auto it = m_keys.cbegin(); it != m_keys.cend(); ++it) {
            const QJsonValue text = m_strings.value(it.key());
            if (!(text.isString() && !text.toString().isEmpty()) && !isWebAddress(it.value()))
                missing << it.key();
        }
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("%1 texts have no %2 translation: %3")
                                                   .arg(missing.size())
                                                   .arg(m_language, missing.join(", "))));
        QStringList unknown;
        for (const QString &key : m_strings.keys())
            if (!m_keys.contains(key))
                unknown << key;
        QVERIFY2(unknown.isEmpty(), qPrintable("no code looks up " + unknown.join(", ")));
    }

    // A translation keeps what its callers rely on: the placeholder words, the blank or apostrophe at
    // an end where a name is joined on, the query key that opens an e-mail's body, an access key, and
    // the lines of a listing.
    void translationsKeepTheirShape()
    {
        if (m_english)
            QSKIP("English texts are the built-in defaults");
        static const QRegularExpression queryKey(QStringLiteral("^&\\w+="));
        static const QRegularExpression accessKey(QStringLiteral("&(?!&)\\w"));
        const QString joiners = QStringLiteral(" '");
        for (auto it = m_keys.cbegin(); it != m_keys.cend(); ++it) {
            const QString english = it.value();
            const QString translated = m_strings.value(it.key()).toString();
            if (english.isEmpty() || translated.isEmpty())
                continue;
            const QByteArray key = it.key().toUtf8();
            QVERIFY2(placeholders(translated) == placeholders(english), key);
            // (A text with a placeholder word takes its name there, not at an end.)
            if (placeholders(english).isEmpty() && joiners.contains(english.front()))
                QVERIFY2(translated.front() == english.front(), key);
            if (placeholders(english).isEmpty() && joiners.contains(english.back()))
                QVERIFY2(translated.back() == english.back(), key);
            const QRegularExpressionMatch query = queryKey.match(english);
            if (query.hasMatch()) {
                QVERIFY2(translated.startsWith(query.captured()), key);
            } else {
                QVERIFY2(translated.count(accessKey) == english.count(accessKey), key);
            }
            const QStringList englishLines = english.split('\n');
            const QStringList lines = translated.split('\n');
            QCOMPARE(lines.size(), englishLines.size());
            for (int i = 0; i < lines.size(); ++i)
                QVERIFY2(linePrefix(lines[i]) == linePrefix(englishLines[i]),
                         qPrintable(QStringLiteral("%1 line %2").arg(it.key()).arg(i + 1)));
        }
    }

    // The two help documents that the texts name ship in the bundle.
    void helpDocumentsOfTheLanguageShip()
    {
        for (const QString &name : {Language::langHelpBookName(), Language::langNewInThisRelease()})
            QVERIFY2(QFile::exists(Bundle::resourcePath(name)), qPrintable(name + " is not in the bundle"));
    }

    // Within each menu, and among the titles of the bar, no two items share an access key.
    void accessKeysDoNotClash()
    {
        MenuBar1 *bar = MenuBar1::instance();
        QStringList menus = bar->menuNames();
        QList<QList<QAction *>> groups;
        QList<QAction *> titles;
        for (const QString &menu : menus) {
            titles << bar->item(menu);
            groups << bar->menu(menu)->actions();
        }
        groups << titles << bar->menu(QStringLiteral("MnuShareThis"))->actions();
        for (const QList<QAction *> &group : groups) {
            QHash<int, QString> taken;
            for (QAction *action : group) {
                const QKeySequence key = QKeySequence::mnemonic(action->text());
                if (key.isEmpty())
                    continue;
                const int code = key[0].toCombined();
                QVERIFY2(!taken.contains(code), qPrintable(QStringLiteral("\"%1\" and \"%2\" share %3")
                                                               .arg(taken.value(code), action->text(),
                                                                    key.toString(QKeySequence::NativeText))));
                taken.insert(code, action->text());
            }
        }
    }
};

QTEST_MAIN(TestTranslations)
#include "test_translations.moc"
