/*
 * Builds the fixed-size about window. The constructor lays it out, creates the labels and two
 * canvases at design coordinates, runs each _Opening handler through Guard::run with its own
 * label, and then shows the window. Labels in the bottom 50 pixels stand on the band that
 * Event_Paint draws, and take their colour with bandColour in mind. The two links change colour on
 * hover and open the support mail or the homepage on a click or a key. The QR canvas grows when
 * the pointer enters and shrinks when it leaves, through eventFilter, and qrPicture paints it anew
 * each time.
 */
#include "support/wAbout.h"

#include "core/Language.h"
#include "core/MenuBar1.h"
#include "core/Module1Windows.h"
#include "core/Pictures.h"
#include "platform/Errors.h"
#include "platform/Guard.h"
#include "platform/SystemInfo.h"
#include "support/ModuleErrorAndFeature.h"
#include "support/OpenAddress.h"
#include "support/QRCode.h"
#include "support/wAppInfo.h"
#include "widgets/Canvas.h"
#include "widgets/FixedColours.h"
#include "widgets/KeyboardControl.h"
#include "widgets/LinkLabel.h"

#include <QApplication>
#include <QDate>
#include <QEvent>
#include <QPainter>

#include <algorithm>

namespace {
const QColor Black(0x00, 0x00, 0x00);
const QColor White(0xFF, 0xFF, 0xFF);
const QColor LinkOver(0x2C, 0xAA, 0xE7);
const QColor QRGround(0xE1, 0xE1, 0xE1);
const QString HomepageText = QStringLiteral("www.zindrel.example");
// The edges of the copyright line's box.
constexpr int CopyrightLeft = 163;
// Right edge 407; the mail link is never widened further left than 411.
constexpr int CopyrightRight = 163 + 244;

// The band along the bottom, behind the links and the copyright line, in the current appearance.
QColor bandColour()
{
    // Used both by Event_Paint and by setLayoutTextColour, so the band and the lower labels'
    // colours follow the same appearance check.
    return Appearance::isDark() ? QColor(0x2A, 0x2A, 0x2A) : QColor(0x3E, 0x3E, 0x3E);
}

// The layout's colour of a label: the upper ones stand on the window's background, the lower ones on
// the band; where the colour would not read there, the appearance's text colour.
void setLabelColour(QWidget *label, const QColor &colour)
{
    if (label->y() >= wAbout::DesignHeight - 50)
        setLayoutTextColour(label, colour, bandColour);
    else
        setLayoutTextColour(label, colour);
}
} // namespace

wAbout::wAbout() : SingleWindow(this)
{
    Layout();
    CreateControls();
    // No bar of its own: the application's keys work here as in the main window, and Escape closes.
    MenuBar1::instance()->serveKeys(this);
    Module1::CloseOnEscape(this);
    // Event_Opening runs last and sets the version, platform and CPU labels from the strings it
    // builds, replacing the placeholder texts.
    Guard::run([this] { ProgTitel_Opening(); }, "wAbout.ProgTitel_Opening");
    Guard::run([this] { CopyrightText_Opening(); }, "wAbout.CopyrightText_Opening");
    Guard::run([this] { cvApp_Opening(); }, "wAbout.cvApp_Opening");
    Guard::run([this] { cvQR1_Opening(); }, "wAbout.cvQR1_Opening");
    Guard::run([this] { CPULabel_Opening(); }, "wAbout.CPULabel_Opening");
    Guard::run([this] { Event_Opening(); }, "wAbout.Event_Opening");
    show();
}

void wAbout::Layout()
{
    setWindowTitle(Language::langAbout());
    // A small titled panel with a close button only, of one fixed size.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Fixed at 600 x 300, so the band Event_Paint draws at height - 50 always starts at 250,
    // matching setLabelColour's test.
    setFixedSize(DesignWidth, DesignHeight);
}

LinkLabel *wAbout::addLabel(const char *name, const QRect &geometry, int pixelSize, bool bold,
                            const QColor &colour, const QString &text)
{
    auto *label = new LinkLabel(this);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    QFont f = QApplication::font();
    // A size of 0 keeps the application font's size; the band labels use this.
    if (pixelSize > 0)
        f.setPixelSize(pixelSize);
    f.setBold(bold);
    label->setFont(f);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    // Transparent, so the icon and band that paintEvent draws show behind the text.
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setAutoFillBackground(false);
    // The geometry must be set before this call, because setLabelColour decides by the label's
    // y().
    setLabelColour(label, colour);
    label->setText(text);
    return label;
}

void wAbout::CreateControls()
{
    taAppInfo =
        addLabel("taAppInfo", QRect(260, 102, 328, 68), 12, false, Black, Language::langAppInfoTextString());
    taAppInfo->setWordWrap(true);
    taAppInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    taAppInfo->setToolTip(Language::langAppInfoHT());
    taAppInfo->onMouseDown = [this](int x, int y) { return taAppInfo_MouseDown(x, y); };

    VersionsText =
        addLabel("VersionsText", QRect(260, 38, 328, 20), 11, false, Black, QStringLiteral("Version 1.0.0"));
    VersionsText->onMouseDown = [this](int x, int y) { return VersionsText_MouseDown(x, y); };

    ProgTitel = addLabel("ProgTitel", QRect(260, 0, 328, 47), 20, true, Black, QStringLiteral("Purvanex"));
    PlatformLabel =
        addLabel("PlatformLabel", QRect(260, 57, 328, 20), 11, false, Black, QStringLiteral("Platform"));

    // Shows SupportAddress, but a click composes a full support mail rather than opening the bare
    // address.
    KorvatekMail = addLabel("KorvatekMail", QRect(469, 267, 120, 20), 0, false, White,
                            ModuleErrorAndFeature::SupportAddress);
    KorvatekMail->onMouseEnter = [this] { KorvatekMail_MouseEnter(); };
    KorvatekMail->onMouseExit = [this] { KorvatekMail_MouseExit(); };
    KorvatekMail->onMouseDown = [this](int x, int y) { return KorvatekMail_MouseDown(x, y); };

    CopyrightText =
        addLabel("CopyrightText", QRect(CopyrightLeft, 267, 244, 20), 0, false, White, QStringLiteral("©"));

    KorvatekHomepage = addLabel("KorvatekHomepage", QRect(12, 267, 130, 20), 0, false, White, HomepageText);
    KorvatekHomepage->onMouseDown = [this](int x, int y) { return KorvatekHomepage_MouseDown(x, y); };
    KorvatekHomepage->onMouseEnter = [this] { KorvatekHomepage_MouseEnter(); };
    KorvatekHomepage->onMouseExit = [this] { KorvatekHomepage_MouseExit(); };

    cvApp = new Canvas(this);
    cvApp->setObjectName(QStringLiteral("cvApp"));
    cvApp->setGeometry(260, 175, 128, 72);
    cvApp->setBackdrop(ZindrelLogoV3Black128());

    cvQR1 = new Canvas(this);
    cvQR1->setObjectName(QStringLiteral("cvQR1"));
    cvQR1->setGeometry(524, 180, 64, 64);
    // Entering and leaving the code are the canvas's own events.
    cvQR1->setAttribute(Qt::WA_Hover);
    // The canvas's Enter and Leave events reach eventFilter, which grows and shrinks the code.
    cvQR1->installEventFilter(this);

    CPULabel = addLabel("CPULabel", QRect(260, 76, 328, 20), 11, false, Black, QStringLiteral("CPU:"));

    // What a click opens, a key opens too: the description and the two links are Tab stops, pressed
    // with Space or Return.
    for (LinkLabel *label : {taAppInfo, KorvatekMail, KorvatekHomepage})
        makeKeyboardControl(label, [label] {
            // Calls the label's own click handler at its centre, so a key and a click take one
            // path; a label without a handler ignores the key.
            if (label->onMouseDown)
                Guard::run([label] { label->onMouseDown(label->width() / 2, label->height() / 2); },
                           "LinkLabel.KeyDown");
        });
    setReadingTabOrder(this);
    // Each link shows its whole text inside its focus frame's margins: the address keeps its right edge
    // and the homepage its left one, and each takes what it needs from the free space towards the
    // copyright line.
    const auto needed = [](const LinkLabel *link) {
        const QMargins room = link->contentsMargins();
        // Two pixels beyond the text's advance, plus the left and right contents margins.
        return link->fontMetrics().horizontalAdvance(link->text()) + 2 + room.left() + room.right();
    };
    const QRect mail = KorvatekMail->geometry();
    if (needed(KorvatekMail) > mail.width()) {
        const int left = std::max(CopyrightRight + 4, mail.right() + 1 - needed(KorvatekMail));
        KorvatekMail->setGeometry(QRect(QPoint(left, mail.top()), mail.bottomRight()));
    }
    const QRect homepage = KorvatekHomepage->geometry();
    if (needed(KorvatekHomepage) > homepage.width()) {
        const int right = std::min(CopyrightLeft - 4, homepage.left() + needed(KorvatekHomepage) - 1);
        KorvatekHomepage->setGeometry(QRect(homepage.topLeft(), QPoint(right, homepage.bottom())));
    }
}

bool wAbout::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == cvQR1) {
        // The events are only observed: the base call below leaves them unconsumed, for the canvas
        // as for every other object.
        if (event->type() == QEvent::Enter)
            Guard::run([this] { cvQR1_MouseEnter(); }, "wAbout.cvQR1_MouseEnter");
        else if (event->type() == QEvent::Leave)
            Guard::run([this] { cvQR1_MouseExit(); }, "wAbout.cvQR1_MouseExit");
    }
    return QWidget::eventFilter(watched, event);
}

void wAbout::Event_Opening()
{
    ModuleErrorAndFeature::MakePlatformString();
    // 0 asks for the short build text, matching ShowBuildInfo's starting value of false.
    ModuleErrorAndFeature::MakeBuildString(0);
    VersionsText->setText(ModuleErrorAndFeature::BuildString);
    PlatformLabel->setText(ModuleErrorAndFeature::PlatformString);
    CPULabel->setText(ModuleErrorAndFeature::CPUString);
}

void wAbout::ToggleBuildString()
{
    // Asks for the form not shown now: 1 while the short text is up, 0 while the full one is. The
    // flag flips only after the text is set.
    ModuleErrorAndFeature::MakeBuildString(ShowBuildInfo ? 0 : 1);
    VersionsText->setText(ModuleErrorAndFeature::BuildString);
    ShowBuildInfo = !ShowBuildInfo;
}

bool wAbout::taAppInfo_MouseDown(int, int)
{
    // An open description window comes to the front again.
    Module1::ShowInFront(wAppInfo::instance());
    return false;
}

bool wAbout::VersionsText_MouseDown(int, int)
{
    ToggleBuildString();
    return false;
}

void wAbout::ProgTitel_Opening()
{
    ProgTitel->setText(QCoreApplication::applicationName());
}

void wAbout::linkHighlight(LinkLabel *link, bool over)
{
    // Goes through setLabelColour, so the highlight and the return to white both get the band's
    // readability check.
    setLabelColour(link, over ? LinkOver : White);
    link->setCursor(over ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void wAbout::KorvatekMail_MouseEnter()
{
    linkHighlight(KorvatekMail, true);
}

void wAbout::KorvatekMail_MouseExit()
{
    linkHighlight(KorvatekMail, false);
}

bool wAbout::KorvatekMail_MouseDown(int, int)
{
    // Gathers the hardware report and opens a prefilled support mail through openAddress.
    ModuleErrorAndFeature::SendSupportRequest();
    return false;
}

QString wAbout::copyrightLine(int year)
{
    // %1 takes the year: 2030 gives a range from 2014 to 2030, followed by the holder's name.
    return QStringLiteral("\u00A9 2014\u2013%1 Zindrel Software \u00B7 Zindrel").arg(year);
}

void wAbout::CopyrightText_Opening()
{
    CopyrightText->setText(copyrightLine(QDate::currentDate().year()));
}

bool wAbout::KorvatekHomepage_MouseDown(int, int)
{
    // The URL text comes from the language table; openAddress refuses it unless it is http or
    // https with a host.
    openAddress(QUrl(Language::langZindrelURL()));
    return false;
}

void wAbout::KorvatekHomepage_MouseEnter()
{
    linkHighlight(KorvatekHomepage, true);
}

void wAbout::KorvatekHomepage_MouseExit()
{
    linkHighlight(KorvatekHomepage, false);
}

void wAbout::cvApp_Opening()
{
    // In a dark appearance, replaces the black logo set in CreateControls with the white one.
    cvApp->setBackdrop(Appearance::isDark() ? ZindrelLogoV3White128() : ZindrelLogoV3Black128());
}

QPixmap wAbout::qrPicture(const QString &text, const QSize &size)
{
    const QImage code = QRCode::encode(text, Black, QRGround, 1);
    // A null image means the text could not be encoded; the error is raised here rather than
    // leaving an empty canvas.
    throwIfNil(code.isNull(), "QR code picture");
    // Fast scaling keeps module edges hard. Example: a 27-pixel code (25 modules plus border)
    // stretched to 64 gives each module 2 or 3 pixels.
    return QPixmap::fromImage(code.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation));
}

void wAbout::cvQR1_Opening()
{
    // At opening, the small code holds the app address joined with the description address.
    cvQR1->setBackdrop(qrPicture(Language::langAppURL() + Language::langAppInfoURL(), QSize(64, 64)));
}

void wAbout::cvQR1_MouseEnter()
{
    // The code grows up and to the left; its bottom-right corner stays where it was.
    const QRect g = cvQR1->geometry();
    // Example: at 524,180 with size 64, the code becomes 352,8 with size 236, and its bottom-right
    // corner stays at 587,243.
    cvQR1->setGeometry(g.left() - 172, g.top() - 172, 236, 236);
    // Raised so that the enlarged code covers the labels it now overlaps.
    cvQR1->raise();
    // Encoded again at the new size rather than scaled up from the small picture, this time from
    // the homepage address.
    cvQR1->setBackdrop(qrPicture(Language::langZindrelURL(), cvQR1->size()));
}

void wAbout::cvQR1_MouseExit()
{
    const QRect g = cvQR1->geometry();
    // Reverses the enter move exactly, putting the code back at its design place and size.
    cvQR1->setGeometry(g.left() + 172, g.top() + 172, 64, 64);
    // After a hover, the small code holds the homepage address instead of the one set at opening.
    cvQR1->setBackdrop(qrPicture(Language::langZindrelURL(), cvQR1->size()));
}

void wAbout::CPULabel_Opening()
{
    CPULabel->setText(ModuleErrorAndFeature::CPUString);
}

void wAbout::Event_Paint(QPainter &g)
{
    const bool dark = Appearance::isDark();
    const QColor band = bandColour();
    const QColor line = dark ? QColor(0x4C, 0x4C, 0x4C) : QColor(0x66, 0x66, 0x66);
    const int w = width();
    const int h = height();
    // The band is the bottom 50 pixels, with a one-pixel line along its top edge.
    g.fillRect(QRect(0, h - 50, w, 50), band);
    g.setPen(QPen(line, 1));
    g.drawLine(0, h - 50, width(), h - 50);
}

void wAbout::paintEvent(QPaintEvent *)
{
    QPainter g(this);
    // The product icon is the window's backdrop, drawn from the top-left corner.
    g.drawPixmap(0, 0, PurvanexIconAbout256());
    // The painter is passed by reference; the lambda runs before paintEvent returns, while g is
    // still alive.
    Guard::run([&] { Event_Paint(g); }, "wAbout.Event_Paint");
}
