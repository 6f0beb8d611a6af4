// A shipped language is whole: every text that some code looks up has its translation, shaped so that
// the callers' joining still works and set in the language's own typography, the desktop entry speaks
// it too, and the menus of the bar have no two access keys alike. The test runs in the language of
// PURVANEX_LANGUAGE (English when unset); ctest runs it once per strings file.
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

// The text of every source file of the application (not of its tests or builds).
QStringList applicationSources(const QString &root)
{
    QStringList out;
    for (const QString &folder : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (folder == QLatin1String("tests") || folder.startsWith(QLatin1String("build")))
            continue;
        QDirIterator it(root + '/' + folder, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            out << readAll(it.next());
    }
    return out;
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
    for (const QString &source : applicationSources(root)) {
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
    return out;
}

// The texts the application's sources join with a name through the language's own join
// (Language::withName, Language::withNameInSentence), by key.
QSet<QString> joinedInSources(const QString &root)
{
    static const QRegularExpression join(
        QStringLiteral(R"(withName(?:InSentence)?\(\s*Language::(\w+)\(\))"));
    QSet<QString> out;
    for (const QString &source : applicationSources(root))
        for (auto m = join.globalMatch(source); m.hasNext();)
            out.insert(QStringLiteral("Language.") + m.next().captured(1));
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

// The marks a language quotes a name with, where the English texts have apostrophes: opening, closing.
QPair<QChar, QChar> quotationMarks(const QString &language)
{
    if (language.startsWith(QLatin1String("de")))
        return {u'\u201E', u'\u201C'};
    return {u'\'', u'\''};
}

// The keys of the desktop entry that the desktop shows in the user's language.
const QStringList translatableDesktopKeys = {QStringLiteral("Name"), QStringLiteral("GenericName"),
                                             QStringLiteral("Comment"), QStringLiteral("Keywords")};

// The entries of the desktop file's main group, key (with its locale, "Comment[de]") to value.
QMap<QString, QString> desktopEntries(const QString &path)
{
    QMap<QString, QString> out;
    bool inMain = false;
    for (const QString &raw : readAll(path).split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.startsWith(u'[')) {
            inMain = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (inMain && eq > 0 && !line.startsWith(u'#'))
            out.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return out;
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
    QSet<QString> m_joined;        // the keys of the texts joined with a name by the language's join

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
        m_joined = joinedInSources(qEnvironmentVariable("PURVANEX_SOURCE_DIR"));
        for (const QString &key : std::as_const(m_joined))
            QVERIFY2(m_keys.contains(key), qPrintable("the join scan found no text " + key));
        QVERIFY(m_joined.contains(QStringLiteral("Language.langSelectedFolder")));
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
        // An apostrophe that quotes the joined name may become the language's own quotation mark.
        const auto [opening, closing] = quotationMarks(m_language);
        const auto keeps = [](QChar english, QChar translated, QChar quote) {
            return translated == english || (english == u'\'' && translated == quote);
        };
        // A language that sets a joined name its own way (its quotation marks and separator) puts the
        // separator there: a text that the code joins so then ends in its last word, or in the full stop
        // of the sentence it is where it stands alone, which the join drops; not in a second separator.
        const bool ownNameJoin =
            !m_strings.value(QStringLiteral("Language.langWithName")).toString().isEmpty();
        const auto leftToPattern = [this, ownNameJoin](const QString &key, QChar english, QChar translated) {
            return ownNameJoin && m_joined.contains(key) && english == u' ' &&
                   (translated.isLetterOrNumber() || translated == u'.');
        };
        for (auto it = m_keys.cbegin(); it != m_keys.cend(); ++it) {
            const QString english = it.value();
            const QString translated = m_strings.value(it.key()).toString();
            if (english.isEmpty() || translated.isEmpty())
                continue;
            const QByteArray key = it.key().toUtf8();
            QVERIFY2(placeholders(translated) == placeholders(english), key);
            // (A text with a placeholder word takes its name there, not at an end.)
            if (placeholders(english).isEmpty() && joiners.contains(english.front()))
                QVERIFY2(keeps(english.front(), translated.front(), closing), key);
            if (placeholders(english).isEmpty() && joiners.contains(english.back()))
                QVERIFY2(keeps(english.back(), translated.back(), opening) ||
                             leftToPattern(it.key(), english.back(), translated.back()),
                         key);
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

    // A translation quotes with the language's own marks, each opened mark closed again (but where the
    // caller joins the name on at that end), never with straight ones; and it spells "exFAT" as its
    // makers do. The desktop entry's texts too.
    void translationsKeepTheLanguagesTypography()
    {
        if (m_english)
            QSKIP("English texts are the built-in defaults");
        static const QRegularExpression exfat(QStringLiteral("exfat"),
                                              QRegularExpression::CaseInsensitiveOption);
        const auto [opening, closing] = quotationMarks(m_language);
        QMap<QString, QString> texts;
        for (auto it = m_strings.begin(); it != m_strings.end(); ++it)
            texts.insert(it.key(), it.value().toString());
        const QMap<QString, QString> desktop = desktopEntries(qEnvironmentVariable("PURVANEX_SOURCE_DIR") +
                                                              QStringLiteral("/resources/purvanex.desktop"));
        for (auto it = desktop.cbegin(); it != desktop.cend(); ++it)
            if (it.key().endsWith('[' + m_language + ']'))
                texts.insert(QStringLiteral("desktop entry ") + it.key(), it.value());
        QVERIFY(!texts.isEmpty());

        QStringList slips;
        for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
            QString text = it.value();
            if (text.contains(u'\'') || text.contains(u'"'))
                slips << it.key() + QStringLiteral(": a straight quotation mark");
            for (auto m = exfat.globalMatch(text); m.hasNext();) {
                const QString found = m.next().captured();
                if (found != QLatin1String("exFAT"))
                    slips << it.key() + QStringLiteral(": ") + found;
            }
            if (opening == closing)
                continue;
            // A mark at an end where the caller joins on a name pairs with the mark of the other text.
            if (text.startsWith(closing))
                text.remove(0, 1);
            if (text.endsWith(opening))
                text.chop(1);
            bool open = false;
            bool paired = true;
            for (const QChar c : std::as_const(text)) {
                if (c != opening && c != closing)
                    continue;
                paired = paired && open == (c == closing);
                open = c == opening;
            }
            if (!paired || open)
                slips << it.key() + QStringLiteral(": unpaired quotation marks");
        }
        QVERIFY2(slips.isEmpty(), qPrintable(slips.join(QStringLiteral("; "))));
    }

    // A command a text names ('dot_clean -m') is typed in every language as a shell takes it, so that a
    // copy of it runs: no blank or hyphen that only looks like the shell's.
    void commandsAreTypedAsAShellTakesThem()
    {
        if (m_english)
            QSKIP("English texts are the built-in defaults");
        static const QRegularExpression command(QStringLiteral("'([a-z_]+( -[a-zA-Z]+)+)'"));
        int commands = 0;
        for (auto it = m_keys.cbegin(); it != m_keys.cend(); ++it) {
            const QString translated = m_strings.value(it.key()).toString();
            for (auto m = command.globalMatch(it.value()); m.hasNext();) {
                const QString typed = m.next().captured(1);
                ++commands;
                QVERIFY2(translated.contains(typed),
                         qPrintable(QStringLiteral("%1 does not type %2 as a shell takes it: %3")
                                        .arg(it.key(), typed, translated)));
            }
        }
        QVERIFY(commands > 0);
    }

    // The desktop's application menu shows the entry in the language: each translatable key has it.
    void desktopEntryIsTranslated()
    {
        if (m_english)
            QSKIP("the desktop entry's plain keys are English");
        const QMap<QString, QString> entries = desktopEntries(qEnvironmentVariable("PURVANEX_SOURCE_DIR") +
                                                              QStringLiteral("/resources/purvanex.desktop"));
        QVERIFY(entries.contains(QStringLiteral("Name")));
        QStringList missing;
        for (const QString &key : translatableDesktopKeys) {
            if (entries.contains(key) && entries.value(key + '[' + m_language + ']').isEmpty())
                missing << key;
        }
        QVERIFY2(missing.isEmpty(), qPrintable(m_language + " is missing for " + missing.join(", ")));
    }

    // The two help documents that the texts name ship in the bundle.
    void helpDocumentsOfTheLanguageShip()
    {
        for (const QString &name : {Language::langHelpBookName(), Language::langNewInThisRelease()})
            QVERIFY2(QFile::exists(Bundle::resourcePath(name)), qPrintable(name + " is not in the bundle"));
    }

    // Every title of the bar and every item of its menus has an access key (a bar is reached by
    // Alt and a letter here), and within each menu, and among the titles, no two share one.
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
                if (action->isSeparator())
                    continue;
                const QKeySequence key = QKeySequence::mnemonic(action->text());
                QVERIFY2(!key.isEmpty(),
                         qPrintable(QStringLiteral("\"%1\" has no access key").arg(action->text())));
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
