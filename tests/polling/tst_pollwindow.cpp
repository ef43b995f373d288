// The poll window offscreen: which buttons each mode offers, a poll run from
// the button with the Cancel window, and closing during a poll.
#include "SimRig.h"
#include "core/Settings.h"
#include "polling/frmPoll.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using namespace tikora;
using namespace tikora::test;
using readersim::ReaderMode;

// Each test builds a SimRig, opens frmPoll on its session and drives it with clicks. The checks
// after a click on a poll button rely on the click returning only once the poll has ended.
class TestPollWindow : public QObject
{
    Q_OBJECT
  private slots:
    void buttonsFollowModeAndInterface_data()
    {
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("purge");
        QTest::addColumn<bool>("all");
        // The purge column says whether Poll & Purge and Purge are enabled, and all says whether
        // "All Readers" can be chosen. J readers cannot purge, and SA on TCP/IP allows neither.
        QTest::newRow("STA RS485") << int(SimRig::Line::RS485) << int(ReaderMode::STA) << true << true;
        QTest::newRow("J RS485") << int(SimRig::Line::RS485) << int(ReaderMode::J) << false << true;
        QTest::newRow("DC RS232") << int(SimRig::Line::RS232) << int(ReaderMode::DC) << true << true;
        QTest::newRow("J RS232") << int(SimRig::Line::RS232) << int(ReaderMode::J) << false << true;
        QTest::newRow("STA TCP/IP") << int(SimRig::Line::Tcp) << int(ReaderMode::STA) << true << true;
        QTest::newRow("SA TCP/IP") << int(SimRig::Line::Tcp) << int(ReaderMode::SA) << false << false;
    }

    void buttonsFollowModeAndInterface()
    {
        QFETCH(int, line);
        QFETCH(int, mode);
        QFETCH(bool, purge);
        QFETCH(bool, all);
        // The rows store the line and the mode as ints, which are cast back to the enums here.
        SimRig rig{SimRig::Line(line), ReaderMode(mode)};
        QVERIFY(rig.start(1));
        frmPoll window(rig.session());
        QCOMPARE(window.windowTitle(), QStringLiteral("Poll and Purge Data"));
        // The window always opens with the selected-reader option checked.
        QVERIFY(window.optSelReader->isChecked());
        QCOMPARE(window.cmdPollandPurge->isEnabled(), purge);
        QCOMPARE(window.cmdPurge->isEnabled(), purge);
        QCOMPARE(window.optAllReaders->isEnabled(), all);
        // The doubled ampersand shows a literal "&" instead of marking a keyboard shortcut.
        QCOMPARE(window.cmdPollandPurge->text(), QStringLiteral("Poll && Purge Data"));
        // Where all readers cannot be polled, a click does not choose them.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The window is exposed before the click, so a click on a disabled option is ignored and
        // the choice stays on the single reader.
        QTest::mouseClick(window.optAllReaders, Qt::LeftButton);
        QCOMPARE(window.optAllReaders->isChecked(), all);
        QCOMPARE(window.optSelReader->isChecked(), !all);
    }

    void pollFromTheButton()
    {
        SimRig rig(SimRig::Line::RS232, ReaderMode::STA);
        QVERIFY(rig.start());
        QVERIFY(rig.sim().generateRecords(SimRig::readerName(), 5));
        frmPoll window(rig.session());
        window.show();
        bool cancelShown = false;
        QString label;
        QString count;
        // The Cancel window is up while the poll runs.
        QObject::connect(
            &rig.sim(), &readersim::Simulator::commandHandled, &window,
            [&] {
                cancelShown = cancelShown || window.cancelWindow().isVisible();
                label = window.cancelWindow().Label1->text();
                count = window.cancelWindow().lblRecords->text();
            },
            Qt::QueuedConnection);
        QTest::mouseClick(window.cmdPoll, Qt::LeftButton);
        QVERIFY(cancelShown);
        QVERIFY(label.startsWith(QStringLiteral("Polling data into file - ")));
        QVERIFY(count.startsWith(QStringLiteral("Records received: ")));
        // Once the click returns, the poll is over and the Cancel window is hidden again.
        QVERIFY(!window.cancelWindow().isVisible());
        // Five generated records give five lines in the records pane, each ending in a newline.
        QCOMPARE(window.txtTerm->toPlainText().count('\n'), 5); // the five records
        QVERIFY(window.cmdPoll->isEnabled());
    }

    // Polling a reader with nothing stored, twice: the records pane stays
    // empty (no bare end markers), the summary says what the reader gave.
    void repollOfAnEmptyReader()
    {
        SimRig rig(SimRig::Line::RS232, ReaderMode::STA);
        QVERIFY(rig.start());
        frmPoll window(rig.session());
        window.show();
        // A second round checks that polling the same empty reader again still adds nothing to the
        // records pane.
        for (int round = 0; round < 2; ++round) {
            QTest::mouseClick(window.cmdPoll, Qt::LeftButton);
            QVERIFY2(window.txtTerm->toPlainText().trimmed().isEmpty(),
                     qPrintable(window.txtTerm->toPlainText()));
        }
        const QString response = window.txtResponse->toPlainText();
        // Each of the two polls writes one summary, and the last summary ends with a zero count.
        QCOMPARE(response.count(QStringLiteral("Summary:")), 2);
        QVERIFY2(response.trimmed().endsWith(QStringLiteral(": 0 records.")), qPrintable(response));
    }

    // Closing the window during a poll stops it; the window closes after.
    void closeDuringPoll()
    {
        SimRig rig(SimRig::Line::RS232, ReaderMode::SA);
        QVERIFY(rig.start());
        frmPoll window(rig.session());
        window.show();
        // The timer fires 300 ms into the poll, from the event loop the poll keeps running. At
        // that point close() must return false and the window must stay visible.
        QTimer::singleShot(300, &window, [&] {
            QVERIFY(!window.close()); // refused while the poll runs...
            QVERIFY(window.isVisible());
        });
        QTest::mouseClick(window.cmdPoll, Qt::LeftButton);
        // The refused close takes effect after the poll returns, and the request sets
        // StopRequested so that the poll stops.
        QVERIFY(!window.isVisible()); // ...and done once it returned
        QVERIFY(rig.ctx().StopRequested);
    }

    void stopButton()
    {
        SimRig rig(SimRig::Line::RS232, ReaderMode::J);
        QVERIFY(rig.start());
        frmPoll window(rig.session());
        window.show();
        // After 400 ms the Stop button of the Cancel window is clicked during the poll. The
        // response pane must still show the polling line, and the Cancel window must be gone
        // afterwards.
        QTimer::singleShot(400, &window,
                           [&] { QTest::mouseClick(window.cancelWindow().cmdStopPolling, Qt::LeftButton); });
        QTest::mouseClick(window.cmdPoll, Qt::LeftButton);
        QVERIFY(window.txtResponse->toPlainText().contains(QStringLiteral("Polling reader at address")));
        QVERIFY(!window.cancelWindow().isVisible());
    }

    // "All Readers" on TCP/IP, as an operator does it: every network reader
    // of the directory polled at once into the poll file, a row per reader
    // with how it went; the reader that is switched off keeps its records
    // and is named.
    void allNetworkReadersFromTheButtons()
    {
        SimRig rig(SimRig::Line::Tcp, ReaderMode::STA);
        // A short network timeout keeps the switched-off reader from holding up the run.
        rig.home.put(setting::Communication, QStringLiteral("NetTimeOut"), QStringLiteral("200"));
        QVERIFY(rig.start());
        QVERIFY(rig.sim().generateRecords(SimRig::readerName(), 4));
        // Three network readers, each with three records, are added to the simulator, and "off" is
        // switched off. Each one gets a row in the "Internet Reader" table pointing at its local
        // port, so the window finds it in the directory.
        for (const QString& name : {QStringLiteral("dock"), QStringLiteral("yard"), QStringLiteral("off")}) {
            readersim::NetworkConfig config;
            config.name = name;
            config.reader.name = name;
            config.reader.type = readersim::ReaderType::Wlx100;
            config.reader.faults.switchedOff = name == QLatin1String("off");
            const quint16 port = rig.sim().addNetworkReader(config);
            QVERIFY(port != 0);
            QVERIFY(rig.sim().generateRecords(name, 3));
            QSqlQuery insert(rig.ctx().SettingsDb.db());
            insert.prepare(
                QStringLiteral("INSERT INTO \"Internet Reader\" VALUES (?, ?, 'wlx', 'tulipbay')"));
            insert.addBindValue(name);
            insert.addBindValue(QStringLiteral("127.0.0.1:%1").arg(port));
            QVERIFY(insert.exec());
        }
        frmPoll window(rig.session());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The readers list stays hidden until an all-readers poll runs.
        QVERIFY(!window.lstReaders->isVisible());
        QTest::mouseClick(window.optAllReaders, Qt::LeftButton);
        QVERIFY(window.optAllReaders->isChecked());
        rig.op().answer(Button::Yes);
        QTest::mouseClick(window.cmdPollandPurge, Qt::LeftButton);

        QVERIFY(window.lstReaders->isVisible());
        // There are four rows: the rig's own reader, "Front door", first, then dock, yard and off
        // in the order they were inserted.
        QCOMPARE(window.lstReaders->topLevelItemCount(), 4);
        const auto row = [&](int i) {
            const QTreeWidgetItem* item = window.lstReaders->topLevelItem(i);
            return QStringList{item->text(0), item->text(1), item->text(2), item->text(3)};
        };
        QCOMPARE(row(0), (QStringList{"Front door", "done", "4", "4 records, erased."}));
        QCOMPARE(row(1), (QStringList{"dock", "done", "3", "3 records, erased."}));
        QCOMPARE(row(2), (QStringList{"yard", "done", "3", "3 records, erased."}));
        QCOMPARE(row(3),
                 (QStringList{"off", "FAILED", "0",
                              "0 records, poll not complete, not erased: the reader took the connection "
                              "but did not greet."}));
        // Ten lines in the records pane: 4 from Front door plus 3 each from dock and yard, and
        // none from off.
        QCOMPARE(window.txtTerm->toPlainText().count('\n'), 10);
        // Erasing may finish after the click returns, so it is waited for. The switched-off reader
        // must still hold all three of its records.
        QTRY_COMPARE(rig.sim().recordsLeft(SimRig::readerName()), 0);
        QTRY_COMPARE(rig.sim().recordsLeft(QStringLiteral("yard")), 0);
        QCOMPARE(rig.sim().recordsLeft(QStringLiteral("off")), 3);
        // The operator transcript must hold the not-erased message that names the network reader
        // off.
        const bool told =
            std::any_of(rig.op().transcript.begin(), rig.op().transcript.end(), [](const auto& shown) {
                return shown.message.text.contains(
                    QStringLiteral("Reader data was not erased: network reader off: "));
            });
        QVERIFY(told);
        // Poll & Purge is enabled again once the run ends.
        QVERIFY(window.cmdPollandPurge->isEnabled());
    }
};

QTEST_MAIN(TestPollWindow)
#include "tst_pollwindow.moc"
