// tikora-cli run as a real process against simulated readers and real
// settings databases: output, exit status and the bytes the readers receive.
#include "CliProcess.h"

#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace tikora;
using namespace tikora::test;
using readersim::ReaderMode;

namespace {

using Run = CliResult;

// Turns a list of ints into raw bytes. The quint8 cast keeps a value such as 130 as a single byte.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values)
        b.append(char(quint8(v)));
    return b;
}

// Opening an RS485 line greets the readers with two ACKs before the command.
const QByteArray OpeningAcks = bytes({6, 6});

// On RS485 the reader is the one at address 2, the same address prepareRig uses; other lines have
// one default reader.
QString readerOf(const SimRig& rig)
{
    return rig.line() == SimRig::Line::RS485 ? SimRig::readerName(2) : SimRig::readerName();
}

// The rig's default reader: address 2 on RS485.
bool prepareRig(SimRig& rig)
{
    // Passes address 2 on RS485 and -1 on the other lines.
    return rig.prepare(rig.line() == SimRig::Line::RS485 ? 2 : -1);
}

// The exact bytes one command should put on the line. On RS485: the two opening ACKs, 130 and 2,
// the text, then byte 3, so "V" becomes 6 6 130 2 'V' 3. On TCP/IP the text ends with CR, or CRLF
// if asked. On RS232 it ends with a lone CR.
QByteArray onLine(const SimRig& rig, const QByteArray& text, bool crlf = false)
{
    switch (rig.line()) {
    case SimRig::Line::RS485:
        return OpeningAcks + bytes({130, 2}) + text + bytes({3});
    case SimRig::Line::Tcp:
        return text + (crlf ? "\r\n" : "\r");
    case SimRig::Line::RS232:
        // RS232 falls through to the single CR after the switch.
        break;
    }
    return text + '\r';
}

// What the reader received after the login (TCP/IP) or at all (serial).
QByteArray commandsReceived(const SimRig& rig)
{
    // Serial lines keep all received traffic.
    QByteArray received = rig.received();
    if (rig.line() == SimRig::Line::Tcp) {
        // Everything up to and including the last login line is dropped; 10 is that line's length
        // with its CR LF. With several runs on one rig, only the commands after the last login
        // remain. If no login is found, all traffic is kept.
        const qsizetype login = received.lastIndexOf("tulipbay\r\n");
        if (login >= 0)
            received = received.mid(login + 10);
    }
    return received;
}

// The shared data rows for tests that run once on each line type. The line is stored as an int and
// cast back to SimRig::Line.
void addLineRows()
{
    QTest::addColumn<int>("line");
    QTest::newRow("RS232") << int(SimRig::Line::RS232);
    QTest::newRow("RS485") << int(SimRig::Line::RS485);
    QTest::newRow("TCP/IP") << int(SimRig::Line::Tcp);
}

} // namespace

class TestCli : public QObject
{
    Q_OBJECT
  private slots:
    // Every row is misuse that must end with status 2 and a message on standard error. Address 127
    // is one past the 0-126 range the help gives.
    void usage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no command") << QStringList();
        QTest::newRow("unknown command") << QStringList{QStringLiteral("fly")};
        QTest::newRow("missing argument") << QStringList{QStringLiteral("record-size")};
        QTest::newRow("extra argument") << QStringList{QStringLiteral("version"), QStringLiteral("x")};
        QTest::newRow("address out of range")
            << QStringList{QStringLiteral("--address"), QStringLiteral("127"), QStringLiteral("version")};
        QTest::newRow("unknown option") << QStringList{QStringLiteral("--fast"), QStringLiteral("version")};
        QTest::newRow("settings without field")
            << QStringList{QStringLiteral("settings"), QStringLiteral("get"), QStringLiteral("Reader")};
        QTest::newRow("help with an unknown word")
            << QStringList{QStringLiteral("help"), QStringLiteral("me")};
        QTest::newRow("--help with an unknown word")
            << QStringList{QStringLiteral("--help"), QStringLiteral("me")};
    }
    void usage()
    {
        QFETCH(QStringList, arguments);
        // A fresh, empty home, so stored settings cannot change how arguments are read.
        QTemporaryDir dir;
        const Run run = cli(QStringList{QStringLiteral("--home"), dir.path()} + arguments);
        QCOMPARE(run.status, 2);
        QVERIFY(!run.err.isEmpty());
    }

    void help()
    {
        const Run run = cli({QStringLiteral("help")});
        QCOMPARE(run.status, 0);
        // Each command must appear indented by two spaces; QVERIFY2 names the one that is missing.
        for (const char* command :
             {"init", "settings get", "settings set", "readers list", "readers add", "readers remove",
              "netreaders add", "version", "reset", "totals", "record-size", "add-card", "remove-card",
              "send", "option", "status", "network-settings", "reader-settings"})
            QVERIFY2(run.out.contains(QLatin1String("  ") + QLatin1String(command)), command);
    }

    void helpForOneCommand()
    {
        const Run run = cli({QStringLiteral("help"), QStringLiteral("readers"), QStringLiteral("add")});
        QCOMPARE(run.status, 0);
        // The help for one command is compared letter for letter, including its line end.
        QCOMPARE(run.out, QStringLiteral("Usage: tikora-cli readers add ID ADDRESS\n    add an RS485 reader "
                                         "(address 0-126)\n"));
    }

    // Values that would break the next run are refused (status 2) and
    // nothing is stored; so is a setting name that does not exist.
    void settingsRefused_data()
    {
        QTest::addColumn<QStringList>("words");
        QTest::newRow("port abc") << QStringList{"Communication", "Port", "abc"};
        QTest::newRow("port 99999999") << QStringList{"Communication", "Port", "99999999"};
        QTest::newRow("interface 7") << QStringList{"Communication", "Interface", "7"};
        QTest::newRow("line settings") << QStringList{"Communication", "Settings", "9600,8,n,1"};
        QTest::newRow("misspelt field") << QStringList{"Communication", "Prot", "3"};
        QTest::newRow("unknown key") << QStringList{"Comms", "Port", "3"};
    }

    void settingsRefused()
    {
        QFETCH(QStringList, words);
        QTemporaryDir dir;
        const QStringList at{QStringLiteral("--home"), dir.path()};
        QCOMPARE(cli(at + QStringList{"init"}).status, 0);
        const Run run = cli(at + QStringList{"settings", "set"} + words);
        QCOMPARE(run.status, 2);
        // The error names either the field or the key that was refused.
        QVERIFY2(run.err.contains(words.at(1)) || run.err.contains(words.at(0)), qPrintable(run.err));
        // "settings get" prints nothing for a value that was never stored.
        QVERIFY(
            cli(at + QStringList{"settings", "get", words.at(0), words.at(1)}).out.isEmpty()); // not stored
        // The next run is not broken by it.
        QCOMPARE(cli(at + QStringList{"readers", "list"}).status, 0);
    }

    // A settings file whose tables do not hold the settings is refused with
    // its name and what to do.
    void wrongSchemaRefused()
    {
        // Builds a Clock02.db whose only table is a Registry table with other columns than the
        // settings need.
        QTemporaryDir dir;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("wrong"));
            db.setDatabaseName(dir.filePath(QStringLiteral("Clock02.db")));
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("CREATE TABLE \"Registry\" (\"Key\" TEXT, \"Value\" TEXT)")));
            // The inner scope ends the last QSqlDatabase handle before removeDatabase, which Qt
            // expects so the connection is not still in use.
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("wrong"));
        const Run run =
            cli({QStringLiteral("--home"), dir.path(), QStringLiteral("readers"), QStringLiteral("list")});
        // Status 1 marks a failure at run time, while argument errors give 2.
        QCOMPARE(run.status, 1);
        // The program's boxes go to standard output.
        QVERIFY2(run.out.contains(QStringLiteral("Clock02.db is not a settings database")),
                 qPrintable(run.out));
        // The message tells the user to run tikora-cli with --home.
        QVERIFY(run.out.contains(QStringLiteral("tikora-cli --home")));
    }

    void initAndSettings()
    {
        QTemporaryDir dir;
        // The home is a subdirectory that does not exist yet, so init must create it.
        const QString home = dir.filePath(QStringLiteral("site"));
        const QStringList at{QStringLiteral("--home"), home};
        Run run = cli(at + QStringList{QStringLiteral("init")});
        QCOMPARE(run.status, 0);
        QVERIFY(QFile::exists(home + QStringLiteral("/Clock02.db")));
        // Neither the group nor others may read the settings file.
        QCOMPARE(QFile(home + QStringLiteral("/Clock02.db")).permissions() &
                     (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                 QFileDevice::Permissions());
        QCOMPARE(cli(at + QStringList{QStringLiteral("init")}).status, 1); // never overwritten

        QCOMPARE(cli(at + QStringList{"settings", "set", "Communication", "PollDelay", "250"}).status, 0);
        run = cli(at + QStringList{"settings", "get", "Communication", "PollDelay"});
        QCOMPARE(run.status, 0);
        QCOMPARE(run.out, QStringLiteral("250\n"));
        // Three outcomes of get: 0 with the value, 1 for a known field not stored, 2 for a field
        // that does not exist.
        QCOMPARE(cli(at + QStringList{"settings", "get", "Communication", "PollTimeOut"}).status,
                 1); // not stored
        QCOMPARE(cli(at + QStringList{"settings", "get", "Communication", "Nothing"}).status, 2);

        QCOMPARE(cli(at + QStringList{"settings", "set", "Reader", "LoginPassword", "s3cret"}).status, 0);
        run = cli(at + QStringList{"settings", "get", "Reader", "LoginPassword"});
        QCOMPARE(run.status, 0);
        // A password is never printed back.
        QVERIFY(!run.out.contains(QLatin1String("s3cret")));
    }

    void readerTables()
    {
        QTemporaryDir dir;
        const QStringList at{QStringLiteral("--home"), dir.path()};
        QCOMPARE(cli(at + QStringList{"init"}).status, 0);
        QCOMPARE(cli(at + QStringList{"readers", "add", "Gate", "7"}).status, 0);
        QCOMPARE(cli(at + QStringList{"readers", "add", "Dock", "3"}).status, 0);
        // A second reader with the same name is refused with status 1.
        QCOMPARE(cli(at + QStringList{"readers", "add", "Gate", "9"}).status, 1);
        // Two readers on one line never share an address.
        const Run same = cli(at + QStringList{"readers", "add", "Yard", "7"});
        QCOMPARE(same.status, 1);
        QVERIFY2(same.err.contains(QStringLiteral("Gate")), qPrintable(same.err));
        // Address 127 and a non-number are argument errors (status 2), unlike the conflicts above,
        // which give 1.
        QCOMPARE(cli(at + QStringList{"readers", "add", "Roof", "127"}).status, 2);
        QCOMPARE(cli(at + QStringList{"readers", "add", "Roof", "x"}).status, 2);
        QCOMPARE(
            cli(at + QStringList{"netreaders", "add", "Front", "10.0.0.5:2300", "wlx", "pa55word"}).status,
            0);
        // A password of "-" is read from standard input, here the second argument to cli.
        QCOMPARE(
            cli(at + QStringList{"netreaders", "add", "Back", "10.0.0.6", "wlx", "-"}, "fr0mstdin\n").status,
            0);
        // An address and port already in use is refused with 1. A malformed address is refused
        // with 2 in the next line.
        QCOMPARE(cli(at + QStringList{"netreaders", "add", "Again", "10.0.0.5:2300", "wlx", "x"}).status, 1);
        QCOMPARE(cli(at + QStringList{"netreaders", "add", "Bad", "10-0-0-7", "wlx", "x"}).status, 2);
        // A line end in a password would run as a command on the reader.
        QCOMPARE(cli(at + QStringList{"netreaders", "add", "Gate", "10.0.0.8", "wlx", "tulipbay\rcl"}).status,
                 2);

        Run run = cli(at + QStringList{"readers", "list"});
        QCOMPARE(run.status, 0);
        // Ordered by address; passwords never shown.
        QVERIFY(run.out.indexOf(QLatin1String("Dock\t3")) < run.out.indexOf(QLatin1String("Gate\t7")));
        QVERIFY(run.out.contains(QLatin1String("Front\t10.0.0.5:2300\twlx")));
        QVERIFY(run.out.contains(QLatin1String("Back\t10.0.0.6\twlx")));
        QVERIFY(!run.out.contains(QLatin1String("pa55word")));
        QVERIFY(!run.out.contains(QLatin1String("fr0mstdin")));

        {
            SettingsStore store;
            QVERIFY(!store.open(dir.filePath(QStringLiteral("Clock02.db"))));
            QSqlQuery q(store.db());
            // The stored password is read straight from the table: the one given on standard input
            // is stored, though never listed.
            QVERIFY(q.exec(
                QStringLiteral("SELECT \"password\" FROM \"Internet Reader\" WHERE \"Name\" = 'Back'")));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), QStringLiteral("fr0mstdin"));
        }

        QCOMPARE(cli(at + QStringList{"readers", "remove", "Gate"}).status, 0);
        // Removing a reader that is gone gives status 1.
        QCOMPARE(cli(at + QStringList{"readers", "remove", "Gate"}).status, 1);
        run = cli(at + QStringList{"readers", "list"});
        QVERIFY(!run.out.contains(QLatin1String("Gate")));
    }

    void version_data() { addLineRows(); }
    void version()
    {
        QFETCH(int, line);
        SimRig rig{SimRig::Line(line)};
        QVERIFY(prepareRig(rig));
        const Run run = cli(rig, {QStringLiteral("version")});
        QCOMPARE(run.status, 0);
        // A TCP/IP reader and a serial KVT reader answer with different version texts.
        QVERIFY2(run.out.contains(rig.line() == SimRig::Line::Tcp ? QStringLiteral("WLX 100 V2.05 STA\n")
                                                                  : QStringLiteral("KVT V4.12 STA\n")),
                 qPrintable(run.out));
        // Carriage returns from the reader do not reach the output.
        QVERIFY(!run.out.contains(QLatin1Char('\r')));
        QByteArray expected = onLine(rig, "V");
        // RS485 traffic ends with one more byte 6 after the framed command.
        if (rig.line() == SimRig::Line::RS485)
            expected += bytes({6});
        QCOMPARE(commandsReceived(rig), expected);
        // On TCP/IP the login reply is also printed.
        if (rig.line() == SimRig::Line::Tcp)
            QVERIFY(run.out.contains(QLatin1String("Access Granted")));
    }

    void reset_data() { addLineRows(); }
    void reset()
    {
        QFETCH(int, line);
        SimRig rig{SimRig::Line(line)};
        QVERIFY(prepareRig(rig));
        const QString question = QStringLiteral(
            "WARNING: This command will reset the reader to factory defaults.  Data will be ERASED!");
        Run run = cli(rig, {QStringLiteral("reset")});
        // Without --yes the warning is printed, the run ends with 1, and the reset is not sent.
        QCOMPARE(run.status, 1);
        QVERIFY(run.out.contains(question));
        // A NUL byte then 'U'. The length is given because the literal starts with NUL.
        const QByteArray reset("\0U", 2);
        QVERIFY(!commandsReceived(rig).contains(reset));

        rig.clearTraffic();
        run = cli(rig, {QStringLiteral("--yes"), QStringLiteral("reset")});
        QCOMPARE(run.status, 0);
        QVERIFY(run.out.contains(question));
        QCOMPARE(commandsReceived(rig), onLine(rig, reset));
    }

    void rs485Examples()
    {
        // Two readers, at addresses 1 and 2, and no reader stored in the settings.
        SimRig rig(SimRig::Line::RS485, ReaderMode::STA, {1, 2});
        QVERIFY(rig.prepare(NoReaderChosen));
        // No reader chosen and none given: nothing reaches the line.
        Run run = cli(rig, {QStringLiteral("version")});
        // With no reader stored and no --address, the run stops before the line: the error names
        // --address, not a missing answer, and no 'V' is sent.
        QCOMPARE(run.status, 1);
        QVERIFY(run.err.contains(QLatin1String("--address")));
        QVERIFY(!run.err.contains(QLatin1String("No answer")));
        QVERIFY(!rig.received().contains('V'));

        rig.clearTraffic();
        run = cli(rig, {QStringLiteral("--address"), QStringLiteral("2"), QStringLiteral("--yes"),
                        QStringLiteral("reset")});
        QCOMPARE(run.status, 0);
        // QTRY_COMPARE retries until the simulator has received all the bytes or the wait runs
        // out.
        QTRY_COMPARE(rig.received(), OpeningAcks + bytes({130, 2, 0, 'U', 3}));

        rig.clearTraffic();
        run = cli(rig, {QStringLiteral("--address"), QStringLiteral("1"), QStringLiteral("add-card"),
                        QStringLiteral("1234")});
        QCOMPARE(run.status, 0);
        QCOMPARE(run.out, QStringLiteral("ID was added successfully!\n"));
        // For address 1 the frame starts with 129 where address 2 used 130. Card 1234 goes out
        // zero-padded to seven digits.
        QTRY_COMPARE(rig.received(), OpeningAcks + bytes({129, 2}) + "AN0001234" + bytes({3}));
        // Only the addressed reader holds the card.
        QCOMPARE(rig.sim().readerState(SimRig::readerName(1)).accessList.size(), 1);
        QVERIFY(rig.sim().readerState(SimRig::readerName(2)).accessList.isEmpty());
        // Nothing was stored: the next run has no reader again.
        QCOMPARE(cli(rig, {QStringLiteral("version")}).status, 1);
    }

    void cards_data() { addLineRows(); }
    void cards()
    {
        QFETCH(int, line);
        SimRig rig{SimRig::Line(line)};
        QVERIFY(prepareRig(rig));
        Run run = cli(rig, {QStringLiteral("add-card"), QStringLiteral("4711")});
        QCOMPARE(run.status, 0);
        // Exactly one output line starts with "ID ", the success message.
        QCOMPARE(run.out.split(QLatin1Char('\n')).filter(QLatin1String("ID ")),
                 QStringList{QStringLiteral("ID was added successfully!")});
        run = cli(rig, {QStringLiteral("add-card"), QStringLiteral("4711")});
        QCOMPARE(run.status, 1);
        QVERIFY(run.out.contains(QLatin1String("ID already exists!\n")));
        run = cli(rig, {QStringLiteral("remove-card"), QStringLiteral("4711")});
        QCOMPARE(run.status, 0);
        // The expected deletion message differs between RS485 and the other lines.
        QVERIFY(run.out.contains(rig.line() == SimRig::Line::RS485
                                     ? QLatin1String("ID was deleted successfuly!\n")
                                     : QLatin1String("ID was deleted successfully!\n")));
        run = cli(rig, {QStringLiteral("remove-card"), QStringLiteral("4711")});
        QCOMPARE(run.status, 1);
        QVERIFY(run.out.contains(QLatin1String("ID Not found\n")));
        // After add, duplicate add, remove and second remove, the reader holds no card.
        QVERIFY(rig.sim().readerState(readerOf(rig)).accessList.isEmpty());
    }

    void totals_data()
    {
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("expected");
        // With 4 records generated, 4 log slots are used and 20000 - 4 = 19996 are free. No card
        // is held, so all 5000 access slots are free.
        const QString access =
            QStringLiteral("Access List Used IDs : 00000\nAccess List Available IDs : 05000\n"
                           "Transaction Log Used IDs : 00004\n"
                           "Transaction Log Available IDs : 19996\n");
        // DC readers report slots instead of list counts.
        const QString trax = QStringLiteral("Total number of slots: 20000\nTotal number of slots used: 4\n"
                                            "Total number of records uploaded: 0\n");
        QTest::newRow("RS232 STA") << int(SimRig::Line::RS232) << int(ReaderMode::STA) << access;
        QTest::newRow("RS485 SA") << int(SimRig::Line::RS485) << int(ReaderMode::SA) << access;
        QTest::newRow("TCP/IP STA") << int(SimRig::Line::Tcp) << int(ReaderMode::STA) << access;
        QTest::newRow("RS232 DC") << int(SimRig::Line::RS232) << int(ReaderMode::DC) << trax;
        QTest::newRow("RS485 DC") << int(SimRig::Line::RS485) << int(ReaderMode::DC) << trax;
    }
    void totals()
    {
        QFETCH(int, line);
        QFETCH(int, mode);
        QFETCH(QString, expected);
        SimRig rig{SimRig::Line(line), ReaderMode(mode)};
        QVERIFY(prepareRig(rig));
        rig.sim().modifyReader(readerOf(rig), [](readersim::ReaderState& s) {
            s.recordCapacity = 20000;
            s.accessCapacity = 5000;
            s.pushIntervalMs = 1000000; // SA: keep the records in the reader
            // Keeps the SA reader from also logging on its RS232 port during the test.
            s.options.insert(QStringLiteral("sa.rs232Logging"), QStringLiteral("off"));
        });
        rig.sim().generateRecords(readerOf(rig), 4);
        const Run run = cli(rig, {QStringLiteral("totals")});
        QCOMPARE(run.status, 0);
        // Only the end of the output is compared, so anything printed before the counters is
        // allowed.
        QVERIFY2(run.out.endsWith(expected), qPrintable(run.out));
    }

    // A reader that refuses the counters is reported as refusing, not as silent.
    void totalsRefused_data()
    {
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("mode");
        QTest::newRow("RS232 STA") << int(SimRig::Line::RS232) << int(ReaderMode::STA);
        QTest::newRow("RS485 DC") << int(SimRig::Line::RS485) << int(ReaderMode::DC);
        QTest::newRow("TCP/IP STA") << int(SimRig::Line::Tcp) << int(ReaderMode::STA);
    }
    void totalsRefused()
    {
        QFETCH(int, line);
        QFETCH(int, mode);
        SimRig rig{SimRig::Line(line), ReaderMode(mode)};
        QVERIFY(prepareRig(rig));
        // Every command is refused by the reader.
        rig.sim().setFaults(readerOf(rig), {.nakAll = true});
        const Run run = cli(rig, {QStringLiteral("totals")});
        QCOMPARE(run.status, 1);
        QVERIFY2(run.out.contains(QLatin1String("Command Not Acknowledged!")), qPrintable(run.out));
        // A refusal must not be reported as a reader that did not respond.
        QVERIFY(!run.out.contains(QLatin1String("respond")));
    }

    void traxTotalsNeedASerialLine()
    {
        SimRig rig(SimRig::Line::Tcp, ReaderMode::DC);
        QVERIFY(rig.prepare());
        const Run run = cli(rig, {QStringLiteral("totals")});
        QCOMPARE(run.status, 1);
        // DC totals over TCP/IP are refused before any connection traffic, so nothing follows the
        // login.
        QVERIFY(run.err.contains(QLatin1String("serial line")));
        QCOMPARE(commandsReceived(rig), QByteArray());
    }

    void recordSize()
    {
        SimRig rig(SimRig::Line::RS232, ReaderMode::DC);
        QVERIFY(rig.prepare());
        Run run = cli(rig, {QStringLiteral("--yes"), QStringLiteral("record-size"), QStringLiteral("151")});
        QCOMPARE(run.status, 1);
        // Record size 151 is refused after the warning, even with --yes, and nothing is sent.
        QCOMPARE(run.out, QStringLiteral("WARNING: This command will erase existing reader data!\n"
                                         "Invalid record size!\n"));
        QCOMPARE(rig.received(), QByteArray());
        // A valid size without --yes is also refused with 1 and sends nothing.
        QCOMPARE(cli(rig, {QStringLiteral("record-size"), QStringLiteral("80")}).status, 1);
        QCOMPARE(rig.received(), QByteArray());
        // A size that is not a number is an argument error.
        QCOMPARE(cli(rig, {QStringLiteral("record-size"), QStringLiteral("big")}).status, 2);
        run = cli(rig, {QStringLiteral("--yes"), QStringLiteral("record-size"), QStringLiteral("80")});
        QCOMPARE(run.status, 0);
        QTRY_COMPARE(rig.received(), QByteArray("\\0801\r"));
    }

    void sendAndOption_data() { addLineRows(); }
    void sendAndOption()
    {
        QFETCH(int, line);
        SimRig rig{SimRig::Line(line)};
        QVERIFY(prepareRig(rig));
        Run run = cli(rig, {QStringLiteral("send"), QStringLiteral("V")});
        QCOMPARE(run.status, 0);
        // The reply is printed next to the command that was sent.
        QVERIFY2(run.out.contains(QLatin1String(" V")), qPrintable(run.out));

        rig.clearTraffic();
        run = cli(rig, {QStringLiteral("send"), QStringLiteral("--serial-programming"), QStringLiteral("V")});
        QCOMPARE(run.status, 0);
        // The marker goes on serial lines only.
        const QByteArray marked = rig.line() == SimRig::Line::Tcp ? QByteArray("V") : QByteArray("\0V", 2);
        QByteArray expected = onLine(rig, marked);
        if (rig.line() == SimRig::Line::RS485)
            expected += bytes({6});
        QCOMPARE(commandsReceived(rig), expected);
    }

    // What the reader cannot take, and a name that is no option row, never
    // reach the line: the message names the character and its position, or
    // the nearest row names.
    void refusedInputs_data() { addLineRows(); }
    void refusedInputs()
    {
        QFETCH(int, line);
        SimRig rig{SimRig::Line(line)};
        QVERIFY(prepareRig(rig));
        // Each case lists the arguments, the expected status and a text the output must contain.
        struct Case
        {
            QStringList args;
            int status;
            QString message;
        };
        // The euro sign, a character outside Latin-1.
        const QString euro = QString(QChar(0x20ac));
        const QString nothingSent = QStringLiteral(": nothing is sent to the reader.");
        // Positions count from 1: in "AO\rAF" the CR is at 3, the tab in "\tAF" at 1, and the euro
        // sign in "AF€" at 3. Argument errors give 2; the display text and user name cases give 1.
        const QList<Case> cases = {
            {{"option", "code-39.enable-cod"},
             2,
             "code-39.enable-cod is no option name. The nearest are: code-39.enable-code, "},
            {{"option", "led.power-on.red-of"}, 2, "led.power-on.red-off"},
            {{"option", "--nul", "AO\rAF"}, 2, "is no option name"},
            {{"option", "l"}, 2, "l is no option name"},
            {{"send", "AO\rAF"},
             2,
             "The command holds a control character (code 13) at position 3" + nothingSent},
            {{"send", "--serial-programming", "\tAF"}, 2, "(code 9) at position 1" + nothingSent},
            {{"send", "AF" + euro},
             2,
             "The command holds the character \"" + euro + "\" at position 3, which the reader cannot take"},
            {{"option", "display.wlx.idle-message-line-1", "Gr" + euro},
             1,
             "The display takes letters, digits, spaces and punctuation marks only."},
            {{"option", "login-user", "b" + euro + "b"},
             1,
             "The new user name holds a character the reader cannot take (a control character or one outside "
             "Latin-1) at position 2" +
                 nothingSent},
        };
        for (const Case& c : cases) {
            // Traffic is cleared before each case so each case's "nothing sent" check stands
            // alone.
            rig.clearTraffic();
            const Run run = cli(rig, c.args);
            // A message may appear on either stream, so both are searched.
            const QString said = run.out + run.err;
            QVERIFY2(run.status == c.status, qPrintable(c.args.join(' ') + ": " + said));
            QVERIFY2(said.contains(c.message), qPrintable(c.args.join(' ') + ": " + said));
            QCOMPARE(commandsReceived(rig), QByteArray());
        }
    }

    // Saving reader settings from the command line stores them and tells the
    // reader its mode, as the Reader Settings window does.
    void readerSettings()
    {
        SimRig rig(SimRig::Line::RS485, ReaderMode::STA, {2});
        QVERIFY(rig.prepare(2));
        // Saving mode SA sends "|3" framed for address 2, changes the simulated reader's mode and
        // stores 3 as the Application Mode.
        Run run = cli(rig, {"reader-settings", "--mode", "sa"});
        QCOMPARE(run.status, 0);
        QVERIFY2(run.out.contains("mode SA"), qPrintable(run.out));
        QCOMPARE(rig.received(), OpeningAcks + bytes({130, 2}) + "|3" + bytes({3}));
        QCOMPARE(rig.sim().readerState(SimRig::readerName(2)).mode, ReaderMode::SA);
        QCOMPARE(cli(rig, {"settings", "get", "Application", "Mode"}).out, QStringLiteral("3\n"));

        // What the window does not offer a KVT reader is refused; nothing is sent or stored.
        rig.clearTraffic();
        // TCP/IP as the interface and an unknown mode are argument errors, and Interface stays at
        // the 1 it held.
        QCOMPARE(cli(rig, {"reader-settings", "--interface", "tcpip"}).status, 2);
        QCOMPARE(cli(rig, {"reader-settings", "--mode", "x"}).status, 2);
        QCOMPARE(rig.received(), QByteArray());
        QCOMPARE(cli(rig, {"settings", "get", "Communication", "Interface"}).out, QStringLiteral("1\n"));
    }

    void silentReader()
    {
        SimRig rig(SimRig::Line::RS232);
        QVERIFY(rig.prepare());
        readersim::Faults faults;
        // The simulated reader never answers.
        faults.silent = true;
        rig.sim().setFaults(SimRig::readerName(), faults);
        const Run run = cli(rig, {QStringLiteral("version")});
        QCOMPARE(run.status, 1);
        // Nothing goes to standard output; the missing answer is reported on standard error with
        // status 1.
        QVERIFY(run.out.isEmpty());
        QVERIFY(run.err.contains(QLatin1String("No answer")));
    }

    void networkQueries()
    {
        SimRig rig(SimRig::Line::Tcp);
        QVERIFY(rig.prepare());
        Run run = cli(rig, {QStringLiteral("status")});
        QCOMPARE(run.status, 0);
        QVERIFY2(run.out.contains(QLatin1String("LINK UP MODE STA")), qPrintable(run.out));
        run = cli(rig, {QStringLiteral("network-settings")});
        QCOMPARE(run.status, 0);
        QVERIFY2(run.out.contains(QLatin1String("IP address: 192.168.1.100\nGateway: 192.168.1.1\n")),
                 qPrintable(run.out));
        // Both runs log in. After the last login only the second run's PN command remains.
        QCOMPARE(commandsReceived(rig), QByteArray("PN\r\n"));
        // The login text is not printed.
        QVERIFY(!run.out.contains(QLatin1String("tulipbay")));
    }

    void networkReaderAway()
    {
        SimRig rig(SimRig::Line::Tcp);
        QVERIFY(rig.prepare());
        // Points the default network reader at port 1 on the local host, so the connection fails.
        rig.home.put(QStringLiteral("Reader"), QStringLiteral("DefaultIAddr"), QStringLiteral("127.0.0.1:1"));
        const Run run = cli(rig, {QStringLiteral("version")});
        QCOMPARE(run.status, 1);
        // The failure is reported with its "Varkel Error#" text on standard output and status 1.
        QVERIFY2(run.out.contains(QLatin1String("Varkel Error#")), qPrintable(run.out));
    }
};

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
