/*
 * Reads language and palette facts from the system locale and the running QApplication. It also
 * keeps one Appearance object that watches the application for palette changes. Palette reads give
 * empty or false when the application is not a QApplication.
 */
#include "platform/SystemInfo.h"

#include <QApplication>
#include <QEvent>
#include <QLocale>
#include <QPalette>

namespace SystemInfo {

QStringList preferredLanguages()
{
    QStringList out;
    for (const QString &l : QLocale::system().uiLanguages()) {
        // "C" names no language; "de_AT" becomes "de-AT".
        if (l != QLatin1String("C"))
            out << QString(l).replace(u'_', u'-');
    }
    return out;
}

QList<QColor> alternatingRowColors()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return {};
    const QPalette pal = QApplication::palette();
    return {pal.color(QPalette::Base), pal.color(QPalette::AlternateBase)};
}

} // namespace SystemInfo

Appearance::Appearance()
{
    m_lastDark = isDark();
    // Without an application object no filter is installed, so changed() never fires.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

Appearance *Appearance::instance()
{
    static Appearance *a = new Appearance;
    return a;
}

bool Appearance::isDark()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return false;
    const QPalette pal = QApplication::palette();
    // Dark means the window background is darker than its text.
    return pal.color(QPalette::Window).lightness() < pal.color(QPalette::WindowText).lightness();
}

bool Appearance::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange) {
        m_lastDark = isDark();
        emit changed();
    }
    // Events are passed on, never swallowed.
    return QObject::eventFilter(watched, event);
}
