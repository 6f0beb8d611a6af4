#include "core/Language.h"
#include "core/Module1.h"
#include "platform/Dialogs.h"
#include "platform/JsonStore.h"
#include "platform/Localization.h"
#include "platform/SystemInfo.h"

namespace Module1 {

namespace {
struct BoolKey {
    const char *key;
    bool *property;
};

// Keys 1 to 6, then 8, as stored; "DirFileList" (7) sits between them.
const BoolKey firstBoolKeys[] = {
    {"EnableDisabledHDD", &EnableDisabledHDD},
    {"EnableNotify", &EnableNotify},
    {"DeleteVBT5File", &DeleteVBT5File},
    {"DeleteThumbsDB", &DeleteThumbsDB},
    {"DeleteUserSelectedFiles", &DeleteUserSelectedFiles},
    {"CheckForUpdateOnStartup", &CheckForUpdateOnStartup},
};
const BoolKey playSoundKey{"PlaySound", &PlaySound};

void readBool(const JsonStore &store, const BoolKey &k)
{
    if (const auto v = store.boolValue(QLatin1String(k.key)))
        *k.property = *v;
}

QString withFile(QString text, const QString &path)
{
    return text.replace(QLatin1String("XFILEX"), path);
}
} // namespace

QString PrefsFilePath()
{
    return JsonStore::configDir() + QStringLiteral("/preferences.json");
}

void PrefsRead()
{
    JsonStore store(PrefsFilePath());
    if (store.load() == JsonStore::Load::Unreadable) {
        // Written over at the next change, the user's list and settings would be gone: keep the
        // file beside the new one and say so once; the defaults stay in effect.
        const QString keptAs = store.setAside();
        Dialogs::messageBox(keptAs.isEmpty() ? withFile(Language::langPrefsUnreadable(), store.filePath())
                                             : withFile(Language::langPrefsSetAside(), keptAs));
        return;
    }
    for (const BoolKey &k : firstBoolKeys)
        readBool(store, k);
    if (const auto list = store.stringValue(QStringLiteral("DirFileList"))) {
        DirFileList = *list;
        MakeDirFileListItems();
    }
    readBool(store, playSoundKey);
}

void PrefsWrite()
{
    JsonStore store(PrefsFilePath());
    // A file that cannot be read is never written over; the settings in memory are written anew.
    if (store.load() == JsonStore::Load::Unreadable && store.setAside().isEmpty()) {
        Dialogs::messageBox(Language::langCannotWriteSettings());
        return;
    }
    for (const BoolKey &k : firstBoolKeys)
        store.setValue(QLatin1String(k.key), *k.property);
    store.setValue(QStringLiteral("DirFileList"), DirFileList);
    store.setValue(QLatin1String(playSoundKey.key), *playSoundKey.property);
    if (!store.sync())
        Dialogs::messageBox(Language::langCannotWriteSettings());
}

void MakeDirFileListItems()
{
    DirFileListItems.clear();
    for (const QString &piece : DirFileList.split(u','))
        if (!piece.isEmpty())
            DirFileListItems.append(piece);
}

void GetCurrentCountry()
{
    CurrentCountry = Localization::currentLanguage();
}

void QueryRowColors()
{
    RowColorEven = QColor(0xFF, 0xFF, 0xFF);
    RowColorOdd = QColor(0xEA, 0xEA, 0xEA);
    const QList<QColor> colors = SystemInfo::alternatingRowColors();
    if (colors.size() == 2) {
        RowColorEven = colors[0];
        RowColorOdd = colors[1];
    }
}

} // namespace Module1
