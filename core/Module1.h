/*
 * Holds the application's shared state as inline variables, so every source file that includes
 * this header uses the same single instance of each, and declares the helpers that read and write
 * the preferences and prepare start-up values.
 */
#pragma once

#include "platform/FolderItem.h"

#include <QColor>
#include <QString>
#include <QStringList>

class NotificationCenter;
class NotificationDelegate;

// The shared state of the application: plain variables, main thread only.
namespace Module1 {
inline FolderItem HDDFolder;
inline bool EnableDisabledHDD = false;
inline bool DeleteVBT5File = false;
inline bool EnableNotify = false;
// ActivateNotify deletes the previous delegate and makes a new one on each successful activation;
// it stays null until then.
inline NotificationDelegate *d = nullptr;
inline bool DeleteThumbsDB = false;
inline bool DeleteUserSelectedFiles = false;
inline QString OutName;
inline bool Debug = false;
inline QString FileSystemType;
inline bool WindowVolumeInfoOpen = false;
inline QString CurrentCountry;
inline bool WindowSettingsIsOpen = false;
inline bool CheckForUpdateOnStartup = false;
inline QColor RowColorOdd = QColor(0x00, 0x00, 0x00);
inline QColor RowColorEven = QColor(0x00, 0x00, 0x00);
inline QString DirFileList;
inline QStringList DirFileListItems;
// Replaced the same way as d by each activation.
inline NotificationCenter *m = nullptr;
inline bool IndexletIsDone = false;
inline bool Runlet1IsDone = false;
inline bool Runlet2IsDone = false;
inline bool Runlet4IsDone = false;
inline bool Runlet5IsDone = false;
inline bool Runlet6IsDone = false;
inline bool Runlet3IsDone = false;
inline bool PlaySound = true;

// Preferences and start-up helpers.
void PrefsRead();
void PrefsWrite();
void MakeDirFileListItems();
void GetCurrentCountry();
void QueryRowColors();

// The preferences file (config folder / preferences.json).
QString PrefsFilePath();
} // namespace Module1
