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
} // namespace

QString PrefsFilePath()
{
    return JsonStore::configDir() + QStringLiteral("/preferences.json");
}

void PrefsRead()
{
    JsonStore store(PrefsFilePath());
    store.load();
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
    store.load();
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
