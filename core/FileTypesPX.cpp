/*
 * Keeps the two drag-and-drop file types, folder and disk, as process-wide shared objects that
 * Create makes once and also records in a list in creation order. The accessors hand out raw
 * pointers into those objects: null before Create, and valid afterwards because the statics keep
 * them alive.
 */
#include "core/FileTypesPX.h"

#include <QList>

#include <memory>

namespace FileTypesPX {

namespace {
// Both types in creation order; the accessors hand out these objects.
QList<std::shared_ptr<FileType>> &types()
{
    static QList<std::shared_ptr<FileType>> list;
    return list;
}

std::shared_ptr<FileType> &folder()
{
    static std::shared_ptr<FileType> t;
    return t;
}

std::shared_ptr<FileType> &disk()
{
    static std::shared_ptr<FileType> t;
    return t;
}

std::shared_ptr<FileType> make(const char *name, const char *macType)
{
    auto t = std::make_shared<FileType>();
    t->Name = QLatin1String(name);
    t->MacType = QLatin1String(macType);
    t->Imported = true;
    types().append(t);
    return t;
}
} // namespace

const FileType *SpecialFolder()
{
    return folder().get();
}

const FileType *SpecialDisk()
{
    return disk().get();
}

QString All()
{
    return QStringLiteral("special/folder;special/disk");
}

void Create()
{
    // A second call returns at once, so neither type is ever made or listed twice.
    if (folder())
        return;
    folder() = make("special/folder", "fold");
    disk() = make("special/disk", "disk");
}

} // namespace FileTypesPX
