/*
 * Shows the product description in a read-only text that fills a resizable window, which closes on
 * a click or on Escape. The window filters events from both the text and its viewport. A mouse
 * move shows a rounded banner saying how to close and restarts a one-second timer, whose tick
 * hides the banner again. A press closes the window and is consumed, and key presses go to
 * TextArea1_KeyDown.
 */
#include "support/wAppInfo.h"

#include "core/Language.h"
#include "core/MenuBar1.h"
#include "platform/Guard.h"
#include "platform/SystemInfo.h"
#include "widgets/FixedColours.h"
#include "widgets/Locks.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTextEdit>
#include <QTimer>

namespace {

// The hint banner's frame: a rounded rectangle with a black border and a fill of its own.
class RoundRect : public QWidget {
public:
    using QWidget::QWidget;
    QColor fill = Qt::white;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(fill);
        // Corner size 16 is the diameter of the rounding.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

} // namespace

wAppInfo::wAppInfo() : SingleWindow(this)
{
    Layout();
    CreateControls();
    // No bar of its own: the application's keys work here as in the main window.
    MenuBar1::instance()->serveKeys(this);
    Guard::run([this] { TextArea1_Opening(); }, "wAppInfo.TextArea1_Opening");
    Guard::run([this] { raClick_Opening(); }, "wAppInfo.raClick_Opening");
    // The timer repeats every second and each tick hides the banner; each mouse move restarts it.
    Timer1->start();
    show();
}

void wAppInfo::Layout()
{
    setWindowTitle(QStringLiteral("Untitled"));
    setWindowFlags(Qt::Window);
    resize(600, 250);
    setMinimumSize(64, 64);
}

void wAppInfo::CreateControls()
{
    m_locks = new Locks(this);

    TextArea1 = new QTextEdit(this);
    TextArea1->setObjectName(QStringLiteral("TextArea1"));
    TextArea1->setReadOnly(true);
    TextArea1->setAcceptRichText(false);
    TextArea1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    TextArea1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    TextArea1->setLineWrapMode(QTextEdit::WidgetWidth);
    TextArea1->setPlainText(Language::langAppInfoTextString());
    TextArea1->setToolTip(Language::langClickToClose());
    TextArea1->viewport()->setMouseTracking(true);
    // Mouse events arrive at the viewport and keys at the editor itself, so both are filtered.
    TextArea1->viewport()->installEventFilter(this);
    TextArea1->installEventFilter(this);
    // Black on white at first; TextArea1_Opening then sets the colours for the current appearance.
    setFixedColours(TextArea1, Qt::black, Qt::white);
    m_locks->place(TextArea1, QRect(0, 0, 600, 250), Locks::Left | Locks::Top | Locks::Right | Locks::Bottom);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this,
            [this] { Guard::run([this] { Timer1_Action(); }, "wAppInfo.Timer1_Action"); });

    raClick = new RoundRect(this);
    raClick->setObjectName(QStringLiteral("raClick"));
    // The banner only informs: the pointer's moves and presses go on to the text below it.
    raClick->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Stays hidden until a mouse move over the text shows it.
    raClick->hide();
    m_locks->place(raClick, QRect(6, 20, 585, 46), Locks::Left | Locks::Top);

    LabelClick = new QLabel(this);
    LabelClick->setObjectName(QStringLiteral("LabelClick"));
    LabelClick->setTextFormat(Qt::PlainText);
    LabelClick->setAlignment(Qt::AlignCenter);
    LabelClick->setText(Language::langClickToClose());
    LabelClick->setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedColours(LabelClick, Qt::black);
    LabelClick->hide();
    m_locks->place(LabelClick, QRect(26, 31, 545, 20), Locks::Left | Locks::Top | Locks::Right);
}

bool wAppInfo::eventFilter(QObject *watched, QEvent *event)
{
    // Only the text and its viewport are handled here; events of other objects go straight to the
    // base filter.
    const bool text = TextArea1 && (watched == TextArea1->viewport() || watched == TextArea1);
    if (!text)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseMove: {
        const QPoint p = static_cast<QMouseEvent *>(event)->position().toPoint();
        Guard::run([&] { TextArea1_MouseMove(p.x(), p.y()); }, "wAppInfo.TextArea1_MouseMove");
        break;
    }
    case QEvent::MouseButtonPress: {
        const QPoint p = static_cast<QMouseEvent *>(event)->position().toPoint();
        Guard::run([&] { TextArea1_MouseDown(p.x(), p.y()); }, "wAppInfo.TextArea1_MouseDown");
        // The window is closing: the press is used up here.
        return true;
    }
    case QEvent::KeyPress: {
        const auto *press = static_cast<QKeyEvent *>(event);
        QString key = press->text();
        // Some platforms give Escape no text; it is reported as its control character.
        if (key.isEmpty() && press->key() == Qt::Key_Escape)
            key = QString(QChar(27));
        // Not consumed: the key still goes on to the text after the handler.
        Guard::run([&] { TextArea1_KeyDown(key); }, "wAppInfo.TextArea1_KeyDown");
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void wAppInfo::TextArea1_Opening()
{
    const bool dark = Appearance::isDark();
    setFixedColours(TextArea1, dark ? QColor(0xFF, 0xFE, 0xFE) : QColor(0, 0, 0),
                    dark ? QColor(0x25, 0x25, 0x25) : QColor(0xE6, 0xE6, 0xE6));
}

void wAppInfo::raClick_Opening()
{
    // raClick is created as a RoundRect, so this cast reaches its fill field.
    static_cast<RoundRect *>(raClick)->fill =
        Appearance::isDark() ? QColor(0x79, 0x79, 0x79) : QColor(Qt::white);
    raClick->update();
}

bool wAppInfo::TextArea1_MouseDown(int, int)
{
    close();
    return false;
}

bool wAppInfo::TextArea1_KeyDown(const QString &key)
{
    // Only Escape, reported as control character 27, closes the window; all other keys leave it
    // open.
    if (!key.isEmpty() && key.at(0).unicode() == 27)
        close();
    return false;
}

void wAppInfo::TextArea1_MouseMove(int, int)
{
    LabelClick->show();
    raClick->show();
    // The banner sits above the text (created later), and the label above the frame.
    raClick->raise();
    LabelClick->raise();
    // The restart puts the next tick a full second after the latest move, so the banner stays up
    // while the mouse keeps moving.
    Timer1->start();
}

void wAppInfo::Timer1_Action()
{
    // Hides both banner parts; calling it while they are already hidden changes nothing.
    LabelClick->hide();
    raClick->hide();
}
