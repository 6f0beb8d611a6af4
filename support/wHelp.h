#pragma once

#include "core/Module1Links.h"
#include "core/MoveCompleteWindow.h"
#include "platform/SingleWindow.h"

#include <QWidget>

class QPdfDocument;
class QPdfView;

// The help window: the user manual or the release notes, PDF files of the bundle's Resources folder,
// in one viewer that fills the window. It can be dragged by its background. wHelp::instance() is its
// accessor; Module1::ShowHelpBook and Module1::ShowHelpNews show it and choose the page.
class wHelp : public QWidget, public SingleWindow<wHelp>, public HelpPages {
    Q_OBJECT
public:
    wHelp();

    // The viewer; it answers Copy and Select All of the Edit menu while it has the focus.
    QPdfView *HTMLViewer1() const { return m_viewer; }
    QPdfDocument *document() const { return m_document; }
    // The text that Select All chose and Copy puts on the clipboard.
    QString selectedText() const { return m_selection; }

    // "Help" loads the manual, "News" the release notes; any other page leaves the viewer as it is.
    void HelpPageToShow(const QString &page) override;

    void Event_Opening();
    bool Event_MouseDown(int x, int y);
    void Event_MouseDrag(int x, int y);

    static constexpr int DesignWidth = 800;
    static constexpr int DesignHeight = 600;

private:
    void Layout();
    void CreateControls();
    void AddMenuHandlers();
    void loadFile(const QString &fileName);
    bool viewerCopy();
    bool viewerSelectAll();

    QPdfDocument *m_document = nullptr;
    QPdfView *m_viewer = nullptr;
    QString m_selection;
    MoveCompleteWindow::BackgroundDrag m_drag{this, [this](int x, int y) { return Event_MouseDown(x, y); },
                                              [this](int x, int y) { Event_MouseDrag(x, y); }, "wHelp"};
};
