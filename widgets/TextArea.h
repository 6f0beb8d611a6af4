#pragma once

#include <QPlainTextEdit>

// A read-only, multi-line text area that shows its text as plain text.
// The text keeps every character given (form feeds included); a form feed shows as a line break.
class TextArea : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TextArea(QWidget *parent = nullptr);
    void AddText(const QString &text);
    QString Text() const { return m_text; }
    void setText(const QString &text);

private:
    void render();
    QString m_text;
};
