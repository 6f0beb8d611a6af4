#include "core/Module1Notify.h"

#include "core/Language.h"
#include "core/Module1.h"
#include "platform/Dialogs.h"

#include <QCoreApplication>
#include <QPointer>

namespace {
// Holds the activations that wait for the service's answer; gone, they get none.
QPointer<QObject> waiting;
} // namespace

namespace Module1 {

void ActivateNotify()
{
    if (!EnableNotify)
        return;
    if (!waiting)
        waiting = new QObject(QCoreApplication::instance());
    // A desktop may take a while to start its notification service: the windows do not wait for it.
    UserNotification::whenAvailable(waiting, [](bool available) {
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

void EndWaitingActivations()
{
    delete waiting;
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
