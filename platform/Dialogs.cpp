#include "platform/Dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

#include <memory>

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

QFileDialog *folderDialog(const QString &prompt, const QString &title, const QString &startDir,
                          QWidget *parent)
{
    auto *dialog = new QFileDialog(parent, title, startDir);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setLabelText(QFileDialog::Accept, prompt);
    dialog->setWindowTitle(title);
    return dialog;
}

QString chooseFolder(const QString &prompt, const QString &title, const QString &startDir, QWidget *parent)
{
    if (folderHandler())
        return folderHandler()(prompt, startDir);
    const std::unique_ptr<QFileDialog> dialog(folderDialog(prompt, title, startDir, parent));
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return {};
    return dialog->selectedFiles().constFirst();
}

} // namespace Dialogs
