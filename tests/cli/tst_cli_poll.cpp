// tikora-cli poll, purge, detect and set-line as real processes against simulated readers.
#include "CliProcess.h"
#include "core/Settings.h"
#include "link/ByteTrace.h"
#include "link/LineClaim.h"
#include "polling/PollFile.h"
#include "session/ReaderSession.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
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
        QVERIFY(rig.listReaders());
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

    // "All readers" is taken where the windows offer it, and refused with a
    // usage error (no reader served) elsewhere.
    void allReadersFollowsTheWindows_data()
    {
        QTest::addColumn<int>("line");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("refusal"); // "": taken
        // All readers of an RS232 line are its one reader: polled as the selected one.
        QTest::newRow("poll on RS232") << int(SimRig::Line::RS232) << QStringList{"poll", "--all"} << "";
        QTest::newRow("clocks over TCP/IP")
            << int(SimRig::Line::Tcp) << QStringList{"get-time", "--all-readers"}
            << "All readers are served on a serial line; over TCP/IP only the connected network reader is "
               "reached.";
        QTest::newRow("lists on RS232")
            << int(SimRig::Line::RS232) << QStringList{"--yes", "purge-lists", "--all-readers"} << "";
    }

    void allReadersFollowsTheWindows()
    {
        QFETCH(int, line);
        QFETCH(QStringList, arguments);
        QFETCH(QString, refusal);
        SimRig rig(SimRig::Line(line), ReaderMode::STA);
        QVERIFY(rig.prepare(-1));
        QVERIFY(rig.sim().generateRecords(SimRig::readerName(), 3));
        const Run run = cli(rig, arguments);
        if (refusal.isEmpty()) {
            QVERIFY2(run.status == 0, qPrintable(run.out + run.err));
            QVERIFY2(!run.out.isEmpty(), qPrintable(run.err));
            if (arguments.first() == QLatin1String("poll"))
                QVERIFY2(run.out.contains("Records written: 3\n"), qPrintable(run.out));
            return;
        }
        QCOMPARE(run.status, 2);
        QCOMPARE(run.err, refusal + '\n');
        QVERIFY2(!run.out.contains("Records written") && !run.out.contains("offset"), qPrintable(run.out));
        QCOMPARE(rig.sim().recordsLeft(SimRig::readerName()), 3);
    }

    // 0 only when every reader asked was polled whole (and erased when
    // asked); a summary line per reader says what happened.
    void exitStatusTellsFailures()
    {
        SimRig rig(SimRig::Line::RS485, ReaderMode::STA, {1, 2});
        QVERIFY(rig.prepare(1));
        QVERIFY(rig.listReaders());
        QVERIFY(rig.sim().generateRecords(SimRig::readerName(1), 3));
        QVERIFY(rig.sim().generateRecords(SimRig::readerName(2), 3));
        QVERIFY(rig.sim().setFaults(SimRig::readerName(2), {.nakAll = true}));

        Run run = cli(rig, {"--yes", "poll", "--all", "--purge"});
        QCOMPARE(run.status, 1);
        QVERIFY2(run.out.contains("Reader at address 001: 3 records, erased.\n"), qPrintable(run.out));
        QVERIFY(
            run.out.contains("Reader at address 002: 0 records, poll not complete, not erased: the reader "
                             "did not acknowledge the command.\n"));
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
        QVERIFY2(run.out.contains("Reader data was not erased: reader at address 002: the poll was stopped"),
                 qPrintable(run.out));
        QVERIFY(!rig.sim().commandTexts(SimRig::readerName(2)).contains("cl"));
        QCOMPARE(rig.sim().recordsLeft(SimRig::readerName(2)), 23);
    }

    // The night poll run twice at once: the second finds the line held, says
    // by whom, waits as long as --wait says and ends with status 3; a run that
    // waits long enough polls after the first. The windows refuse the held
    // line at once. Runs.log has a line per reader and per run.
    void overlappingRunsShareNoLine()
    {
        SimRig rig(SimRig::Line::RS485, ReaderMode::STA, {1, 2});
        QVERIFY(rig.start(1, false));
        QVERIFY(rig.listReaders());
        QVERIFY(rig.sim().generateRecords(SimRig::readerName(1), 60));
        QVERIFY(rig.sim().generateRecords(SimRig::readerName(2), 30));
        QVERIFY(rig.sim().setFaults(SimRig::readerName(1), {.delayMs = 100})); // a slow first run: 6 s

        QProcess first;
        first.start(QStringLiteral(TIKORA_CLI),
                    {"--home", rig.home.path(), "--yes", "poll", "--all", "--purge"});
        QVERIFY(first.waitForStarted());
        QVERIFY(QTest::qWaitFor([&] { return rig.sim().commandTexts(SimRig::readerName(1)).count("l") >= 2; },
                                20000));
        QProcess patient;
        patient.start(QStringLiteral(TIKORA_CLI),
                      {"--home", rig.home.path(), "--wait", "120", "poll", "--all"});
        QVERIFY(patient.waitForStarted());

        const Run second = cli(rig, {"--wait", "1", "poll", "--all"});
        QCOMPARE(second.status, 3);
        QVERIFY2(second.err.contains(QRegularExpression(
                     "The line \\S+ is in use by tikora-cli poll --all --purge \\(process \\d+, since ")),
                 qPrintable(second.err));
        QVERIFY(second.err.contains("Gave up after 1 seconds."));

        // The windows' session is refused at once, with the holder named.
        QVERIFY(!rig.session().EnsurePortOpen());
        QVERIFY2(rig.op().texts().join('\n').contains(QRegularExpression(
                     "Unable to open the communication port\\..*in use by tikora-cli poll --all --purge "
                     "\\(process \\d+, since .*\\); try again when it has finished",
                     QRegularExpression::DotMatchesEverythingOption)),
                 qPrintable(rig.op().texts().join('\n')));

        const Run firstRun = finishCli(first);
        QCOMPARE(firstRun.status, 0);
        QCOMPARE(rig.sim().recordsLeft(SimRig::readerName(1)), 0);
        const Run patientRun = finishCli(patient);
        QCOMPARE(patientRun.status, 0); // it waited, then polled the emptied readers
        QVERIFY(patientRun.err.contains("Waiting up to 120 seconds for it."));
        QVERIFY(patientRun.out.contains("Reader at address 002: 0 records."));

        QFile log(rig.home.path() + "/Runs.log");
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
        const auto has = [&](const QString& pattern) {
            return !lines.filter(QRegularExpression(pattern)).isEmpty();
        };
        QVERIFY2(has("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\| poll --all --purge \\| Reader at "
                     "address 001 \\| "
                     "60 records \\| complete \\| erased$"),
                 qPrintable(lines.join('\n')));
        QVERIFY(has(
            "\\| poll --all --purge \\| run \\| 2 readers, 0 not complete \\| 90 records \\| no import \\| "
            "exit 0$"));
        QVERIFY(has("\\| poll --all \\| run \\| The line .* is in use by tikora-cli poll --all --purge .* "
                    "\\| exit 3$"));
        QVERIFY(has(
            "\\| poll --all \\| run \\| 2 readers, 0 not complete \\| 0 records \\| no import \\| exit 0$"));
        QCOMPARE(lines.size(), 7);
    }

    // A line another program holds is waited for by every command that
    // reaches a reader: detect too (it opens the port itself), and a
    // network reader whose holder named it otherwise (localhost for
    // 127.0.0.1). With --wait 1 the run gives up with status 3 and nothing
    // reaches the reader; a poll that gave up has its one line in Runs.log.
    // A holder that ends during the wait leaves the line to the run, which
    // then does its work.
    void heldLineIsWaitedFor_data()
    {
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("command");
        QTest::newRow("detect on RS232") << int(SimRig::Line::RS232) << "detect";
        QTest::newRow("poll of a network reader") << int(SimRig::Line::Tcp) << "poll";
        QTest::newRow("poll on RS232") << int(SimRig::Line::RS232) << "poll";
    }

    void heldLineIsWaitedFor()
    {
        QFETCH(int, line);
        QFETCH(QString, command);
        SimRig rig(SimRig::Line(line), ReaderMode::STA);
        QVERIFY(rig.prepare(-1));
        QVERIFY(rig.sim().generateRecords(SimRig::readerName(), 3));
        // Detection finds the reader at the first setting it tries (a
        // pseudo-terminal carries no parity).
        if (command == "detect") {
            QVERIFY(rig.sim().modifyReader(SimRig::readerName(), [](readersim::ReaderState& r) {
                r.line = {19200, readersim::Parity::Even, 7};
            }));
        }
        const bool tcp = rig.line() == SimRig::Line::Tcp;
        const QString lockFile =
            LineClaim::lockFile(tcp ? LineClaim::netLine(QStringLiteral("localhost"), rig.tcpPort())
                                    : LineClaim::serialLine(rig.devicePath()));
        const QString lineName =
            tcp ? QStringLiteral("127.0.0.1:%1").arg(rig.tcpPort()) : LineClaim::serialLine(rig.devicePath());
        const QString busy = "The line " + lineName +
                             " is in use by the night poll (process 4711, since 2026-12-13 02:00:05).";
        const auto hold = [&](QProcess& holder) {
            QFile text(lockFile);
            QVERIFY(text.open(QIODevice::WriteOnly));
            text.write("4711\nthe night poll\n2026-12-13T02:00:05\n");
            text.close();
            holder.start(QStringLiteral("flock"), {"-o", lockFile, "sleep", "60"});
            QVERIFY(holder.waitForStarted());
            QVERIFY(QTest::qWaitFor(
                [&] {
                    return QProcess::execute(QStringLiteral("flock"), {"-n", lockFile, "true"}) == 1;
                },
                5000));
        };
        QProcess holder;
        hold(holder);
        rig.sim().clearTraffic(rig.trafficName());
        Run run = cli(rig, {"--wait", "1", command});
        QCOMPARE(run.status, 3);
        QVERIFY2(run.err.startsWith(busy + " Waiting up to 1 seconds for it.\n"), qPrintable(run.err));
        QVERIFY2(run.err.endsWith(busy + " Gave up after 1 seconds.\n"), qPrintable(run.err));
        QCOMPARE(rig.received(), QByteArray());
        QFile log(rig.home.path() + "/Runs.log");
        if (command == "poll") {
            QVERIFY(log.open(QIODevice::ReadOnly));
            QCOMPARE(QString::fromUtf8(log.readAll()).section(" | ", 1),
                     "poll | run | " + busy + " | exit 3\n");
            log.close();
        }

        QProcess patient;
        QString told;
        const auto startWaiting = [&] {
            told.clear();
            patient.start(QStringLiteral(TIKORA_CLI), {"--home", rig.home.path(), "--wait", "60", command});
            QVERIFY(patient.waitForStarted());
            QVERIFY(QTest::qWaitFor(
                [&] {
                    told += QString::fromUtf8(patient.readAllStandardError());
                    return told.contains("Waiting up to 60 seconds for it.");
                },
                20000));
        };
        if (command == "poll" && !tcp) {
            // A poll told to stop (SIGTERM) while it waits ends at once as
            // stopped, not as a line that stayed in use, says so in Runs.log,
            // and sends nothing.
            startWaiting();
            QElapsedTimer stopping;
            stopping.start();
            patient.terminate();
            run = finishCli(patient);
            QVERIFY2(stopping.elapsed() < 5000, qPrintable(QString::number(stopping.elapsed())));
            QCOMPARE(run.status, 1);
            QVERIFY2(run.err.contains("Stopped while waiting for the line. " + busy), qPrintable(run.err));
            QVERIFY2(!run.err.contains("Gave up"), qPrintable(run.err));
            QCOMPARE(rig.received(), QByteArray());
            QVERIFY(log.open(QIODevice::ReadOnly));
            const QStringList logged = QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
            log.close();
            QCOMPARE(logged.last().section(" | ", 1),
                     "poll | run | Stopped while waiting for the line. " + busy + " | exit 1");
        }
        startWaiting();
        holder.kill();
        holder.waitForFinished();
        run = finishCli(patient);
        QCOMPARE(run.status, 0);
        QVERIFY2(!(told + run.err).contains("Gave up"), qPrintable(told + run.err));
        if (command == "detect") {
            QVERIFY2(run.out.endsWith("1,19200,e,7,1,-1\n"), qPrintable(run.out));
        } else {
            QVERIFY2(run.out.contains("Records written: 3"), qPrintable(run.out));
            QVERIFY(log.open(QIODevice::ReadOnly));
            QVERIFY(QString::fromUtf8(log.readAll())
                        .contains(" | poll | run | 1 readers, 0 not complete | 3 records"));
        }
    }

    // --trace writes every byte of the run; read back, it is what the
    // simulated readers received and sent. The login password is not in it.
    void traceReproducesTheLine_data()
    {
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("baud"); // 0: as prepared, unpaced
        QTest::addColumn<int>("splitGapMs");
        QTest::newRow("RS485") << int(SimRig::Line::RS485) << 0 << 0;
        QTest::newRow("RS485 1200 baud paced") << int(SimRig::Line::RS485) << 1200 << 0;
        QTest::newRow("TCP/IP") << int(SimRig::Line::Tcp) << 0 << 0;
        QTest::newRow("TCP/IP answers in two segments") << int(SimRig::Line::Tcp) << 0 << 150;
    }

    void traceReproducesTheLine()
    {
        QFETCH(int, line);
        QFETCH(int, baud);
        QFETCH(int, splitGapMs);
        const auto kind = SimRig::Line(line);
        SimRig rig(kind, ReaderMode::STA, kind == SimRig::Line::RS485 ? QList<int>{1, 2} : QList<int>{});
        QVERIFY(rig.prepare(1));
        if (kind == SimRig::Line::RS485) {
            QVERIFY(rig.listReaders());
            QVERIFY(rig.sim().generateRecords(SimRig::readerName(2), 5));
        }
        QVERIFY(rig.sim().generateRecords(SimRig::readerName(kind == SimRig::Line::RS485 ? 1 : -1), 7));
        if (baud > 0) {
            for (const QString& reader : rig.sim().readerNames())
                QVERIFY(
                    rig.sim().modifyReader(reader, [&](readersim::ReaderState& r) { r.line.baud = baud; }));
            rig.sim().setPacing(rig.trafficName(), true);
            rig.home.put(setting::Communication, QStringLiteral("Settings"),
                         QStringLiteral("%1,n,8,1").arg(baud));
        }
        if (splitGapMs > 0)
            QVERIFY(rig.sim().setFaults(SimRig::readerName(), {.splitGapMs = splitGapMs}));
        rig.sim().clearTraffic(rig.trafficName());
        const QString tracePath = rig.home.path() + "/trace.txt";
        const Run run = cli(rig, {"--trace", tracePath, "--yes", "poll", "--all", "--purge"});
        QCOMPARE(run.status, 0);

        QFile file(tracePath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        const auto pieces = ByteTrace::parse(text);
        QByteArray expectedSent = rig.sim().bytesReceived(rig.trafficName());
        if (kind == SimRig::Line::Tcp) {
            QVERIFY(!text.contains("tulipbay") &&
                    !text.contains(QByteArray("tulipbay").toHex(' ').toUpper()));
            QVERIFY(text.contains("-> (10 bytes of a password, not shown)"));
            QVERIFY(expectedSent.contains("tulipbay\r\n"));
            expectedSent.replace("tulipbay\r\n", "");
        }
        const QByteArray sent = ByteTrace::stream(pieces, ByteTrace::Direction::Sent);
        QCOMPARE(sent, expectedSent);
        QCOMPARE(ByteTrace::stream(pieces, ByteTrace::Direction::Received),
                 rig.sim().bytesSent(rig.trafficName()));

        // The listing and the erase are in it: on RS485 each record and the
        // END confirmed with an ACK after its "l", then the reader's own erase.
        const auto addressed = [](int address, const QByteArray& text) {
            return char(0x80 + address) + ("\x02" + text + "\x03");
        };
        if (kind == SimRig::Line::RS485) {
            for (const auto& [address, records] : {std::pair{1, 7}, std::pair{2, 5}}) {
                QVERIFY(sent.contains(addressed(address, "lr")));
                QCOMPARE(sent.count(addressed(address, "l") + '\x06'), records + 1);
                QCOMPARE(sent.count(addressed(address, "cl")), 1);
            }
            // The two ACKs that clear the line as the port opens come first.
            QVERIFY(sent.startsWith("\x06\x06" + addressed(1, "lr")));
            QCOMPARE(sent.count('\x06'), 2 + 7 + 1 + 5 + 1);
        } else {
            QVERIFY(sent.contains("lr\r\n"));
            QCOMPARE(sent.count("l\r\n"), 7 + 1);
            QVERIFY(sent.endsWith("cl\r"));
        }
    }

    // detect and set-line drive the detection and Set of the setup window.
    void detectAndSetLine()
    {
        SimRig rig(SimRig::Line::RS232, ReaderMode::STA);
        QVERIFY(rig.prepare(-1));
        QVERIFY(rig.sim().modifyReader(SimRig::readerName(), [](readersim::ReaderState& r) {
            r.line = {19200, readersim::Parity::Even, 7};
        }));
        // The probes and the line-change commands go through the session:
        // the trace holds every byte the reader received.
        const QString tracePath = rig.home.path() + "/trace.txt";
        const auto traceMatchesTheLine = [&] {
            QFile file(tracePath);
            if (!file.open(QIODevice::ReadOnly))
                return QByteArray("no trace");
            const QByteArray sent =
                ByteTrace::stream(ByteTrace::parse(file.readAll()), ByteTrace::Direction::Sent);
            return sent == rig.received() ? sent
                                          : QByteArray("the trace differs from the line: ") + sent.toHex();
        };
        rig.sim().clearTraffic(rig.trafficName());
        Run run = cli(rig, {"--trace", tracePath, "detect"});
        QCOMPARE(run.status, 0);
        QVERIFY2(run.out.endsWith("1,19200,e,7,1,-1\n"), qPrintable(run.out));
        QByteArray traced = traceMatchesTheLine();
        QVERIFY2(traced.startsWith("V\r"), traced.constData());

        // From the stored 9600 to the reader's own speed, then the change.
        run = cli(rig, {"settings", "set", "Communication", "Settings", "19200,e,7,1"});
        QCOMPARE(run.status, 0);
        QFile::remove(tracePath);
        rig.sim().clearTraffic(rig.trafficName());
        run = cli(rig, {"--trace", tracePath, "set-line", "--baud", "4800", "--data-parity", "e7",
                        "--new-address", "none"});
        QCOMPARE(run.status, 0);
        QVERIFY(run.out.contains("Sent: IB"));
        traced = traceMatchesTheLine();
        QVERIFY2(traced.startsWith(QByteArray("\0IB", 3)), traced.toHex().constData());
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
