/*
 * Turns keys into localized texts from per-language JSON tables, each loaded at most once and kept
 * in a cache until reset(). The language tag comes from PURVANEX_LANGUAGE or the first preferred
 * system language, lowered and with underscores turned to dashes. lookup() and shownLanguage()
 * walk from that tag to its parents. installQtTranslations() swaps Qt's own catalogue to match the
 * shown language.
 */
#include "platform/Localization.h"

#include "platform/Bundle.h"
#include "platform/SystemInfo.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

namespace Localization {

static QHash<QString, QJsonObject> &cache()
{
    static QHash<QString, QJsonObject> c;
    return c;
}

// A file that is missing, unreadable or not a JSON object is cached as an empty object, so it is
// not read again and the language counts as having no strings.
static const QJsonObject &table(const QString &lang)
{
    auto it = cache().find(lang);
    if (it == cache().end()) {
        QJsonObject obj;
        QFile f(Bundle::resourcePath(QStringLiteral("strings/") + lang + QStringLiteral(".json")));
        if (f.open(QIODevice::ReadOnly)) {
            const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
            if (doc.isObject())
                obj = doc.object();
        }
        it = cache().insert(lang, obj);
    }
    return *it;
}

QString currentLanguage()
{
    const QString over = qEnvironmentVariable("PURVANEX_LANGUAGE");
    if (!over.isEmpty())
        return over.toLower().replace(u'_', u'-');
    const QStringList langs = SystemInfo::preferredLanguages();
    return langs.isEmpty() ? QString() : langs.first().toLower();
}

static QString normalized(const QString &language)
{
    return (language.isEmpty() ? currentLanguage() : language).toLower().replace(u'_', u'-');
}

// Drops the last dash-separated part: "de-at" gives "de", and "de" gives empty, which ends the
// walk.
static QString parentOf(const QString &lang)
{
    const qsizetype dash = lang.lastIndexOf(u'-');
    return dash > 0 ? lang.left(dash) : QString();
}

QString shownLanguage()
{
    for (QString lang = normalized(QString()); !lang.isEmpty(); lang = parentOf(lang))
        if (!table(lang).isEmpty())
            return lang;
    return {};
}

bool installQtTranslations(const QString &folder)
{
    static QPointer<QTranslator> installed;
    auto *app = QCoreApplication::instance();
    if (!app)
        return false;
    // Deleting the previously installed translator also removes it from the application, so a
    // failed load below leaves Qt's texts in English.
    delete installed;
    const QString lang = shownLanguage();
    if (lang.isEmpty())
        return false;
    // qtbase holds every text of Qt's own that the application shows.
    auto *translator = new QTranslator(app);
    if (!translator->load(QLocale(lang), QStringLiteral("qtbase"), QStringLiteral("_"),
                          folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder)) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}

QString lookup(const QString &key, const QString &englishDefault, const QString &language)
{
    QString lang = normalized(language);
    while (!lang.isEmpty()) {
        const QJsonValue v = table(lang).value(key);
        if (v.isString())
            return v.toString();
        lang = parentOf(lang);
    }
    return englishDefault;
}

void reset()
{
    cache().clear();
}

// An & followed by another character is dropped and that character kept, so "&&" gives one "&" and
// "&Open" gives "Open"; a final lone & stays.
QString withoutAccessKey(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size())
            ++i;
        out += text[i];
    }
    return out;
}

} // namespace Localization
