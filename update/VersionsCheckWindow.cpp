#include "update/VersionsCheckWindow.h"

#include "core/Language.h"
#include "core/MenuBar1.h"
#include "core/Module1.h"
#include "core/Module1Links.h"
#include "core/Module1Windows.h"
#include "core/MoveCompleteWindow.h"
#include "core/Pictures.h"
#include "platform/Guard.h"
#include "platform/SystemInfo.h"
#include "update/MacPADVersionCheckSocket.h"
#include "update/ModuleUpdater.h"
#include "update/UpdateLanguage.h"
#include "widgets/FittedLabel.h"
#include "widgets/FixedColours.h"
#include "widgets/KeyboardControl.h"
#include "widgets/Locks.h"
#include "widgets/ProgressWheel.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QUrl>

#include <algorithm>

namespace {

const QColor Black(0x00, 0x00, 0x00);
const QColor White(0xFF, 0xFF, 0xFF);
const QColor HighlightDark(0x2C, 0xAA, 0xE7);
const QColor HighlightLight(0xFF, 0x00, 0x00);
// The designed boxes of the result text and the product link, and the top of the separator below them.
const QRect InfoTextBox(141, 65, 277, 20);
const QRect ProduktInfoTextBox(141, 90, 164, 20);
constexpr int SeparatorTop = 122;

// The colour of a result text in the appearance of this moment.
QColor highlight()
{
    return Appearance::isDark() ? HighlightDark : HighlightLight;
}

// The system font at its standard size, plain unless asked otherwise.
QFont systemFont(bool bold = false, bool underline = false)
{
    QFont f = QApplication::font();
    f.setBold(bold);
    f.setItalic(false);
    f.setUnderline(underline);
    return f;
}

// Labels hold one line: line breaks of a text from outside read as blanks; what does not fit is cut off.
QString oneLine(QString text)
{
    for (QChar &c : text) {
        if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = u' ';
    }
    return text;
}

QLabel *makeLabel(QWidget *parent, const char *name, const QString &text, const QFont &font)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setTextFormat(Qt::PlainText);
    l->setTextInteractionFlags(Qt::NoTextInteraction);
    l->setWordWrap(false);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    l->setFont(font);
    l->setText(oneLine(text));
    // A press on a label is a press on the window's background: it drags the window.
    l->setProperty("pxBackground", true);
    return l;
}

QPushButton *makeButton(QWidget *parent, const char *name, const QString &caption, bool isDefault)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setFont(systemFont());
    b->setAutoDefault(false);
    b->setDefault(isDefault);
    return b;
}

QString notesToShow(const QString &notes)
{
    if (notes.size() <= VersionsCheckWindow::MaxNotesShown)
        return notes;
    qsizetype cut = VersionsCheckWindow::MaxNotesShown;
    if (notes.at(cut - 1).isHighSurrogate())
        --cut;
    return notes.left(cut) + QChar(0x2026);
}

bool isGermanCountry(const QString &country)
{
    for (const char *german : {"de", "de-de", "de-at", "de-ch"}) {
        if (country == QLatin1String(german))
            return true;
    }
    return false;
}

// The addresses of the version file come from the network: only web pages are handed to the desktop,
// never a local file, a script or another program's scheme.
void openWebAddress(const QString &address)
{
    const QUrl url = QUrl::fromEncoded(address.toUtf8(), QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty()) {
        qWarning("VersionsCheckWindow: not a web address, not opened: %s", qPrintable(address));
        return;
    }
    ShowURL(address);
}

} // namespace

VersionsCheckWindow::VersionsCheckWindow() : SingleWindow(this)
{
    Layout();
    CreateControls();
    // No bar of its own: the application's keys work here as in the main window, and Escape closes.
    MenuBar1::instance()->serveKeys(this);
    Module1::CloseOnEscape(this);
    // The controls' opening steps come before the window's.
    Guard::run([this] { AktuelleVersionText_Opening(AktuelleVersionText); },
               "VersionsCheckWindow.AktuelleVersionText_Opening");
    Guard::run([this] { CheckButton_Opening(CheckButton); }, "VersionsCheckWindow.CheckButton_Opening");
    Guard::run([this] { DownloadBevelButton_Opening(DownloadBevelButton); },
               "VersionsCheckWindow.DownloadBevelButton_Opening");
    Guard::run([this] { LabelAppname_Opening(LabelAppname); }, "VersionsCheckWindow.LabelAppname_Opening");
    Guard::run([this] { ProduktInfoText_Opening(ProduktInfoText); },
               "VersionsCheckWindow.ProduktInfoText_Opening");
    Guard::run([this] { PushButton1_Opening(PushButton1); }, "VersionsCheckWindow.PushButton1_Opening");
    Guard::run([this] { StaticText2_Opening(StaticText2); }, "VersionsCheckWindow.StaticText2_Opening");
    Guard::run([this] { StaticText4_Opening(StaticText4); }, "VersionsCheckWindow.StaticText4_Opening");
    Guard::run([this] { Event_Opening(); }, "VersionsCheckWindow.Event_Opening");
    show();
    // Only a shown window knows its frame.
    centreOnMainScreen();
}

VersionsCheckWindow::~VersionsCheckWindow() = default;

void VersionsCheckWindow::Layout()
{
    setObjectName(QStringLiteral("VersionsCheckWindow"));
    setWindowTitle(UpdateLanguage::langCheckForUpdate());
    m_backdrop = PurvanexIconAbout128();
    // An ordinary document window with close, minimise and zoom buttons.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    resize(DesignWidth, DesignHeight);
    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);
    // The system's window background: no colour of our own.
    setAutoFillBackground(false);
    centreOnMainScreen();
}

void VersionsCheckWindow::centreOnMainScreen()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

void VersionsCheckWindow::CreateControls()
{
    using E = Locks::Edge;
    const Locks::Edges topLeft = E::Left | E::Top;
    m_locks = new Locks(this);

    AktuelleVersionText =
        makeLabel(this, "AktuelleVersionText", UpdateLanguage::langVinfoNewVersion(), systemFont());
    m_locks->place(AktuelleVersionText, {430, 43, 100, 20}, topLeft);
    AktuelleVersionText->hide();

    CheckButton = makeButton(this, "CheckButton",
                             Localization::withoutAccessKey(UpdateLanguage::langAppUpdate()), true);
    m_locks->place(CheckButton, {430, 65, 174, 20}, topLeft);

    CurVersionsText = makeLabel(this, "CurVersionsText", QStringLiteral("Version"), systemFont());
    m_locks->place(CurVersionsText, {221, 43, 100, 20}, topLeft);

    // Marked as default from the start; it is hidden whenever the check button holds the mark.
    DownloadBevelButton = makeButton(this, "DownloadBevelButton", UpdateLanguage::langVinfoDownload(), true);
    m_locks->place(DownloadBevelButton, {431, 400, 174, 20}, E::Right | E::Bottom);
    DownloadBevelButton->hide();

    InformationField = new QPlainTextEdit(this);
    InformationField->setObjectName(QStringLiteral("InformationField"));
    InformationField->setFont(systemFont());
    InformationField->setReadOnly(true);
    InformationField->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    InformationField->setTabChangesFocus(true);
    InformationField->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    InformationField->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    InformationField->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setFixedColours(InformationField, Black, White);
    m_locks->place(InformationField, {20, 161, 586, 227}, E::Left | E::Top | E::Right | E::Bottom);

    // A long result wraps onto further lines (fitInfoText); what still does not fit ends in an
    // ellipsis and shows whole under the pointer.
    InfoText = new FittedLabel(this);
    InfoText->setObjectName(QStringLiteral("InfoText"));
    InfoText->setTextInteractionFlags(Qt::NoTextInteraction);
    InfoText->setWordWrap(true);
    InfoText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    InfoText->setFont(systemFont());
    InfoText->setText(QStringLiteral("Info:"));
    InfoText->setProperty("pxBackground", true);
    m_locks->place(InfoText, InfoTextBox, topLeft);
    InfoText->hide();

    LabelAppname = makeLabel(this, "LabelAppname", QStringLiteral("Untitled"), systemFont(true));
    m_locks->place(LabelAppname, {141, 11, 465, 31}, topLeft);

    NewVersionText = makeLabel(this, "NewVersionText", QStringLiteral("Version"), systemFont());
    m_locks->place(NewVersionText, {537, 43, 83, 20}, topLeft);
    NewVersionText->hide();

    // A link: a press opens the product page and never drags the window.
    ProduktInfoText =
        makeLabel(this, "ProduktInfoText", UpdateLanguage::langVinfoProductInfo(), systemFont(false, true));
    ProduktInfoText->setProperty("pxBackground", false);
    ProduktInfoText->setCursor(Qt::PointingHandCursor);
    ProduktInfoText->installEventFilter(this);
    // Reached by Tab; Space opens it (Return is the default button's).
    makeKeyboardControl(ProduktInfoText, [this] {
        Guard::run([this] { ProduktInfoText_MouseDown(ProduktInfoText, 0, 0); },
                   "VersionsCheckWindow.ProduktInfoText_MouseDown");
    });
    m_locks->place(ProduktInfoText, ProduktInfoTextBox, topLeft);
    ProduktInfoText->hide();

    Progress = new ProgressWheel(this);
    Progress->setObjectName(QStringLiteral("Progress"));
    m_locks->place(Progress, {607, 67, 16, 16}, topLeft);
    Progress->hide();

    PushButton1 = makeButton(this, "PushButton1", UpdateLanguage::langCloseButton(), false);
    m_locks->place(PushButton1, {20, 400, 109, 20}, E::Left | E::Bottom);

    Separator1 = new QFrame(this);
    Separator1->setObjectName(QStringLiteral("Separator1"));
    Separator1->setFrameShape(QFrame::HLine);
    Separator1->setFrameShadow(QFrame::Sunken);
    m_locks->place(Separator1, {0, 122, 626, 4}, E::Left | E::Top | E::Right);

    StaticText2 = makeLabel(this, "StaticText2", UpdateLanguage::langVinfoCurrent(), systemFont());
    m_locks->place(StaticText2, {141, 43, 77, 20}, topLeft);

    StaticText4 = makeLabel(this, "StaticText4", UpdateLanguage::langVinfoNewVersionsInfo(), systemFont());
    m_locks->place(StaticText4, {20, 138, 476, 20}, topLeft);

    VersionSocket = new MacPADVersionCheckSocket(this);
    VersionSocket->setObjectName(QStringLiteral("VersionSocket"));

    // The focused control always shows it, apart from the default button's mark.
    for (QPushButton *b : {CheckButton, DownloadBevelButton, PushButton1})
        showKeyboardFocusFrame(b);
    showFocusFrame(InformationField);
    setReadingTabOrder(this);

    // A plain window has no dialog default button: Return presses the shown button that holds the mark.
    for (auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto *shortcut = new QShortcut(QKeySequence(key), this);
        connect(shortcut, &QShortcut::activated, this, &VersionsCheckWindow::pressDefaultButton);
    }

    connect(CheckButton, &QPushButton::clicked, this, [this] {
        Guard::run([this] { CheckButton_Pressed(CheckButton); }, "VersionsCheckWindow.CheckButton_Pressed");
    });
    connect(DownloadBevelButton, &QPushButton::clicked, this, [this] {
        Guard::run([this] { DownloadBevelButton_Pressed(DownloadBevelButton); },
                   "VersionsCheckWindow.DownloadBevelButton_Pressed");
    });
    connect(PushButton1, &QPushButton::clicked, this, [this] {
        Guard::run([this] { PushButton1_Pressed(PushButton1); }, "VersionsCheckWindow.PushButton1_Pressed");
    });
    connect(VersionSocket, &MacPADVersionCheckSocket::Finished, this, [this](int code) {
        Guard::run([this, code] { VersionSocket_Finished(VersionSocket, code); },
                   "VersionsCheckWindow.VersionSocket_Finished");
    });
}

void VersionsCheckWindow::pressDefaultButton()
{
    for (QPushButton *b : {CheckButton, DownloadBevelButton}) {
        if (b->isDefault() && b->isVisible() && b->isEnabled()) {
            b->click();
            return;
        }
    }
}

// Opening steps of the controls: each gives its control the text of the user's language.

void VersionsCheckWindow::AktuelleVersionText_Opening(QLabel *control)
{
    control->setText(oneLine(UpdateLanguage::langVinfoNewVersion()));
    // A caption longer than its place takes room on its left, where the row is free, and keeps its
    // distance to the version it names.
    const QRect at = control->geometry();
    const int need = control->fontMetrics().horizontalAdvance(control->text()) + at.width() -
                     control->contentsRect().width();
    if (need > at.width())
        m_locks->place(control, QRect(at.right() + 1 - need, at.top(), need, at.height()),
                       m_locks->edges(control));
}

void VersionsCheckWindow::CheckButton_Opening(QPushButton *control)
{
    control->setText(Localization::withoutAccessKey(UpdateLanguage::langAppUpdate()));
}

void VersionsCheckWindow::DownloadBevelButton_Opening(QPushButton *control)
{
    control->setText(UpdateLanguage::langVinfoDownload());
}

void VersionsCheckWindow::LabelAppname_Opening(QLabel *control)
{
    control->setText(oneLine(Language::langAppName()));
}

void VersionsCheckWindow::ProduktInfoText_Opening(QLabel *control)
{
    control->setText(oneLine(UpdateLanguage::langVinfoProductInfo()));
    control->setToolTip(UpdateLanguage::langVinfoProductInfoHelpTag());
}

void VersionsCheckWindow::PushButton1_Opening(QPushButton *control)
{
    control->setText(UpdateLanguage::langCloseButton());
}

void VersionsCheckWindow::StaticText2_Opening(QLabel *control)
{
    control->setText(oneLine(UpdateLanguage::langVinfoCurrent()));
}

void VersionsCheckWindow::StaticText4_Opening(QLabel *control)
{
    control->setText(oneLine(UpdateLanguage::langVinfoNewVersionsInfo()));
}

void VersionsCheckWindow::Event_Opening()
{
    Progress->setVisible(true);
    ModuleUpdater::InitUpdateValues();
    CurVersionsText->setText(oneLine(ModuleUpdater::CurAppVersion));
    VersionSocket->CheckVersion(ModuleUpdater::AppUpdateURL, ModuleUpdater::CurAppVersion);
    MoveCompleteWindow::Prepare(this);
    ModuleUpdater::UpdateWindowShown = true;
}

void VersionsCheckWindow::CheckButton_Pressed(QPushButton *)
{
    // The last result stays on screen until the new one arrives.
    Progress->setVisible(true);
    VersionSocket->CheckVersion(ModuleUpdater::AppUpdateURL, ModuleUpdater::CurAppVersion);
}

void VersionsCheckWindow::VersionSocket_Finished(MacPADVersionCheckSocket *, int code)
{
    // Everything is read from this window's own socket.
    MacPADVersionCheckSocket *socket = VersionSocket;
    Progress->setVisible(false);

    if (code >= 1 && code <= 4) {
        using Text = QString (*)(const QString &);
        static const Text messages[] = {
            UpdateLanguage::langVersionsCheck1, UpdateLanguage::langVersionsCheck2,
            UpdateLanguage::langVersionsCheck3, UpdateLanguage::langVersionsCheck4};
        InfoText->setText(oneLine(UpdateLanguage::langError() + messages[code - 1](QString())));
        InfoText->setVisible(true);
        fitInfoText();
        return;
    }

    if (code == 0) {
        InfoText->setText(oneLine(UpdateLanguage::langVersionsCheck0()));
        setFixedColours(InfoText, highlight());
        InfoText->setVisible(true);
        DownloadBevelButton->setVisible(false);
        InformationField->clear();
        InformationField->viewport()->update();
        CheckButton->setDefault(true);
        NewVersionText->setText(oneLine(socket->NewVersion()));
        setLayoutTextColour(NewVersionText, Black);
        NewVersionText->setVisible(true);
    } else if (code == 5) {
        DownloadBevelButton->setVisible(true);
        CheckButton->setDefault(false);
        NewVersionText->setText(oneLine(socket->NewVersion()));
        NewVersionText->setVisible(true);
        InfoText->setText(oneLine(UpdateLanguage::langVersionsCheck5()));
        const QColor colour = highlight();
        setFixedColours(NewVersionText, colour);
        setFixedColours(InfoText, colour);
        InfoText->setVisible(true);
        // Shown as plain text: the notes come from the network.
        InformationField->setPlainText(notesToShow(
            isGermanCountry(Module1::CurrentCountry) ? socket->ReleaseNotes() : socket->ReleaseNotesEN()));
    } else {
        return;
    }

    ProduktInfoText->setVisible(true);
    AktuelleVersionText->setVisible(true);
    fitInfoText();
}

void VersionsCheckWindow::fitInfoText()
{
    const int linkHeight = ProduktInfoText->isHidden() ? 0 : ProduktInfoTextBox.height();
    const int most = SeparatorTop - 1 - linkHeight - InfoTextBox.top();
    const int height = std::clamp(InfoText->heightForWidth(InfoTextBox.width()), InfoTextBox.height(), most);
    m_locks->place(InfoText, QRect(InfoTextBox.topLeft(), QSize(InfoTextBox.width(), height)),
                   Locks::Left | Locks::Top);
    QRect link = ProduktInfoTextBox;
    link.moveTop(std::max(ProduktInfoTextBox.top(), InfoTextBox.top() + height));
    m_locks->place(ProduktInfoText, link, Locks::Left | Locks::Top);
}

QString VersionsCheckWindow::downloadAddress(const QString &downloadURL)
{
    QString address = downloadURL;
    const qsizetype at = address.indexOf(QLatin1String(".pkg"), 0, Qt::CaseInsensitive);
    if (at >= 0)
        address.replace(at, 4, QStringLiteral(".zip"));
    return address;
}

void VersionsCheckWindow::DownloadBevelButton_Pressed(QPushButton *control)
{
    openWebAddress(downloadAddress(VersionSocket->DownloadURL()));
    control->setVisible(false);
}

bool VersionsCheckWindow::ProduktInfoText_MouseDown(QLabel *, int, int)
{
    // The fixed product-information page; the version file's page address is not used.
    openWebAddress(Language::langAppInfoURL());
    return false;
}

void VersionsCheckWindow::PushButton1_Pressed(QPushButton *)
{
    VersionsCheckWindow::instance()->close();
}

bool VersionsCheckWindow::Event_MouseDown(int, int)
{
    return MoveCompleteWindow::MouseDown(this, m_drag.cursor());
}

void VersionsCheckWindow::Event_MouseDrag(int, int)
{
    MoveCompleteWindow::MouseDrag(this, m_drag.cursor());
}

void VersionsCheckWindow::paintEvent(QPaintEvent *)
{
    if (m_backdrop.isNull())
        return;
    QPainter g(this);
    g.setRenderHint(QPainter::SmoothPixmapTransform);
    // A picture made at a higher resolution is drawn at its size in points.
    g.drawPixmap(QRectF(QPointF(0, 0), m_backdrop.deviceIndependentSize()), m_backdrop,
                 QRectF(m_backdrop.rect()));
}

void VersionsCheckWindow::closeEvent(QCloseEvent *event)
{
    // The window is gone for the user: a result that arrives before it is deleted is not shown.
    disconnect(VersionSocket, &MacPADVersionCheckSocket::Finished, this, nullptr);
    QWidget::closeEvent(event);
}

bool VersionsCheckWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ProduktInfoText && event->type() == QEvent::MouseButtonPress) {
        auto *press = static_cast<QMouseEvent *>(event);
        if (press->button() == Qt::LeftButton) {
            const QPoint p = press->position().toPoint();
            Guard::run([&] { ProduktInfoText_MouseDown(ProduktInfoText, p.x(), p.y()); },
                       "VersionsCheckWindow.ProduktInfoText_MouseDown");
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
