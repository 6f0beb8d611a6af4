#include "core/Module1Notify.h"

#include "core/Language.h"
#include "core/Module1.h"
#include "platform/Dialogs.h"

#include <QCoreApplication>

namespace Module1 {

void ActivateNotify()
{
    if (!EnableNotify)
        return;
    // A desktop may take a while to start its notification service: the windows do not wait for it.
    UserNotification::whenAvailable(QCoreApplication::instance(), [](bool available) {
        if (!available) {
            Dialogs::messageBox(QStringLiteral("NSUserNotification is not available."));
            return;
        }
        // Each activation replaces the centre and its delegate; the last ones live until the process ends.
        delete m;
        m = new NotificationCenter;
        delete d;
        d = new NotificationDelegate;
        m->deliverNotification(CreateNotify(Language::langActivateNotify()));
    });
}

UserNotification CreateNotify(const QString &text)
{
    UserNotification n;
    n.Title = QCoreApplication::applicationName();
    n.informativeText = text;
    n.hasActionButton = false;
    return n;
}

void NotifyInfo(const QString &text)
{
    NotificationCenter center;
    center.deliverNotification(CreateNotify(text));
}

} // namespace Module1
