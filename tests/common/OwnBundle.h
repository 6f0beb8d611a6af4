#pragma once

// A bundle of a test's own, for a test that adds to it or swaps a part (a language, a worker): tests that
// run beside it read the shared build bundle, which no test changes. It mirrors the shared bundle with
// links: one for each resource and each worker, one for the tools. The strings folder holds copies, so
// a test can add a language; a worker's link can give way to an executable of the test's own.
// The application looks the bundle up once: make it before anything asks for it.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

class OwnBundle {
public:
    // Makes the bundle and points PURVANEX_CONTENTS at it; false when it cannot.
    bool make()
    {
        m_shared = qEnvironmentVariable("PURVANEX_CONTENTS");
        const QDir resources(m_shared + QStringLiteral("/Resources"));
        const QDir workers(m_shared + QStringLiteral("/Helpers/Workers"));
        if (!m_dir.isValid() || m_shared.isEmpty() || !resources.exists() || !workers.exists() ||
            !QDir().mkpath(stringsDir()) || !QDir().mkpath(workersDir()) ||
            !QFile::link(m_shared + QStringLiteral("/Helpers/Tools"),
                         contents() + QStringLiteral("/Helpers/Tools")))
            return false;
        if (QFileInfo::exists(m_shared + QStringLiteral("/MacOS")) &&
            !QFile::link(m_shared + QStringLiteral("/MacOS"), contents() + QStringLiteral("/MacOS")))
            return false;
        const auto entries = QDir::AllEntries | QDir::NoDotAndDotDot;
        for (const QString &name : resources.entryList(entries)) {
            if (name != QLatin1String("strings") &&
                !QFile::link(resources.filePath(name), contents() + QStringLiteral("/Resources/") + name))
                return false;
        }
        const QDir strings(resources.filePath(QStringLiteral("strings")));
        for (const QString &name : strings.entryList({QStringLiteral("*.json")}, QDir::Files)) {
            if (!QFile::copy(strings.filePath(name), stringsDir() + u'/' + name))
                return false;
        }
        for (const QString &name : workers.entryList(entries)) {
            if (!linkWorker(name, workers.filePath(name)))
                return false;
        }
        qputenv("PURVANEX_CONTENTS", QFile::encodeName(contents()));
        return true;
    }

    QString contents() const { return m_dir.filePath(QStringLiteral("Purvanex.app/Contents")); }
    QString stringsDir() const { return contents() + QStringLiteral("/Resources/strings"); }
    QString workersDir() const { return contents() + QStringLiteral("/Helpers/Workers"); }
    // The build's bundle this one mirrors.
    QString shared() const { return m_shared; }
    QString sharedWorker(const QString &name) const
    {
        return m_shared + QStringLiteral("/Helpers/Workers/") + name;
    }

    // Adds a strings file of a language of the test's own; false when it cannot.
    bool addStrings(const QString &language, const QByteArray &json) const
    {
        QFile f(stringsDir() + u'/' + language + QStringLiteral(".json"));
        return f.open(QIODevice::WriteOnly) && f.write(json) == json.size();
    }

    // Makes the worker of that name a link to program, in place of the shipped one if there is one.
    bool linkWorker(const QString &name, const QString &program) const
    {
        const QString at = workersDir() + u'/' + name;
        return QFileInfo(program).isExecutable() && removeWorker(at) && QFile::link(program, at);
    }

    // Makes the worker of that name a shell script of the test's own.
    bool scriptWorker(const QString &name, const QByteArray &script) const
    {
        const QString at = workersDir() + u'/' + name;
        if (!removeWorker(at))
            return false;
        QFile f(at);
        return f.open(QIODevice::WriteOnly) && f.write("#!/bin/sh\n" + script) == script.size() + 10 &&
               f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

private:
    static bool removeWorker(const QString &at)
    {
        const QFileInfo fi(at);
        return !(fi.exists() || fi.isSymLink()) || QFile::remove(at);
    }

    QTemporaryDir m_dir;
    QString m_shared;
};
