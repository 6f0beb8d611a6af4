#include "core/Module1Volumes.h"

#include "core/Module1.h"
#include "platform/Shell.h"
#include "platform/ShellQuote.h"
#include "volumes/FileTree.h"
#include "volumes/Volume.h"

#include <QDir>

#include <cerrno>

namespace Module1 {

const QStringList AcceptedPersonalities{
    QStringLiteral("DOS"),
    QStringLiteral("MS-DOS"),
    QStringLiteral("DOS_FAT_16"),
    QStringLiteral("DOS_FAT_16_S"),
    QStringLiteral("DOS_FAT_32"),
    QStringLiteral("MS-DOS FAT16"),
    QStringLiteral("MS-DOS FAT16_S"),
    QStringLiteral("MS-DOS FAT32"),
    QStringLiteral("Windows_FAT_16"),
    QStringLiteral("Windows_FAT_32"),
    QStringLiteral("ExFAT"),
};

bool IsAcceptedPersonality(const QString &personality)
{
    for (const QString &accepted : AcceptedPersonalities)
        if (personality.compare(accepted, Qt::CaseInsensitive) == 0)
            return true;
    return personality.contains(QLatin1String("DOS_FAT_16"), Qt::CaseInsensitive);
}

bool GetFStype(const FolderItem &volume)
{
    // The path is made one shell word, so no volume name can end the quoting or add a command.
    // Only the line that starts with the key counts: a name or mount point may hold the key too.
    const QString command =
        QStringLiteral("diskutil info ") + ShellQuote::word(volume.nativePath()) +
        QStringLiteral("|grep '^[[:blank:]]*File System Personality:'| awk -F: '{print $2}' | tr -d '\\n'");
    Shell shell;
    shell.Execute(command);
    const QString text = shell.Result.trimmed();
    if (text.isEmpty())
        return false;
    FileSystemType = text;
    return IsAcceptedPersonality(text);
}

bool CheckNotValidHDD()
{
    return VolumeService::instance().isEjectable(HDDFolder.nativePath());
}

// The entry of the volume below its root (names joined by "/") that path names; empty when path does
// not lie below the volume's root.
static QString pathInVolume(const VolumeIdentity &volume, const QString &path)
{
    const QString root = QDir::cleanPath(volume.mountPoint);
    const QString p = QDir::cleanPath(path);
    const QString prefix = root == QLatin1String("/") ? root : root + u'/';
    if (root.isEmpty() || !p.startsWith(prefix) || p.size() == prefix.size())
        return {};
    return p.mid(prefix.size());
}

qint64 DeleteEntireFolder(const FolderItem &folder, bool continueOnError)
{
    if (folder.isNil())
        return 0;
    return FileTree::deleteTree(folder.nativePath(), continueOnError);
}

qint64 DeleteEntireFolder(const FolderItem &folder, bool continueOnError, const FileTree::VolumeRoot &volume)
{
    if (folder.isNil())
        return 0;
    const QString relative = pathInVolume(volume.identity(), folder.nativePath());
    if (relative.isEmpty())
        return volume.isHeld() ? EXDEV : volume.error();
    return FileTree::deleteTreeIn(volume, relative, continueOnError);
}

} // namespace Module1
