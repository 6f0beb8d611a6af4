#include "platform/Dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace Dialogs {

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
    if (messageHandler()) {
        messageHandler()(text);
        return;
    }
    QMessageBox box(parent);
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.exec();
}

QString chooseFolder(const QString &prompt, const QString &title, const QString &startDir, QWidget *parent)
{
    if (folderHandler())
        return folderHandler()(prompt, startDir);
    QFileDialog dialog(parent, title, startDir);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setLabelText(QFileDialog::Accept, prompt);
    dialog.setWindowTitle(title);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

} // namespace Dialogs
