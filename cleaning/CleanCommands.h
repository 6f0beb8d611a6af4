#pragma once

#include <QString>

// The shell command lines of a cleaning run. Every volume path and every user file name enters
// a line as exactly one shell word, so no name can end the quoting or add a command; a user file
// name also has find's wildcards escaped, so it matches only a file of that very name. No command
// leaves the volume's own file system: every find has -xdev, every rm -R --one-file-system.
namespace CleanCommands {
// C1 .. C6 of the run, on the volume at path P (no trailing separator).
QString deleteDSStore(const QString &P);
QString deleteThumbsDB(const QString &P);
QString deleteTrueDelete(const QString &P);
QString deleteApdisk(const QString &P);
QString deleteTemporaryItems(const QString &P);
QString dotClean(const QString &P);
// One entry of the user's list, removed wherever it lies on the volume.
QString deleteUserFile(const QString &P, const QString &name);
// Prints the removal of a ".Trashes" folder that survived its deletion.
QString trashesProbe(const QString &trashesPath);
} // namespace CleanCommands
