#pragma once

#include <QPlainTextEdit>

// A read-only, multi-line text area that shows its text as plain text.
// The text keeps every character given (form feeds included); a form feed shows as a line break. A span in
// quotation marks („…“ or “…”), a name or a command, is kept on one line where it fits; a copy is of the
// text as given.
class TextArea : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TextArea(QWidget *parent = nullptr);
    void AddText(const QString &text);
    QString Text() const { return m_text; }
    void setText(const QString &text);

protected:
    QMimeData *createMimeDataFromSelection() const override;

private:
    void render();
    QString m_text;
};
