#pragma once

#include <QString>

// A drag-and-drop file type as the main window and the settings' file list accept them.
struct FileType {
    QString Name;
    QString MacType;
    QString Extensions;
    QString MacCreator;
    QString MimeType;
    QString ConformsTo;
    QString UTI;
    bool Imported = false;
};

// The two file types of drag and drop: a folder and a disk (a volume).
namespace FileTypesPX {
// nullptr until Create() has run; afterwards the same object for the life of the process.
const FileType *SpecialFolder();
const FileType *SpecialDisk();
// The two names joined by ";", a fixed text.
QString All();
// Creates the folder type, then the disk type; early start-up calls it once.
void Create();
} // namespace FileTypesPX
