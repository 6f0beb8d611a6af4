/*
 * Opens brand and share pages with the desktop's default handler, and brings the help window to
 * the front on a chosen page. Each share address is built by putting the short link in place of
 * every ##URL## marker in a fixed template. Help pages are reached through the HelpWindow
 * accessor, which must be set beforehand.
 */
#include "core/Module1Links.h"

#include "core/Language.h"
#include "core/Module1Windows.h"
#include "platform/Errors.h"

#include <QDesktopServices>
#include <QUrl>

void ShowURL(const QString &address)
{
    // fromEncoded keeps every %XX as given; the template addresses depend on that.
    QDesktopServices::openUrl(QUrl::fromEncoded(address.toUtf8(), QUrl::TolerantMode));
}

namespace Module1 {

namespace {
const QString twitterHost = QStringLiteral("https://twitter.com");
const QString facebookHost = QStringLiteral("https://www.facebook.com");

void showHelpPage(const QString &page)
{
    // Checks the accessor before calling it, because calling an empty std::function throws
    // std::bad_function_call.
    throwIfNil(!HelpWindow, "help window accessor");
    QWidget *window = HelpWindow();
    throwIfNil(!window, "help window");
    ShowInFront(window);
    // dynamic_cast yields null when the help window does not implement HelpPages, and throwIfNil
    // rejects that.
    auto *pages = dynamic_cast<HelpPages *>(HelpWindow());
    throwIfNil(!pages, "help pages");
    pages->HelpPageToShow(page);
}
} // namespace

void FollowOnTwitter()
{
    ShowURL(twitterHost + QStringLiteral("/zindrel"));
}

void LikeOnFacebook()
{
    ShowURL(facebookHost + QStringLiteral("/zindrel"));
}

QString ShareOnTwitterAddress(const QString &shortLink)
{
    QString address =
        twitterHost + QStringLiteral("/intent/tweet?original_referer=##URL##%2F&ref_src=twsrc%5Etfw"
                                     "&text=Purvanex&tw_p=tweetbutton&url=##URL##");
    // replace changes every marker, so a short link s appears twice: in original_referer=s%2F and
    // in url=s.
    return address.replace(QStringLiteral("##URL##"), shortLink);
}

QString ShareOnFacebookAddress(const QString &shortLink)
{
    QString address =
        facebookHost + QStringLiteral("/sharer/sharer.php%3Fu%3Dhttp%253A%252F%252F##URL##%252F%26ret%3D"
                                      "login&display=popup?u=##URL##");
    return address.replace(QStringLiteral("##URL##"), shortLink);
}

void ShareOnTwitter()
{
    ShowURL(ShareOnTwitterAddress(Language::langAppURLShort()));
}

void ShareOnFacebook()
{
    ShowURL(ShareOnFacebookAddress(Language::langAppURLShort()));
}

void ShowHelpBook()
{
    showHelpPage(QStringLiteral("Help"));
}

void ShowHelpNews()
{
    showHelpPage(QStringLiteral("News"));
}

} // namespace Module1
