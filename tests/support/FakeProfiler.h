/*
 * Writes a shell script named system_profiler into a temporary folder, starts its answer files as
 * empty reports with exit status 0, and then puts that folder ahead of the saved PATH. The script
 * reads the answer files on every run, so set can change what it prints between calls without
 * rewriting the script.
 */
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

// A system_profiler first on PATH whose display report, its exit status and hardware overview a test
// chooses; restores PATH when it goes.
class FakeProfiler {
public:
    FakeProfiler()
    {
        m_oldPath = qgetenv("PATH");
        const QString script = m_dir.path() + "/system_profiler";
        QFile f(script);
        // If the script cannot be created, PATH is left as it was and no fake is in effect.
        if (!f.open(QIODevice::WriteOnly))
            return;
        f.write("#!/bin/sh\n"
                "d=\"$(dirname \"$0\")\"\n"
                "case \"$1\" in\n"
                "  SPDisplaysDataType) cat \"$d/displays.txt\"; exit \"$(cat \"$d/displays.rc\")\" ;;\n"
                "  SPHardwareDataType) cat \"$d/hardware.txt\" ;;\n"
                "esac\n");
        f.close();
        f.setPermissions(f.permissions() | QFile::ExeOwner | QFile::ExeUser);
        set("", 0, "");
        qputenv("PATH", m_dir.path().toUtf8() + ':' + m_oldPath);
    }
    ~FakeProfiler() { qputenv("PATH", m_oldPath); }

    bool set(const QByteArray &displays, int exitCode, const QByteArray &hardware)
    {
        // The && chain stops at the first failed write, and the result tells the test whether all
        // three files hold its answers.
        return write("displays.txt", displays) && write("displays.rc", QByteArray::number(exitCode)) &&
               write("hardware.txt", hardware);
    }

private:
    bool write(const char *name, const QByteArray &content)
    {
        QFile f(m_dir.path() + '/' + name);
        // Truncate makes a shorter answer fully replace a longer earlier one; a short write counts
        // as failure.
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size();
    }
    QTemporaryDir m_dir;
    QByteArray m_oldPath;
};
