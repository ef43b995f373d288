// tikora-cli poll --network-readers as a real process against many simulated
// network readers on loopback: side by side, hostile readers among them,
// stopped in the middle, and beside an RS485 chain.
#include "CliProcess.h"
#include "PollFileLines.h"
#include "core/Settings.h"
#include "core/SettingsStore.h"
#include "polling/PollFile.h"

#include <QDate>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTest>

using namespace tikora;
using namespace tikora::test;
using readersim::ReaderMode;

namespace {

using Run = CliResult;

// The card data of record `n` of network reader `reader`: unique over the site.
QString cardOf(int reader, int n)
{
    return QStringLiteral("%1%2").arg(reader + 10).arg(n, 3, 10, QLatin1Char('0'));
}

// A site of network readers "n1".."nN" in the simulator and the directory.
class NetSite
{
  public:
    // `chain`: RS485 readers at these addresses beside them (the rig's line).
    explicit NetSite(const QList<int>& chain = {}) : rig(SimRig::Line::RS485, ReaderMode::STA, chain) {}

    // Starts `--yes poll --network-readers --all --purge` with `parallel`
    // readers at once, for a test that acts while it runs.
    bool startPurgePoll(QProcess& process, int parallel)
    {
        rig.home.put(setting::Communication, QStringLiteral("NetParallel"), QString::number(parallel));
        process.start(QStringLiteral(TIKORA_CLI),
                      {"--home", rig.home.path(), "--yes", "poll", "--network-readers", "--all", "--purge"});
        return process.waitForStarted();
    }

    void addReaders(int count, int records, const readersim::Faults& faults = {})
    {
        for (int i = 0; i < count; ++i) {
            const int index = int(names.size()) + 1;
            readersim::NetworkConfig config;
            config.name = QStringLiteral("n%1").arg(index);
            config.reader.type = readersim::ReaderType::Wlx100;
            config.reader.mode = ReaderMode::STA;
            config.reader.name = config.name;
            config.reader.faults = faults;
            const QDateTime at(QDate(2026, 3, 2), QTime(8, 0));
            for (int n = 0; n < records; ++n)
                config.reader.records << readersim::Record{cardOf(index, n), at.addSecs(n), 'I'};
            QString error;
            const quint16 port = rig.sim().addNetworkReader(config, &error);
            QVERIFY2(port != 0, qPrintable(error));
            names << config.name;
            ports << port;
            counts << records;
        }
    }

    // The settings: TCP/IP (or RS485 with a chain), a short network wait, the directory.
    bool prepare(bool withChain = false)
    {
        if (!rig.prepare(withChain ? 1 : -2))
            return false;
        if (withChain && !rig.listReaders())
            return false;
        rig.home.put(setting::Communication, QStringLiteral("Interface"),
                     QString::number(withChain ? RS485 : TcpIp));
        rig.home.put(setting::Communication, QStringLiteral("MachineSpeed"), QStringLiteral("0"));
        rig.home.put(setting::Communication, QStringLiteral("NetTimeOut"), QStringLiteral("200"));
        SettingsStore store;
        if (store.open(rig.home.databasePath()))
            return false;
        for (qsizetype i = 0; i < names.size(); ++i) {
            QSqlQuery insert(store.db());
            insert.prepare(QStringLiteral("INSERT INTO \"Internet Reader\" (\"Name\", \"IP Address\", "
                                          "\"User\", \"password\") VALUES (?, ?, 'wlx', 'tulipbay')"));
            insert.addBindValue(names.at(i));
            insert.addBindValue(QStringLiteral("127.0.0.1:%1").arg(ports.at(i)));
            if (!insert.exec())
                return false;
        }
        return true;
    }

    QString pollFile() const { return rig.home.path() + "/Data/" + pollFileName(QDate::currentDate()); }

    QStringList fileLines() const { return test::fileLines(pollFile()); }

    // How many of reader `index`'s records (1-based) are whole lines of the poll file.
    static int recordsInFile(const QStringList& lines, int index, int records)
    {
        static const QRegularExpression whole(QStringLiteral(R"(^\d+,03/02/26,08:\d\d:\d\d$)"));
        int found = 0;
        for (int n = 0; n < records; ++n) {
            const QString head = cardOf(index, n) + QLatin1Char(',');
            found += int(std::count_if(lines.begin(), lines.end(), [&](const QString& line) {
                return line.startsWith(head) && whole.match(line).hasMatch();
            }));
        }
        return found;
    }

    bool erased(int index) const { return rig.sim().commandTexts(names.at(index - 1)).contains("cl"); }

    SimRig rig;
    QStringList names;
    QList<quint16> ports;
    QList<int> counts;
};

} // namespace

class TestCliNetPoll : public QObject
{
    Q_OBJECT
  private slots:
    void init() { qputenv("TIKORA_LOCK_DIR", m_locks.path().toLocal8Bit()); }

    // Twenty readers, five of them hostile: every healthy reader's records
    // whole in the one poll file and the reader erased; the others keep
    // their records, are named, and the run fails.
    void hostileSite()
    {
        NetSite site;
        site.addReaders(15, 25);
        site.addReaders(3, 25, {.silent = true});
        site.addReaders(1, 25, {.dropAfterCommands = 10}); // cut in the middle of its listing
        site.addReaders(1, 25, {.nakAll = true});
        QVERIFY(site.prepare());
        // Readers differ in how they end their records.
        const QList<readersim::LineEnd> ends = {readersim::LineEnd::None, readersim::LineEnd::CR,
                                                readersim::LineEnd::LF};
        for (int i = 0; i < 3; ++i)
            site.rig.sim().modifyReader(site.names.at(i),
                                        [&](readersim::ReaderState& r) { r.dialect.recordEnd = ends.at(i); });
        site.rig.sim().modifyReader(site.names.at(3),
                                    [](readersim::ReaderState& r) { r.faults.recordsPerAnswer = 4; });

        QElapsedTimer clock;
        clock.start();
        const Run run = cli(site.rig, {"--yes", "poll", "--network-readers", "--all", "--purge"});
        QCOMPARE(run.status, 1);
        const QStringList lines = site.fileLines();
        for (int i = 1; i <= 15; ++i) {
            QCOMPARE(NetSite::recordsInFile(lines, i, 25), 25);
            QVERIFY2(site.erased(i), qPrintable(site.names.at(i - 1)));
            QTRY_COMPARE(site.rig.sim().recordsLeft(site.names.at(i - 1)), 0);
            QVERIFY2(run.out.contains(QStringLiteral("Network reader n%1: 25 records, erased.\n").arg(i)),
                     qPrintable(run.out));
        }
        for (int i = 16; i <= 20; ++i) {
            QVERIFY(!site.erased(i));
            QCOMPARE(site.rig.sim().recordsLeft(site.names.at(i - 1)), 25);
            QVERIFY2(run.out.contains(QRegularExpression(
                         QStringLiteral("Network reader n%1: \\d+ records?, poll not complete, not erased: ")
                             .arg(i))),
                     qPrintable(run.out));
        }
        QVERIFY(
            run.out.contains("Network reader n20: 0 records, poll not complete, not erased: the reader did "
                             "not acknowledge the command.\n"));
        QVERIFY(run.out.contains(
            "Network reader n16: 0 records, poll not complete, not erased: the reader is not "
            "responding.\n"));
        // Nothing but whole record lines: no piece of a record, no END.
        static const QRegularExpression record(QStringLiteral(R"(^\d+,03/02/26,08:\d\d:\d\d$)"));
        for (const QString& line : lines)
            QVERIFY2(record.match(line).hasMatch(), qPrintable(line));
        QCOMPARE(lines.size(), 15 * 25 + NetSite::recordsInFile(lines, 19, 25));
        // Runs.log: a line per reader and one for the run.
        QFile log(site.rig.home.path() + "/Runs.log");
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString logged = QString::fromUtf8(log.readAll());
        QCOMPARE(logged.count(QStringLiteral("| Network reader n")), 20);
        QVERIFY(logged.contains("| run | 20 readers, 5 not complete | "));
        qInfo("20 readers, 5 hostile, polled in %lld ms", clock.elapsed());
    }

    // Stop (SIGTERM) in the middle: the run ends soon, every thread with it;
    // a reader is erased only when all its records are in the file.
    void stopInTheMiddle()
    {
        NetSite site;
        site.addReaders(6, 150, {.delayMs = 5});
        QVERIFY(site.prepare());
        QProcess process;
        QVERIFY(site.startPurgePoll(process, 3));
        QVERIFY(QTest::qWaitFor(
            [&] { return site.rig.sim().commandTexts(site.names.at(0)).count("l") >= 30; }, 20000));
        process.terminate();
        QElapsedTimer stopping;
        stopping.start();
        const Run run = finishCli(process);
        QVERIFY2(stopping.elapsed() < 5000, "the stop took too long");
        QCOMPARE(run.status, 1);
        const QStringList lines = site.fileLines();
        int stopped = 0;
        for (int i = 1; i <= 6; ++i) {
            if (site.erased(i)) {
                QCOMPARE(NetSite::recordsInFile(lines, i, 150), 150);
            } else {
                ++stopped;
                QCOMPARE(site.rig.sim().recordsLeft(site.names.at(i - 1)), 150);
            }
        }
        QVERIFY(stopped >= 3);
        QVERIFY2(run.out.contains("poll not complete, not erased: the poll was stopped"),
                 qPrintable(run.out));
    }

    // Another program moves the poll file away in the middle (an editor
    // saving by rename): no reader is erased from then on, also those that
    // had not started yet, and the run fails.
    void pollFileMovedAway()
    {
        NetSite site;
        site.addReaders(4, 120, {.delayMs = 5});
        QVERIFY(site.prepare());
        QProcess process;
        QVERIFY(site.startPurgePoll(process, 2));
        QVERIFY(QTest::qWaitFor([&] { return site.fileLines().size() >= 20; }, 20000));
        QVERIFY(QFile::rename(site.pollFile(), site.pollFile() + ".saved"));
        const Run run = finishCli(process);
        QCOMPARE(run.status, 1);
        for (int i = 1; i <= 4; ++i) {
            QVERIFY2(!site.erased(i), qPrintable(site.names.at(i - 1)));
            QCOMPARE(site.rig.sim().recordsLeft(site.names.at(i - 1)), 120);
        }
        QVERIFY2(run.out.contains("not erased: the poll file was changed by another program during the poll"),
                 qPrintable(run.out));
    }

    // The chain on its line and the network readers beside it, in one poll
    // file; --json gives one object per reader.
    void chainBesideNetwork()
    {
        NetSite site({1, 2});
        site.addReaders(3, 10);
        QVERIFY(site.prepare(true));
        QVERIFY(site.rig.sim().generateRecords(SimRig::readerName(1), 5));
        QVERIFY(site.rig.sim().generateRecords(SimRig::readerName(2), 4));
        const Run run =
            cli(site.rig, {"--yes", "poll", "--all", "--network-readers", "--all", "--purge", "--json"});
        QCOMPARE(run.status, 0);
        // Standard output holds the objects and nothing else: the erase
        // question went to standard error.
        const QStringList objects = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY2(run.err.contains("Continue?"), qPrintable(run.err));
        QStringList readers;
        for (const QString& line : objects) {
            QJsonParseError error;
            const QJsonObject o = QJsonDocument::fromJson(line.toUtf8(), &error).object();
            QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(line));
            QVERIFY2(o.value("ok").toBool() && o.value("erase").toString() == "erased", qPrintable(line));
            readers << o.value("reader").toString();
        }
        QCOMPARE(readers, (QStringList{"Reader at address 001", "Reader at address 002", "Network reader n1",
                                       "Network reader n2", "Network reader n3"}));
        QCOMPARE(site.fileLines().size(), 5 + 4 + 30);
        QTRY_COMPARE(site.rig.sim().recordsLeft(SimRig::readerName(1)), 0);
        QTRY_COMPARE(site.rig.sim().recordsLeft(site.names.at(2)), 0);
    }

    // Without --yes the erase is declined: standard output still holds only
    // JSON (here none: no reader was polled), and no reader is reached.
    void jsonPurgeDeclined()
    {
        NetSite site;
        site.addReaders(2, 3);
        QVERIFY(site.prepare());
        const Run run = cli(site.rig, {"poll", "--network-readers", "--all", "--purge", "--json"});
        QCOMPARE(run.status, 1);
        QVERIFY2(run.out.trimmed().isEmpty(), qPrintable(run.out));
        QVERIFY2(run.err.contains("Continue?"), qPrintable(run.err));
        QCOMPARE(site.rig.sim().connectionCount(site.names.at(0)), 0);
        QCOMPARE(site.rig.sim().recordsLeft(site.names.at(0)), 3);
    }

    // One reader listed twice, by its address and by a host name: polled and
    // erased once, its records once in the file; the other entry is named as
    // the same reader and the run is not a success.
    void oneReaderUnderTwoNames()
    {
        NetSite site;
        site.addReaders(2, 40, {.delayMs = 2});
        QVERIFY(site.prepare());
        {
            SettingsStore store;
            QVERIFY(!store.open(site.rig.home.databasePath()));
            QSqlQuery insert(store.db());
            insert.prepare(QStringLiteral("INSERT INTO \"Internet Reader\" (\"Name\", \"IP Address\", "
                                          "\"User\", \"password\") VALUES ('alias', ?, 'wlx', 'tulipbay')"));
            insert.addBindValue(QStringLiteral("localhost:%1").arg(site.ports.at(0)));
            QVERIFY(insert.exec());
        }
        const Run run = cli(site.rig, {"--yes", "poll", "--network-readers", "--all", "--purge"});
        QCOMPARE(site.fileLines().size(), 80);
        QCOMPARE(site.fileLines().removeDuplicates(), 0);
        QCOMPARE(run.status, 1);
        QTRY_COMPARE(site.rig.sim().recordsLeft(site.names.at(0)), 0);
        const QList<QByteArray> commands = site.rig.sim().commandTexts(site.names.at(0));
        QCOMPARE(commands.count("lr"), 1);
        QCOMPARE(commands.count("cl"), 1);
        const bool aliasFirst =
            run.out.contains("Network reader n1: 0 records, poll not complete: the same reader "
                             "as Network reader alias, polled under that name.");
        const bool n1First = run.out.contains("Network reader alias: 0 records, poll not complete: the same "
                                              "reader as Network reader n1, polled under that name.");
        QVERIFY2(aliasFirst != n1First, qPrintable(run.out));
        QVERIFY2(run.out.contains("Network reader n2: 40 records, erased."), qPrintable(run.out));
    }

    // A name the directory does not hold: a usage error, no reader reached.
    void unknownNameRefused()
    {
        NetSite site;
        site.addReaders(2, 3);
        QVERIFY(site.prepare());
        const Run run = cli(site.rig, {"poll", "--network-readers", "n1", "nobody"});
        QCOMPARE(run.status, 2);
        QVERIFY2(run.err.contains("nobody"), qPrintable(run.err));
        QCOMPARE(site.rig.sim().connectionCount(site.names.at(0)), 0);
        QVERIFY(site.rig.sim().commandTexts(site.names.at(0)).isEmpty());
        // Named readers only: n2 is left alone.
        const Run named = cli(site.rig, {"poll", "--network-readers", "n1"});
        QCOMPARE(named.status, 0);
        QVERIFY(named.out.contains("Network reader n1: 3 records.\n"));
        QVERIFY(!named.out.contains("n2"));
        QVERIFY(site.rig.sim().commandTexts(site.names.at(1)).isEmpty());
    }

    // The punches of every reader go into the companion database in one
    // import, after the last reader: in at one door, out at another.
    void importOnceAfterAllReaders()
    {
        NetSite site;
        site.addReaders(3, 0);
        QVERIFY(site.prepare());
        const QString db = site.rig.home.path() + "/pelto.db";
        QCOMPARE(cli(site.rig, {"companion", "demo", "--product", "pelto", db}).status, 0);
        QCOMPARE(cli(site.rig, {"settings", "set", "Application", "Data Source", "Varkel-Pelto 2.6"}).status,
                 0);
        QCOMPARE(cli(site.rig, {"settings", "set", "Application", "Data File", db}).status, 0);
        const QDate day(2026, 3, 2);
        QVERIFY(site.rig.sim().addRecords(site.names.at(0), {{"4711", QDateTime(day, QTime(8, 0)), 'I'}}));
        QVERIFY(site.rig.sim().addRecords(site.names.at(2), {{"4711", QDateTime(day, QTime(12, 0)), 'O'}}));
        const Run run = cli(site.rig, {"--yes", "poll", "--network-readers", "--all", "--purge"});
        QCOMPARE(run.status, 0);
        QCOMPARE(run.out.count("Clock data was imported successfully!"), 1);
        const Run hours = cli(site.rig, {"hours", "--from", "2026-03-02", "--to", "2026-03-02"});
        QVERIFY2(hours.out.contains("4711           2026-03-02   10      4.00      0.00\n"),
                 qPrintable(hours.out));
    }

  private:
    QTemporaryDir m_locks;
};

QTEST_GUILESS_MAIN(TestCliNetPoll)
#include "tst_cli_netpoll.moc"
