#pragma once

// A bundle of a test's own, for a test that adds to its resources (a language of its own, say): tests
// that run beside it read the shared build bundle, which no test changes. It holds the shared bundle's
// resources as links, but for a strings folder of its own with copies of the shipped strings files.
// The application looks the bundle up once: make it before anything asks for it.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

class OwnBundle {
public:
    // Makes the bundle and points PURVANEX_CONTENTS at it; false when it cannot.
    bool make()
    {
        const QDir shared(qEnvironmentVariable("PURVANEX_CONTENTS") + QStringLiteral("/Resources"));
        if (!m_contents.isValid() || !shared.exists() || !QDir().mkpath(stringsDir()))
            return false;
        for (const QString &name : shared.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            if (name != QLatin1String("strings") &&
                !QFile::link(shared.filePath(name), m_contents.filePath(QStringLiteral("Resources/") + name)))
                return false;
        }
        const QDir strings(shared.filePath(QStringLiteral("strings")));
        for (const QString &name : strings.entryList({QStringLiteral("*.json")}, QDir::Files)) {
            if (!QFile::copy(strings.filePath(name), stringsDir() + u'/' + name))
                return false;
        }
        qputenv("PURVANEX_CONTENTS", QFile::encodeName(contents()));
        return true;
    }

    QString contents() const { return m_contents.path(); }
    QString stringsDir() const { return m_contents.filePath(QStringLiteral("Resources/strings")); }

    // Adds a strings file of a language of the test's own; false when it cannot.
    bool addStrings(const QString &language, const QByteArray &json) const
    {
        QFile f(stringsDir() + u'/' + language + QStringLiteral(".json"));
        return f.open(QIODevice::WriteOnly) && f.write(json) == json.size();
    }

private:
    QTemporaryDir m_contents;
};
