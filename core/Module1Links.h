#pragma once

#include <QString>
#include <QWidget>

#include <functional>

// Hands an address to the desktop, which opens it with the user's default handler. The address is
// taken as it stands: percent-encoded bytes are kept, nothing is tested or reported.
void ShowURL(const QString &address);

// What the help window offers to the shortcuts below; the help window implements it.
class HelpPages {
public:
    virtual ~HelpPages() = default;
    // "Help" shows the manual, "News" the release notes; other pages do nothing.
    virtual void HelpPageToShow(const QString &page) = 0;
};

namespace Module1 {
// Web pages of the brand and share pages for the product's short link.
void FollowOnTwitter();
void LikeOnFacebook();
void ShareOnTwitter();
void ShareOnFacebook();
// The help window, shown in front, on the manual or on the release notes.
void ShowHelpBook();
void ShowHelpNews();

// The help window's accessor (it lives above the core); the application object sets it.
inline std::function<QWidget *()> HelpWindow;

// The share addresses for a short link, as handed to ShowURL.
QString ShareOnTwitterAddress(const QString &shortLink);
QString ShareOnFacebookAddress(const QString &shortLink);
} // namespace Module1
