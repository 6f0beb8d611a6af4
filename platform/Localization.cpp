#include "platform/Localization.h"

#include "platform/Bundle.h"
#include "platform/SystemInfo.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

namespace Localization {

static QHash<QString, QJsonObject> &cache()
{
    static QHash<QString, QJsonObject> c;
    return c;
}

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

QString lookup(const QString &key, const QString &englishDefault, const QString &language)
{
    QString lang = (language.isEmpty() ? currentLanguage() : language).toLower().replace(u'_', u'-');
    while (!lang.isEmpty()) {
        const QJsonValue v = table(lang).value(key);
        if (v.isString())
            return v.toString();
        const qsizetype dash = lang.lastIndexOf(u'-');
        lang = dash > 0 ? lang.left(dash) : QString();
    }
    return englishDefault;
}

void reset()
{
    cache().clear();
}

} // namespace Localization
