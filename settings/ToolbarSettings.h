#pragma once

#include <QToolBar>

class QAction;
class QActionGroup;

// The settings window's toolbar: four toggle buttons, one per page. The pressed button marks the
// page shown; pressing one releases the others.
class ToolbarSettings : public QToolBar {
    Q_OBJECT
public:
    explicit ToolbarSettings(QWidget *parent = nullptr);

    QAction *tbNotify = nullptr;
    QAction *tbDisk = nullptr;
    QAction *tbDelete = nullptr;
    QAction *tbUpdate = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAction *addButton(const char *name, const QString &caption, const QString &tooltip, const QPixmap &icon);
    QActionGroup *m_group = nullptr;
};
