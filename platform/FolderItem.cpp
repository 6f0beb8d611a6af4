/*
 * Holds a cleaned absolute path, or none for Nil; each query first throws through throwIfNil when
 * Nil, then asks the file system by path.
 */
#include "platform/FolderItem.h"

#include "platform/Errors.h"

#include <QDir>
#include <QFileInfo>
#include <unistd.h>

FolderItem::FolderItem(const QString &path)
{
    // An empty path leaves the item Nil; otherwise "a/../b" from working folder "/home" becomes
    // "/home/b".
    if (!path.isEmpty())
        m_path = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString FolderItem::nativePath() const
{
    throwIfNil(isNil(), "FolderItem is Nil");
    return m_path;
}

QString FolderItem::name() const
{
    throwIfNil(isNil(), "FolderItem is Nil");
    // The root's last section after its slash is empty, so it is returned whole.
    if (m_path == QLatin1String("/"))
        return m_path;
    return m_path.section(u'/', -1);
}

bool FolderItem::exists() const
{
    throwIfNil(isNil(), "FolderItem is Nil");
    return QFileInfo::exists(m_path);
}

bool FolderItem::isDirectory() const
{
    throwIfNil(isNil(), "FolderItem is Nil");
    return QFileInfo(m_path).isDir();
}

bool FolderItem::isWriteable() const
{
    throwIfNil(isNil(), "FolderItem is Nil");
    return ::access(QFile::encodeName(m_path).constData(), W_OK) == 0;
}
