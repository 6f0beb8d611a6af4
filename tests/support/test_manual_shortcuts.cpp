// The manual of the language the test runs in (PURVANEX_LANGUAGE; ctest runs it once per shipped
// language) lists every key of the menu bar: each item with a shortcut has a line of the shipped PDF
// that names the item as its menu shows it and the key as the desktop writes it.
#include "core/Language.h"
#include "core/MenuBar1.h"
#include "platform/Bundle.h"
#include "platform/Localization.h"

#include <QAction>
#include <QPdfDocument>
#include <QtTest>

class TestManualShortcuts : public QObject {
    Q_OBJECT

    QStringList m_lines;

private slots:
    void initTestCase()
    {
        // Key names in the language too ("Strg" in German), as Qt's catalogue gives them.
        Localization::installQtTranslations();
        QPdfDocument manual;
        const QString path = Bundle::resourcePath(Language::langHelpBookName());
        QCOMPARE(manual.load(path), QPdfDocument::Error::None);
        for (int page = 0; page < manual.pageCount(); ++page)
            m_lines += manual.getAllText(page).text().split(u'\n');
        QVERIFY2(m_lines.size() > 20, qPrintable(path));
    }

    void everyMenuShortcutIsListed()
    {
        MenuBar1 *bar = MenuBar1::instance();
        int listed = 0;
        for (const QString &name : bar->allNames()) {
            const QKeySequence key = MenuBar1::keyFor(bar->shortcutText(name));
            if (key.isEmpty())
                continue;
            const QString item = bar->item(name)->text().remove(u'&');
            const QString keys = key.toString(QKeySequence::NativeText);
            const bool found = std::any_of(m_lines.cbegin(), m_lines.cend(), [&](const QString &line) {
                return line.contains(item) && line.contains(keys);
            });
            QVERIFY2(
                found,
                qPrintable(QStringLiteral("no line of the manual names \"%1\" with %2").arg(item, keys)));
            ++listed;
        }
        QVERIFY(listed > 0);
    }
};

QTEST_MAIN(TestManualShortcuts)
#include "test_manual_shortcuts.moc"
