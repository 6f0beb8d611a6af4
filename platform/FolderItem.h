#pragma once

#include <QString>

// A file-system item: a path, or Nil. Asking a Nil item anything throws NilObjectException.
class FolderItem {
public:
    FolderItem() = default;
    explicit FolderItem(const QString &path);

    bool isNil() const { return m_path.isEmpty(); }
    explicit operator bool() const { return !isNil(); }

    QString nativePath() const; // absolute path
    QString name() const;       // last path component ("/" for the root)
    bool exists() const;
    bool isDirectory() const;
    bool isWriteable() const;

    bool operator==(const FolderItem &other) const { return m_path == other.m_path; }

private:
    QString m_path;
};
