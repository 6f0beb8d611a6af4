#include "support/ModuleErrorAndFeature.h"
#include "support/OpenAddress.h"

#include <QCoreApplication>
#include <QLocale>
#include <QUrlQuery>

namespace ModuleErrorAndFeature {

#define PX_TEXT(name, dflt) PX_DEFINE_TEXT(ModuleErrorAndFeature, name, dflt)
#include "support/ModuleErrorAndFeatureTexts.inc"
#undef PX_TEXT

const QString SupportAddress = QStringLiteral("px@zindrel.example");

namespace {

const QString E = QStringLiteral("\n");

QString appName()
{
    return QCoreApplication::applicationName();
}

// The mail-body text opens with the body key of the address and goes on with the greeting. The
// greeting always opens the body, also when a translation has lost the key.
QString greeting()
{
    static const QString bodyKey = QStringLiteral("&body=");
    const QString text = langMailBody();
    return text.startsWith(bodyKey) ? text.mid(bodyKey.size()) : text;
}

QUrl mailAddress(const QString &subject, const QString &body)
{
    // Every character of the texts is percent-encoded ("&", "=", "#", "%" and "+" included), so the
    // mail program receives both fields exactly as composed.
    const auto field = [](const QString &text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); };
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("subject"), field(subject));
    query.addQueryItem(QStringLiteral("body"), field(body));
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(SupportAddress);
    url.setQuery(query);
    return url;
}

// The lines both e-mails share, from the greeting to the platform text.
QString bodyHead(const QString &a)
{
    return greeting() + E + E + langUseApplication() + E + E + a + E + BuildString + E + PlatformString + E;
}

} // namespace

QUrl featureRequestAddress()
{
    const QString a = appName();
    const QString body = bodyHead(a) + E + langNewFeature() + a + langQuoteEnd() + E + E;
    return mailAddress(QStringLiteral("Feature Request: ") + a + u' ' + BuildString, body);
}

QString localeLine()
{
    const QLocale locale;
    QString name = locale.nativeLanguageName();
    const QString territory = locale.nativeTerritoryName();
    if (!territory.isEmpty())
        name += QStringLiteral(" (") + territory + u')';
    return langLocale() + QStringLiteral(": ") + locale.name() + QStringLiteral("  ") + name;
}

QUrl supportRequestAddress(const QString &hardwareReport)
{
    const QString a = appName();
    const QString body = bodyHead(a) + CPUString + E + localeLine() + E + E + langProblem() + a +
                         langQuoteEnd() + E + E + langProblemBeschreibung() + E + E + E + hardwareReport;
    return mailAddress(QStringLiteral("Error Report: ") + a + u' ' + BuildString, body);
}

void SendFeatureRequest()
{
    openAddress(featureRequestAddress());
}

void SendSupportRequest()
{
    const QString report = GetHWDetails();
    openAddress(supportRequestAddress(report));
}

} // namespace ModuleErrorAndFeature
