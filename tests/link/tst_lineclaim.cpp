// Claims on reader lines between processes, and the byte trace for support.
#include "core/Clock.h"
#include "link/ByteTrace.h"
#include "link/LineClaim.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace tikora;

class tst_lineclaim : public QObject
{
    Q_OBJECT

    QTemporaryDir m_locks;

  private slots:
    void initTestCase()
    {
        QVERIFY(m_locks.isValid());
        qputenv("TIKORA_LOCK_DIR", m_locks.path().toUtf8());
    }

    // Another process holds the line: refused at once, a bounded wait ends
    // refused, Stop ends the wait, and a holder killed outright (a power cut,
    // SIGKILL) leaves no stale claim behind.
    void lineHeldByAnotherProcess()
    {
        const QString line = QStringLiteral("/dev/ttyS0");
        QFile text(LineClaim::lockFile(line));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("4711\na scheduled poll (tikora-cli poll --all)\n2026-12-13T02:00:05\n");
        text.close();
        // flock -o: the sleeping child does not inherit the lock, so killing
        // flock is what a dying holder looks like.
        QProcess holder;
        holder.start(QStringLiteral("flock"),
                     {QStringLiteral("-o"), text.fileName(), QStringLiteral("sleep"), QStringLiteral("10")});
        QVERIFY(holder.waitForStarted());
        LineClaim claim(line);
        QTRY_VERIFY(claim.holder()); // looking changes nothing; taking would rewrite the file
        QVERIFY(!claim.tryTake());
        QVERIFY(LineClaim(QStringLiteral("192.168.1.20:23")).tryTake()); // another line is free

        const auto who = claim.holder();
        QVERIFY(who);
        QCOMPARE(who->pid, 4711);
        QCOMPARE(claim.busyText(),
                 QStringLiteral("The line /dev/ttyS0 is in use by a scheduled poll (tikora-cli poll "
                                "--all) (process 4711, since 2026-12-13 02:00:05)."));
        QElapsedTimer waited;
        waited.start();
        QVERIFY(!claim.take(300, 50));
        QVERIFY(waited.elapsed() >= 300);
        QVERIFY(!claim.take(60000, 50, [] { return true; }));

        holder.kill();
        holder.waitForFinished();
        QVERIFY(claim.take(5000, 50));
        QVERIFY(!claim.holder() || claim.holder()->pid == QCoreApplication::applicationPid());
    }

    // This process's own claims share the line; the last one gives it back,
    // and only then does the lock file show no holder.
    void claimsOfOneProcessShareTheLine()
    {
        const QString line = QStringLiteral("/dev/ttyS1");
        LineClaim::setProcessPurpose(QStringLiteral("tikora-cli poll --all --purge"));
        auto first = std::make_unique<LineClaim>(line);
        LineClaim second(line);
        QVERIFY(first->tryTake());
        QVERIFY(second.tryTake());
        QCOMPARE(second.holder()->purpose, QStringLiteral("tikora-cli poll --all --purge"));
        QCOMPARE(second.holder()->pid, QCoreApplication::applicationPid());
        first.reset();
        QProcess probe; // another process still finds the line taken
        probe.start(QStringLiteral("flock"),
                    {QStringLiteral("-n"), LineClaim::lockFile(line), QStringLiteral("true")});
        QVERIFY(probe.waitForFinished());
        QCOMPARE(probe.exitCode(), 1);
        second.release();
        QVERIFY(!second.holder());
        probe.start(QStringLiteral("flock"),
                    {QStringLiteral("-n"), LineClaim::lockFile(line), QStringLiteral("true")});
        QVERIFY(probe.waitForFinished());
        QCOMPARE(probe.exitCode(), 0);
    }

    void twoNamesOfOneDeviceAreOneLine()
    {
        QTemporaryDir dir;
        const QString device = dir.filePath(QStringLiteral("ttyUSB0"));
        QFile(device).open(QIODevice::WriteOnly);
        QVERIFY(QFile::link(device, dir.filePath(QStringLiteral("by-id-reader"))));
        QCOMPARE(LineClaim::serialLine(dir.filePath(QStringLiteral("by-id-reader"))),
                 LineClaim::serialLine(device));
        QCOMPARE(LineClaim::serialLine(QStringLiteral("/dev/does-not-exist")),
                 QStringLiteral("/dev/does-not-exist"));
        QCOMPARE(LineClaim::netLine(QStringLiteral("Gate.Invalid"), 23), QStringLiteral("gate.invalid:23"));
    }

    // One network reader entered under two host names is one line: while
    // another process holds it by one name, a claim by the other name waits.
    void oneReaderUnderTwoHostNames()
    {
        QCOMPARE(LineClaim::netLine(QStringLiteral("localhost"), 4023),
                 LineClaim::netLine(QStringLiteral("127.0.0.1"), 4023));
        QVERIFY(LineClaim::netLine(QStringLiteral("127.0.0.1"), 4023) !=
                LineClaim::netLine(QStringLiteral("127.0.0.1"), 4024));
        QProcess holder;
        holder.start(QStringLiteral("flock"),
                     {QStringLiteral("-o"), LineClaim::lockFile(LineClaim::netLine("127.0.0.1", 4023)),
                      QStringLiteral("sleep"), QStringLiteral("10")});
        QVERIFY(holder.waitForStarted());
        const QString byName = LineClaim::netLine(QStringLiteral("LocalHost"), 4023);
        QTRY_VERIFY(!LineClaim(byName).tryTake());
        LineClaim claim(byName);
        QVERIFY(!claim.take(200, 50));
        holder.kill();
        holder.waitForFinished();
        QVERIFY(claim.take(5000, 50));
    }

    // A link's claims: its line is given back as it closes, unless the run
    // keeps its lines to the end (the command line); such a run waits for a
    // line another process holds, says so, and gives up when the wait ends.
    void linkClaimsKeepTheRunsLines()
    {
        const QString line = QStringLiteral("/dev/ttyS7");
        const auto takenElsewhere = [&] {
            QProcess probe;
            probe.start(QStringLiteral("flock"),
                        {QStringLiteral("-n"), LineClaim::lockFile(line), QStringLiteral("true")});
            probe.waitForFinished();
            return probe.exitCode() != 0;
        };
        QStringList told;
        const auto tell = [&told](const QString& text) { told << text; };
        {
            LinkClaims link;
            QVERIFY(link.take(line));
            QVERIFY(link.holds() && takenElsewhere());
            link.release();
            QVERIFY(!link.holds() && !takenElsewhere());

            link.holdForRun(1, tell);
            QVERIFY(link.take(line));
            link.release(); // the port closes between two commands of the run
            QVERIFY(!link.holds() && takenElsewhere());
            QVERIFY(link.take(line)); // and opens again on the line it kept
            QVERIFY(told.isEmpty());
        }
        QVERIFY(!takenElsewhere()); // the link went, and the run's line with it

        QProcess holder;
        holder.start(QStringLiteral("flock"), {QStringLiteral("-o"), LineClaim::lockFile(line),
                                               QStringLiteral("sleep"), QStringLiteral("10")});
        QVERIFY(holder.waitForStarted());
        QTRY_VERIFY(takenElsewhere());
        LinkClaims windows; // refused at once, nothing told
        QVERIFY(!windows.take(line));
        QVERIFY(windows.refusal().startsWith("The line " + line + " is in use by"));
        QVERIFY(told.isEmpty());
        LinkClaims run;
        run.holdForRun(1, tell);
        QElapsedTimer waited;
        waited.start();
        QVERIFY(!run.take(line));
        QVERIFY(waited.elapsed() >= 1000);
        QCOMPARE(told.size(), 2);
        QVERIFY2(told.at(0).startsWith(run.refusal() + " Waiting up to 1 seconds for it."),
                 qPrintable(told.at(0)));
        QVERIFY2(told.at(1).startsWith(run.refusal() + " Gave up after 1 seconds."), qPrintable(told.at(1)));
        holder.kill();
        holder.waitForFinished();
        QVERIFY(run.take(line));
        QVERIFY(run.refusal().isEmpty());
    }

    void traceReadsBackWhatWasWritten_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("poll request") << QByteArray("\x02"
                                                    "001l\x03",
                                                    6);
        QTest::newRow("one full line") << QByteArray("0123456789ABCDEF");
        QTest::newRow("seventeen") << QByteArray("0123456789ABCDEFG");
        QByteArray all;
        for (int c = 0; c < 256; ++c)
            all += char(c);
        QTest::newRow("every byte value") << all;
        QTest::newRow("pipe and blanks") << QByteArray("| a  b |\r\n");
    }

    void traceReadsBackWhatWasWritten()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        FixedClock clock(QDateTime(QDate(2026, 12, 13), QTime(2, 0, 5, 120)));
        ByteTrace trace(clock);
        QCOMPARE(trace.open(dir.filePath(QStringLiteral("trace.txt"))), QString());
        trace.note(QStringLiteral("port /dev/ttyS0 9600,n,8,1"));
        trace.sent(bytes);
        trace.received("ACK");
        trace.sent(bytes); // the same time and direction again: a piece of its own
        trace.close();
        QFile file(dir.filePath(QStringLiteral("trace.txt")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<ByteTrace::Piece> pieces = ByteTrace::parse(file.readAll());
        QCOMPARE(pieces.size(), 3);
        QCOMPARE(pieces.at(0).bytes, bytes);
        QCOMPARE(pieces.at(0).at, clock.now());
        QCOMPARE(ByteTrace::stream(pieces, ByteTrace::Direction::Sent), bytes + bytes);
        QCOMPARE(ByteTrace::stream(pieces, ByteTrace::Direction::Received), QByteArray("ACK"));
    }

    void traceShowsBytesAndHidesPasswords()
    {
        QTemporaryDir dir;
        FixedClock clock(QDateTime(QDate(2026, 12, 13), QTime(2, 0, 5, 120)));
        ByteTrace trace(clock);
        QCOMPARE(trace.open(dir.filePath(QStringLiteral("trace.txt"))), QString());
        trace.sent(QByteArray("\x02"
                              "001l\x03",
                              6));
        trace.sentSecret(9);
        trace.close();
        QFile file(dir.filePath(QStringLiteral("trace.txt")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QCOMPARE(text,
                 QByteArray(
                     "2026-12-13 02:00:05.120 -> 02 30 30 31 6C 03                                |.001l.|\n"
                     "2026-12-13 02:00:05.120 -> (9 bytes of a password, not shown)\n"));
        const auto pieces = ByteTrace::parse(text);
        QCOMPARE(pieces.size(), 2);
        QCOMPARE(pieces.at(1).maskedBytes, 9);
        QVERIFY(pieces.at(1).bytes.isEmpty());
    }

    void unwritableTraceSaysWhy()
    {
        FixedClock clock(QDateTime(QDate(2026, 12, 13), QTime(2, 0)));
        ByteTrace trace(clock);
        QVERIFY(!trace.open(QStringLiteral("/nonexistent-folder/trace.txt")).isEmpty());
        trace.sent("x"); // no file: nothing happens
        QVERIFY(!trace.isOpen());
    }
};

QTEST_GUILESS_MAIN(tst_lineclaim)
#include "tst_lineclaim.moc"
