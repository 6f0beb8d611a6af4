#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

// A typed key/value store kept as one JSON object in a file, written atomically.
// Reading never fails: a missing, unreadable or corrupt file reads as empty.
class JsonStore {
public:
    explicit JsonStore(QString filePath);

    const QString &filePath() const { return m_path; }
    void load();
    std::optional<bool> boolValue(const QString &key) const;
    std::optional<QString> stringValue(const QString &key) const;
    QJsonValue value(const QString &key) const { return m_data.value(key); }
    void setValue(const QString &key, const QJsonValue &value);
    // Writes the whole object; false when the file could not be written.
    bool sync();

    // The application's config folder (XDG), overridable with PURVANEX_CONFIG_DIR.
    static QString configDir();

private:
    QString m_path;
    QJsonObject m_data;
    QStringList m_order;
};
