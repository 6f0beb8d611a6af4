#pragma once

#include <QString>

// The localized-string lookup: Resources/strings/<language>.json maps keys to texts.
// An empty language means the user's current one; a region falls back to its language,
// and a key found nowhere gives the default unchanged.
namespace Localization {
QString lookup(const QString &key, const QString &englishDefault, const QString &language);
// The user's current language tag, lower case ("de-at"); PURVANEX_LANGUAGE overrides it.
QString currentLanguage();
// The language the texts are shown in: the current one, or the first of its fallbacks, that has a
// strings file ("de" for "de-at"); empty when the texts are the English defaults.
QString shownLanguage();
// Puts Qt's own catalogue (dialog buttons, file dialog, text-field menus) of the shown language in
// place of the one installed before, from folder (Qt's translations folder when empty). False when
// the texts are English or no catalogue of that language is there: Qt's texts then stay English.
bool installQtTranslations(const QString &folder = QString());
// A menu text as a title, caption or tooltip shows it: without its access-key marker ("&&" stays
// one "&").
QString withoutAccessKey(const QString &text);
// Forgets loaded string files (tests change them).
void reset();
} // namespace Localization
