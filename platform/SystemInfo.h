#pragma once

#include <QColor>
#include <QObject>
#include <QStringList>

namespace SystemInfo {
// The user's preferred languages, most preferred first, as BCP 47 tags ("de-AT").
QStringList preferredLanguages();
// The two alternating list-row colours of the current palette (even, odd).
QList<QColor> alternatingRowColors();
} // namespace SystemInfo

// The appearance service: dark mode and one signal when it changes.
class Appearance : public QObject {
    Q_OBJECT
public:
    static Appearance *instance();
    static bool isDark();

signals:
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Appearance();
    bool m_lastDark = false;
};
