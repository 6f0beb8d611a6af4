#pragma once

// The three pages that hold only check boxes. Each box mirrors one Module1 preference: it takes the
// value when the window is built and stores every change at once, writing all preference keys.

#include "settings/SettingsPage.h"

class QCheckBox;

// Page 0: user notifications and sounds.
class ContainerNotify : public SettingsPage {
    Q_OBJECT
public:
    explicit ContainerNotify(QWidget *parent = nullptr);

    QCheckBox *CheckBoxNotify = nullptr;
    QCheckBox *cbPlaySound = nullptr;

    void CheckBoxNotify_ValueChanged(QCheckBox *box);
    void CheckBoxNotify_Opening(QCheckBox *box);
    void cbPlaySound_ValueChanged(QCheckBox *box);
    void cbPlaySound_Opening(QCheckBox *box);
};

// Page 1: whether volumes that are not ejectable (external hard disks) are accepted.
class ContainerExtHDD : public SettingsPage {
    Q_OBJECT
public:
    explicit ContainerExtHDD(QWidget *parent = nullptr);

    QCheckBox *CheckBoxEnableDisabledHDD1 = nullptr;

    void CheckBoxEnableDisabledHDD1_ValueChanged(QCheckBox *box);
    void CheckBoxEnableDisabledHDD1_Opening(QCheckBox *box);
};

// Page 3: the update check when the main window opens.
class ContainerUpdate : public SettingsPage {
    Q_OBJECT
public:
    explicit ContainerUpdate(QWidget *parent = nullptr);

    QCheckBox *CheckBoxCheckForUpdate = nullptr;

    void CheckBoxCheckForUpdate_ValueChanged(QCheckBox *box);
    void CheckBoxCheckForUpdate_Opening(QCheckBox *box);
};
