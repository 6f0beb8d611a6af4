/*
 * Turns the volume window's figures and paths into text: number shapes rounded digits by a mask,
 * megabytes scales kilobytes, signature joins two numbers, and shellPath escapes a path.
 */
#include "volumeinfo/VolumeInfoFormat.h"

#include <cmath>

namespace VolumeInfoFormat {

QString number(double value, const QString &mask, const QLocale &locale)
{
    // Only "0" places and any "," count; "#" places set no limit, so a number longer than its mask
    // is never cut.
    int minDigits = 0;
    bool grouped = false;
    for (const QChar c : mask) {
        if (c == u'0')
            ++minDigits;
        else if (c == u',')
            grouped = true;
    }
    const double whole = std::round(value);
    // 'f' with no decimals writes every digit of a large number, never an exponent.
    QString digits = QString::number(std::fabs(whole), 'f', 0);
    if (digits.size() < minDigits)
        digits.prepend(QString(minDigits - digits.size(), u'0'));
    if (grouped) {
        const QString separator = locale.groupSeparator();
        // Separators go in every three digits from the right: 1234567 becomes 1234,567, then
        // 1,234,567.
        for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
            digits.insert(at, separator);
    }
    // The sign is added after grouping, so no separator follows it; -0.4 rounds to -0, which is
    // not below zero, giving 0.
    if (whole < 0)
        digits.prepend(u'-');
    return digits;
}

qint64 megabytes(qint64 kilobytes)
{
    return static_cast<qint64>(static_cast<double>(kilobytes) / 1000.0);
}

QString signature(qint64 fileSystemId, qint64 sig, const QLocale &locale)
{
    return number(double(fileSystemId), QStringLiteral("0"), locale) + QStringLiteral(", ") +
           number(double(sig), QStringLiteral("0"), locale) + QStringLiteral(" (") + QString::number(sig) +
           QStringLiteral(")");
}

QString shellPath(const QString &path)
{
    static const QString plain = QStringLiteral("/._-+,:@%=");
    QString out;
    out.reserve(path.size());
    for (const QChar c : path) {
        if (!c.isLetterOrNumber() && !plain.contains(c))
            out += u'\\';
        out += c;
    }
    return out;
}

} // namespace VolumeInfoFormat
