#pragma once

#include "platform/BusProbe.h"

#include <QObject>
#include <QString>

#include <functional>

// A user notification as the application makes it.
struct UserNotification {
    QString Title;
    QString informativeText;
    bool hasActionButton = false;

    // Answers whether the desktop's notification service (org.freedesktop.Notifications) is on the
    // session bus, or is installed there and starts when asked: false at once when no session bus
    // answers (within BusAnswerLimit), else through the event loop within ServiceStartLimit, nothing
    // waiting meanwhile. No answer comes once the context is gone.
    static void whenAvailable(QObject *context, const std::function<void(bool)> &answer);

    // How long the user interface waits for the session bus (milliseconds).
    static constexpr int BusAnswerLimit = ::BusAnswerLimit;
    // How long an installed notification service gets to start, as a desktop may need under load
    // (milliseconds). The bus and the service count as missing when they have not answered by then.
    static constexpr int ServiceStartLimit = 25000;
};

// For start-up, before any window shows: when the session bus, found as D-Bus finds it, does not
// answer within UserNotification::BusAnswerLimit, or there is none, this process goes without it;
// otherwise the toolkit is connected to exactly the entry of the address that answered, within the
// same limit. The bus is asked once per process, here or at the first notification, whichever comes
// first. The desktop toolkit connects to the bus on its own (for its accessibility bridge), and would
// wait without limit for a bus that accepts and never answers (a stopped daemon). So would its
// accessibility bridge on the accessibility bus, wherever that is named: every bus the bridge would use
// is asked within the same limit, and the bridge is kept off accessibility where one does not answer.
void forgoSilentSessionBus();

// For a window's menu bar that comes or goes while the windows' bars are the desktop's global menu:
// the toolkit tells the menu's registrar of each, and waits for its answer up to 25 s. The registrar
// is asked first, within UserNotification::BusAnswerLimit. Where it no longer answers (stopped since
// start), the global menu is given up for the rest of the process: a bar made from then on is the
// window's own, and GivenUp tells the caller (once) to give each open window its own bar too.
enum class GlobalMenu { Unused, Answers, GivenUp };
GlobalMenu askGlobalMenu();

// For quitting, before the windows go: the toolkit's connection to the session bus is cut where its
// menu bars are the desktop's global menu, whose registrar it tells of every window that goes, each
// time waiting for the answer.
void leaveSessionBus();

// The desktop's notification service. Delivery is asynchronous: a call returns at once, and the
// notification reaches the service even when this object is gone by then.
class NotificationCenter : public QObject {
    Q_OBJECT
public:
    explicit NotificationCenter(QObject *parent = nullptr);
    void deliverNotification(const UserNotification &notification);
};

// Answers the service's questions about notifications: every notification is presented, also while
// the application is in front, and a click on one does nothing.
class NotificationDelegate : public QObject {
    Q_OBJECT
public:
    explicit NotificationDelegate(QObject *parent = nullptr);
    bool shouldPresentNotification(const UserNotification &notification) const;

public slots:
    void didActivateNotification(uint id, const QString &actionKey);
};
