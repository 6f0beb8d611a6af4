// Every text of every window shows whole in the language the test runs in (PURVANEX_LANGUAGE, English
// when unset; ctest runs it once per shipped language, offscreen and on an X server): each label,
// button and check box of a fixed size holds its text, each message of the main window's info line and
// each hint of the settings window fits its line, and the main window's menu bar shows every menu title
// with the designed layout whole in the window.
#include "app/App.h"
#include "common/AllWindows.h"
#include "common/Appearances.h"
#include "common/ScaledRun.h"
#include "common/TextFit.h"
#include "common/XServer.h"
#include "platform/Bundle.h"
#include "platform/FolderDialog.h"
#include "platform/Localization.h"
#include "widgets/FittedLabel.h"
#include "widgets/TextArea.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

#include <utime.h>

namespace {

// The strings file of a language, empty for English (the built-in defaults).
QJsonObject stringsOf(const QString &language)
{
    QFile f(Bundle::resourcePath(QStringLiteral("strings/") + language + QStringLiteral(".json")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

// Every text of the text modules in the language of the run.
QSet<QString> ourTexts()
{
    QSet<QString> out;
#define PX_TEXT(name, dflt) out.insert(Language::name());
#include "core/LanguageTexts.inc"
#undef PX_TEXT
#define PX_TEXT(name, dflt) out.insert(UpdateLanguage::name());
#include "update/UpdateLanguageTexts.inc"
#undef PX_TEXT
    out.remove(QString());
    return out;
}

QString textOf(QWidget *w)
{
    if (auto *label = qobject_cast<QLabel *>(w))
        return label->text();
    if (auto *button = qobject_cast<QAbstractButton *>(w))
        return button->text();
    return {};
}

} // namespace

class TestTextsFit : public QObject {
    Q_OBJECT

    QTemporaryDir m_config;
    HttpServer m_server;
    QList<WindowScene> m_scenes = AllWindows::scenes(m_server);
    QString m_language;

private slots:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        QStandardPaths::setTestModeEnabled(true);
        qputenv("PURVANEX_CONFIG_DIR", m_config.path().toLocal8Bit());
        m_language = qEnvironmentVariable("PURVANEX_LANGUAGE", QStringLiteral("en"));
        Module1::PlaySound = false;
        Module1::CheckForUpdateOnStartup = false;
        // The run is in the language asked for: each of its texts comes from its strings file.
        const QJsonObject strings = stringsOf(m_language);
        QVERIFY2(m_language.startsWith(QLatin1String("en")) || !strings.isEmpty(),
                 qPrintable("no strings for " + m_language));
        for (auto it = strings.begin(); it != strings.end(); ++it)
            QCOMPARE(Localization::lookup(it.key(), QStringLiteral("?"), QString()), it.value().toString());
        qInfo("language %s on %s", qPrintable(m_language), qPrintable(QGuiApplication::platformName()));
    }

    void cleanup()
    {
        AllWindows::closeEverything();
        QApplication::setPalette(lightPalette());
    }

    // On this platform the menu bar lies inside the window: the window leaves it room for every title.
    void menuBarShowsEveryTitle()
    {
        Window1 *w = Window1::instance();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QMenuBar *bar = MenuBar1::barOf(w);
        QVERIFY(bar);
        QCOMPARE(bar->width(), w->width());
        const QList<QAction *> menus = bar->actions();
        QCOMPARE(menus.size(), MenuBar1::instance()->menuNames().size());
        for (QAction *menu : menus) {
            const QRect title = bar->actionGeometry(menu);
            QVERIFY2(!title.isEmpty() && bar->rect().contains(title),
                     qPrintable(QStringLiteral("the title \"%1\" lies at %2,%3 %4 x %5 in a bar %6 wide")
                                    .arg(TextFit::shownText(menu->text()))
                                    .arg(title.x())
                                    .arg(title.y())
                                    .arg(title.width())
                                    .arg(title.height())
                                    .arg(bar->width())));
        }
        // No "more" button that hides titles behind it.
        for (QToolButton *more : bar->findChildren<QToolButton *>())
            QVERIFY2(!more->isVisible(), "the menu bar shows its extension button");

        // So does the window widened for the log pane and narrowed again.
        w->cvShowProtocol_MouseDown(w->cvShowProtocol, 0, 0);
        w->cvShowProtocol_MouseDown(w->cvShowProtocol, 0, 0);
        for (QToolButton *more : bar->findChildren<QToolButton *>())
            QVERIFY2(!more->isVisible(), "the menu bar shows its extension button after the log pane closed");
    }

    // Whatever width the bar asks for, the controls a user sees stand whole in the window, centred with
    // equal margins left and right; the log pane shows only once a toggle widens the window for it, and
    // closing it again gives the same window.
    void layoutStandsWholeAndCentred()
    {
        Window1 *w = Window1::instance();
        // As with a volume taken: its name, the Clean button and the information icon show too.
        w->TextFieldFolderName->setText(QStringLiteral("MYSTICK"));
        w->TextFieldFolderName->show();
        w->PushButtonClean->show();
        w->cvInfo->show();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QWidget *content = w->centralWidget();
        QCOMPARE(content->width(), w->width());
        const auto shownControls = [content] {
            QHash<QWidget *, QRect> shown;
            for (QWidget *c : content->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                if (c->isVisibleTo(content) && c->geometry().intersects(content->rect()))
                    shown.insert(c, c->geometry());
            return shown;
        };
        const auto where = [](QWidget *c) {
            const QRect r = c->geometry();
            return QStringLiteral("%1 at %2,%3 %4 x %5")
                .arg(c->objectName())
                .arg(r.x())
                .arg(r.y())
                .arg(r.width())
                .arg(r.height());
        };

        const QHash<QWidget *, QRect> start = shownControls();
        QVERIFY(start.contains(w->CanvasHDD) && start.contains(w->PushButtonClean) &&
                start.contains(w->LabelFSType));
        QRect bounds;
        for (auto it = start.begin(); it != start.end(); ++it) {
            // The status strip runs from edge to edge; the other controls keep their margins.
            if (it.value().left() == 0 && it.value().width() == content->width())
                continue;
            QVERIFY2(content->rect().contains(it.value()), qPrintable(where(it.key())));
            bounds |= it.value();
        }
        const int left = bounds.left();
        const int right = content->width() - 1 - bounds.right();
        QVERIFY2(qAbs(left - right) <= 1, qPrintable(QStringLiteral("margins %1 and %2 in a window %3 wide")
                                                         .arg(left)
                                                         .arg(right)
                                                         .arg(content->width())));
        for (QWidget *outside : {static_cast<QWidget *>(w->ProtokollText), static_cast<QWidget *>(w->Label1)})
            QVERIFY2(outside->visibleRegion().isEmpty(), qPrintable(where(outside)));

        const int startWidth = w->width();
        QTest::mouseClick(w->cvShowProtocol, Qt::LeftButton);
        QVERIFY(w->width() > startWidth);
        QVERIFY(!w->ProtokollText->visibleRegion().isEmpty());
        for (QWidget *pane : {static_cast<QWidget *>(w->ProtokollText), static_cast<QWidget *>(w->Label1)})
            QVERIFY2(content->rect().contains(pane->geometry()), qPrintable(where(pane)));
        QTest::mouseClick(w->cvShowProtocol, Qt::LeftButton);
        QCOMPARE(w->width(), startWidth);
        QCOMPARE(shownControls(), start);
    }

    // Every label, button and check box of every window, in the light and the dark appearance.
    void everyTextShowsWhole_data()
    {
        QTest::addColumn<int>("scene");
        QTest::addColumn<bool>("dark");
        for (const bool dark : {false, true})
            for (int i = 0; i < m_scenes.size(); ++i)
                QTest::newRow(qPrintable(m_scenes[i].name + (dark ? "-dark" : "-light"))) << i << dark;
    }
    void everyTextShowsWhole()
    {
        QFETCH(int, scene);
        QFETCH(bool, dark);
        QApplication::setPalette(dark ? darkPalette() : lightPalette());
        QWidget *window = m_scenes[scene].open();
        QVERIFY2(window, "the window shows");
        const QSet<QString> ours = ourTexts();
        auto *main = qobject_cast<Window1 *>(window);
        for (QWidget *w : window->findChildren<QWidget *>()) {
            // A fitted label shows values from outside (names, sizes, paths) and ends a cut one in an
            // ellipsis, whole under the pointer; one that shows a text of ours shows it whole, but for the
            // product description, of which the about window shows the beginning. The info line's own
            // messages are checked below.
            auto *fitted = qobject_cast<FittedLabel *>(w);
            if (fitted && fitted->isVisibleTo(window) && ours.contains(fitted->text()) &&
                fitted->text() != Language::langAppInfoTextString() && !(main && w == main->LabelFSType)) {
                QVERIFY2(
                    fitted->shown().complete,
                    qPrintable(QStringLiteral("%1 shows \"%2\"").arg(w->objectName(), fitted->shown().text)));
                continue;
            }
            if (!w->isVisibleTo(window) || textOf(w).isEmpty() || qobject_cast<FittedLabel *>(w) ||
                !(qobject_cast<QLabel *>(w) || qobject_cast<QAbstractButton *>(w)))
                continue;
            // Only what the window shows: not the parts of a control outside its window.
            const QRect onWindow(w->mapTo(window, QPoint(0, 0)), w->size());
            if (!onWindow.intersects(window->rect()))
                continue;
            const QString why = TextFit::cut(w);
            QVERIFY2(why.isEmpty(),
                     qPrintable(QStringLiteral("%1 \"%2\" %3").arg(w->objectName(), textOf(w), why)));
        }
        // A window that carries the menu bar shows all of its titles.
        for (QMenuBar *bar : window->findChildren<QMenuBar *>())
            for (QToolButton *more : bar->findChildren<QToolButton *>())
                QVERIFY2(!more->isVisible(), "the menu bar hides titles behind its extension button");
    }

    // Each message the info line shows for a state of the window, with a volume name of the usual length,
    // shows whole at a scale of 1 and 2. A scaled row runs in a process of its own, since the scale is
    // fixed when the application starts.
    void everyInfoLineMessageFits_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("scale");
        const QString name = QStringLiteral("MYSTICK");
        const QList<QPair<const char *, QString>> messages = {
            {"cleaning", Language::langCleaning()},
            {"finished", Language::langCleaningFinished()},
            {"failed", Language::langCleaningFailed()},
            {"not a volume", Language::langNoValidVolumeVolumes()},
            {"a file", Language::langNoValidVolumeFiles()},
            {"boot volume", Language::langNoValidVolumeBootDisk()},
            {"file system", Language::langNoValidVolumeFAT_NTFS()},
            {"not ejectable", Language::langNotEjectable().replace(QStringLiteral("XDISKX"), name)},
            {"read-only",
             Language::withNameInSentence(Language::langSelectedFolder(), name) + Language::langReadonly()},
            {"ejected", Language::langMedia() + name + Language::langEjected()},
            {"not ejected", Language::langMedia() + name + Language::langCleaned()}};
        for (const char *scale : {"1", "2"})
            for (const auto &[row, message] : messages)
                QTest::addRow("%s, scale %s", row, scale) << message << QString::fromLatin1(scale);
    }
    void everyInfoLineMessageFits()
    {
        QFETCH(QString, message);
        QFETCH(QString, scale);
        if (!ScaledRun::isAt(scale)) {
            const QString failure = ScaledRun::runCurrentRowAt(scale, "everyInfoLineMessageFits");
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            return;
        }
        Window1 *w = Window1::instance();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QCOMPARE(w->devicePixelRatio(), scale.toDouble());
        w->ShowInfoLine(message);
        auto *line = qobject_cast<FittedLabel *>(w->LabelFSType);
        QVERIFY(line);
        // As the line draws it: whole, on as many lines as it needs.
        QVERIFY2(line->shown().complete, qPrintable("shows \"" + line->shown().text + '"'));
        // And as the font wraps it at the line's width, apart from the line's own fitting: within the
        // line, which lies within the status strip and the window.
        const QRect room = line->contentsRect();
        const QRect needed = line->fontMetrics().boundingRect(QRect(0, 0, room.width(), 10 * room.height()),
                                                              Qt::AlignHCenter | Qt::TextWordWrap, message);
        QVERIFY2(needed.width() <= room.width() && needed.height() <= room.height(),
                 qPrintable(QStringLiteral("needs %1 x %2, has %3 x %4")
                                .arg(needed.width())
                                .arg(needed.height())
                                .arg(room.width())
                                .arg(room.height())));
        QVERIFY(w->cvInfoLine->geometry().contains(line->geometry()));
        QVERIFY(w->centralWidget()->rect().contains(line->geometry()));
    }

    // The folder dialog's size, type and date columns hold their headers and their texts whole, with
    // the list's scroll bar showing, as their texts read in this language; the names take what is
    // left. At a scale of 1 and 2, each in a process of its own.
    void folderDialogColumnsHoldTheirTexts_data()
    {
        QTest::addColumn<QString>("scale");
        QTest::newRow("scale 1") << "1";
        QTest::newRow("scale 2") << "2";
    }
    void folderDialogColumnsHoldTheirTexts()
    {
        QFETCH(QString, scale);
        if (!ScaledRun::isAt(scale)) {
            // Without an X server the scaled run gets a screen of 1920 x 1080, as a desktop at a scale of
            // 2 has: the offscreen platform's own is too small to hold the dialog there.
            QTemporaryFile screens;
            const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
            const auto restore = qScopeGuard([&] { qputenv("QT_QPA_PLATFORM", platform); });
            if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
                QVERIFY(screens.open());
                screens.write(
                    R"({"screens": [{"name": "Screen", "x": 0, "y": 0, "width": 1920, "height": 1080,
                                  "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
                screens.close();
                qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screens.fileName()));
            }
            const QString failure = ScaledRun::runCurrentRowAt(scale, "folderDialogColumnsHoldTheirTexts");
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            return;
        }
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // A folder of every month, late in it.
        for (int i = 0; i < 60; ++i) {
            const QString folder = dir.filePath(QStringLiteral("Folder %1").arg(i));
            QVERIFY(QDir().mkpath(folder));
            const QDateTime when(QDate(2026, 1 + i % 12, 28), QTime(23, 58, 58));
            const utimbuf times{when.toSecsSinceEpoch(), when.toSecsSinceEpoch()};
            QCOMPARE(::utime(QFile::encodeName(folder).constData(), &times), 0);
        }
        FolderDialog dialog(Language::langSelectVolume(), QStringLiteral("Purvanex"), dir.path());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.devicePixelRatio(), scale.toDouble());
        QTreeView *view = dialog.treeView;
        QTRY_COMPARE(view->model()->rowCount(), 60);
        QTRY_VERIFY(view->verticalScrollBar()->isVisible());
        QHeaderView *header = view->header();
        const int margin = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
        for (int column = 1; column <= 3; ++column) {
            const QString title = view->model()->headerData(column, Qt::Horizontal).toString();
            QVERIFY2(header->sectionSizeHint(column) <= header->sectionSize(column), qPrintable(title));
            QVERIFY2(header->sectionViewportPosition(column) + header->sectionSize(column) <=
                         view->viewport()->width(),
                     qPrintable(title + " lies beyond the list"));
            for (int row = 0; row < view->model()->rowCount(); ++row) {
                const QString text = view->model()->index(row, column).data().toString();
                QVERIFY2(view->fontMetrics().horizontalAdvance(text) + margin <= header->sectionSize(column),
                         qPrintable(
                             QStringLiteral("\"%1\" in %2 wide").arg(text).arg(header->sectionSize(column))));
            }
        }
    }

    // The folder dialog's places show their names whole, the home folder's among them, without a scroll
    // bar: a user's name as long as many are. At a scale of 1 and 2, each in a process of its own.
    void folderDialogPlacesHoldTheirNames_data()
    {
        QTest::addColumn<QString>("scale");
        QTest::newRow("scale 1") << "1";
        QTest::newRow("scale 2") << "2";
    }
    void folderDialogPlacesHoldTheirNames()
    {
        QFETCH(QString, scale);
        if (!ScaledRun::isAt(scale)) {
            const QString failure = ScaledRun::runCurrentRowAt(scale, "folderDialogPlacesHoldTheirNames");
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            return;
        }
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString home = dir.filePath(QStringLiteral("annemarie-schmidt"));
        QVERIFY(QDir().mkpath(home));
        const QByteArray oldHome = qgetenv("HOME");
        const auto restore = qScopeGuard([&] { qputenv("HOME", oldHome); });
        qputenv("HOME", QFile::encodeName(home));
        FolderDialog dialog(Language::langSelectVolume(), QStringLiteral("Purvanex"), dir.path());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.devicePixelRatio(), scale.toDouble());
        QListWidget *places = dialog.sidebar;
        QCOMPARE(places->count(), 2);
        QCOMPARE(places->item(1)->text(), QStringLiteral("annemarie-schmidt"));
        for (int row = 0; row < places->count(); ++row) {
            const QListWidgetItem *place = places->item(row);
            QVERIFY2(places->visualItemRect(place).width() <= places->viewport()->width(),
                     qPrintable(QStringLiteral("\"%1\" needs %2, has %3")
                                    .arg(place->text())
                                    .arg(places->visualItemRect(place).width())
                                    .arg(places->viewport()->width())));
        }
        QVERIFY(!places->horizontalScrollBar()->isVisible());
    }

    // A refusal that names the volume keeps its reason whole whatever the name's length: where the whole
    // does not fit the info line, the name is shortened in its middle, never the rest. At a scale of 1
    // and 2, each in a process of its own.
    void refusalKeepsItsReasonWhole_data()
    {
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("scale");
        for (const char *scale : {"1", "2"})
            for (const char *refusal : {"read-only", "not ejectable"})
                for (const int length : {1, 11, 40, 70, 255})
                    QTest::addRow("%s, a name of %d, scale %s", refusal, length, scale)
                        << QString::fromLatin1(refusal) << length << QString::fromLatin1(scale);
    }
    void refusalKeepsItsReasonWhole()
    {
        QFETCH(QString, refusal);
        QFETCH(int, length);
        QFETCH(QString, scale);
        if (!ScaledRun::isAt(scale)) {
            const QString failure = ScaledRun::runCurrentRowAt(scale, "refusalKeepsItsReasonWhole");
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            return;
        }
        // A folder name as a user's card gets it: words joined by hyphens, no label.
        QString name;
        while (name.size() < length)
            name += QStringLiteral("karte-ohne-Bezeichnung-");
        name = name.left(length);
        const Window1::NamedMessage message =
            refusal == "read-only" ? Window1::readOnlyMessage(name) : Window1::notEjectableMessage(name);
        QCOMPARE(message.text.mid(message.nameAt, message.nameLength), name);
        const QString before = message.text.left(message.nameAt);
        const QString after = message.text.mid(message.nameAt + message.nameLength);
        Window1 *w = Window1::instance();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QCOMPARE(w->devicePixelRatio(), scale.toDouble());
        w->NoValidVolume(message);
        FittedLabel *line = w->LabelFSType;
        const FittedLabel::Fitted shown = line->shown();
        // Everything but the name as it stands, and of the name its start and end around an ellipsis.
        const QString flat = QString(shown.text).remove(u'\n');
        QVERIFY2(flat.startsWith(before) && flat.endsWith(after), qPrintable("shows \"" + shown.text + '"'));
        const QString shownName = flat.mid(before.size(), flat.size() - before.size() - after.size());
        if (shown.complete) {
            QCOMPARE(shownName, name);
        } else {
            const qsizetype ellipsis = shownName.indexOf(QChar(0x2026));
            QVERIFY2(ellipsis >= 0 && name.startsWith(shownName.left(ellipsis)) &&
                         name.endsWith(shownName.mid(ellipsis + 1)),
                     qPrintable("shows \"" + shown.text + '"'));
        }
        // As the font wraps it at the line's width: within the line. The line's own text stays whole,
        // for the pointer to show.
        const QRect room = line->contentsRect();
        const QRect needed = line->fontMetrics().boundingRect(QRect(0, 0, room.width(), 10 * room.height()),
                                                              Qt::AlignHCenter | Qt::TextWordWrap, flat);
        QVERIFY2(needed.height() <= room.height(),
                 qPrintable(QStringLiteral("needs %1 of %2 points").arg(needed.height()).arg(room.height())));
        QCOMPARE(line->text(), message.text);
    }

    // The log pane wraps a long line, but never inside a name or command that it quotes and that fits on
    // one line of the pane: at every width the pane could have, each quoted span of the run's lines lies
    // on one line. (The English lines are the designed ones, quoted with apostrophes, and not held to it.)
    void logKeepsQuotedNamesWhole_data()
    {
        QTest::addColumn<bool>("failed");
        QTest::newRow("ejected") << false;
        QTest::newRow("failed") << true;
    }
    void logKeepsQuotedNamesWhole()
    {
        QFETCH(bool, failed);
        static const QRegularExpression quoted(QStringLiteral("\u201E[^\u201C]*\u201C"));
        QVERIFY(AllWindows::mainAfterCleaning(failed));
        TextArea *pane = Window1::instance()->ProtokollText;
        // However the pane shows a line, a copy of it is what the log says: a command copied runs.
        pane->selectAll();
        pane->copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), QString(pane->Text()).replace(u'\f', u'\n'));
        if (!pane->Text().contains(quoted))
            QSKIP("this language's log lines quote nothing with its own marks");
        const int designed = pane->width();
        int spans = 0;
        for (int width = 40; width <= 2 * designed; ++width) {
            pane->resize(width, pane->height());
            QCoreApplication::processEvents();
            for (QTextBlock block = pane->document()->begin(); block.isValid(); block = block.next()) {
                QTextLayout *layout = block.layout();
                if (!layout || layout->lineCount() == 0)
                    continue;
                const qreal room = layout->lineAt(0).width();
                for (auto m = quoted.globalMatch(block.text()); m.hasNext();) {
                    const QRegularExpressionMatch span = m.next();
                    if (QFontMetricsF(pane->font()).horizontalAdvance(span.captured()) >= room)
                        continue;
                    ++spans;
                    const int first = layout->lineForTextPosition(int(span.capturedStart())).lineNumber();
                    const int last = layout->lineForTextPosition(int(span.capturedEnd()) - 1).lineNumber();
                    QVERIFY2(first == last,
                             qPrintable(QStringLiteral("%1 breaks across lines %2 and %3 at %4")
                                            .arg(span.captured())
                                            .arg(first)
                                            .arg(last)
                                            .arg(width)));
                }
            }
        }
        QVERIFY(spans > 0);
    }

    // Each hint of the settings window's hint line.
    void everySettingsHintFits_data()
    {
        QTest::addColumn<QString>("hint");
        QTest::newRow("add") << Language::langAddFile();
        QTest::newRow("remove") << Language::langDeleteFile();
        QTest::newRow("comma refused") << Language::langFileNameComma();
        QTest::newRow("slash refused") << Language::langFileNameSlash();
        QTest::newRow("line break refused")
            << Language::withName(Language::langFileNameLineBreak(), QStringLiteral("alpha\u23CEbeta"));
    }
    void everySettingsHintFits()
    {
        QFETCH(QString, hint);
        WindowSettings *w = WindowSettings::instance();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        w->InfoLine->setText(hint);
        const QString why = TextFit::cut(w->InfoLine);
        QVERIFY2(why.isEmpty(), qPrintable('"' + hint + "\" " + why));
    }
};

int main(int argc, char **argv)
{
    // The runs registered on an X server of their own (PX_TEST_X_SERVER) start it before the
    // application exists.
    XServer server;
    if (qEnvironmentVariableIsSet("PX_TEST_X_SERVER")) {
        QString why;
        if (!server.start(&why, {}))
            qFatal("no X server: %s", qPrintable(why));
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    App app(argc, argv);
    TestTextsFit test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_texts_fit.moc"
