#pragma once

#include "common/Preferences.h"
#include "common/Windows.h"
#include "core/Module1.h"
#include "platform/Dialogs.h"
#include "settings/WindowSettings.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

// What the settings tests share: a private preferences folder, the preference properties at their
// start values, recorded message boxes, and opening and closing the one settings window.
class SettingsFixture {
public:
    QTemporaryDir dir;
    QStringList boxes;

    // False when the private preferences folder could not be made.
    bool setUp()
    {
        if (!dir.isValid())
            return false;
        Dialogs::setMessageBoxHandler([this](const QString &t) { boxes << t; });
        return true;
    }

    void reset()
    {
        closeWindow();
        qputenv("PURVANEX_CONFIG_DIR", dir.path().toLocal8Bit());
        QFile::remove(Module1::PrefsFilePath());
        resetPreferences();
        Module1::RowColorEven = QColor(0xFF, 0xFF, 0xFF);
        Module1::RowColorOdd = QColor(0xEA, 0xEA, 0xEA);
        boxes.clear();
    }

    static WindowSettings *openWindow() { return openSingleWindow<WindowSettings>(); }
    // Waits until the window object is gone (closing deletes it).
    static bool gone() { return singleWindowGone<WindowSettings>(); }
    static void closeWindow() { closeSingleWindow<WindowSettings>(); }

    // The preferences file as stored, or an empty object when there is none.
    static QJsonObject stored()
    {
        QFile f(Module1::PrefsFilePath());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(f.readAll()).object();
    }
};
