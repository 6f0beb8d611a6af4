#pragma once

#include "platform/SingleWindow.h"

#include <QWidget>

class Canvas;
class LinkLabel;

// The about window: the application's name, version, platform and processor, the start of the product
// description, the brand logo, a QR code and a band with the homepage, copyright and support links.
// wAbout::instance() is its accessor; the window shows itself when it is made.
class wAbout : public QWidget, public SingleWindow<wAbout> {
    Q_OBJECT
public:
    wAbout();

    // True while VersionsText shows the full version text.
    bool ShowBuildInfo = false;

    // Controls, in the order they are created.
    LinkLabel *taAppInfo = nullptr;
    LinkLabel *VersionsText = nullptr;
    LinkLabel *ProgTitel = nullptr;
    LinkLabel *PlatformLabel = nullptr;
    LinkLabel *KorvatekMail = nullptr;
    LinkLabel *CopyrightText = nullptr;
    LinkLabel *KorvatekHomepage = nullptr;
    Canvas *cvApp = nullptr;
    Canvas *cvQR1 = nullptr;
    LinkLabel *CPULabel = nullptr;

    // Switches VersionsText between the short and the full version text.
    void ToggleBuildString();

    // Handlers.
    bool taAppInfo_MouseDown(int x, int y);
    bool VersionsText_MouseDown(int x, int y);
    void ProgTitel_Opening();
    void KorvatekMail_MouseEnter();
    void KorvatekMail_MouseExit();
    bool KorvatekMail_MouseDown(int x, int y);
    void CopyrightText_Opening();
    bool KorvatekHomepage_MouseDown(int x, int y);
    void KorvatekHomepage_MouseEnter();
    void KorvatekHomepage_MouseExit();
    void cvApp_Opening();
    void cvQR1_MouseExit();
    void cvQR1_MouseEnter();
    void cvQR1_Opening();
    void CPULabel_Opening();
    void Event_Paint(QPainter &g);
    void Event_Opening();

    // The copyright line for a year.
    static QString copyrightLine(int year);
    // The QR code of text scaled to size without smoothing, black on #E1E1E1; throws when none is made.
    static QPixmap qrPicture(const QString &text, const QSize &size);

    static constexpr int DesignWidth = 600;
    static constexpr int DesignHeight = 300;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Layout();
    void CreateControls();
    LinkLabel *addLabel(const char *name, const QRect &geometry, int pixelSize, bool bold,
                        const QColor &colour, const QString &text);
    static void linkHighlight(LinkLabel *link, bool over);
};
