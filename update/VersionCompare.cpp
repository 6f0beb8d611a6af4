/*
 * Implements the version order declared in the header: splitVersion cuts both strings into parts,
 * with charType deciding each character's kind, and compareVersion compares the parts both have,
 * falling back to the kind of the first extra part.
 */
#include "update/VersionCompare.h"

namespace VersionCompare {

static int charType(QChar c)
{
    if (c == u'.')
        return Period;
    return (c >= u'0' && c <= u'9') ? Number : Text;
}

int getCharType(const QString &s)
{
    if (s == QLatin1String("."))
        return Period;
    if (s.isEmpty())
        return Text;
    for (QChar c : s) {
        if (charType(c) != Number)
            return Text;
    }
    return Number;
}

void splitVersion(const QString &version, QStringList &parts)
{
    parts.clear();
    QString current = version.left(1);
    int currentType = getCharType(current);
    for (qsizetype i = 1; i < version.size(); ++i) {
        const QChar c = version.at(i);
        const int type = charType(c);
        // A period always stands alone, so ".." gives two parts, and a change of kind starts a new
        // part: "1.0b12" gives 1, ".", 0, b, 12.
        if (type != currentType || currentType == Period) {
            parts << current;
            current = c;
        } else {
            current += c;
        }
        currentType = type;
    }
    parts << current;
}

// Compares two runs of digits by value, whatever their length: <0, 0 or >0.
static int compareNumbers(const QString &a, const QString &b)
{
    auto significant = [](const QString &s) {
        qsizetype i = 0;
        while (i < s.size() && s.at(i) == u'0')
            ++i;
        return QStringView(s).mid(i);
    };
    // Leading zeros are dropped first, so "007" equals "7" and "0" equals "00"; a longer
    // significant run is larger, as "012" over "9", and runs of equal length compare digit by
    // digit.
    const QStringView x = significant(a), y = significant(b);
    if (x.size() != y.size())
        return x.size() < y.size() ? -1 : 1;
    return x.compare(y);
}

// Number ranks above period above text.
static int rank(int type)
{
    return type == Number ? 3 : type == Period ? 2 : 1;
}

bool compareVersion(const QString &newVersion, const QString &currentVersion)
{
    QStringList cur, neu;
    splitVersion(currentVersion, cur);
    splitVersion(newVersion, neu);
    const qsizetype common = qMin(cur.size(), neu.size());
    for (qsizetype i = 0; i < common; ++i) {
        const int nt = getCharType(neu.at(i)), ct = getCharType(cur.at(i));
        // Parts of different kinds decide at once by rank: "1.0.1" against "1.0b1" meets "."
        // against "b" as the fourth part, so "1.0.1" is newer.
        if (nt != ct)
            return rank(nt) > rank(ct);
        int order = 0;
        if (nt == Number)
            order = compareNumbers(neu.at(i), cur.at(i));
        else if (nt == Text)
            order = neu.at(i).compare(cur.at(i));
        if (order != 0)
            return order > 0;
    }
    if (cur.size() == neu.size())
        return false;
    const bool newIsLonger = neu.size() > cur.size();
    // "1.0b1" against "1.0": the first three parts match, and the extra part "b" is text, so
    // "1.0b1" is not newer.
    const QString &next = newIsLonger ? neu.at(common) : cur.at(common);
    // A further number or period makes the longer version newer, further text the shorter one.
    return getCharType(next) == Text ? !newIsLonger : newIsLonger;
}

} // namespace VersionCompare
