#include "cleaning/Window1.h"

#include "core/Language.h"
#include "core/MenuBar1.h"
#include "core/Module1Windows.h"
#include "core/Pictures.h"
#include "platform/Guard.h"
#include "update/MacPADVersionCheckSocket.h"
#include "widgets/FittedLabel.h"
#include "widgets/FixedColours.h"
#include "widgets/KeyboardControl.h"

#include <QApplication>
#include <QLayout>
#include <QMenuBar>
#include <QShortcut>

namespace {

const QColor Black(0x00, 0x00, 0x00);
const QColor White(0xFF, 0xFF, 0xFF);

QLabel *makeLabel(QWidget *parent, const char *name, QLabel *made = nullptr)
{
    QLabel *l = made ? made : new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setTextFormat(Qt::PlainText);
    l->setTextInteractionFlags(Qt::NoTextInteraction);
    // A press on a label is a press on the window's background: it drags the window.
    l->setProperty("pxBackground", true);
    // Labels stand on the window's background (or the status strip), which darkens in the dark
    // appearance: they take the appearance's text colour, black in the light one, so the hint and
    // the info line stay readable.
    return l;
}

QLineEdit *makeTextField(QWidget *parent, const char *name)
{
    auto *t = new QLineEdit(parent);
    t->setObjectName(QLatin1String(name));
    setFixedColours(t, Black, White);
    return t;
}

Canvas *makeCanvas(QWidget *parent, const char *name)
{
    auto *c = new Canvas(parent);
    c->setObjectName(QLatin1String(name));
    return c;
}

QTimer *makeTimer(QObject *parent, const char *name, int period)
{
    auto *t = new QTimer(parent);
    t->setObjectName(QLatin1String(name));
    t->setInterval(period);
    t->setSingleShot(false);
    return t;
}

} // namespace

Window1::Window1() : SingleWindow(this)
{
    Layout();
    CreateControls();
    keepTabStopsInView();
    AddMenuHandlers();
    connectCleaningHandlers();
    // The controls' own opening steps come before the window's.
    Guard::run([this] { LabelFSType_Opening(LabelFSType); }, "Window1.LabelFSType_Opening");
    Guard::run([this] { Event_Opening(); }, "Window1.Event_Opening");
    show();
    // With no window manager nobody gives a new window the keyboard: it asks the X server itself.
    activateWindow();
}

Window1::~Window1() = default;

void Window1::Layout()
{
    setObjectName(QStringLiteral("Window1"));
    // The product name; not localized.
    setWindowTitle(QStringLiteral("Purvanex"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    QMenuBar *bar = MenuBar1::instance()->install(this);
    // The menu bar lies inside the window here, not at the top of the screen: the window is as wide
    // as the bar needs to show every menu title when the designed width is too narrow for it.
    m_startWidth = std::clamp(bar->sizeHint().width(), StartWidth, LogArrowWidth);
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("content"));
    setCentralWidget(m_content);
    m_content->setFixedSize(m_startWidth, StartHeight);
    // The window follows its content area: the user cannot resize it, code widens it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    m_locks = new Locks(m_content);
}

void Window1::CreateControls()
{
    _CreateControls0();
    // Geometry is designed for the 215-point width. A wider start centres the design in the window,
    // every control at its designed size; the status strip, which spans the design, spans the window,
    // and what lies right of the design (the log pane) keeps its distance to the window's edge.
    const int extra = extraWidth();
    if (extra == 0)
        return;
    for (QWidget *control : m_content->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        QRect r = control->geometry();
        if (r.left() == 0 && r.width() == StartWidth)
            r.setWidth(m_startWidth);
        else
            r.translate(r.left() >= StartWidth ? extra : extra / 2, 0);
        m_locks->place(control, r, m_locks->edges(control));
    }
}

void Window1::_CreateControls0()
{
    using E = Locks::Edge;
    const QFont standard = font();

    cvInfoLine = makeCanvas(m_content, "cvInfoLine");
    m_locks->place(cvInfoLine, {0, 279, 215, 25}, E::Left | E::Right | E::Bottom);

    CanvasHDD = makeCanvas(m_content, "CanvasHDD");
    CanvasHDD->setBackdrop(PurvanexIconAbout128());
    m_locks->place(CanvasHDD, {43, 90, 128, 128}, E::Left | E::Top);

    // Inside the drop target: its place in the window is 91, 146.
    ProgressWheel1 = new ProgressWheel(CanvasHDD);
    ProgressWheel1->setObjectName(QStringLiteral("ProgressWheel1"));
    ProgressWheel1->setGeometry(91 - 43, 146 - 90, 32, 32);
    ProgressWheel1->hide();

    TextFieldFolderName = makeTextField(m_content, "TextFieldFolderName");
    TextFieldFolderName->setReadOnly(true);
    m_locks->place(TextFieldFolderName, {19, 10, 176, 22}, E::Left | E::Top);
    TextFieldFolderName->hide();

    PushButtonClean = new QPushButton(Language::langEject(), m_content);
    PushButtonClean->setObjectName(QStringLiteral("PushButtonClean"));
    PushButtonClean->setDefault(true);
    showKeyboardFocusFrame(PushButtonClean);
    m_locks->place(PushButtonClean, {13, 252, 182, 20}, E::Left | E::Right | E::Bottom);
    PushButtonClean->hide();

    LabelDropHere = makeLabel(m_content, "LabelDropHere");
    LabelDropHere->setText(Language::langDragMediumHere());
    LabelDropHere->setWordWrap(true);
    LabelDropHere->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    LabelDropHere->setFont(Locks::sizedFont(standard, 11));
    m_locks->place(LabelDropHere, {19, 33, 176, 43}, E::Left | E::Top);

    ProtokollText = new TextArea(m_content);
    ProtokollText->setObjectName(QStringLiteral("ProtokollText"));
    ProtokollText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ProtokollText->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFixedColours(ProtokollText, Black, White);
    m_locks->place(ProtokollText, {218, 33, 210, 212}, E::Left | E::Top | E::Bottom);

    ShowProtokoll = new PopupArrow(m_content);
    ShowProtokoll->setObjectName(QStringLiteral("ShowProtokoll"));
    ShowProtokoll->setFacingDirection(PopupArrow::North);
    m_locks->place(ShowProtokoll, {260, -85, 32, 24}, E::Left | E::Bottom);

    TextFieldFSType = makeTextField(m_content, "TextFieldFSType");
    TextFieldFSType->setText(QStringLiteral("For Debug Only"));
    m_locks->place(TextFieldFSType, {227, 298, 215, 22}, E::Left | E::Top);
    TextFieldFSType->hide();

    ListboxFileDelete = new QListWidget(m_content);
    ListboxFileDelete->setObjectName(QStringLiteral("ListboxFileDelete"));
    ListboxFileDelete->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_locks->place(ListboxFileDelete, {227, 328, 210, 176}, E::Left | E::Top);
    ListboxFileDelete->hide();

    // The status strip's text, centred: a message longer than the strip is wide goes on in a second
    // line, for which the label takes the strip's whole height (a text longer still ends in an
    // ellipsis and shows whole under the pointer).
    LabelFSType = new FittedLabel(m_content);
    makeLabel(m_content, "LabelFSType", LabelFSType);
    LabelFSType->setText(QStringLiteral("Ohne Titel"));
    LabelFSType->setAlignment(Qt::AlignCenter);
    LabelFSType->setWordWrap(true);
    LabelFSType->setFont(Locks::sizedFont(standard, 10));
    m_locks->place(LabelFSType, {13, 280, 189, 23}, E::Left | E::Right | E::Bottom);

    cvShare = makeCanvas(m_content, "cvShare");
    cvShare->setBackdrop(ShareIcon24());
    cvShare->setToolTip(Localization::withoutAccessKey(Language::langShareThis()));
    m_locks->place(cvShare, {43, 220, 24, 24}, E::Left | E::Top);

    TimerInfoLine = makeTimer(this, "TimerInfoLine", 5000);

    cvInfo = makeCanvas(m_content, "cvInfo");
    cvInfo->setBackdrop(Outline_info24());
    m_locks->place(cvInfo, {95, 220, 24, 24}, E::Left | E::Top);
    cvInfo->hide();

    AppVersionsCheck = new MacPADVersionCheckSocket(this);
    AppVersionsCheck->setObjectName(QStringLiteral("AppVersionsCheck"));

    Label1 = makeLabel(m_content, "Label1");
    Label1->setText(Language::langProtokoll());
    Label1->setFont(Locks::sizedFont(standard, 11));
    m_locks->place(Label1, {218, 11, 207, 20}, E::Left | E::Top);

    cvShowProtocol = makeCanvas(m_content, "cvShowProtocol");
    cvShowProtocol->setBackdrop(PrintAllHoch24());
    cvShowProtocol->setToolTip(Language::langShowProtokollHelpTag());
    m_locks->place(cvShowProtocol, {147, 220, 24, 24}, E::Left | E::Top);

    Button1 = new QPushButton(QStringLiteral("Button"), m_content);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setAutoDefault(false);
    m_locks->place(Button1, {13, -109, 80, 20}, E::Left | E::Top);
    Button1->hide();

    TimerClean = makeTimer(this, "TimerClean", 3000);
    TimerWorker = makeTimer(this, "TimerWorker", 1000);

    // The three icons are controls of the keyboard too: a key presses one at its centre.
    for (Canvas *icon : {cvShare, cvInfo, cvShowProtocol})
        makeKeyboardControl(icon, [icon] {
            if (icon->onMouseDown)
                icon->onMouseDown(icon->width() / 2, icon->height() / 2);
        });
    // The controls that take the focus, in the order of the layout; those out of view lose their
    // Tab stop while they are (keepTabStopsInView).
    setReadingTabOrder({TextFieldFolderName, PushButtonClean, ProtokollText, cvShare, cvInfo, cvShowProtocol,
                        TextFieldFSType, ListboxFileDelete, Button1});
    // The window opens with the keyboard on its content, not on an icon that shows no focus until
    // the keyboard is used: Return is the Clean button's, Tab goes to the first control.
    m_content->setFocus(Qt::OtherFocusReason);

    // A main window has no dialog default button of its own: Return presses the Clean button
    // while it is shown, wherever the keyboard is (the icons leave Return to it).
    for (auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto *shortcut = new QShortcut(QKeySequence(key), this);
        connect(shortcut, &QShortcut::activated, this, [this] {
            if (PushButtonClean->isVisible() && PushButtonClean->isEnabled())
                PushButtonClean->click();
        });
    }

    // Event wiring.
    cvInfoLine->onPaint = [this](QPainter &g, const QRect &area) {
        Guard::run([&] { cvInfoLine_Paint(cvInfoLine, g, area); }, "Window1.cvInfoLine_Paint");
    };
    CanvasHDD->onPaint = [this](QPainter &g, const QRect &area) {
        Guard::run([&] { CanvasHDD_Paint(CanvasHDD, g, area); }, "Window1.CanvasHDD_Paint");
    };
    ShowProtokoll->onMouseDown = [this](int x, int y) {
        return Guard::answer([&] { return ShowProtokoll_MouseDown(ShowProtokoll, x, y); },
                             "Window1.ShowProtokoll_MouseDown");
    };
    cvShare->onMouseDown = [this](int x, int y) {
        return Guard::answer([&] { return cvShare_MouseDown(cvShare, x, y); }, "Window1.cvShare_MouseDown");
    };
    connect(TimerInfoLine, &QTimer::timeout, this, [this] {
        Guard::run([&] { TimerInfoLine_Action(TimerInfoLine); }, "Window1.TimerInfoLine_Action");
    });
    cvInfo->onMouseDown = [this](int x, int y) {
        return Guard::answer([&] { return cvInfo_MouseDown(cvInfo, x, y); }, "Window1.cvInfo_MouseDown");
    };
    cvShowProtocol->onMouseDown = [this](int x, int y) {
        return Guard::answer([&] { return cvShowProtocol_MouseDown(cvShowProtocol, x, y); },
                             "Window1.cvShowProtocol_MouseDown");
    };
    connect(AppVersionsCheck, &MacPADVersionCheckSocket::Finished, this, [this](int code) {
        Guard::run([&] { AppVersionsCheck_Finished(AppVersionsCheck, code); },
                   "Window1.AppVersionsCheck_Finished");
    });
    connect(Button1, &QPushButton::clicked, this,
            [this] { Guard::run([&] { Button1_Pressed(Button1); }, "Window1.Button1_Pressed"); });
}

int Window1::contentWidth() const
{
    return m_content->width();
}

void Window1::setContentWidth(int width)
{
    width = std::clamp(width, m_startWidth, MaximumWidth + extraWidth());
    const QRect before = geometry();
    m_content->setFixedWidth(width);
    m_locks->apply();
    // Resize the window to its content now, not at the next pass of the event loop.
    layout()->activate();
    // The open log never pushes the window off the right of the screen.
    if (isVisible())
        Module1::KeepGrowthOnScreen(this, before);
    keepTabStopsInView();
}

void Window1::keepTabStopsInView()
{
    const QRect view = m_content->rect();
    QWidget *focus = QApplication::focusWidget();
    bool focusLeftView = false;
    for (QWidget *control : m_content->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (!m_designedFocus.contains(control))
            m_designedFocus.insert(control, control->focusPolicy());
        const bool inView = view.intersects(control->geometry());
        control->setFocusPolicy(inView ? m_designedFocus.value(control) : Qt::NoFocus);
        if (!inView && focus && (focus == control || control->isAncestorOf(focus)))
            focusLeftView = true;
    }
    // The keyboard does not stay on a control that went out of view.
    if (focusLeftView)
        focusNextPrevChild(true);
}
