#pragma once

#include "platform/BusProbe.h"

#include <QObject>
#include <QString>

// A user notification as the application makes it.
struct UserNotification {
    QString Title;
    QString informativeText;
    bool hasActionButton = false;

    // True when the desktop's notification service (org.freedesktop.Notifications) is on the
    // session bus, or is installed there and starts when asked. Waits for that start, but no longer
    // than BusAnswerLimit: a bus or service that has not answered by then counts as missing.
    static bool Available();

    // How long the user interface waits for the session bus (milliseconds).
    static constexpr int BusAnswerLimit = ::BusAnswerLimit;
};

// For start-up, before any window shows: when the session bus does not answer within
// UserNotification::BusAnswerLimit, or no bus address is set, this process goes without it. The bus
// is asked once per process, here or at the first notification, whichever comes first. The desktop toolkit
// connects to the bus on its own (for its accessibility bridge), and would wait without limit for a bus that
// accepts and never answers (a stopped daemon).
void forgoSilentSessionBus();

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
