#pragma once

#include <QString>
#include <QStringList>

// Comparison of version strings such as "2.6.0", "1.0b12" or "2.7.0rc1". A version is cut into
// parts (runs of digits, runs of other characters, single periods) that are compared one by one:
// numbers by value, text by text order, and a number ranks above a period above text. A trailing
// number or period makes a later version (1.0.1 after 1.0), trailing text an earlier one (1.0b1
// before 1.0). Pure functions; the caller folds letter case.
namespace VersionCompare {
// Kind of a character or of a whole part.
enum CharType { Number = 1, Text = 2, Period = 3 };
// Period for ".", Number for a non-empty run of ASCII digits, Text otherwise (the empty string too).
int getCharType(const QString &s);
// Empties parts, then fills it with the parts of version in order (one empty part for "").
void splitVersion(const QString &version, QStringList &parts);
// True when newVersion is newer than currentVersion. Numbers of any length compare by value.
bool compareVersion(const QString &newVersion, const QString &currentVersion);
} // namespace VersionCompare
