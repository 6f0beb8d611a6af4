/*
 * Sets a control's text colours in every palette group, either fixed once or decided again
 * whenever the appearance changes. For the second kind, a LayoutColour object is made a direct
 * child of the control and found again by its object name; it holds the layout's text colour and
 * how to read the background. setFixedColours deletes that child, so later appearance changes
 * leave the control alone. setLayoutTextColour makes or reuses it and applies the colour at once.
 */
#include "widgets/FixedColours.h"

#include "platform/SystemInfo.h"

#include <QApplication>
#include <QPalette>
#include <QPointer>
#include <QWidget>

#include <cmath>

namespace {
// The object name by which trackerOf finds a control's LayoutColour among its direct children.
const QString trackerName = QStringLiteral("pxLayoutColour");

void applyColours(QWidget *control, const QColor &text, const QColor &background)
{
    QPalette p = control->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Text, text);
        // An invalid background leaves Base as the palette had it; LayoutColour passes QColor(),
        // so it changes only the text colours.
        if (background.isValid())
            p.setColor(group, QPalette::Base, background);
    }
    control->setPalette(p);
}

double luminance(const QColor &c)
{
    const auto channel = [](double v) {
        // Each sRGB channel is made linear before weighting: white gives 1, black 0, and a mid
        // grey of 0.5 gives about 0.214.
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// What a label keeps of its layout's colour, and where it looks for what lies behind it.
class LayoutColour : public QObject {
public:
    // As a child of the control it is deleted with the control.
    LayoutColour(QWidget *control) : QObject(control), m_control(control)
    {
        setObjectName(trackerName);
        connect(Appearance::instance(), &Appearance::changed, this, &LayoutColour::apply);
    }
    QColor text;
    std::function<QColor()> behind;

    void apply()
    {
        if (!m_control)
            return;
        const QPalette app = QApplication::palette();
        // Without a behind function, the application palette's window colour stands for what lies
        // behind the text.
        const QColor back = behind ? behind() : app.color(QPalette::Window);
        applyColours(m_control, readableTextColour(text, back, app.color(QPalette::WindowText)), QColor());
    }

private:
    QPointer<QWidget> m_control;
};
LayoutColour *trackerOf(QWidget *control)
{
    return dynamic_cast<LayoutColour *>(
        control->findChild<QObject *>(trackerName, Qt::FindDirectChildrenOnly));
}
} // namespace

void setFixedColours(QWidget *control, const QColor &text, const QColor &background)
{
    // Fixed from now on: no longer decided by the appearance.
    delete trackerOf(control);
    applyColours(control, text, background);
}

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    // The order of the two colours does not matter; white against black gives (1 + 0.05) / (0 +
    // 0.05) = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableTextColour(const QColor &layout, const QColor &behind, const QColor &paletteText)
{
    const double own = contrastRatio(layout, behind);
    // The layout colour stays when it reaches ReadableContrast, or when the palette text would do
    // no better; with own at 3.0 and the palette text at 2.5, the layout colour is kept.
    if (own >= ReadableContrast || contrastRatio(paletteText, behind) <= own)
        return layout;
    return paletteText;
}

void setLayoutTextColour(QWidget *control, const QColor &text, std::function<QColor()> behind)
{
    // Reusing the existing child keeps a single connection to Appearance per control, however
    // often this is called.
    LayoutColour *colour = trackerOf(control);
    if (!colour)
        colour = new LayoutColour(control);
    colour->text = text;
    colour->behind = std::move(behind);
    colour->apply();
}
