// Every window of the application, opened in the dark appearance: each label's text colour reads
// against what is drawn behind it, and no text is cut off without a way to read it whole.
#include "app/App.h"
#include "common/AllWindows.h"
#include "common/Appearances.h"
#include "common/TextFit.h"
#include "widgets/FittedLabel.h"
#include "widgets/FixedColours.h"

#include <QAbstractItemView>
#include <QHash>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QToolTip>
#include <QtTest>

namespace {

// The colour most of a rectangle of the picture shows: what lies behind a label's text.
QColor mostCommonColour(const QImage &image, const QRect &area)
{
    QHash<QRgb, int> counts;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            ++counts[image.pixel(x, y) | 0xFF000000];
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most)
            most = it.value(), best = it.key();
    return QColor::fromRgb(best);
}

QString describe(const QWidget *w, const QColor &text, const QColor &back)
{
    return QStringLiteral("%1 \"%2\": %3 on %4 (%5:1)")
        .arg(w->objectName(), w->property("text").toString().left(40), text.name(), back.name())
        .arg(contrastRatio(text, back), 0, 'f', 2);
}

} // namespace

class TestWindowsReadable : public QObject {
    Q_OBJECT

    QTemporaryDir m_config;
    HttpServer m_server;
    QList<WindowScene> m_scenes = AllWindows::scenes(m_server);

private slots:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        QStandardPaths::setTestModeEnabled(true);
        qputenv("PURVANEX_CONFIG_DIR", m_config.path().toLocal8Bit());
        Module1::PlaySound = false;
        Module1::CheckForUpdateOnStartup = false;
    }

    void init() { QApplication::setPalette(darkPalette()); }
    void cleanup()
    {
        AllWindows::closeEverything();
        QApplication::setPalette(lightPalette());
    }

    void everyTextReads_data()
    {
        QTest::addColumn<int>("scene");
        for (int i = 0; i < m_scenes.size(); ++i)
            QTest::newRow(qPrintable(m_scenes[i].name)) << i;
    }
    void everyTextReads()
    {
        QFETCH(int, scene);
        QWidget *window = m_scenes[scene].open();
        QVERIFY2(window, "the window shows");
        const QImage shot = window->grab().toImage();
        int checked = 0;
        for (QLabel *label : window->findChildren<QLabel *>()) {
            if (!label->isVisibleTo(window) || label->text().isEmpty())
                continue;
            const QRect box(label->mapTo(window, QPoint(0, 0)), label->size());
            const QColor back = mostCommonColour(shot, box);
            const QColor text = label->palette().color(label->foregroundRole());
            QVERIFY2(contrastRatio(text, back) >= ReadableContrast, qPrintable(describe(label, text, back)));
            // Cut off only where the label shows the rest some other way (an ellipsis and the whole
            // text under the pointer, or a press that opens it).
            if (!qobject_cast<FittedLabel *>(label)) {
                const QString why = TextFit::cut(label);
                QVERIFY2(why.isEmpty(),
                         qPrintable(label->objectName() + " cuts \"" + label->text() + "\": " + why));
            }
            ++checked;
        }
        // List rows: each in its row colour.
        for (QAbstractItemView *view : window->findChildren<QAbstractItemView *>()) {
            if (!view->isVisibleTo(window) || !view->model())
                continue;
            for (int row = 0; row < view->model()->rowCount(); ++row) {
                const QModelIndex index = view->model()->index(row, 0);
                const QRect cell = view->visualRect(index);
                if (!cell.isValid())
                    continue;
                const QColor back = mostCommonColour(
                    shot, QRect(view->viewport()->mapTo(window, cell.topLeft()), cell.size()));
                const bool selected = view->selectionModel() && view->selectionModel()->isSelected(index);
                const QColor text =
                    view->palette().color(selected ? QPalette::HighlightedText : QPalette::Text);
                QVERIFY2(contrastRatio(text, back) >= ReadableContrast,
                         qPrintable(QStringLiteral("row %1 of ").arg(row) + describe(view, text, back)));
                ++checked;
            }
        }
        // Fields and text areas draw their own ground.
        for (QWidget *field : window->findChildren<QWidget *>()) {
            if (!field->isVisibleTo(window) ||
                !(qobject_cast<QLineEdit *>(field) || qobject_cast<QPlainTextEdit *>(field) ||
                  qobject_cast<QTextEdit *>(field)))
                continue;
            const QColor text = field->palette().color(QPalette::Text);
            const QColor back = field->palette().color(QPalette::Base);
            QVERIFY2(contrastRatio(text, back) >= ReadableContrast, qPrintable(describe(field, text, back)));
            ++checked;
        }
        qDebug("%d texts", checked);
    }

    // Where the layout has room, a long result wraps onto more lines and stays whole, with the product
    // link below it when that shows.
    void updateErrorShowsWhole()
    {
        auto *w = qobject_cast<VersionsCheckWindow *>(
            AllWindows::updateWindow(m_server, HttpServer::CloseAtOnce, {}));
        QVERIFY(w);
        auto *info = qobject_cast<FittedLabel *>(w->InfoText);
        QVERIFY(info);
        QCOMPARE(info->text(), UpdateLanguage::langError() + UpdateLanguage::langVersionsCheck2());
        QVERIFY2(info->shown().complete, qPrintable(info->shown().text));
        QVERIFY(info->height() > 20);

        // After a result that showed the product link, an error keeps it, below the text.
        m_server.set("/updates/purvanex.plist", HttpServer::Answer, http(200, plist(versionEntry("2.6.0"))));
        QSignalSpy finished(w->VersionSocket, &MacPADVersionCheckSocket::Finished);
        w->CheckButton->click();
        QVERIFY(finished.wait(10000));
        QVERIFY(w->ProduktInfoText->isVisible());
        QCOMPARE(w->InfoText->height(), 20);
        m_server.set("/updates/purvanex.plist", HttpServer::CloseAtOnce);
        w->CheckButton->click();
        QVERIFY(finished.wait(10000));
        QVERIFY2(info->shown().complete, qPrintable(info->shown().text));
        QVERIFY(w->ProduktInfoText->isVisible());
        QVERIFY(w->ProduktInfoText->geometry().top() >= w->InfoText->geometry().bottom());
        QVERIFY(w->ProduktInfoText->geometry().bottom() < w->Separator1->geometry().top());
    }

    // Where it has none, a value cut with an ellipsis shows whole under the pointer; one that fits
    // leaves the window's own hint.
    void cutVolumeValueShowsWholeOnHover()
    {
        WindowVolumeInfo *w = WindowVolumeInfo::instance();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        auto *root = qobject_cast<FittedLabel *>(w->root);
        QVERIFY(root);
        const QString path = "/media/user/A volume with a rather long name <b>not bold</b>";
        root->setText(path);
        QVERIFY(!root->shown().complete);
        QVERIFY(root->shown().text.endsWith(QChar(0x2026)));
        const QPoint at(5, 5);
        QHelpEvent hover(QEvent::ToolTip, at, root->mapToGlobal(at));
        QApplication::sendEvent(root, &hover);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QTextDocumentFragment::fromHtml(QToolTip::text()).toPlainText(), path);
        QToolTip::hideText();

        root->setText("/");
        QVERIFY(root->shown().complete);
        QVERIFY(root->toolTip().isEmpty());
    }
};

int main(int argc, char **argv)
{
    App app(argc, argv);
    TestWindowsReadable test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_windows_readable.moc"
