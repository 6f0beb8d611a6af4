// The cleaning's command lines, run through the real shell on a scratch tree with hostile names.
#include "cleaning/CleanCommands.h"
#include "platform/Shell.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Runs each cleaning command as a real shell line and checks which files are left afterwards; it
// needs no GUI.
class TestCleanCommands : public QObject {
    Q_OBJECT

    static void touch(const QString &path, const QByteArray &bytes = "x")
    {
        // Parent folders are made first so nested names such as "sub/.DS_Store" or "a b/Thumbs.db"
        // can be written.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
        f.write(bytes);
    }

    static QStringList tree(const QString &root)
    {
        QStringList out;
        // Hidden and System are included so dot files such as ".apdisk" are listed too; with
        // Subdirectories, folders and files both appear.
        QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        // Each path is made relative by dropping the root and its slash, e.g. root "/t" and
        // "/t/sub/x.txt" give "sub/x.txt".
        while (it.hasNext())
            out << it.next().mid(root.size() + 1);
        // Sorting makes the comparison independent of the order the directory iterator returns.
        out.sort();
        return out;
    }

private slots:
    // For a plain path the lines are the designed ones, kept on the volume's own file system.
    void plainPathGivesTheDesignedLines_data()
    {
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("expected");
        const QString P = QStringLiteral("/media/u/CARD");
        // Each row holds the generated line and the exact text it must equal; the path appears in
        // single quotes.
        QTest::newRow("C1") << CleanCommands::deleteDSStore(P)
                            << QString("find '/media/u/CARD' -xdev -name '.DS_Store' -exec rm -f {} \\;");
        QTest::newRow("C2") << CleanCommands::deleteThumbsDB(P)
                            << QString("find '/media/u/CARD' -xdev -name Thumbs.db -exec rm -- {} +");
        QTest::newRow("C3") << CleanCommands::deleteTrueDelete(P)
                            << QString(
                                   "rm -Rf --one-file-system --preserve-root=all '/media/u/CARD/TrueDelete'");
        QTest::newRow("C4") << CleanCommands::deleteApdisk(P)
                            << QString(
                                   "rm -Rf --one-file-system --preserve-root=all '/media/u/CARD/.apdisk'");
        QTest::newRow("C5")
            << CleanCommands::deleteTemporaryItems(P)
            << QString("rm -Rf --one-file-system --preserve-root=all '/media/u/CARD/.TemporaryItems'");
        QTest::newRow("C6") << CleanCommands::dotClean(P) << QString("dot_clean -mv '/media/u/CARD'");
        QTest::newRow("user") << CleanCommands::deleteUserFile(P, "notes.bak")
                              << QString("find '/media/u/CARD' -xdev -name 'notes.bak' -exec rm -- {} +");
        // The probe only echoes the rm line, so it prints what would go and deletes nothing.
        QTest::newRow("probe") << CleanCommands::trashesProbe(P + "/.Trashes")
                               << QString("echo rm -Rf '/media/u/CARD/.Trashes'");
    }
    void plainPathGivesTheDesignedLines()
    {
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        QCOMPARE(actual, expected);
    }

    // A volume whose name would end the quoting or run a command, and user names that are shell or
    // find patterns: each command removes exactly its own junk, and nothing else runs.
    void hostileNamesStayWords()
    {
        QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        // The volume name holds a single quote, double quotes, a semicolon, $( ), and backticks,
        // so any quoting slip would end the word or run touch.
        const QString P =
            scratch.path() + QStringLiteral("/it's a \"vol\"; touch pwned $(touch pwned2) `touch pwned3`");
        const QStringList junk = {".DS_Store",
                                  "sub/.DS_Store",
                                  "Thumbs.db",
                                  "a b/Thumbs.db",
                                  "TrueDelete/x",
                                  ".apdisk",
                                  ".TemporaryItems/y",
                                  "my file.txt",
                                  "deep/it's.txt",
                                  "*",
                                  "deep/*",
                                  "a?c"};
        // These must survive: "abc" and "deep/aXc" would match "a?c" as a pattern, near-miss names
        // test exact matching, and "sub/TrueDelete" and "sub/.apdisk" test that only the top-level
        // items are removed.
        const QStringList kept = {
            "keep.txt",      "sub/x.txt",       "abc",           "deep/aXc",       "a b/thumbs.txt",
            ".DS_Store.txt", "my file.txt.bak", "Thumbs.db.old", "sub/TrueDelete", "sub/.apdisk"};
        for (const QString &f : junk + kept)
            touch(P + u'/' + f);

        const QStringList lines = {
            CleanCommands::deleteDSStore(P),
            CleanCommands::deleteThumbsDB(P),
            CleanCommands::deleteTrueDelete(P),
            CleanCommands::deleteApdisk(P),
            CleanCommands::deleteTemporaryItems(P),
            CleanCommands::deleteUserFile(P, "my file.txt"),
            CleanCommands::deleteUserFile(P, "it's.txt"),
            CleanCommands::deleteUserFile(P, "*"),
            CleanCommands::deleteUserFile(P, "a?c"),
        };
        const QString cwd = QDir::currentPath();
        // The scratch folder becomes the working directory, so an injected touch would create its
        // pwned file where the last check looks.
        QDir::setCurrent(scratch.path());
        for (const QString &line : lines) {
            // Each line runs in a fresh Shell.
            Shell sh;
            sh.Execute(line);
        }
        QDir::setCurrent(cwd);

        QStringList expected;
        // Each kept file brings its parent folders, e.g. "sub/x.txt" adds "sub"; a top-level
        // file's path is "." and adds nothing.
        for (const QString &f : kept) {
            expected << f;
            // Parent folders stay too.
            for (QString d = QFileInfo(f).path(); d != QLatin1String("."); d = QFileInfo(d).path())
                expected << d;
        }
        expected << "deep";
        // Folders reached from several kept files, such as "sub", appear once.
        expected.removeDuplicates();
        expected.sort();
        QCOMPARE(tree(P), expected);
        // Any entry starting with "pwned" means text from the volume name ran as a command.
        QCOMPARE(tree(scratch.path()).filter(QRegularExpression("^pwned")), QStringList());
    }

    void probeOnlyPrints()
    {
        QTemporaryDir scratch;
        // The quote in "v'ol" tests the probe's quoting.
        const QString trashes = scratch.path() + QStringLiteral("/v'ol/.Trashes");
        touch(trashes + "/501/file");
        Shell sh;
        sh.Execute(CleanCommands::trashesProbe(trashes));
        // The shell strips the quotes, so the echoed path appears bare, followed by echo's
        // newline.
        QCOMPARE(sh.Result, QString("rm -Rf " + trashes + "\n"));
        QVERIFY(QFile::exists(trashes + "/501/file"));
    }
};

QTEST_GUILESS_MAIN(TestCleanCommands)
#include "test_clean_commands.moc"
