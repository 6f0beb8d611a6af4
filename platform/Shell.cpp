#include "platform/Shell.h"

#include "platform/Probe.h"

#include <QProcess>

void Shell::Execute(const QString &commandLine)
{
    const Probe::Span span(Probe::Kind::Command, commandLine);
    QProcess proc;
    proc.setProcessChannelMode(QProcess::SeparateChannels);
    proc.setStandardInputFile(QProcess::nullDevice());
    QStringList args{QStringLiteral("-c"), commandLine};
    if (StopAtFirstFailure)
        args.prepend(QStringLiteral("-e"));
    proc.start(QStringLiteral("/bin/sh"), args);
    if (!proc.waitForStarted(-1)) {
        Result.clear();
        ErrorCode = -1;
        return;
    }
    proc.waitForFinished(-1);
    Result = QString::fromUtf8(proc.readAllStandardOutput());
    ErrorCode = proc.exitStatus() == QProcess::NormalExit ? proc.exitCode() : -1;
}
