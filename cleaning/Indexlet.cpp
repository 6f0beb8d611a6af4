#include "cleaning/Indexlet.h"

#include "core/Module1.h"
#include "platform/ShellQuote.h"

Indexlet::Indexlet()
    : RunletWorker(QStringLiteral("Indexlet"), Module1::IndexletIsDone, QStringLiteral("Indexlet is done"))
{}

// Three mdutil calls one after the other; the volume path is read afresh for each and made one
// shell word, so blanks and quotes in it stay part of the one argument.
void Indexlet::prepareCommand()
{
    RunletCMD = QStringLiteral("mdutil -i off ") + ShellQuote::word(Module1::HDDFolder.nativePath()) +
                QStringLiteral(" ;mdutil -d ") + ShellQuote::word(Module1::HDDFolder.nativePath()) +
                QStringLiteral(" ;mdutil -E ") + ShellQuote::word(Module1::HDDFolder.nativePath());
}
