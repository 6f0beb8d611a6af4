#pragma once

#include <QLocale>
#include <QString>
#include <QtGlobal>

// How the volume-information window writes its numbers and paths.
namespace VolumeInfoFormat {

// Formats a whole number with a mask of digit places: "#" shows a digit only where the number has
// one, "0" always shows one, and a "," among them groups the digits by thousands with the locale's
// separator. Zero shows as "0" also under a mask of "#" places only, so an empty volume reads 0.
QString number(double value, const QString &mask, const QLocale &locale = QLocale());

// Kilobytes to the window's megabytes: divided by 1000 and truncated toward zero.
qint64 megabytes(qint64 kilobytes);

// "<file-system id>, <signature> (<signature as plain digits>)".
QString signature(qint64 fileSystemId, qint64 signature, const QLocale &locale = QLocale());

// A path as it is typed on a shell command line: every character the shell would read as special
// gets a backslash, so an ordinary path reads as itself.
QString shellPath(const QString &path);

} // namespace VolumeInfoFormat
