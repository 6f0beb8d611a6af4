#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

// A typed key/value store kept as one JSON object in a file, written atomically.
// A missing, unreadable or corrupt file reads as empty; load() says which it was. Reading never
// blocks: only a regular file is read.
class JsonStore {
public:
    explicit JsonStore(QString filePath);

    enum class Load {
        Read,      // the file held a JSON object
        Missing,   // there is no file
        Unreadable // something is there, but it is no regular file, larger than MaxFileSize, cannot be
                   // opened or holds no JSON object
    };

    // Far above any file the application writes; anything larger is no file of ours.
    static constexpr qsizetype MaxFileSize = 4 * 1024 * 1024;

    const QString &filePath() const { return m_path; }
    Load load();
    // Renames the file next to itself under a name that says it could not be read and when, for
    // example "preferences.unreadable-2026-12-13-223005.json"; never replaces another file, nor
    // writes through a link that has that name.
    // Returns the new path, or an empty text when the file could not be renamed.
    QString setAside(const QDateTime &when = QDateTime::currentDateTime()) const;
    std::optional<bool> boolValue(const QString &key) const;
    std::optional<QString> stringValue(const QString &key) const;
    QJsonValue value(const QString &key) const { return m_data.value(key); }
    void setValue(const QString &key, const QJsonValue &value);
    // Writes the whole object; false when the file could not be written whole, and then the old
    // file is left as it was.
    bool sync();

    // The application's config folder (XDG), overridable with PURVANEX_CONFIG_DIR.
    static QString configDir();

private:
    QString m_path;
    QJsonObject m_data;
    QStringList m_order;
};
