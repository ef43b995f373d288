// The simulator's network readers, seen from the program's end of a real TCP connection.

#include "SimTestSupport.h"

#include <QtTest>

using namespace readersim;
using namespace simtest;

class TestNetworkReader final : public QObject
{
    Q_OBJECT

  private:
    // Builds a Wlx100 reader named "wlx" on top of sta(), so its clock is sta's fixed time, with
    // two records ("4711" coming in and "4712" going out on 11 December 2026) and an empty
    // schedule 12; mode picks STA, SA or J for the push tests.
    static NetworkConfig wlx(ReaderMode mode = ReaderMode::STA)
    {
        NetworkConfig config;
        config.name = QStringLiteral("wlx");
        config.reader = sta(QStringLiteral("wlx"));
        config.reader.type = ReaderType::Wlx100;
        config.reader.mode = mode;
        config.reader.records = {
            {QStringLiteral("4711"), QDateTime(QDate(2026, 12, 11), QTime(8, 30, 15)), 'I'},
            {QStringLiteral("4712"), QDateTime(QDate(2026, 12, 11), QTime(16, 2, 0)), 'O'}};
        config.reader.schedules.insert(12, Schedule{});
        return config;
    }

  private slots:
    void loginExchange()
    {
        Simulator sim;
        // addNetworkReader returns the TCP port the reader listens on, and 0 when it could not add
        // the reader.
        const quint16 port = sim.addNetworkReader(wlx());
        QVERIFY(port != 0);
        NetHost host(port);
        QCOMPARE(host.readLine(), QByteArray("Hello from WLX\r\n"));
        host.socket().write("wlx\r\n");
        // "password:" comes without a line end; readLine stops on exactly that text, where it
        // would otherwise wait out the whole deadline.
        QCOMPARE(host.readLine(), QByteArray("password:"));
        host.socket().write("wrong\r\n");
        QCOMPARE(host.readLine(), QByteArray("Access Denied\r\n"));
        QVERIFY(!sim.loggedIn(QStringLiteral("wlx")));
        // After a refusal the reader asks again, from the user name on.
        host.socket().write("wlx\r\n");
        QCOMPARE(host.readLine(), QByteArray("password:"));
        host.socket().write("tulipbay\r\n");
        QCOMPARE(host.readLine(), QByteArray("Access Granted\r\n"));
        QVERIFY(sim.loggedIn(QStringLiteral("wlx")));
        QVERIFY(sim.commandTexts(QStringLiteral("wlx")).isEmpty()); // login lines are not commands
    }

    void commands_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("answer");

        // Each row is one command sent after login with a CRLF ending, and the full answer
        // expected; the clock answer is sta's fixed 2026-03-05 14:07:09 as yyMMddHHmmss plus a
        // final weekday digit, 4 for that Thursday.
        QTest::newRow("version") << QByteArray("V") << QByteArray("WLX 100 V2.05 STA\r\n");
        QTest::newRow("counters") << QByteArray("z") << QByteArray("0000005000000021999800000\r\n");
        QTest::newRow("clock") << QByteArray("t") << QByteArray("2603051407094\r\n");
        QTest::newRow("clock set") << QByteArray("+2603051407094") << QByteArray("OK\r\n");
        QTest::newRow("card added") << QByteArray("AC0124471") << QByteArray("A\r\n");
        // The reader starts with an empty access list, so removing 4471 finds nothing.
        QTest::newRow("card removed, none") << QByteArray("R4471") << QByteArray("N\r\n");
        QTest::newRow("schedule") << QByteArray("SA012101000200") << QByteArray("A\r\n");
        // Schedule 12 exists but holds no days, so all 56 characters read back as zeros.
        QTest::newRow("schedule read") << QByteArray("SR012") << QByteArray(56, '0') + "\r\n";
        QTest::newRow("list end") << QByteArray("u") << QByteArray("END\r\n");
        QTest::newRow("status") << QByteArray("PC") << QByteArray("LINK UP MODE STA RECORDS 2 IDS 0\r\n");
        QTest::newRow("settings")
            << QByteArray("PN")
            << QByteArray("IP 192.168.1.100 GW 192.168.1.1 NS1 192.168.1.1 NS2 0.0.0.0 TIMEOUT 300\r\n");
        QTest::newRow("password query") << QByteArray("p") << QByteArray("0\r\n");
        // A STA reader refuses "?" with a bare NAK, which wholeAnswer accepts as a whole answer on
        // its own.
        QTest::newRow("j poll on a STA reader") << QByteArray("?") << QByteArray(1, kNak);
        QTest::newRow("unknown") << QByteArray("QQ") << QByteArray(1, kNak);
    }

    void commands()
    {
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, answer);
        Simulator sim;
        NetHost host(sim.addNetworkReader(wlx()));
        QVERIFY(host.login());
        // The logged command text excludes the line ending, and only this one command is logged
        // because login lines do not count.
        QCOMPARE(host.command(command, "\r\n"), answer);
        QCOMPARE(sim.commandTexts(QStringLiteral("wlx")), QList<QByteArray>{command});
    }

    void listingAndErase()
    {
        Simulator sim;
        NetHost host(sim.addNetworkReader(wlx()));
        QVERIFY(host.login());
        // "lr" gets no answer, so it is written without waiting; the following "l" then reads the
        // first record as code letter, yyMMddHHmmss time and card data.
        host.socket().write("lr\r\n"); // not answered
        QCOMPARE(host.command("l", "\r\n"), QByteArray("I2612110830154711\r\n"));
        QCOMPARE(host.command("l", "\r\n"), QByteArray("O2612111602004712\r\n"));
        QCOMPARE(host.command("l", "\r\n"), QByteArray("END\r\n"));
        // The erase "cl" is unanswered too; the counter answer that follows shows its effect in
        // the ten characters from offset 10, and recordsLeft drops to 0.
        host.socket().write("cl\r");
        QCOMPARE(host.command("z").mid(10, 10), QByteArray("0000020000"));
        QCOMPARE(sim.recordsLeft(QStringLiteral("wlx")), 0);
        // bytesReceived keeps the raw bytes with their own endings, CRLF for the listing and a
        // bare CR for "cl" and "z".
        QVERIFY(sim.bytesReceived(QStringLiteral("wlx")).endsWith("l\r\nl\r\ncl\rz\r"));
    }

    void networkSettingsApplyToTheNextLogin()
    {
        Simulator sim;
        const quint16 port = sim.addNetworkReader(wlx());
        {
            // The block scope ends this connection before the next ones open.
            NetHost host(port);
            QVERIFY(host.login());
            // Settings lines are not answered: the next answer is the version's.
            host.socket().write("NA10.0.0.7\r\n");
            host.socket().write("NTUadmin\r\n");
            host.socket().write("NTPsecret\r\n");
            host.socket().write("NTT45\r\n");
            QCOMPARE(host.command("PN", "\r\n"),
                     QByteArray("IP 10.0.0.7 GW 192.168.1.1 NS1 192.168.1.1 NS2 0.0.0.0 TIMEOUT 45\r\n"));
        }
        // On a new connection the default user and password no longer work, while the ones set
        // through NTU and NTP do.
        NetHost old(port);
        QVERIFY(!old.login());
        NetHost fresh(port);
        QVERIFY(fresh.login("admin", "secret"));
    }

    void inactivityTimeoutCloses()
    {
        Simulator sim;
        NetworkConfig config = wlx();
        // With a one-second inactivity timeout the reader closes the connection soon after login,
        // and the simulator then counts no connection for it.
        config.reader.network.inactivityTimeoutSec = 1;
        NetHost host(sim.addNetworkReader(config));
        QVERIFY(host.login());
        QVERIFY(host.waitForClose());
        QTRY_COMPARE_WITH_TIMEOUT(sim.connectionCount(QStringLiteral("wlx")), 0, kDeadlineMs);
    }

    void saAndJReadersSendByThemselves_data()
    {
        QTest::addColumn<ReaderMode>("mode");
        QTest::addColumn<QByteArray>("pushed");
        // SA pushes code, date as MM/dd/yy, time and card separated by commas; J pushes the card
        // data alone.
        QTest::newRow("SA") << ReaderMode::SA
                            << QByteArray("I,12/11/26,08:30:15,4711\r\nO,12/11/26,16:02:00,4712\r\n");
        QTest::newRow("J") << ReaderMode::J << QByteArray("4711\r\n4712\r\n");
    }

    void saAndJReadersSendByThemselves()
    {
        QFETCH(ReaderMode, mode);
        QFETCH(QByteArray, pushed);
        Simulator sim;
        NetworkConfig config = wlx(mode);
        // A 10 ms push interval lets both records arrive well within the deadline; reading until
        // two line feeds collects exactly the two pushed lines.
        config.reader.pushIntervalMs = 10;
        NetHost host(sim.addNetworkReader(config));
        QVERIFY(host.login());
        QCOMPARE(host.readUntil([](const QByteArray& b) { return b.count('\n') == 2; }), pushed);
        QCOMPARE(sim.recordsLeft(QStringLiteral("wlx")), 0);
    }

    void faults()
    {
        Simulator sim;
        const quint16 port = sim.addNetworkReader(wlx());
        Faults split;
        // An 800 ms split gap sends each answer in two parts; the greeting "Hello from WLX\r\n"
        // has 16 bytes, so the first read holds 8.
        split.splitGapMs = 800;
        sim.setFaults(QStringLiteral("wlx"), split);
        {
            NetHost host(port);
            // The greeting itself comes in two pieces: the first read holds only its first half.
            const QByteArray first = host.readUntil([](const QByteArray& b) { return !b.isEmpty(); });
            QCOMPARE(first, QByteArray("Hello fr"));
        }
        sim.setFaults(QStringLiteral("wlx"), Faults{});
        NetHost host(port);
        QVERIFY(host.login());
        Faults drop;
        // With dropAfterCommands 1 the first command is answered and the second closes the
        // connection without being logged, so only one command text remains.
        drop.dropAfterCommands = 1;
        sim.setFaults(QStringLiteral("wlx"), drop);
        QCOMPARE(host.command("V"), QByteArray("WLX 100 V2.05 STA\r\n"));
        host.socket().write("V\r");
        QVERIFY(host.waitForClose());
        QCOMPARE(sim.commandTexts(QStringLiteral("wlx")).size(), 1);

        sim.setFaults(QStringLiteral("wlx"), Faults{});
        NetHost again(port);
        QVERIFY(again.login());
        // dropConnections closes the reader's open connections from the simulator's side.
        sim.dropConnections(QStringLiteral("wlx"));
        QVERIFY(again.waitForClose());

        // Switched off behind its network: the connection opens, then nothing, whatever is sent.
        sim.setFaults(QStringLiteral("wlx"), {.switchedOff = true});
        NetHost off(port);
        // The switched-off reader still accepts the connection, which is what connectionCount
        // shows.
        QTRY_VERIFY(sim.connectionCount(QStringLiteral("wlx")) > 0);
        off.socket().write("wlx\r\ntulipbay\r\nV\r");
        QTest::qWait(700); // the simulator answers while the test waits
        QCOMPARE(off.socket().bytesAvailable(), 0);
        QVERIFY(!sim.loggedIn(QStringLiteral("wlx")));
        // The log still holds the one "V" from the earlier session, so the switched-off reader
        // logged none of what was sent to it.
        QVERIFY(sim.commandTexts(QStringLiteral("wlx")).size() == 1);
    }
};

QTEST_MAIN(TestNetworkReader)
#include "tst_networkreader.moc"
