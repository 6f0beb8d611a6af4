#pragma once

#include "core/Notifications.h"

#include <QString>

namespace Module1 {
// Switches notifications on and announces them with one notification, once the notification service
// has answered (within UserNotification::ServiceStartLimit; the call itself returns at once). Does
// nothing while EnableNotify is false; without a notification service it says so in a message box.
void ActivateNotify();
// Ends every activation still waiting for the service: none of them announces anything or says the
// service is missing. For notifications switched off again before the service answered.
void EndWaitingActivations();
// A notification carrying the text, titled with the application's name; not delivered.
UserNotification CreateNotify(const QString &text);
// Makes a notification of the text and delivers it at once; Module1::m is left as it is.
void NotifyInfo(const QString &text);
} // namespace Module1
