#pragma once

#include <QToolBar>

class QAction;
class QActionGroup;

// The settings window's toolbar: four toggle buttons, one per page. The pressed button marks the
// page shown; pressing one releases the others. From the keyboard the toolbar is one stop of the Tab
// order, its pressed button; the arrow keys press the button beside it, Space the focused one.
class ToolbarSettings : public QToolBar {
    Q_OBJECT
public:
    explicit ToolbarSettings(QWidget *parent = nullptr);

    QAction *tbNotify = nullptr;
    QAction *tbDisk = nullptr;
    QAction *tbDelete = nullptr;
    QAction *tbUpdate = nullptr;

    // The buttons' widgets, in toolbar order.
    QList<QWidget *> buttons() const;
    // Presses the button step places from the pressed one; wrap goes round from the last to the
    // first (and back), else a step beyond the ends presses nothing.
    void pressNeighbour(int step, bool wrap);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAction *addButton(const char *name, const QString &caption, const QString &tooltip, const QPixmap &icon);
    // Only the pressed button takes the focus; it keeps the focus the toolbar had.
    void followPressed();
    QActionGroup *m_group = nullptr;
};
