// tikora-cli poll, purge, detect and set-line as real processes against simulated readers.
#include "CliProcess.h"
#include "polling/PollFile.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTest>

using namespace tikora;
using namespace tikora::test;
using readersim::ReaderMode;

namespace {

using Run = CliResult;

QString todaysPollFile(const SimRig& rig)
{
    return rig.home.path() + "/Data/" + pollFileName(QDate::currentDate());
}

} // namespace

class TestCliPoll : public QObject
{
    Q_OBJECT
  private slots:
    void pollAllThenPurge()
    {
        SimRig rig(SimRig::Line::RS485, ReaderMode::STA, {1, 2});
        QVERIFY(rig.prepare(1));
        {
            SettingsStore store;
            QVERIFY(!store.open(rig.home.databasePath()));
            QSqlQuery q(store.db());
            QVERIFY(q.exec("INSERT INTO Reader (ID, Address) VALUES ('A', 1), ('B', 2)"));
        }
        QVERIFY(rig.sim().generateRecords(SimRig::readerName(1), 3));
        QVERIFY(rig.sim().generateRecords(SimRig::readerName(2), 2));

        Run run = cli(rig, {"poll", "--all"});
        QCOMPARE(run.status, 0);
        QVERIFY(run.out.contains("Polling reader at address 002..."));
        QVERIFY(run.out.contains("Poll file: " + QDir::toNativeSeparators(todaysPollFile(rig))));
        QVERIFY(run.out.contains("Records written: 5"));
        QCOMPARE(rig.sim().recordsLeft(SimRig::readerName(1)), 3);

        // Without --yes the warning is answered No: nothing is polled or erased.
        run = cli(rig, {"poll", "--all", "--purge"});
        QVERIFY(run.out.contains("WARNING: This command will poll the data and then erase it"));
        QCOMPARE(rig.sim().recordsLeft(SimRig::readerName(1)), 3);

        run = cli(rig, {"--yes", "poll", "--all", "--purge"});
        QCOMPARE(run.status, 0);
        QTRY_COMPARE(rig.sim().recordsLeft(SimRig::readerName(1)), 0);
        QTRY_COMPARE(rig.sim().recordsLeft(SimRig::readerName(2)), 0);
        QFile file(todaysPollFile(rig));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll().count("\r\n"), 10); // both polls, appended

        QVERIFY(rig.sim().generateRecords(SimRig::readerName(1), 2));
        run = cli(rig, {"--yes", "purge"});
        QCOMPARE(run.status, 0);
        QTRY_COMPARE(rig.sim().recordsLeft(SimRig::readerName(1)), 0);
    }

    // A listening poll runs until told to stop: by --for, or by SIGTERM.
    void listeningPollStops()
    {
        SimRig rig(SimRig::Line::RS232, ReaderMode::SA);
        QVERIFY(rig.prepare(-1));
        QVERIFY(rig.sim().generateRecords(SimRig::readerName(), 2));
        Run run = cli(rig, {"poll", "--for", "2"});
        QCOMPARE(run.status, 0);
        QCOMPARE(run.out.count(
                     QRegularExpression("^[A-Z],\\d\\d/\\d\\d/\\d\\d,", QRegularExpression::MultilineOption)),
                 2);

        QProcess process;
        process.start(QStringLiteral(TIKORA_CLI), {"--home", rig.home.path(), "poll"});
        QVERIFY(process.waitForStarted());
        // The poll has begun (and the signal handlers are in place) once it says so.
        QByteArray said;
        QVERIFY(QTest::qWaitFor(
            [&] {
                said += process.readAllStandardOutput();
                return said.contains("Polling data");
            },
            20000));
        process.terminate(); // SIGTERM
        run = finishCli(process);
        run.out.prepend(QString::fromUtf8(said));
        QCOMPARE(run.status, 0);
        QVERIFY(run.out.contains("Poll file: "));
    }

    // 0 only when every reader asked was polled whole (and erased when
    // asked); a summary line per reader says what happened.
    void exitStatusTellsFailures()
    {
        SimRig rig(SimRig::Line::RS485, ReaderMode::STA, {1, 2});
        QVERIFY(rig.prepare(1));
        {
            SettingsStore store;
            QVERIFY(!store.open(rig.home.databasePath()));
            QSqlQuery q(store.db());
            QVERIFY(q.exec("INSERT INTO Reader (ID, Address) VALUES ('A', 1), ('B', 2)"));
        }
        QVERIFY(rig.sim().generateRecords(SimRig::readerName(1), 3));
        QVERIFY(rig.sim().generateRecords(SimRig::readerName(2), 3));
        QVERIFY(rig.sim().setFaults(SimRig::readerName(2), {.nakAll = true}));

        Run run = cli(rig, {"--yes", "poll", "--all", "--purge"});
        QCOMPARE(run.status, 1);
        QVERIFY2(run.out.contains("Reader at address 001: 3 records, listing complete, erased\n"),
                 qPrintable(run.out));
        QVERIFY(run.out.contains(
            "Reader at address 002: 0 records, not complete: did not acknowledge the command., "
            "NOT erased\n"));
        QCOMPARE(run.out.count("Reader data was not erased"), 1);
        QTRY_COMPARE(rig.sim().recordsLeft(SimRig::readerName(1)), 0);
        QCOMPARE(rig.sim().recordsLeft(SimRig::readerName(2)), 3);

        // A poll cut short by SIGTERM says the erase was skipped and fails.
        QVERIFY(rig.sim().setFaults(SimRig::readerName(2), {.delayMs = 200}));
        QVERIFY(rig.sim().generateRecords(SimRig::readerName(2), 20));
        QProcess process;
        process.start(QStringLiteral(TIKORA_CLI),
                      {"--home", rig.home.path(), "--address", "2", "--yes", "poll", "--purge"});
        QVERIFY(process.waitForStarted());
        QVERIFY(QTest::qWaitFor([&] { return rig.sim().commandTexts(SimRig::readerName(2)).count("l") >= 3; },
                                10000));
        process.terminate();
        run = finishCli(process);
        QCOMPARE(run.status, 1);
        QVERIFY2(run.out.contains("Reader data was not erased: reader at address 002, the poll was stopped"),
                 qPrintable(run.out));
        QVERIFY(!rig.sim().commandTexts(SimRig::readerName(2)).contains("cl"));
        QCOMPARE(rig.sim().recordsLeft(SimRig::readerName(2)), 23);
    }

    // detect and set-line drive the detection and Set of the setup window.
    void detectAndSetLine()
    {
        SimRig rig(SimRig::Line::RS232, ReaderMode::STA);
        QVERIFY(rig.prepare(-1));
        QVERIFY(rig.sim().modifyReader(SimRig::readerName(), [](readersim::ReaderState& r) {
            r.line = {19200, readersim::Parity::Even, 7};
        }));
        Run run = cli(rig, {"detect"});
        QCOMPARE(run.status, 0);
        QVERIFY2(run.out.endsWith("1,19200,e,7,1,-1\n"), qPrintable(run.out));

        // From the stored 9600 to the reader's own speed, then the change.
        run = cli(rig, {"settings", "set", "Communication", "Settings", "19200,e,7,1"});
        QCOMPARE(run.status, 0);
        run = cli(rig, {"set-line", "--baud", "4800", "--data-parity", "e7", "--new-address", "none"});
        QCOMPARE(run.status, 0);
        QVERIFY(run.out.contains("Sent: IB"));
        QCOMPARE(rig.sim().readerState(SimRig::readerName()).line.baud, 4800);
        QCOMPARE(cli(rig, {"set-line", "--baud", "4800"}).status, 2);
        QCOMPARE(cli(rig, {"detect", "--address", "5-200"}).status, 2);
    }

    void usage()
    {
        SimRig rig(SimRig::Line::RS232, ReaderMode::SA);
        QVERIFY(rig.prepare(-1));
        QCOMPARE(cli(rig, {"poll", "--for", "x"}).status, 2);
        QCOMPARE(cli(rig, {"poll", "--purge"}).status, 2); // SA readers keep nothing to purge
        QCOMPARE(cli(rig, {"poll", "--sideways"}).status, 2);
    }
};

QTEST_GUILESS_MAIN(TestCliPoll)
#include "tst_cli_poll.moc"
