/*
 * Routes message boxes and folder choices either to a handler that has been installed or to the
 * real Qt dialogs. Each handler is kept in a function-local static and replaced by a setter. When
 * a handler is set, the dialog is never built.
 */
#include "platform/Dialogs.h"

#include "platform/FolderDialog.h"

#include <QMessageBox>

#include <memory>

namespace Dialogs {

// The function-local static is constructed empty on first use, so no handler is active until a
// setter installs one.
static MessageBoxHandler &messageHandler()
{
    static MessageBoxHandler h;
    return h;
}

static FolderHandler &folderHandler()
{
    static FolderHandler h;
    return h;
}

void setMessageBoxHandler(MessageBoxHandler handler)
{
    messageHandler() = std::move(handler);
}
void setFolderHandler(FolderHandler handler)
{
    folderHandler() = std::move(handler);
}

void messageBox(const QString &text, QWidget *parent)
{
    // An installed handler gets only the text; the parent is ignored and nothing is shown.
    if (messageHandler()) {
        messageHandler()(text);
        return;
    }
    QMessageBox box(parent);
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.exec();
}

FolderDialog *folderDialog(const QString &prompt, const QString &title, const QString &startDir,
                           QWidget *parent)
{
    return new FolderDialog(prompt, title, startDir, parent);
}

QString chooseFolder(const QString &prompt, const QString &title, const QString &startDir, QWidget *parent,
                     const std::function<void(FolderDialog &)> &prepare)
{
    // The handler receives only the prompt and start folder; title, parent and prepare are not
    // used on this path.
    if (folderHandler())
        return folderHandler()(prompt, startDir);
    // The unique_ptr deletes the dialog on every return path, including after exec has closed it.
    const std::unique_ptr<FolderDialog> dialog(folderDialog(prompt, title, startDir, parent));
    if (prepare)
        prepare(*dialog);
    if (dialog->exec() != QDialog::Accepted)
        return {};
    return dialog->selectedFolder();
}

} // namespace Dialogs
