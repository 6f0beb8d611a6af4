#pragma once

#include "platform/FolderItem.h"
#include "platform/SingleWindow.h"

#include <QList>
#include <QRect>
#include <QString>
#include <QWidget>

class QLabel;
class QTabWidget;
class Locks;

// The volume-information window: two tabs of caption and value rows about Module1::HDDFolder.
// A mouse press in the window or the Escape key closes it; WindowVolumeInfo::instance() is its accessor.
class WindowVolumeInfo : public QWidget, public SingleWindow<WindowVolumeInfo> {
    Q_OBJECT
public:
    WindowVolumeInfo();
    ~WindowVolumeInfo() override;

    // Files and folders counted by CountFilesAndFolders.
    qint64 fCount = 0;
    qint64 dCount = 0;

    // Controls, in the order they are created.
    QTabWidget *TabPanel1 = nullptr;
    // First tab: captions, then values.
    QLabel *LabelVolume = nullptr;
    QLabel *LabelTotalBytes = nullptr;
    QLabel *LabelFreeBytes = nullptr;
    QLabel *LabelBlocksize = nullptr;
    QLabel *LabelTotalBlocks = nullptr;
    QLabel *LabelFreeBlocks = nullptr;
    QLabel *LabelDefaultVolume = nullptr;
    QLabel *LabelFilesOpen = nullptr;
    QLabel *LabelHWLocked = nullptr;
    QLabel *LabelSWLocked = nullptr;
    QLabel *LabelSignature = nullptr;
    QLabel *LabelName = nullptr;
    QLabel *LabelRoot = nullptr;
    QLabel *vname = nullptr;
    QLabel *totalbytes = nullptr;
    QLabel *freebytes = nullptr;
    QLabel *blocksize = nullptr;
    QLabel *totalblocks = nullptr;
    QLabel *freeblocks = nullptr;
    QLabel *defaultvolume = nullptr;
    QLabel *filesopen = nullptr;
    QLabel *Hardwarelocked = nullptr;
    QLabel *Softwarelocked = nullptr;
    QLabel *Signature = nullptr;
    QLabel *name = nullptr;
    QLabel *root = nullptr;
    // Second tab.
    QLabel *LabelDeviceNode = nullptr;
    QLabel *LabelMountPoint = nullptr;
    QLabel *LabelFSType = nullptr;
    QLabel *LabelReadOnlyMedia = nullptr;
    QLabel *LabelReadOnlyVolume = nullptr;
    QLabel *LabelEjectable = nullptr;
    QLabel *LabelTotalSize = nullptr;
    QLabel *LabelVolumeFreeSpace = nullptr;
    QLabel *VolumeFree = nullptr;
    QLabel *TotalSize = nullptr;
    QLabel *Ejectable = nullptr;
    QLabel *ReadOnlyVolume = nullptr;
    QLabel *ReadOnlyMedia = nullptr;
    QLabel *FSType = nullptr;
    QLabel *MountPoint = nullptr;
    QLabel *DeviceNode = nullptr;

    // Fills both tabs with the facts of Module1::HDDFolder; does nothing while it is Nil.
    void InitVolume();
    // Fills the second tab for folder; does nothing for Nil, a missing folder or a gone volume.
    void GetFSDiskUtilInfo(const FolderItem &folder);
    // "Yes" or "No" in the user's current language.
    QString yesno(bool value) const;
    // Counts the files and folders of the tree under folder into fCount and dCount.
    void CountFilesAndFolders(const FolderItem &folder);

    // Event handlers.
    void TabPanel1_Opening();
    void Event_Opening();
    bool Event_CancelClosing(bool appQuitting);
    bool Event_MouseDown(qint64 x, qint64 y);
    bool Event_KeyDown(const QString &key);

    // Design size of the window's content area, which the control positions refer to.
    static constexpr int DesignWidth = 300;
    static constexpr int DesignHeight = 395;

protected:
    void closeEvent(QCloseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Placed {
        QLabel *label;
        QRect geometry; // in the window's content area at the design size
        bool stretches; // locked to the right edge as well
    };

    void Layout();
    void CreateControls();
    void CreateControls0();
    void CreateControls1();
    // Caption labels of rows [from, to) of a tab; value labels of rows from, from + step, ... until to.
    void createCaptions(int tab, int from, int to);
    void createValues(int tab, int from, int to, int step);
    // Widens the caption column of a tab to its longest caption; its values begin that much later, and
    // the window is that much wider.
    void fitCaptions(int tab);
    QLabel *addLabel(int tab, const char *objectName, const QRect &geometry, bool stretches);
    void placeLabels(QWidget *page);
    void setSecondTabCaption(const QString &text);
    void countTree(const QString &dir);

    Locks *m_locks = nullptr;
    QWidget *m_pages[2] = {nullptr, nullptr};
    QList<Placed> m_placed[2];
    int m_valueShift[2] = {0, 0}; // how much later than designed the values of a tab begin
    int m_widened = 0;            // how much wider than designed the window is for its captions
};
