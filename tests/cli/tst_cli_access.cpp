// tikora-cli upload-schedules, upload-list, download-list, download-schedule
// and purge-lists as real processes against simulated readers.
#include "CliProcess.h"
#include "PollFileLines.h"
#include "attendance/Companion.h"
#include "link/ByteTrace.h"

#include <QFile>
#include <QTest>

using namespace tikora;
using namespace tikora::test;
using readersim::ReaderMode;

namespace {

} // namespace

class TestCliAccess : public QObject
{
    Q_OBJECT
  private slots:
    // The demo people and schedules into every reader of the chain, back out, erased.
    void demoPeopleRoundTrip()
    {
        SimRig rig(SimRig::Line::RS485, ReaderMode::STA, {1, 2});
        QVERIFY(rig.prepare(1));
        QVERIFY(rig.listReaders());
        const QString db = rig.home.path() + "/pelto.db";
        QCOMPARE(cli(rig, {"companion", "demo", "--product", "pelto", db}).status, 0);
        QCOMPARE(cli(rig, {"settings", "set", "Application", "Data Source", "Varkel-Pelto 2.6"}).status, 0);
        QCOMPARE(cli(rig, {"settings", "set", "Application", "Data File", db}).status, 0);

        // The trace of the upload holds every byte on the line, both ways.
        rig.sim().clearTraffic(rig.trafficName());
        const QString trace = rig.home.path() + "/trace.txt";
        CliResult run =
            cli(rig, {"--trace", trace, "upload-list", "--all-readers", "--all", "--with-schedules"});
        QVERIFY2(run.status == 0, qPrintable(run.out + run.err));
        {
            QFile file(trace);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const auto pieces = ByteTrace::parse(file.readAll());
            const QByteArray sent = ByteTrace::stream(pieces, ByteTrace::Direction::Sent);
            QVERIFY(sent.size() > 1000);
            QCOMPARE(sent, rig.sim().bytesReceived(rig.trafficName()));
            QCOMPARE(ByteTrace::stream(pieces, ByteTrace::Direction::Received),
                     rig.sim().bytesSent(rig.trafficName()));
        }
        QVERIFY(run.out.contains("Downloading schedule data to address 2\n"));
        QVERIFY(run.out.contains("Uploading employee data to address 1\n"));
        const int people = int(demoCardIds().size());
        for (int address : {1, 2}) {
            const readersim::ReaderState state = rig.sim().readerState(SimRig::readerName(address));
            QCOMPARE(state.accessList.size(), people);
            QCOMPARE(state.schedules.keys(), (QList<int>{1, 2}));
        }

        const QString list = rig.home.path() + "/list.txt";
        run = cli(rig, {"download-list", "--all-readers", list});
        QCOMPARE(run.status, 0);
        const QStringList lines = fileLines(list);
        QCOMPARE(lines.size(), 2 * people);
        QVERIFY(lines.front().endsWith(",001") || lines.front().endsWith(",002"));

        // The demo's weekday schedule reaches the reader on its weekdays.
        run = cli(rig, {"download-schedule", "1"});
        QCOMPARE(run.status, 0);
        QVERIFY2(
            run.out.contains("Monday    07:00--18:00\n") && run.out.contains("Friday    07:00--18:00\n") &&
                run.out.contains("Saturday  00:00--00:00\n") && run.out.contains("Sunday    00:00--00:00\n"),
            qPrintable(run.out));

        run = cli(rig, {"download-schedule", "2"});
        QCOMPARE(run.status, 0);
        QVERIFY(run.out.contains("Schedule# 002 at address 1\nMonday    06:00--22:00\n"));

        run = cli(rig, {"download-schedule", "101"});
        QCOMPARE(run.status, 2);
        QVERIFY(run.err.contains("Invalid Schedule#."));

        // Without --yes the warning is answered Cancel: nothing is erased.
        run = cli(rig, {"purge-lists", "--all-readers"});
        QCOMPARE(run.status, 1);
        QVERIFY(run.out.contains("WARNING: This command will erase exiting control list in the reader."));
        QCOMPARE(rig.sim().readerState(SimRig::readerName(1)).accessList.size(), people);
        run = cli(rig, {"--yes", "purge-lists", "--all-readers"});
        QCOMPARE(run.status, 0);
        QVERIFY(run.out.contains("List Erased at address 001\nList Erased at address 002\n"));
        QCOMPARE(rig.sim().readerState(SimRig::readerName(2)).accessList.size(), 0);
    }

    // Failures end with status 1, wrong usage with 2.
    void statuses()
    {
        SimRig rig(SimRig::Line::RS232, ReaderMode::STA);
        QVERIFY(rig.prepare(-1));
        // On RS232 all readers are the one reader of the line.
        CliResult run = cli(rig, {"download-list", "--all-readers"});
        QCOMPARE(run.status, 0);
        run = cli(rig, {"upload-list", "--ids"});
        QCOMPARE(run.status, 2);
        // Text files without a schedule file: no schedules to upload.
        run = cli(rig, {"upload-schedules", "1"});
        QCOMPARE(run.status, 1);
        // A silent reader: the read-out fails.
        readersim::Faults silent;
        silent.silent = true;
        rig.sim().setFaults(SimRig::readerName(), silent);
        run = cli(rig, {"download-list"});
        QCOMPARE(run.status, 1);
        QVERIFY(run.out.contains("Reader did not respond!"));
    }
};

QTEST_GUILESS_MAIN(TestCliAccess)
#include "tst_cli_access.moc"
