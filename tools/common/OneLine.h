#pragma once

#include <QString>

// A value from outside (a label, a folder name) printed as one fact of a tool's report: each character that
// could end or break the line (C0 and C1 controls, DEL, the Unicode line and paragraph separators) is
// printed as "?", so a reader that goes line by line never takes part of a name for a line of its own.
inline QString oneLine(QString value)
{
    for (QChar &c : value) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7f && u <= 0x9f) || u == 0x2028 || u == 0x2029)
            c = u'?';
    }
    return value;
}
