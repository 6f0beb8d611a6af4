#include "volumeinfo/WindowVolumeInfo.h"

#include "core/Language.h"
#include "core/MenuBar1.h"
#include "core/Module1.h"
#include "platform/Guard.h"
#include "volumeinfo/VolumeInfoFormat.h"
#include "volumeinfo/VolumeInformation.h"
#include "widgets/FittedLabel.h"
#include "widgets/FixedColours.h"
#include "widgets/Locks.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDirIterator>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTabWidget>

#include <algorithm>

namespace {

constexpr int RowHeight = 20;

// The system font at the window's small text size (11 points, one point per logical pixel).
QFont smallSystemFont()
{
    QFont f = QApplication::font();
    f.setPixelSize(11);
    f.setBold(false);
    f.setItalic(false);
    f.setUnderline(false);
    return f;
}

// Tab captions treat "&" as a shortcut marker; every caption here is shown as it stands.
QString literalTabText(QString text)
{
    return text.replace(u'&', QStringLiteral("&&"));
}

} // namespace

WindowVolumeInfo::WindowVolumeInfo() : SingleWindow(this)
{
    Layout();
    CreateControls();
    // No bar of its own: the application's keys work here as in the main window.
    MenuBar1::instance()->serveKeys(this);
    Guard::run([this] { TabPanel1_Opening(); }, "WindowVolumeInfo.TabPanel1_Opening");
    Guard::run([this] { Event_Opening(); }, "WindowVolumeInfo.Event_Opening");
    show();
}

WindowVolumeInfo::~WindowVolumeInfo()
{
    // A window destroyed without a close request (application teardown) is closed all the same.
    Module1::WindowVolumeInfoOpen = false;
}

void WindowVolumeInfo::Layout()
{
    setWindowTitle(Localization::withoutAccessKey(Language::langVolumeInformation()));
    // A separate titled window with close and minimise buttons, no maximise or full-screen button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    resize(DesignWidth, DesignHeight);
    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);
    // The system's window background: no colour of our own is drawn.
    setAutoFillBackground(false);
}

void WindowVolumeInfo::CreateControls()
{
    CreateControls0();
    CreateControls1();
}

void WindowVolumeInfo::CreateControls0()
{
    TabPanel1 = new QTabWidget(this);
    TabPanel1->setObjectName(QStringLiteral("TabPanel1"));
    for (int i = 0; i < 2; ++i) {
        m_pages[i] = new QWidget;
        m_pages[i]->installEventFilter(this);
    }
    TabPanel1->addTab(m_pages[0], literalTabText(Language::langMediaInfo()));
    TabPanel1->addTab(m_pages[1], literalTabText(Language::langFATInfo()));
    TabPanel1->setCurrentIndex(0);
    TabPanel1->setFont(smallSystemFont());
    TabPanel1->setToolTip(Language::langClickToClose());
    m_locks = new Locks(this);
    m_locks->place(TabPanel1, QRect(20, 0, 260, 375),
                   Locks::Left | Locks::Top | Locks::Right | Locks::Bottom);

    createCaptions(0, 0, 13);
    fitCaptions(0);
    createValues(0, 0, 13, 1);
    createCaptions(1, 0, 3);
}

void WindowVolumeInfo::CreateControls1()
{
    createCaptions(1, 3, 8);
    fitCaptions(1);
    createValues(1, 7, -1, -1);
}

namespace {

// One row of a tab: its caption label with the caption's text, and its value label.
struct RowSpec {
    QLabel *WindowVolumeInfo::*caption;
    const char *captionName;
    QString (*text)(const QString &);
    QLabel *WindowVolumeInfo::*value;
    const char *valueName;
};
#define PX_ROW(caption, text, value)                                                                         \
    RowSpec                                                                                                  \
    {                                                                                                        \
        &WindowVolumeInfo::caption, #caption, &Language::text, &WindowVolumeInfo::value, #value              \
    }

const RowSpec FirstTab[13] = {
    PX_ROW(LabelVolume, langVolume, vname),
    PX_ROW(LabelTotalBytes, langTotalBytes, totalbytes),
    PX_ROW(LabelFreeBytes, langFreeBytes, freebytes),
    PX_ROW(LabelBlocksize, langBlockSize, blocksize),
    PX_ROW(LabelTotalBlocks, langTotalBlocks, totalblocks),
    PX_ROW(LabelFreeBlocks, langFreeBlocks, freeblocks),
    PX_ROW(LabelDefaultVolume, langDefaultvolume, defaultvolume),
    PX_ROW(LabelFilesOpen, langFilesOpen, filesopen),
    PX_ROW(LabelHWLocked, langHWLocked, Hardwarelocked),
    PX_ROW(LabelSWLocked, langSWLocked, Softwarelocked),
    PX_ROW(LabelSignature, langSignature, Signature),
    PX_ROW(LabelName, langName, name),
    PX_ROW(LabelRoot, langRoot, root),
};
const RowSpec SecondTab[8] = {
    PX_ROW(LabelDeviceNode, langDeviceNode, DeviceNode),
    PX_ROW(LabelMountPoint, langMountPoint, MountPoint),
    PX_ROW(LabelFSType, langFSType, FSType),
    PX_ROW(LabelReadOnlyMedia, langReadOnlyMedia, ReadOnlyMedia),
    PX_ROW(LabelReadOnlyVolume, langReadOnlyVolume, ReadOnlyVolume),
    PX_ROW(LabelEjectable, langEjectable, Ejectable),
    PX_ROW(LabelTotalSize, langTotalSize, TotalSize),
    PX_ROW(LabelVolumeFreeSpace, langVolumeFreeSpace, VolumeFree),
};
#undef PX_ROW

const RowSpec &rowSpec(int tab, int row)
{
    return tab == 0 ? FirstTab[row] : SecondTab[row];
}

// Rows stand every 25 points from the top 45; on the second tab the values of rows 4 to 8 stand
// one point below their captions.
QRect captionGeometry(int tab, int row)
{
    return QRect(32, 45 + 25 * row, tab == 0 ? 122 : 135, RowHeight);
}
QRect valueGeometry(int tab, int row)
{
    return tab == 0 ? QRect(177, 45 + 25 * row, 91, RowHeight)
                    : QRect(175, 45 + 25 * row + (row >= 3 ? 1 : 0), 93, RowHeight);
}

} // namespace

void WindowVolumeInfo::createCaptions(int tab, int from, int to)
{
    for (int row = from; row < to; ++row) {
        const RowSpec &r = rowSpec(tab, row);
        QLabel *label = addLabel(tab, r.captionName, captionGeometry(tab, row), false);
        label->setText(r.text(QString()));
        this->*r.caption = label;
    }
}

void WindowVolumeInfo::createValues(int tab, int from, int to, int step)
{
    for (int row = from; row != to; row += step) {
        const RowSpec &r = rowSpec(tab, row);
        this->*r.value = addLabel(tab, r.valueName,
                                  valueGeometry(tab, row).adjusted(m_valueShift[tab], 0, m_widened, 0), true);
    }
}

// A caption is shown whole in every language: one longer than the designed column widens the column,
// the values begin that much later, and the window grows by as much, so they keep their width.
void WindowVolumeInfo::fitCaptions(int tab)
{
    int wider = 0;
    for (const Placed &p : std::as_const(m_placed[tab])) {
        const int frame = p.label->width() - p.label->contentsRect().width();
        wider = std::max(wider, p.label->fontMetrics().horizontalAdvance(p.label->text()) + frame -
                                    p.geometry.width());
    }
    if (wider <= 0)
        return;
    for (Placed &p : m_placed[tab])
        p.geometry.setWidth(p.geometry.width() + wider);
    m_valueShift[tab] = wider;
    const int grow = wider - m_widened;
    if (grow > 0) {
        m_widened = wider;
        for (QList<Placed> &placed : m_placed)
            for (Placed &p : placed)
                if (p.stretches)
                    p.geometry.setRight(p.geometry.right() + grow);
        resize(width() + grow, height());
    }
    for (QWidget *page : m_pages)
        placeLabels(page);
}

QLabel *WindowVolumeInfo::addLabel(int tab, const char *objectName, const QRect &geometry, bool stretches)
{
    // One line; a value too long for it ends in an ellipsis and shows whole under the pointer.
    auto *label = new FittedLabel(m_pages[tab]);
    label->setObjectName(QString::fromLatin1(objectName));
    // Volume names, paths and labels come from outside: never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setWordWrap(false);
    label->setFont(smallSystemFont());
    // Black as designed; on a dark window background the appearance's text colour.
    setLayoutTextColour(label, Qt::black);
    m_placed[tab].append(Placed{label, geometry, stretches});
    placeLabels(m_pages[tab]);
    return label;
}

// The rows are given in the window's coordinates; their tab page lies wherever the tab panel's
// style puts it, so each row is mapped onto its page whenever the page moves or resizes.
void WindowVolumeInfo::placeLabels(QWidget *page)
{
    const int tab = page == m_pages[0] ? 0 : 1;
    const QPoint offset = page->mapTo(this, QPoint(0, 0));
    const QSize design(DesignWidth + m_widened, DesignHeight);
    for (const Placed &p : std::as_const(m_placed[tab])) {
        const Locks::Edges edges =
            p.stretches ? Locks::Left | Locks::Top | Locks::Right : Locks::Left | Locks::Top;
        p.label->setGeometry(Locks::follow(p.geometry, design, size(), edges).translated(-offset));
    }
}

bool WindowVolumeInfo::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type t = event->type();
    if ((watched == m_pages[0] || watched == m_pages[1]) &&
        (t == QEvent::Resize || t == QEvent::Move || t == QEvent::Show))
        placeLabels(static_cast<QWidget *>(watched));
    return QWidget::eventFilter(watched, event);
}

void WindowVolumeInfo::setSecondTabCaption(const QString &text)
{
    TabPanel1->setTabText(1, literalTabText(text));
}

QString WindowVolumeInfo::yesno(bool value) const
{
    return value ? Language::langYes(QString()) : Language::langNo(QString());
}

void WindowVolumeInfo::InitVolume()
{
    using namespace VolumeInfoFormat;
    const FolderItem folder = Module1::HDDFolder;
    if (folder.isNil())
        return;
    // Every fact shown, the file-system type among them, is of the one volume read here: the type last
    // tested (Module1::FileSystemType) may be another volume's, one refused after this was taken.
    if (const auto v = VolumeInformation::of(folder)) {
        const QString mask = QStringLiteral("###,###");
        vname->setText(v->DisplayName);
        blocksize->setText(number(double(v->Blocksize), mask));
        totalblocks->setText(number(double(v->Totalblocks), mask));
        totalbytes->setText(number(double(v->Totalbytes), mask));
        name->setText(v->Name);
        freeblocks->setText(number(double(v->Freeblocks), mask));
        freebytes->setText(number(double(v->Freebytes), mask));
        Signature->setText(signature(v->FileSystemID, v->Signature));
        if (v->LimitedInformation) {
            const QString unknown = QStringLiteral("?");
            Softwarelocked->setText(unknown);
            Hardwarelocked->setText(unknown);
            defaultvolume->setText(unknown);
            filesopen->setText(unknown);
            root->setText(unknown);
        } else {
            Softwarelocked->setText(yesno(v->SoftwareLocked));
            Hardwarelocked->setText(yesno(v->HardwareLocked));
            defaultvolume->setText(yesno(v->DefaultVolume));
            filesopen->setText(yesno(v->FilesOpen));
            root->setText(v->Root.nativePath());
        }
        setSecondTabCaption(v->FileSystemType);
    }
    GetFSDiskUtilInfo(folder);
}

void WindowVolumeInfo::GetFSDiskUtilInfo(const FolderItem &folder)
{
    using namespace VolumeInfoFormat;
    if (folder.isNil() || !folder.exists())
        return;
    const auto v = VolumeInformation::of(folder);
    if (!v)
        return;
    // The real device behind the volume; a mount without one has no node to show.
    DeviceNode->setText(v->DeviceNode.isEmpty() ? QStringLiteral("?") : v->DeviceNode);
    MountPoint->setText(shellPath(folder.nativePath()));
    FSType->setText(v->FileSystemType);
    // Each row shows the lock its caption names: the medium's own lock, then the volume's mount.
    ReadOnlyMedia->setText(yesno(v->HardwareLocked));
    ReadOnlyVolume->setText(yesno(v->SoftwareLocked));
    Ejectable->setText(yesno(v->Ejectable));
    const QString mask = QStringLiteral("###,##");
    TotalSize->setText(number(double(megabytes(v->SizeKB)), mask) + QStringLiteral(" MB"));
    VolumeFree->setText(number(double(megabytes(v->FreeSizeKB)), mask) + QStringLiteral(" MB"));
}

void WindowVolumeInfo::CountFilesAndFolders(const FolderItem &folder)
{
    if (folder.isNil())
        return;
    setCursor(Qt::WaitCursor);
    countTree(folder.nativePath());
    unsetCursor();
}

void WindowVolumeInfo::countTree(const QString &dir)
{
    // Symbolic links are counted as entries and never followed, so a link loop cannot recurse.
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isDir() && !info.isSymLink()) {
            ++dCount;
            countTree(info.filePath());
        } else {
            ++fCount;
        }
    }
}

void WindowVolumeInfo::TabPanel1_Opening()
{
    // The type of the volume shown, which InitVolume reads with its other facts; none until then.
    setSecondTabCaption(QString());
}

void WindowVolumeInfo::Event_Opening()
{
    Module1::WindowVolumeInfoOpen = true;
    InitVolume();
}

bool WindowVolumeInfo::Event_CancelClosing(bool appQuitting)
{
    Q_UNUSED(appQuitting);
    Module1::WindowVolumeInfoOpen = false;
    return false;
}

bool WindowVolumeInfo::Event_MouseDown(qint64 x, qint64 y)
{
    Q_UNUSED(x);
    Q_UNUSED(y);
    close();
    return false;
}

bool WindowVolumeInfo::Event_KeyDown(const QString &key)
{
    if (!key.isEmpty() && key.at(0).unicode() == 27)
        close();
    return false;
}

void WindowVolumeInfo::closeEvent(QCloseEvent *event)
{
    bool cancel = false;
    Guard::run([&] { cancel = Event_CancelClosing(QCoreApplication::closingDown()); },
               "WindowVolumeInfo.Event_CancelClosing");
    if (cancel)
        event->ignore();
    else
        event->accept();
}

void WindowVolumeInfo::mousePressEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    bool handled = false;
    Guard::run([&] { handled = Event_MouseDown(at.x(), at.y()); }, "WindowVolumeInfo.Event_MouseDown");
    event->setAccepted(handled);
}

void WindowVolumeInfo::keyPressEvent(QKeyEvent *event)
{
    QString key = event->text();
    if (key.isEmpty() && event->key() == Qt::Key_Escape)
        key = QString(QChar(27));
    bool handled = false;
    Guard::run([&] { handled = Event_KeyDown(key); }, "WindowVolumeInfo.Event_KeyDown");
    event->setAccepted(handled);
}
