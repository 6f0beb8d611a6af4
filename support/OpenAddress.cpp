/*
 * Checks an address before handing it to ShowURL. It must be valid and be either http or https
 * with a host, or mailto with a recipient path. Any other address is logged to stderr and refused.
 */
#include "support/OpenAddress.h"

#include "core/Module1Links.h"

#include <QUrl>

#include <cstdio>

bool openAddress(const QUrl &address)
{
    // The scheme is lowercased, so "HTTPS" or "MailTo" pass the checks below as well.
    const QString scheme = address.scheme().toLower();
    const bool web =
        (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !address.host().isEmpty();
    const bool mail = scheme == QLatin1String("mailto") && !address.path().isEmpty();
    if (!address.isValid() || !(web || mail)) {
        std::fprintf(stderr, "Purvanex: address not opened (only http, https and mailto): %s\n",
                     qPrintable(address.toString(QUrl::FullyEncoded)));
        return false;
    }
    ShowURL(address.toString(QUrl::FullyEncoded));
    return true;
}
