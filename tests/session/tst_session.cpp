// The reader session: the command rules as a table (the main window's menus
// and the command line both follow them), the status bar, the line lock, the
// port image's toggle, link readiness and the choice of the current reader.
#include "FramingGate.h"
#include "LinkFixture.h"
#include "SimRig.h"
#include "core/Wait.h"
#include "link/LineClaim.h"
#include "link/NetLink.h"
#include "link/PortSettings.h"
#include "link/SerialLink.h"
#include "options/Maintenance.h"
#include "readers/Detection.h"
#include "readers/frmSelTCPReader.h"
#include "session/Availability.h"
#include "session/LineLock.h"
#include "session/ReaderSession.h"
#include "session/StatusBar.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace tikora;
using namespace tikora::test;
using readersim::LineKind;

namespace {

constexpr int LinePort = 3;

// One RS232 reader "r" on the line "line", reached as LinePort, which the
// settings now name.
AppContext& withRs232Reader(LinkFixture& f)
{
    // The line "line" is registered under LinePort, so the settings' port number opens the
    // simulated RS232 device rather than a real one.
    f.addLine(QStringLiteral("line"), LineKind::RS232, {simReader(QStringLiteral("r"))}, LinePort);
    AppContext& ctx = *f.home.ctx;
    // Without this the session would open whatever port the context held before, and the port
    // texts below ("Port: 3") would not match.
    ctx.CommSettings.Port = LinePort;
    return ctx;
}

// The menus of the menu bar a state shows, in menu bar order (the rules hide
// only Communication, TCP/IP, DC and STA/SA).
QString visibleMenus(const MenuRules& rules)
{
    // The order of this table is the order of the names in the returned string, which each
    // menuRules row's "menus" column matches word for word.
    static const QList<QPair<const char*, const char*>> menus = {
        {"Setup", "mnuSetup"},       {"Comm", "mnuComm"}, {"TCPIP", "mnuTCPIP"},
        {"Data", "mnuTerminalData"}, {"Cmd", "mnuCmd"},   {"DC", "mnuDC"},
        {"STA", "mnUSTA"},           {"Util", "mnuUtil"}, {"Help", "mnuHelp"},
    };
    QStringList shown;
    for (const auto& [label, name] : menus) {
        // A menu absent from rules.visible counts as shown, so only a menu the rules set to false
        // drops out of the string.
        if (rules.visible.value(QLatin1String(name), true))
            shown << QLatin1String(label);
    }
    // For example, with Comm, DC and STA hidden the result is "Setup TCPIP Data Cmd Util Help".
    return shown.join(QLatin1Char(' '));
}

// Callers pass type, mode and interface, but CommandState takes interface first, so the braces
// reorder them; swapping the arguments here would silently test another state.
CommandState state(int type, int mode, int interface, bool connected = false)
{
    return {qint16(interface), qint16(type), qint16(mode), connected};
}

} // namespace

// Each private slot is one test; a slot with a matching _data slot runs once per row added there,
// and QFETCH reads that row's columns.
class TestSession : public QObject
{
    Q_OBJECT
  private slots:
    // The main window's menu rules for every interface and mode, computed
    // without a window.
    void menuRules_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("interface");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("menus");
        QTest::addColumn<bool>("setTime");
        QTest::addColumn<bool>("barcode");
        QTest::addColumn<bool>("select");
        QTest::addColumn<bool>("getStatus");
        QTest::addColumn<bool>("connect");
        QTest::addColumn<bool>("disconnect");
        QTest::addColumn<bool>("password");
        QTest::addColumn<QString>("passwordTip");

        const QString login = QStringLiteral("Set Login Data");
        const QString keep; // the tip is left as it is
        // type mode interface connected | menus | SetTime Barcode Select Status Connect Disconnect | Password
        QTest::newRow("RS232 J KVT") << 0 << 0 << 0 << false << "Setup Comm Data Cmd Util Help" << false
                                     << true << false << false << false << false << false << keep;
        QTest::newRow("RS232 DC KVT") << 0 << 1 << 0 << false << "Setup Comm Data Cmd DC Util Help" << true
                                      << true << false << false << false << false << true << keep;
        QTest::newRow("RS232 STA KVT") << 0 << 2 << 0 << false << "Setup Comm Data Cmd STA Util Help" << true
                                       << true << false << false << false << false << false << keep;
        QTest::newRow("RS232 SA KVT") << 0 << 3 << 0 << false << "Setup Comm Data Cmd STA Util Help" << true
                                      << true << false << false << false << false << false << keep;
        // RS485 rows differ from their RS232 twins only in Select, which is enabled on RS485 and
        // TCP/IP and disabled on RS232.
        QTest::newRow("RS485 J KVT") << 0 << 0 << 1 << false << "Setup Comm Data Cmd Util Help" << false
                                     << true << true << false << false << false << false << keep;
        QTest::newRow("RS485 DC KVT") << 0 << 1 << 1 << false << "Setup Comm Data Cmd DC Util Help" << true
                                      << true << true << false << false << false << true << keep;
        QTest::newRow("RS485 STA KVT") << 0 << 2 << 1 << false << "Setup Comm Data Cmd STA Util Help" << true
                                       << true << true << false << false << false << false << keep;
        QTest::newRow("RS485 SA WLX") << 1 << 3 << 1 << false << "Setup Comm Data Cmd STA Util Help" << true
                                      << false << true << false << false << false << false << keep;
        QTest::newRow("RS232 J WLX") << 1 << 0 << 0 << false << "Setup Comm Data Cmd Util Help" << false
                                     << false << false << false << false << false << false << keep;
        // On TCP/IP the TCPIP menu replaces Comm and GetStatus is enabled; Password gets the login
        // tip in every TCP/IP row except DC, where the tip is kept.
        QTest::newRow("TCP/IP J KVT") << 0 << 0 << 2 << false << "Setup TCPIP Data Cmd Util Help" << false
                                      << true << true << true << true << false << true << login;
        QTest::newRow("TCP/IP DC KVT") << 0 << 1 << 2 << false << "Setup TCPIP Data Cmd DC Util Help" << true
                                       << true << true << true << true << false << true << keep;
        QTest::newRow("TCP/IP STA WLX") << 1 << 2 << 2 << false << "Setup TCPIP Data Cmd STA Util Help"
                                        << true << false << true << true << true << false << true << login;
        // Once connected, Connect and Disconnect swap: Connect is disabled and Disconnect enabled.
        QTest::newRow("TCP/IP SA WLX connected")
            << 1 << 3 << 2 << true << "Setup TCPIP Data Cmd STA Util Help" << true << false << true << true
            << false << true << true << login;
    }

    void menuRules()
    {
        QFETCH(int, type);
        QFETCH(int, mode);
        QFETCH(int, interface);
        QFETCH(bool, connected);
        QFETCH(QString, menus);
        QFETCH(bool, setTime);
        QFETCH(bool, barcode);
        QFETCH(bool, select);
        QFETCH(bool, getStatus);
        QFETCH(bool, connect);
        QFETCH(bool, disconnect);
        QFETCH(bool, password);
        QFETCH(QString, passwordTip);

        // menuRules is a pure function of the state, so no window is built; it returns visibility,
        // enabled rules and the password tip.
        const MenuRules r = tikora::menuRules(state(type, mode, interface, connected));
        // An item the rules do not mention counts as enabled, matching how visibleMenus treats
        // menus.
        const auto rule = [&r](const char* name) { return r.rules.value(QLatin1String(name), true); };
        QCOMPARE(visibleMenus(r), menus);
        QCOMPARE(r.visible.value(QStringLiteral("mnuCmdSetTime"), true), setTime);
        // The SetTime item and its separator mnuCmdDash0 are expected to appear and disappear
        // together.
        QCOMPARE(r.visible.value(QStringLiteral("mnuCmdDash0"), true), setTime);
        QCOMPARE(rule("mnuCmdStpBarcodes"), barcode);
        QCOMPARE(rule("Select"), select);
        // mnuCommSelReader is checked only off TCP/IP, where the rows show the Comm menu that
        // holds it.
        if (interface != TcpIp)
            QCOMPARE(rule("mnuCommSelReader"), select);
        QCOMPARE(rule("mnuCmdGetStatus"), getStatus);
        // The Connect and Disconnect items are checked only on TCP/IP, where the rows show the
        // TCPIP menu.
        if (interface == TcpIp) {
            QCOMPARE(rule("mnuTCPIPConnect"), connect);
            QCOMPARE(rule("mnuTCPIPDisconnect"), disconnect);
        }
        // These two items are enabled in every row, whatever the interface, mode or connection.
        QVERIFY(rule("mnuCmdAddID"));
        QVERIFY(rule("mnuDCGetTotalRec")); // DC totals read over the serial line on every interface
        QCOMPARE(rule("Password"), password);
        QCOMPARE(r.passwordTip, passwordTip);
    }

    // The Password button's state carries over where the rules leave it alone.
    void passwordButtonAcrossModeChanges()
    {
        const auto password = [](const MenuRules& r) {
            return r.rules.value(QStringLiteral("Password"), true);
        };
        const MenuRules serialDC = tikora::menuRules(state(KVT, ModeDC, RS232));
        QVERIFY(password(serialDC));
        // The second argument passes the previous rules in; moving from DC to STA on a serial line
        // turns Password off even though it was on.
        QVERIFY(!password(tikora::menuRules(state(KVT, ModeSTA, RS232), serialDC.rules))); // serial: disabled

        const MenuRules tcpDC = tikora::menuRules(state(KVT, ModeDC, TcpIp));
        // On TCP/IP the STA rules leave Password as the DC rules set it (on) and still set the
        // login tip.
        const MenuRules tcpSTA = tikora::menuRules(state(KVT, ModeSTA, TcpIp), tcpDC.rules);
        QVERIFY(password(tcpSTA)); // TCP/IP: kept
        QCOMPARE(tcpSTA.passwordTip, QStringLiteral("Set Login Data"));

        // A button the serial rules disabled stays disabled on TCP/IP.
        const MenuRules serialSTA = tikora::menuRules(state(KVT, ModeSTA, RS232), serialDC.rules);
        // The carried value wins on TCP/IP in both directions: an off from the serial STA rules
        // stays off.
        QVERIFY(!password(tikora::menuRules(state(KVT, ModeSTA, TcpIp), serialSTA.rules)));
    }

    // What the command line is refused, by the same rules: a command whose
    // menu is hidden or whose item is disabled is not offered.
    void commandAvailability_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("interface");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("refusal"); // "" offered
        using C = ReaderCommand;
        // ReaderVersion is offered in every state tried; the other rows pair one offered and one
        // refused state per command.
        QTest::newRow("version anywhere") << int(C::ReaderVersion) << int(RS485) << int(ModeJ) << "";
        QTest::newRow("status on TCP/IP") << int(C::NetworkStatus) << int(TcpIp) << int(ModeSTA) << "";
        QTest::newRow("status on RS232")
            << int(C::NetworkStatus) << int(RS232) << int(ModeSTA)
            << "The network status is read from a network reader; the interface is RS232.";
        QTest::newRow("network settings on RS485")
            << int(C::NetworkSettings) << int(RS485) << int(ModeDC)
            << "The network settings are read from a network reader; the interface is RS485.";
        QTest::newRow("DC totals on RS232") << int(C::TraxTotals) << int(RS232) << int(ModeDC) << "";
        // TraxTotals is refused on TCP/IP even in DC, while the menu rules keep mnuDCGetTotalRec
        // enabled there.
        QTest::newRow("DC totals on TCP/IP") << int(C::TraxTotals) << int(TcpIp) << int(ModeDC)
                                             << "Data-collector totals are read over a serial line.";
        QTest::newRow("DC totals of STA")
            << int(C::TraxTotals) << int(RS232) << int(ModeSTA)
            << "Data-collector totals are read from readers in mode DC; the reader mode is STA.";
        QTest::newRow("record size of SA")
            << int(C::TraxRecordSize) << int(RS485) << int(ModeSA)
            << "The record size is set on readers in mode DC; the reader mode is SA.";
        QTest::newRow("access totals of J")
            << int(C::AccessTotals) << int(RS232) << int(ModeJ) << "Readers in mode J keep no totals.";
        QTest::newRow("access totals of SA on TCP/IP")
            << int(C::AccessTotals) << int(TcpIp) << int(ModeSA) << "";
        QTest::newRow("add card of DC")
            << int(C::AddCard) << int(RS232) << int(ModeDC)
            << "Card data is kept by readers in mode STA or SA; the reader mode is DC.";
        QTest::newRow("remove card of STA") << int(C::RemoveCard) << int(RS485) << int(ModeSTA) << "";
        QTest::newRow("purge DC") << int(C::Purge) << int(RS232) << int(ModeDC) << "";
        QTest::newRow("purge SA")
            << int(C::Purge) << int(RS232) << int(ModeSA)
            << "Readers in mode J and SA send their records by themselves: they keep no "
               "records to purge.";
    }

    void commandAvailability()
    {
        QFETCH(int, command);
        QFETCH(int, interface);
        QFETCH(int, mode);
        QFETCH(QString, refusal);
        // The type is always KVT here; unavailable returns no value when the command is offered,
        // and the refusal text otherwise.
        const auto why = unavailable(ReaderCommand(command), state(KVT, mode, interface));
        // An absent refusal becomes a default QString, which compares equal to the rows' "" for
        // offered commands.
        QCOMPARE(why.value_or(QString()), refusal);
    }

    // Where "All readers" is offered, for each kind of work: the windows'
    // choice and the command line's flag follow the same rows.
    void allReadersRule_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("interface");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("refusal"); // "" offered
        using C = ReaderCommand;
        const QString pollNetwork =
            QStringLiteral("Network readers are polled together in stand-alone (STA) mode only.");
        const QString serialOnly = QStringLiteral("All readers are served on a serial line; over TCP/IP only "
                                                  "the connected network reader is reached.");
        // PollAllReaders is offered on both serial interfaces in every mode tried, and on TCP/IP
        // in STA only.
        QTest::newRow("poll RS485 STA") << int(C::PollAllReaders) << int(RS485) << int(ModeSTA) << "";
        QTest::newRow("poll RS485 J") << int(C::PollAllReaders) << int(RS485) << int(ModeJ) << "";
        QTest::newRow("poll RS485 SA") << int(C::PollAllReaders) << int(RS485) << int(ModeSA) << "";
        QTest::newRow("poll RS232 STA") << int(C::PollAllReaders) << int(RS232) << int(ModeSTA) << "";
        QTest::newRow("poll RS232 DC") << int(C::PollAllReaders) << int(RS232) << int(ModeDC) << "";
        QTest::newRow("poll TCP/IP STA") << int(C::PollAllReaders) << int(TcpIp) << int(ModeSTA) << "";
        QTest::newRow("poll TCP/IP J") << int(C::PollAllReaders) << int(TcpIp) << int(ModeJ) << pollNetwork;
        QTest::newRow("poll TCP/IP DC") << int(C::PollAllReaders) << int(TcpIp) << int(ModeDC) << pollNetwork;
        QTest::newRow("lists RS485 STA") << int(C::AccessAllReaders) << int(RS485) << int(ModeSTA) << "";
        QTest::newRow("lists RS232 SA") << int(C::AccessAllReaders) << int(RS232) << int(ModeSA) << "";
        // Access lists and clocks for all readers are refused on TCP/IP in each mode tried, with
        // the same serialOnly text.
        QTest::newRow("lists TCP/IP STA")
            << int(C::AccessAllReaders) << int(TcpIp) << int(ModeSTA) << serialOnly;
        QTest::newRow("clocks RS485 DC") << int(C::ClockAllReaders) << int(RS485) << int(ModeDC) << "";
        QTest::newRow("clocks RS232 STA") << int(C::ClockAllReaders) << int(RS232) << int(ModeSTA) << "";
        QTest::newRow("clocks TCP/IP STA")
            << int(C::ClockAllReaders) << int(TcpIp) << int(ModeSTA) << serialOnly;
        QTest::newRow("clocks TCP/IP SA")
            << int(C::ClockAllReaders) << int(TcpIp) << int(ModeSA) << serialOnly;
    }

    // Runs the commandAvailability body on allReadersRule_data's rows: the columns share names and
    // types, so its QFETCH reads this test's current row.
    void allReadersRule() { commandAvailability(); }

    void statusBarTexts_data()
    {
        QTest::addColumn<int>("interface");
        QTest::addColumn<int>("address");
        QTest::addColumn<bool>("open");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<bool>("netConnected");
        QTest::addColumn<QStringList>("panels");
        QTest::addColumn<int>("image");
        // The port image has three outcomes; only serial rows change it, to Connected or
        // NotConnected after `open`.
        const int connected = int(StatusBarTexts::PortImage::Connected);
        const int notConnected = int(StatusBarTexts::PortImage::NotConnected);
        const int unchanged = int(StatusBarTexts::PortImage::Unchanged);
        // On RS232 the reader address is not shown: address 5 still gives "Address: None".
        QTest::newRow("RS232 open") << int(RS232) << 5 << true << "" << false
                                    << QStringList{"Reader: R1", "Port: 2 - OPEN ", "Settings: 9600,n,8,1",
                                                   "Address: None", "Status: "}
                                    << connected;
        // On RS485 the address is padded to three digits (7 gives "007"), and a closed port shows
        // CLOSED and the NotConnected image.
        QTest::newRow("RS485 address 7 closed")
            << int(RS485) << 7 << false << "" << false
            << QStringList{"Reader: R1", "Port: 2 - CLOSED ", "Settings: 9600,n,8,1", "Address: 007",
                           "Status: "}
            << notConnected;
        // NoReaderChosen on RS485 shows "None" just as RS232 does.
        QTest::newRow("RS485 none chosen") << int(RS485) << int(NoReaderChosen) << true << "" << false
                                           << QStringList{"Reader: R1", "Port: 2 - OPEN ",
                                                          "Settings: 9600,n,8,1", "Address: None", "Status: "}
                                           << connected;
        // On TCP/IP the port panel comes from the IP text: without a ":port" part it shows 23, and
        // the status follows netConnected.
        QTest::newRow("TCP/IP connected")
            << int(TcpIp) << 0 << false << "10.0.0.9" << true
            << QStringList{"Reader: Gate", "Port: 23", "Settings: ", "Address: 10.0.0.9", "Status: Connected"}
            << unchanged;
        QTest::newRow("TCP/IP own port")
            << int(TcpIp) << 0 << false << "10.0.0.9:2323" << false
            << QStringList{"Reader: Gate", "Port: 2323", "Settings: ", "Address: 10.0.0.9:2323",
                           "Status: Not Connected"}
            << unchanged;
        // With an empty IP every panel is left blank after its label, even with a reader name set
        // and the connection flag on.
        QTest::newRow("TCP/IP no reader")
            << int(TcpIp) << 0 << false << "" << true
            << QStringList{"Reader: ", "Port: ", "Settings: ", "Address: ", "Status: "} << unchanged;
    }
    void statusBarTexts()
    {
        QFETCH(int, interface);
        QFETCH(int, address);
        QFETCH(bool, open);
        QFETCH(QString, ip);
        QFETCH(bool, netConnected);
        QFETCH(QStringList, panels);
        QFETCH(int, image);
        ScriptedOperator op;
        FixedClock clock;
        AppContext ctx(op, clock);
        ctx.CommSettings.Interface = qint16(interface);
        // CurrentReader takes its ID and address here; the ID "R1" shows on serial interfaces and
        // the net reader's name on TCP/IP.
        ctx.CurrentReader = {QStringLiteral("R1"), qint16(address)};
        ctx.CurrentNetReader.Name = QStringLiteral("Gate");
        ctx.CurrentNetReader.IPAddress = ip;
        ctx.NetConnected = netConnected;
        // The open state and the port number 2 are passed in directly, so no link or port is
        // involved in this test.
        const StatusBarTexts t = ComputeStatusBar(ctx, open, 2, netConnected);
        QCOMPARE((QStringList{t.id, t.port, t.settings, t.address, t.status}), panels);
        QCOMPARE(int(t.image), image);
    }

    // An open port shows the number in effect (the fallback for unusable
    // settings); a closed one the number saved, also right after a change.
    void statusBarPortNumber()
    {
        LinkFixture f;
        AppContext& ctx = withRs232Reader(f);
        // The fallback port is mapped to the same simulated device, so opening with unusable
        // settings still succeeds and reaches the line.
        f.mapPort(FallbackPort, f.simulator().devicePath(QStringLiteral("line")));
        ReaderSession session(ctx);
        QVERIFY(session.OpenPort());
        QCOMPARE(UpdateStatusBar(session).port, QStringLiteral("Port: 3 - OPEN "));
        // The parity "x" makes the settings unusable, so the reopened port shows the fallback's
        // number, 2, not the saved 3.
        ctx.CommSettings.Settings = QStringLiteral("9600,x,8,1");
        QVERIFY(session.OpenPort());
        QCOMPARE(UpdateStatusBar(session).port, QStringLiteral("Port: 2 - OPEN "));
        QVERIFY(session.ClosePort());
        // Closed, the panel shows the saved number 3 again, though the port last opened was the
        // fallback.
        QCOMPARE(UpdateStatusBar(session).port, QStringLiteral("Port: 3 - CLOSED "));
        ctx.CommSettings.Port = 5;
        // A new saved number shows at once on a closed port, without reopening.
        QCOMPARE(UpdateStatusBar(session).port, QStringLiteral("Port: 5 - CLOSED "));
    }

    void secondExchangeDuringAWaitIsRefused()
    {
        LinkFixture f;
        AppContext& ctx = withRs232Reader(f);
        // The receive below must still be waiting when the 20 ms timer fires, so the nested calls
        // run while outer holds the line.
        ctx.CommSettings.PollTimeOut = 50;
        ctx.CommSettings.MachineSpeed = 0;
        ReaderSession session(ctx);
        SerialLink& link = session.serial();
        QVERIFY(link.OpenPort());

        LineLock outer(session);
        QVERIFY(outer.acquired());
        QVERIFY(session.lineBusy());
        // Each flag starts true, so a timer callback that never ran fails the checks below instead
        // of passing them.
        bool nestedSent = true;
        bool nestedNetSent = true;
        bool nestedLock = true;
        bool nestedTransaction = true;
        bool nestedClose = true;
        // Bound to link's lifetime; the lambda runs from the event loop that session.receive keeps
        // turning while it waits.
        QTimer::singleShot(20, &link, [&] {
            nestedLock = LineLock(session).acquired();
            // Even the Ready::AsIs form, which a transaction uses, is refused while the outer lock
            // is held.
            nestedTransaction = LineLock(session, LineLock::Ready::AsIs).acquired();
            nestedSent = session.send(ReaderTarget::unaddressed(), {"V"});
            // One guard for both links: the network link refuses too, before
            // it would find itself unconnected.
            nestedNetSent = session.send(ReaderTarget::network(), {"V"});
            // Closing the port is refused too; the port stays open, as checked below.
            nestedClose = link.ClosePort();
        });
        // The receive times out empty because the nested send was refused and the simulator got no
        // bytes.
        QCOMPARE(session.receive(ReaderTarget::unaddressed(), AnswerShape::line()).bytes,
                 QByteArray()); // the nested send put nothing on the line
        QVERIFY(!nestedLock);
        QVERIFY(!nestedTransaction);
        QVERIFY(!nestedSent);
        QVERIFY(!nestedNetSent);
        QVERIFY(!nestedClose);
        QVERIFY(link.isOpen());
        QCOMPARE(f.simulator().bytesReceived(QStringLiteral("line")), QByteArray());
        // The quiet lock tells nobody; everything else tells once.
        QCOMPARE(f.home.op.texts(), QStringList(4, QString::fromLatin1(LineBusyText)));
    }

    // A run that keeps its lines (the command line) holds the serial line
    // while detection closes the port, opens it at each setting it tries
    // and opens the configured port again: another program waiting for the
    // line gets it only when the run ends. The windows' session gives the
    // line up as soon as the port is closed.
    void detectionKeepsTheRunsLine()
    {
        LinkFixture f;
        AppContext& ctx = withRs232Reader(f);
        // The serial line's claim is a lock file, so another process can test it with the flock
        // tool.
        const QString lockFile = LineClaim::lockFile(LineClaim::serialLine(portDevice(ctx, LinePort)));
        const auto othersFindItFree = [&] {
            // flock -n exits 0 only when the lock can be taken at once, that is, when no session
            // holds the line.
            return QProcess::execute(QStringLiteral("flock"), {"-n", lockFile, "true"}) == 0;
        };
        {
            // A windows session holds the line exactly while its port is open.
            ReaderSession windows(ctx);
            QVERIFY(windows.OpenPort());
            QVERIFY(!othersFindItFree());
            QVERIFY(windows.ClosePort());
            QVERIFY(othersFindItFree());
        }

        auto run = std::make_unique<ReaderSession>(ctx);
        // From here the run holds the line itself, so the closes and opens during detection do not
        // release it.
        QVERIFY(run->holdLineForRun(0));
        QVERIFY(run->OpenPort());
        // Another program that waits for the line: it takes it the moment it is free.
        QProcess waiter;
        // This flock blocks until the line is free, then prints "took"; the long sleep keeps it
        // holding the lock afterwards.
        waiter.start(QStringLiteral("flock"), {lockFile, "-c", "echo took; sleep 30"});
        QVERIFY(waiter.waitForStarted());
        // No output within 300 ms shows the waiter is still blocked behind the run.
        QVERIFY(!waiter.waitForReadyRead(300));
        DetectRequest request;
        request.port = LinePort;
        FramingGate gate(f.simulator(), QStringLiteral("r"), request);
        int probes = 0;
        const DetectOutcome out =
            DetectReaderSettings(*run, request, [&](const QString& settings, int address) {
                ++probes;
                gate.hook()(settings, address);
            });
        // The result starts with the port number, then the baud rate, parity, data and stop bits
        // that were found.
        QCOMPARE(out.result, QStringLiteral("%1,9600,n,8,1,-1").arg(LinePort));
        QCOMPARE(probes, 6); // 19200 thrice, then 9600 with even, odd and no parity
        // Detection leaves the configured port open again, as the run had it.
        QVERIFY(run->portOpen());
        QVERIFY(run->ClosePort());
        // Closing the port does not free the line while the run holds it: the waiter stays
        // blocked.
        QVERIFY(!waiter.waitForReadyRead(300));
        QCOMPARE(waiter.state(), QProcess::Running);
        // Destroying the session ends the run's hold, and the waiter takes the line and prints.
        run.reset(); // the run ends
        QVERIFY(waiter.waitForReadyRead(5000));
        QCOMPARE(waiter.readAllStandardOutput(), QByteArray("took\n"));
        // The waiter would otherwise sleep for 30 s holding the lock.
        waiter.kill();
        waiter.waitForFinished();
    }

    void togglePort()
    {
        LinkFixture f;
        AppContext& ctx = withRs232Reader(f);
        ReaderSession session(ctx);
        // With the port closed, the first toggle opens it.
        QCOMPARE(session.TogglePort(), ReaderSession::Toggle::Done);
        QVERIFY(session.portOpen());
        {
            LineLock busy(session);
            // Refused while the line is in use.
            QCOMPARE(session.TogglePort(), ReaderSession::Toggle::Busy);
            QVERIFY(session.portOpen());
            QCOMPARE(f.home.op.texts(), QStringList{QString::fromLatin1(LineBusyText)});
        }
        // Once the lock is released, the same toggle closes the port.
        QCOMPARE(session.TogglePort(), ReaderSession::Toggle::Done);
        QVERIFY(!session.portOpen());

        // TCP/IP without a connection: the caller opens the network reader
        // selection, not modal; nothing modal is opened here.
        ctx.CommSettings.Interface = TcpIp;
        // Only the result tells the caller to offer the selection; the operator's selection count
        // stays 0.
        QCOMPARE(session.TogglePort(), ReaderSession::Toggle::ChooseNetReader);
        QCOMPARE(f.home.op.netReaderSelections, 0);
        QVERIFY(!session.portOpen());
    }

    // A command run while no network reader is connected offers the
    // selection; a reader connected from there greets and logs in (the
    // command does not hold the line meanwhile), and the selection window
    // closes by itself soon after "Access Granted".
    void connectingFromACommandsSelection()
    {
        SimRig rig(SimRig::Line::Tcp);
        // The rig's net reader is not connected at start, so the command below finds no
        // connection.
        QVERIFY(rig.start(-1, false));
        ReaderSession& session = rig.session();
        QElapsedTimer sinceGranted;
        // The time of the "Access Granted" message is recorded so that the closing delay can be
        // measured after selectModal returns.
        rig.op().onShow = [&](const ScriptedOperator::Shown& shown) {
            if (shown.message.text.endsWith(QStringLiteral("Access Granted")))
                sinceGranted.start();
        };
        bool closedByItself = true;
        qint64 closedAfterMs = -1;
        // Runs when the command offers the reader selection, and stands in for the operator using
        // the modal window.
        rig.op().onSelectNetReader = [&] {
            // Queued, it runs only after selectModal's own event loop has started and the window
            // is the active modal widget.
            QTimer::singleShot(0, [] {
                auto* window = qobject_cast<frmSelTCPReader*>(QApplication::activeModalWidget());
                QVERIFY(window);
                window->cboReaderLst->setCurrentIndex(1);
                window->cmdConnect->click();
            });
            // Only a window that never closes by itself is closed from here.
            QTimer safety;
            safety.setSingleShot(true);
            // If the window has not closed within 20 s, it is closed here and the test fails on
            // closedByItself.
            QObject::connect(&safety, &QTimer::timeout, [&] {
                closedByItself = false;
                if (QWidget* window = QApplication::activeModalWidget())
                    window->close();
            });
            safety.start(20000);
            // Blocks until the window closes; the connect button's greeting and login happen
            // inside this call.
            frmSelTCPReader::selectModal(session);
            if (sinceGranted.isValid())
                closedAfterMs = sinceGranted.elapsed();
        };
        // The command that offered the selection still fails, but the connection made from the
        // selection remains.
        QCOMPARE(GetReaderVersion(session), Outcome::Failed);
        QVERIFY(closedByItself);
        QVERIFY(rig.ctx().NetConnected);
        QVERIFY(rig.sim().loggedIn(SimRig::readerName()));
        // The prompt comes from the failed command, the greeting from the connection made in the
        // window.
        QCOMPARE(rig.op().texts(), (QStringList{"Please connect to the reader! Then try again.",
                                                "Connection to the server is successful\r\nAccess Granted"}));
        // The window's timer looks every connectTimerMs (10 ms in the tests).
        QVERIFY2(closedAfterMs >= 0 && closedAfterMs < 1000, qPrintable(QString::number(closedAfterMs)));
        // The next command finds the connection.
        rig.op().clear();
        // Cleared first so that only this command's messages would show; it now runs over the
        // connection made above.
        QCOMPARE(GetReaderVersion(session), Outcome::Done);
    }

    // Only reader addresses are chosen: any other value would frame for
    // another reader. Choosing as the default stores it with the record.
    void selectingAReader()
    {
        SimRig rig(SimRig::Line::RS485, readersim::ReaderMode::STA, {7});
        // The rig starts with no reader chosen, so the session is not addressed until a valid
        // selection.
        QVERIFY(rig.start(NoReaderChosen, false));
        ReaderSession& session = rig.session();
        QSignalSpy changed(&session, &ReaderSession::stateChanged);
        const QString outside = QStringLiteral("The address of this reader is not between 0 and 126.");
        // 127 lies outside 0 to 126, and an empty QVariant gets the same refusal; neither changes
        // the reader or emits stateChanged.
        QCOMPARE(session.selectReader(127, QStringLiteral("X"), true).value_or(Problem()).text, outside);
        QCOMPARE(session.selectReader(QVariant(), QStringLiteral("X"), true).value_or(Problem()).text,
                 outside);
        QCOMPARE(rig.ctx().CurrentReader.Address, NoReaderChosen);
        QVERIFY(changed.isEmpty());
        QVERIFY(!session.isAddressed());

        // A successful selection returns no problem, sets the reader, stores the default, and
        // emits stateChanged once.
        QVERIFY(!session.selectReader(7, QStringLiteral("Gate"), true));
        QCOMPARE(rig.ctx().CurrentReader.Address, qint16(7));
        QCOMPARE(rig.ctx().CurrentReader.ID, QStringLiteral("Gate"));
        // The third argument true makes the choice the default, stored under Reader/DefaultAddr as
        // text.
        QCOMPARE(rig.ctx().SettingsDb.value(QStringLiteral("Reader"), QStringLiteral("DefaultAddr")),
                 QStringLiteral("7"));
        QCOMPARE(changed.count(), 1);
        QVERIFY(session.isAddressed());
        // Once addressed, frame builds the command for address 7 rather than the unaddressed form.
        QCOMPARE(session.frame("V"), QByteArray("\x87\x02V\x03"));
    }
};

QTEST_MAIN(TestSession)
#include "tst_session.moc"
