/*
 * Builds the three settings pages whose only controls are check boxes, each box bound to one
 * Module1 preference. Each constructor hands addCheckBox the box's object name, caption, position
 * in the page, a change handler and an opening handler, each handler paired with a name string. An
 * opening handler copies the stored preference into its box. A change handler copies the box's
 * state back into the preference and then calls Module1::PrefsWrite. Only the notification box
 * does more: it also starts or ends notification work as it turns on or off.
 */
#include "settings/CheckBoxPages.h"

#include "core/Language.h"
#include "core/Module1.h"
#include "core/Module1Notify.h"

#include <QCheckBox>

// The page is 362 by 54: the notification box is on the top row and the sound box sits 32 points
// below it.
ContainerNotify::ContainerNotify(QWidget *parent) : SettingsPage(parent, "ContainerNotify", QSize(362, 54))
{
    CheckBoxNotify = addCheckBox(
        "CheckBoxNotify", Language::langEnableNotify(), {0, 0},
        [this](QCheckBox *b) { CheckBoxNotify_ValueChanged(b); },
        "ContainerNotify.CheckBoxNotify_ValueChanged", [this](QCheckBox *b) { CheckBoxNotify_Opening(b); },
        "ContainerNotify.CheckBoxNotify_Opening");
    cbPlaySound = addCheckBox(
        "cbPlaySound", Language::langPlaySound(), {0, 32},
        [this](QCheckBox *b) { cbPlaySound_ValueChanged(b); }, "ContainerNotify.cbPlaySound_ValueChanged",
        [this](QCheckBox *b) { cbPlaySound_Opening(b); }, "ContainerNotify.cbPlaySound_Opening");
}

void ContainerNotify::CheckBoxNotify_ValueChanged(QCheckBox *box)
{
    // The flag is assigned before either call below, so it already holds the new value when that
    // call runs.
    Module1::EnableNotify = box->isChecked();
    if (box->isChecked())
        Module1::ActivateNotify();
    else
        Module1::EndWaitingActivations();
    // Written after the start or stop call, whichever way the box turned.
    Module1::PrefsWrite();
}

void ContainerNotify::CheckBoxNotify_Opening(QCheckBox *box)
{
    // Every desktop this runs on has a notification service interface, so the box is always offered.
    box->setVisible(true);
    box->setChecked(Module1::EnableNotify);
}

void ContainerNotify::cbPlaySound_ValueChanged(QCheckBox *box)
{
    Module1::PlaySound = box->isChecked();
    Module1::PrefsWrite();
}

void ContainerNotify::cbPlaySound_Opening(QCheckBox *box)
{
    box->setChecked(Module1::PlaySound);
}

// A single box at the page's origin, so the page is only 20 points tall.
ContainerExtHDD::ContainerExtHDD(QWidget *parent) : SettingsPage(parent, "ContainerExtHDD", QSize(362, 20))
{
    CheckBoxEnableDisabledHDD1 = addCheckBox(
        "CheckBoxEnableDisabledHDD1", Language::langEnableDisabledHDD(), {0, 0},
        [this](QCheckBox *b) { CheckBoxEnableDisabledHDD1_ValueChanged(b); },
        "ContainerExtHDD.CheckBoxEnableDisabledHDD1_ValueChanged",
        [this](QCheckBox *b) { CheckBoxEnableDisabledHDD1_Opening(b); },
        "ContainerExtHDD.CheckBoxEnableDisabledHDD1_Opening");
}

void ContainerExtHDD::CheckBoxEnableDisabledHDD1_ValueChanged(QCheckBox *box)
{
    Module1::EnableDisabledHDD = box->isChecked();
    Module1::PrefsWrite();
}

void ContainerExtHDD::CheckBoxEnableDisabledHDD1_Opening(QCheckBox *box)
{
    box->setChecked(Module1::EnableDisabledHDD);
}

ContainerUpdate::ContainerUpdate(QWidget *parent) : SettingsPage(parent, "ContainerUpdate", QSize(362, 20))
{
    CheckBoxCheckForUpdate = addCheckBox(
        "CheckBoxCheckForUpdate", Language::langCheckForUpdateOnStartup(), {0, 0},
        [this](QCheckBox *b) { CheckBoxCheckForUpdate_ValueChanged(b); },
        "ContainerUpdate.CheckBoxCheckForUpdate_ValueChanged",
        [this](QCheckBox *b) { CheckBoxCheckForUpdate_Opening(b); },
        "ContainerUpdate.CheckBoxCheckForUpdate_Opening");
}

void ContainerUpdate::CheckBoxCheckForUpdate_ValueChanged(QCheckBox *box)
{
    Module1::CheckForUpdateOnStartup = box->isChecked();
    Module1::PrefsWrite();
}

void ContainerUpdate::CheckBoxCheckForUpdate_Opening(QCheckBox *box)
{
    box->setChecked(Module1::CheckForUpdateOnStartup);
}
