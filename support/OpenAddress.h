#pragma once

class QUrl;

// Hands a web or mail address to the desktop. Only http, https and mailto addresses go out: a text
// from a translation or a version file cannot make the desktop start some other handler. Returns
// false (and logs one line) for a refused address.
bool openAddress(const QUrl &address);
