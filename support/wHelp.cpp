#include "support/wHelp.h"

#include "core/Language.h"
#include "core/MenuBar1.h"
#include "core/Module1Windows.h"
#include "core/MoveCompleteWindow.h"
#include "core/WindowFrames.h"
#include "platform/Bundle.h"
#include "platform/Errors.h"
#include "platform/Guard.h"
#include "platform/Localization.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QPdfView>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

wHelp::wHelp() : SingleWindow(this)
{
    Layout();
    CreateControls();
    AddMenuHandlers();
    Guard::run([this] { Event_Opening(); }, "wHelp.Event_Opening");
    show();
}

void wHelp::Layout()
{
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowFullscreenButtonHint);
    resize(DesignWidth, DesignHeight);
    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);
}

void wHelp::CreateControls()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_document = new QPdfDocument(this);
    m_viewer = new QPdfView(this);
    m_viewer->setObjectName(QStringLiteral("HTMLViewer1"));
    m_viewer->setDocument(m_document);
    m_viewer->setPageMode(QPdfView::PageMode::MultiPage);
    m_viewer->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    m_viewer->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(m_viewer);

    // The viewer shows a document, it edits none: Copy and Select All are its commands; Cut, Paste,
    // Clear and Undo have nothing to act on and stay disabled.
    MenuBar1::AddMenuHandler(m_viewer, QStringLiteral("EditCopy"), [this] { return viewerCopy(); });
    MenuBar1::AddMenuHandler(m_viewer, QStringLiteral("EditSelectAll"), [this] { return viewerSelectAll(); });

    // The application's menu bar stays in force while the window is in front.
    MenuBar1::instance()->install(this);
    // Left by keyboard as the other windows are.
    Module1::CloseOnEscape(this);
    auto *close = new QShortcut(QKeySequence::Close, this);
    connect(close, &QShortcut::activated, this, &QWidget::close);
    // A document has no lines to go along: Home and End go to its start and end, with Ctrl or without,
    // as Page Up and Page Down go by pages.
    for (const QKeyCombination key :
         {QKeyCombination(Qt::Key_Home), QKeyCombination(Qt::CTRL | Qt::Key_Home),
          QKeyCombination(Qt::Key_End), QKeyCombination(Qt::CTRL | Qt::Key_End)}) {
        auto *shortcut = new QShortcut(QKeySequence(key), this);
        const bool toEnd = key.key() == Qt::Key_End;
        connect(shortcut, &QShortcut::activated, this, [this, toEnd] {
            QScrollBar *bar = m_viewer->verticalScrollBar();
            bar->setValue(toEnd ? bar->maximum() : bar->minimum());
        });
    }
}

void wHelp::AddMenuHandlers()
{
    MenuBar1::AddMenuHandler(this, QStringLiteral("MnuHelpBook"), [] {
        Module1::ShowHelpBook();
        return true;
    });
    MenuBar1::AddMenuHandler(this, QStringLiteral("MnuNewInThisRelease"), [] {
        Module1::ShowHelpNews();
        return true;
    });
}

void wHelp::Event_Opening()
{
    // The name and "Help" joined by a blank; a language that compounds them (German hyphenates)
    // gives the whole title.
    setWindowTitle(Localization::lookup(
        QStringLiteral("wHelp.langTitle"),
        Language::langAppName() + u' ' + Localization::withoutAccessKey(Language::langMnuHelp()), QString()));
    WindowFrames::autosave(this, windowTitle());
    MoveCompleteWindow::Prepare(this);
}

void wHelp::loadFile(const QString &fileName)
{
    throwIfNil(Bundle::contentsDir().isEmpty(), "Resources folder");
    const QString resources = Bundle::resourcesDir();
    throwIfNil(!m_viewer || !m_document, "help viewer");
    m_selection.clear();
    // Loaded without a test first: a missing file leaves an empty viewer and no message.
    m_document->load(resources + u'/' + fileName);
}

void wHelp::HelpPageToShow(const QString &page)
{
    if (page == QLatin1String("News"))
        loadFile(Language::langNewInThisRelease());
    else if (page == QLatin1String("Help"))
        loadFile(Language::langHelpBookName());
}

bool wHelp::viewerSelectAll()
{
    QStringList pages;
    for (int i = 0; i < m_document->pageCount(); ++i)
        pages.append(m_document->getAllText(i).text());
    m_selection = pages.join(u'\n');
    return true;
}

bool wHelp::viewerCopy()
{
    if (!m_selection.isEmpty())
        QGuiApplication::clipboard()->setText(m_selection);
    return true;
}

bool wHelp::Event_MouseDown(int, int)
{
    return MoveCompleteWindow::MouseDown(this, m_drag.cursor());
}

void wHelp::Event_MouseDrag(int, int)
{
    MoveCompleteWindow::MouseDrag(this, m_drag.cursor());
}
