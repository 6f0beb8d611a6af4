#pragma once

#include <QString>
#include <functional>

class FolderDialog;
class QWidget;

// The one seam for message boxes and folder dialogs, so tests can answer them.
namespace Dialogs {
void messageBox(const QString &text, QWidget *parent = nullptr);
// The folder dialog as chooseFolder shows it, prompt on its accept button; the caller owns it.
FolderDialog *folderDialog(const QString &prompt, const QString &title, const QString &startDir,
                           QWidget *parent = nullptr);
// Returns the chosen folder, or an empty text when the user cancelled. prepare, when given, dresses the
// dialog before it shows (the application's own look of the keyboard focus).
QString chooseFolder(const QString &prompt, const QString &title, const QString &startDir,
                     QWidget *parent = nullptr, const std::function<void(FolderDialog &)> &prepare = {});

using MessageBoxHandler = std::function<void(const QString &text)>;
using FolderHandler = std::function<QString(const QString &prompt, const QString &startDir)>;
// An installed handler replaces the real dialog; pass {} to restore it.
void setMessageBoxHandler(MessageBoxHandler handler);
void setFolderHandler(FolderHandler handler);
} // namespace Dialogs
