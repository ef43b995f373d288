// tikora-cli poll --purge killed with SIGKILL at random points, many times:
// every record stays in its reader or is whole in the poll file, never
// neither, and nothing a kill left half-written hides or mangles a record.
#include "CliProcess.h"
#include "KillPoints.h"

#include <QDir>
#include <QSet>
#include <QSqlQuery>
#include <QTest>
#include <limits>

using namespace tikora;
using namespace tikora::test;
using readersim::ReaderMode;
using readersim::Record;

namespace {

// A record as the poll file holds it (American dates, the default).
QString pollLine(const Record& r)
{
    return r.data + QLatin1Char(',') + r.time.toString(QStringLiteral("MM/dd/yy")) + QLatin1Char(',') +
           r.time.toString(QStringLiteral("HH:mm:ss"));
}

// Every line of every poll file of the folder.
QStringList pollFileLines(const QString& dataFolder)
{
    QStringList lines;
    const QDir dir(dataFolder);
    for (const QString& name : dir.entryList({QStringLiteral("Data1*.log")}, QDir::Files)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (QByteArray line : file.readAll().split('\n')) {
            if (line.endsWith('\r'))
                line.chop(1);
            if (!line.isEmpty())
                lines << QString::fromLatin1(line);
        }
    }
    return lines;
}

struct Chain
{
    SimRig& rig;
    QStringList readers;
    QList<QString> expected; // every record ever given to a reader, as its poll line
    int next = 0;

    void addRecords(QRandomGenerator& random, int count)
    {
        for (int i = 0; i < count; ++i) {
            const QString reader = readers.at(random.bounded(int(readers.size())));
            Record r;
            r.data = QStringLiteral("%1").arg(++next, 6, 10, QLatin1Char('0'));
            r.time = QDateTime(QDate(2026, 3, 2).addDays(next % 20), QTime(6, 0).addSecs(next * 37 % 50000));
            rig.sim().addRecords(reader, {r});
            expected << pollLine(r);
        }
    }

    QSet<QString> stillInReaders() const
    {
        QSet<QString> left;
        for (const QString& reader : readers) {
            for (const Record& r : rig.sim().readerState(reader).records)
                left << pollLine(r);
        }
        return left;
    }

    // Fails the test when a record is neither in a reader nor whole in the
    // poll file, or when the file holds a line that is neither a record nor
    // the start of one (the piece a kill may leave, ended by the next poll).
    void check(int* fragments) const
    {
        const QSet<QString> left = stillInReaders();
        const QStringList lines = pollFileLines(rig.home.path() + QStringLiteral("/Data"));
        const QSet<QString> whole(lines.cbegin(), lines.cend());
        for (const QString& e : expected)
            QVERIFY2(whole.contains(e) || left.contains(e), qPrintable("record lost: " + e));
        const QSet<QString> known(expected.cbegin(), expected.cend());
        for (const QString& line : lines) {
            if (known.contains(line))
                continue;
            const bool piece = std::any_of(expected.cbegin(), expected.cend(),
                                           [&](const QString& e) { return e.startsWith(line); });
            QVERIFY2(piece, qPrintable("a torn or merged line in the poll file: " + line));
            ++*fragments;
        }
    }
};

} // namespace

class TestCrashPoll : public QObject
{
    Q_OBJECT
  private slots:
    void killedPollLosesNothing_data()
    {
        QTest::addColumn<int>("line");
        QTest::newRow("RS485 chain, all readers") << int(SimRig::Line::RS485);
        QTest::newRow("TCP/IP") << int(SimRig::Line::Tcp);
    }

    void killedPollLosesNothing()
    {
        QFETCH(int, line);
        const auto kind = SimRig::Line(line);
        const QList<int> addresses{1, 2, 3};
        SimRig rig(kind, ReaderMode::STA, addresses);
        QVERIFY(rig.prepare(1));
        Chain chain{rig, {}, {}, 0};
        QStringList arguments{"--home", rig.home.path(), "--yes", "poll", "--purge"};
        if (kind == SimRig::Line::RS485) {
            SettingsStore store;
            QVERIFY(!store.open(rig.home.databasePath()));
            QSqlQuery q(store.db());
            QVERIFY(q.exec("INSERT INTO Reader (ID, Address) VALUES ('A', 1), ('B', 2), ('C', 3)"));
            for (int a : addresses)
                chain.readers << SimRig::readerName(a);
            arguments << "--all";
        } else {
            chain.readers << SimRig::readerName();
        }

        QRandomGenerator random = crashRandom("poll");
        // Uninterrupted polls of a few records set the span the kills fall in
        // (the shorter of two: the first start of a program is slower).
        int span = std::numeric_limits<int>::max();
        for (int i = 0; i < 2; ++i) {
            chain.addRecords(random, 8);
            QElapsedTimer timer;
            timer.start();
            QCOMPARE(cli(arguments).status, 0);
            span = std::min(span, int(timer.elapsed()) + 100);
        }

        const int runs = crashRuns(20);
        int killed = 0;
        int fragments = 0;
        for (int run = 0; run < runs; ++run) {
            chain.addRecords(random, 1 + random.bounded(12));
            QProcess process;
            process.start(QStringLiteral(TIKORA_CLI), arguments);
            QVERIFY(process.waitForStarted(10000));
            if (killAfter(process, random.bounded(span)))
                ++killed;
            chain.check(&fragments);
            if (QTest::currentTestFailed())
                return;
        }
        qInfo("%d runs, %d killed while running (within %d ms), %d fragments left by kills", runs, killed,
              span, fragments);
        QVERIFY(killed >= runs / 4);

        // The next uninterrupted poll collects everything and erases the readers.
        const CliResult last = cli(arguments);
        QVERIFY2(last.status == 0, qPrintable(last.out + last.err));
        for (const QString& reader : std::as_const(chain.readers))
            QTRY_COMPARE(rig.sim().recordsLeft(reader), 0);
        chain.check(&fragments);
    }
};

QTEST_GUILESS_MAIN(TestCrashPoll)
#include "tst_crash_poll.moc"
