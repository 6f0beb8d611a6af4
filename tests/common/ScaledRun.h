#pragma once

// A row of a test that is to run at another scale (QT_SCALE_FACTOR) runs in a process of its own: the
// scale is fixed when the application starts. The process runs that one row of the same test binary,
// in the surroundings of this one.

#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QtTest>

namespace ScaledRun {

// Whether this process runs at the scale ("1", "2").
inline bool isAt(const QString &scale)
{
    return qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")) == scale;
}

// Runs the current row of the test function in a process at the scale: empty when it passed, else
// what it printed.
inline QString runCurrentRowAt(const QString &scale, const char *function)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QLatin1String(function) + u':' + QLatin1String(QTest::currentDataTag())});
    if (!child.waitForStarted())
        return QStringLiteral("the test did not start at scale ") + scale;
    if (!child.waitForFinished(600000))
        return QStringLiteral("the test did not end at scale ") + scale;
    if (child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0)
        return {};
    const QString output = QString::fromLocal8Bit(child.readAll());
    return output.isEmpty() ? QStringLiteral("the test failed at scale ") + scale : output;
}

} // namespace ScaledRun
