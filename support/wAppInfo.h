#pragma once

#include "platform/SingleWindow.h"

#include <QWidget>

class QLabel;
class QTextEdit;
class QTimer;
class Locks;

// The product description in a read-only text that fills the window. A click into the text or the
// Escape key closes it; moving the mouse over the text shows for a moment how to close it.
// wAppInfo::instance() is its accessor.
class wAppInfo : public QWidget, public SingleWindow<wAppInfo> {
    Q_OBJECT
public:
    wAppInfo();

    // Controls, in creation order (the first lies lowest).
    QTextEdit *TextArea1 = nullptr;
    QTimer *Timer1 = nullptr;
    QWidget *raClick = nullptr;
    QLabel *LabelClick = nullptr;

    bool TextArea1_MouseDown(int x, int y);
    void TextArea1_Opening();
    bool TextArea1_KeyDown(const QString &key);
    void TextArea1_MouseMove(int x, int y);
    void Timer1_Action();
    void raClick_Opening();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Layout();
    void CreateControls();
    Locks *m_locks = nullptr;
};
