#pragma once

#include <QString>

// The localized-string lookup: Resources/strings/<language>.json maps keys to texts.
// An empty language means the user's current one; a region falls back to its language,
// and a key found nowhere gives the default unchanged.
namespace Localization {
QString lookup(const QString &key, const QString &englishDefault, const QString &language);
// The user's current language tag, lower case ("de-at"); PURVANEX_LANGUAGE overrides it.
QString currentLanguage();
// Forgets loaded string files (tests change them).
void reset();
} // namespace Localization
