#include "platform/JsonStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>

JsonStore::JsonStore(QString filePath) : m_path(std::move(filePath)) {}

JsonStore::Load JsonStore::load()
{
    m_data = {};
    m_order.clear();
    QFile file(m_path);
    if (!file.exists())
        return Load::Missing;
    if (!file.open(QIODevice::ReadOnly))
        return Load::Unreadable;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return Load::Unreadable;
    m_data = doc.object();
    return Load::Read;
}

QString JsonStore::setAside(const QDateTime &when) const
{
    const QFileInfo info(m_path);
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    const QString stem = info.absolutePath() + u'/' + info.completeBaseName() +
                         QStringLiteral(".unreadable-") + when.toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
    // QFile::rename() never overwrites: a name already taken (a second set-aside within the
    // same second) gets a number.
    for (int n = 1; n <= 100; ++n) {
        const QString target = stem + (n == 1 ? QString() : u'-' + QString::number(n)) + suffix;
        if (QFileInfo::exists(target))
            continue;
        if (QFile::rename(m_path, target))
            return target;
        if (!QFileInfo::exists(target))
            break;
    }
    return {};
}

std::optional<bool> JsonStore::boolValue(const QString &key) const
{
    const QJsonValue v = m_data.value(key);
    if (!v.isBool())
        return std::nullopt;
    return v.toBool();
}

std::optional<QString> JsonStore::stringValue(const QString &key) const
{
    const QJsonValue v = m_data.value(key);
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

void JsonStore::setValue(const QString &key, const QJsonValue &value)
{
    m_data.insert(key, value);
    m_order.removeAll(key);
    m_order.append(key);
}

// Keys set by setValue() are written in the order they were set, the rest after them.
static QByteArray serialize(const QJsonObject &data, const QStringList &order)
{
    QStringList keys = order;
    for (const QString &k : data.keys())
        if (!keys.contains(k))
            keys.append(k);
    QByteArray out = "{\n";
    for (qsizetype i = 0; i < keys.size(); ++i) {
        // One-element arrays let QJsonDocument do the escaping of key and value.
        QByteArray k = QJsonDocument(QJsonArray{keys[i]}).toJson(QJsonDocument::Compact);
        QByteArray v = QJsonDocument(QJsonArray{data.value(keys[i])}).toJson(QJsonDocument::Compact);
        out += "    " + k.mid(1, k.size() - 2) + ": " + v.mid(1, v.size() - 2);
        out += i + 1 < keys.size() ? ",\n" : "\n";
    }
    out += "}\n";
    return out;
}

bool JsonStore::sync()
{
    const QFileInfo info(m_path);
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = serialize(m_data, m_order);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QString JsonStore::configDir()
{
    const QString over = qEnvironmentVariable("PURVANEX_CONFIG_DIR");
    if (!over.isEmpty())
        return over;
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/purvanex");
}
