/*
 * Builds the shell lines of a cleaning run: each joins a fixed find, rm or dot_clean call with the
 * volume path, and for a user entry the file name, each made one word by ShellQuote::word.
 */
#include "cleaning/CleanCommands.h"

#include "platform/ShellQuote.h"

using ShellQuote::word;

namespace CleanCommands {

QString deleteDSStore(const QString &P)
{
    // The pattern sits in single quotes inside the literal, and \; runs a separate rm -f for every
    // file found.
    return QStringLiteral("find ") + word(P) + QStringLiteral(" -xdev -name '.DS_Store' -exec rm -f {} \\;");
}

QString deleteThumbsDB(const QString &P)
{
    // The + form hands the matches to rm in batches; -- ends rm's options before the paths.
    return QStringLiteral("find ") + word(P) + QStringLiteral(" -xdev -name Thumbs.db -exec rm -- {} +");
}

// --one-file-system keeps rm out of file systems mounted below the child; --preserve-root=all refuses
// the child itself when another file system is mounted there.
static QString removeChild(const QString &P, const QString &child)
{
    // For P "/Volumes/Stick" and child ".apdisk", the single quoted word is
    // "/Volumes/Stick/.apdisk".
    return QStringLiteral("rm -Rf --one-file-system --preserve-root=all ") + word(P + u'/' + child);
}

QString deleteTrueDelete(const QString &P)
{
    return removeChild(P, QStringLiteral("TrueDelete"));
}

QString deleteApdisk(const QString &P)
{
    return removeChild(P, QStringLiteral(".apdisk"));
}

QString deleteTemporaryItems(const QString &P)
{
    return removeChild(P, QStringLiteral(".TemporaryItems"));
}

QString dotClean(const QString &P)
{
    return QStringLiteral("dot_clean -mv ") + word(P);
}

QString deleteUserFile(const QString &P, const QString &name)
{
    // The name is first made a literal -name pattern, then that pattern is quoted as one word.
    return QStringLiteral("find ") + word(P) + QStringLiteral(" -xdev -name ") +
           word(ShellQuote::findLiteral(name)) + QStringLiteral(" -exec rm -- {} +");
}

QString trashesProbe(const QString &trashesPath)
{
    // It only echoes the rm line, so it removes nothing.
    return QStringLiteral("echo rm -Rf ") + word(trashesPath);
}

} // namespace CleanCommands
