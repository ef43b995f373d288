// The serial port and the serial exchange primitives against the reader
// simulator on a real pseudo-terminal.
#include "LinkFixture.h"
#include "core/ControlChars.h"
#include "core/SettingRules.h"
#include "core/Wait.h"
#include "link/LineGuard.h"
#include "link/PortSettings.h"
#include "link/SerialLink.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

using namespace tikora;
using namespace tikora::test;
using readersim::LineKind;

namespace {

// The port number the settings use; the fixture maps it to the pseudo-terminal of the simulated
// line.
constexpr int LinePort = 3;

// One RS232 reader "r" on the line "line", reached as LinePort, which the
// settings now name.
AppContext& withRs232Reader(LinkFixture& f)
{
    // addLine also returns the line's device path, which is not needed here.
    f.addLine(QStringLiteral("line"), LineKind::RS232, {simReader(QStringLiteral("r"))}, LinePort);
    AppContext& ctx = *f.home.ctx;
    ctx.CommSettings.Port = LinePort;
    return ctx;
}

// A pseudo-terminal whose master side nobody reads: what the program writes
// never drains once the terminal's buffer is full.
struct DeafTerminal
{
    DeafTerminal()
    {
        // Standard POSIX steps to get a usable master; any failure aborts the whole test run.
        // ptsname gives the device path the program opens as its port.
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
            qFatal("no pseudo-terminal");
        path = QString::fromLocal8Bit(ptsname(master));
    }
    ~DeafTerminal() { hangUp(); }
    // Closing the master hangs up the terminal for whoever holds the other side. The descriptor is
    // set to -1 so the destructor does not close it twice.
    void hangUp()
    {
        if (master >= 0)
            ::close(master);
        master = -1;
    }
    // Copying would let two objects close the same descriptor.
    Q_DISABLE_COPY_MOVE(DeafTerminal)
    int master = -1;
    QString path;
};

} // namespace

class TestSerialLink : public QObject
{
    Q_OBJECT
  private slots:
    // A line settings text typed for the setting is taken exactly when the
    // serial port takes it.
    void settingCheckAgreesWithThePort()
    {
        // Valid and invalid texts are mixed. CheckSetting's result is negated, so a false result
        // counts as accepted. Each text must be accepted by both the port parser and the setting
        // check, or by neither.
        for (const char* text :
             {"9600,n,8,1", "19200,e,7,1", "300,o,7,2", "115200,N,8,1.5", " 2400 , e , 7 , 1 ", "9600,x,8,1",
              "9600,n,9,1", "9600,n,8,3", "49,n,8,1", "abc,n,8,1", "9600,n,8", "9600,n,8,1,1", ""}) {
            const bool port = PortSettings::parse(QLatin1String(text)).has_value();
            const bool setting =
                !CheckSetting(setting::Communication, QStringLiteral("Settings"), QLatin1String(text));
            // The text itself is the failure message, so a disagreement names the text.
            QVERIFY2(port == setting, text);
        }
    }

    void openTwiceOpensOnceAndAcksOnlyThen()
    {
        LinkFixture f;
        // An RS485 bus with a reader at address 7.
        f.addLine(QStringLiteral("bus"), LineKind::RS485, {simReader(QStringLiteral("r7"), 7)}, LinePort);
        AppContext& ctx = *f.home.ctx;
        ctx.CommSettings.Interface = RS485;
        ctx.CommSettings.Port = LinePort;
        ctx.CommSettings.MachineSpeed = 0;
        LineGuard lineGuard(ctx);
        SerialLink link(ctx, lineGuard);
        QSignalSpy opened(&link, &SerialLink::portStateChanged);

        QVERIFY(link.OpenPort());
        QVERIFY(link.OpenPort());
        // Two OpenPort calls give one open (one portStateChanged) and exactly two ACK bytes on the
        // bus.
        QVERIFY(
            pumpUntil([&] { return f.simulator().bytesReceived(QStringLiteral("bus")).size() >= 2; }, 5000));
        // A deliberately failing condition, used only to wait 100 ms so that any extra byte would
        // show up in the comparison.
        pumpUntil([] { return false; }, 100); // room for any further (wrong) bytes to arrive
        QCOMPARE(f.simulator().bytesReceived(QStringLiteral("bus")), QByteArray(2, ctl::ACK));
        QCOMPARE(opened.count(), 1);
        QVERIFY(f.simulator().hostPresent(QStringLiteral("bus")));
        QVERIFY(f.home.op.transcript.isEmpty());

        QVERIFY(link.ClosePort());
        QVERIFY(!link.isOpen());
        QVERIFY(!link.ClosePort()); // a closed port: false, nothing changes
        // Two signals: the open and the close.
        QCOMPARE(opened.count(), 2);
    }

    void changedSettingsReopenAndBadOnesFallBack()
    {
        LinkFixture f;
        const QString path =
            f.addLine(QStringLiteral("line"), LineKind::RS232, {simReader(QStringLiteral("r"))}, LinePort);
        // The fallback port is mapped to the same line, so the fallback open is heard by the same
        // simulated host.
        f.mapPort(FallbackPort, path);
        AppContext& ctx = *f.home.ctx;
        ctx.CommSettings.Interface = RS232;
        ctx.CommSettings.Port = LinePort;
        ctx.CommSettings.Settings = QStringLiteral("9600,n,8,1");
        LineGuard lineGuard(ctx);
        SerialLink link(ctx, lineGuard);
        QSignalSpy state(&link, &SerialLink::portStateChanged);

        QVERIFY(link.OpenPort());
        // QTRY because the simulator sees the new baud rate only after the event loop runs.
        QTRY_COMPARE(f.simulator().hostBaud(QStringLiteral("line")), 9600);
        ctx.CommSettings.Settings = QStringLiteral("19200,e,7,2");
        QVERIFY(link.OpenPort());
        // Changed settings close and reopen the port, adding two signals to the first open.
        QCOMPARE(state.count(), 3); // open, close, open
        QCOMPARE(link.settingsText(), QStringLiteral("19200,e,7,2"));
        QTRY_COMPARE(f.simulator().hostBaud(QStringLiteral("line")), 19200);

        // Unusable settings: the port runs on port 2 with "9600,n,8,1"; the
        // stored values stay, and the next OpenPort does not reopen again.
        ctx.CommSettings.Settings = QStringLiteral("9600,x,8,1");
        QVERIFY(link.OpenPort());
        QCOMPARE(link.portNumber(), FallbackPort);
        QCOMPARE(link.settingsText(), FallbackSettings);
        QCOMPARE(ctx.CommSettings.Settings, QStringLiteral("9600,x,8,1"));
        QTRY_COMPARE(f.simulator().hostBaud(QStringLiteral("line")), 9600);
        // OpenPort again with the same unusable settings must not reopen, so the signal count
        // stays the same.
        const int before = state.count();
        QVERIFY(link.OpenPort());
        QCOMPARE(state.count(), before);
    }

    void portSettingsTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        // Parity may be n, e or o in either case; data bits go up to 8 and stop bits may be 1, 1.5
        // or 2. A baud rate and exactly four fields are required.
        QTest::newRow("classic") << "9600,n,8,1" << true;
        QTest::newRow("even 7 2") << "19200,E,7,2" << true;
        QTest::newRow("odd 1.5") << "2400,o,5,1.5" << true;
        QTest::newRow("spaces") << " 9600 , n , 8 , 1 " << true;
        QTest::newRow("parity x") << "9600,x,8,1" << false;
        QTest::newRow("9 bits") << "9600,n,9,1" << false;
        QTest::newRow("3 stop") << "9600,n,8,3" << false;
        QTest::newRow("no baud") << ",n,8,1" << false;
        QTest::newRow("three fields") << "9600,n,8" << false;
        QTest::newRow("empty") << "" << false;
    }
    void portSettingsTexts()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(PortSettings::parse(text).has_value(), valid);
    }

    // The system's words for a line error, as line events; other errors are none.
    void systemLineErrors_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("event"); // 0: none
        QTest::newRow("parity") << "Parity error" << int(LineEvent::Parity);
        QTest::newRow("framing") << "A framing error was detected" << int(LineEvent::Framing);
        QTest::newRow("overrun") << "Overrun Error" << int(LineEvent::Overrun);
        QTest::newRow("overflow") << "Receive buffer overflow" << int(LineEvent::RxOverflow);
        QTest::newRow("break") << "Break condition on the line" << int(LineEvent::Break);
        QTest::newRow("device gone") << "Input/output error" << 0;
        QTest::newRow("nothing") << "No error" << 0;
    }
    void systemLineErrors()
    {
        QFETCH(QString, text);
        QFETCH(int, event);
        // value_or maps "no event" to 0, which matches the rows that expect none.
        QCOMPARE(int(lineEventOf(text).value_or(LineEvent(0))), event);
    }

    void receiveSerial()
    {
        LinkFixture f;
        f.addLine(QStringLiteral("line"), LineKind::RS232, {simReader(QStringLiteral("r"))}, LinePort);
        AppContext& ctx = *f.home.ctx;
        ctx.CommSettings.Interface = RS232;
        ctx.CommSettings.Port = LinePort;
        // PollTimeOut is the length of one receive attempt: 50 ms here, so six attempts of silence
        // last at least 300 ms.
        ctx.CommSettings.PollTimeOut = 50;
        ctx.CommSettings.MachineSpeed = 0;
        LineGuard lineGuard(ctx);
        SerialLink link(ctx, lineGuard);
        QVERIFY(link.OpenPort());

        // Nothing on the line: silence once all six attempts have passed.
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(link.ReceiveSerial(AnswerShape::line()).status, Answer::Status::Silent);
        QVERIFY(clock.elapsed() >= SerialLink::ReceiveAttempts * 50);

        // An answer in two pieces 150 ms apart (three attempts): read whole.
        f.simulator().setFaults(QStringLiteral("r"), {.splitGapMs = 150});
        QVERIFY(link.SendSerial("V\r"));
        const Answer answer = link.ReceiveSerial(AnswerShape::line());
        QCOMPARE(answer.status, Answer::Status::Whole);
        // Compared with what the simulator put on the line, so nothing may be dropped or added
        // when the two pieces are joined.
        QCOMPARE(answer.bytes, f.simulator().bytesSent(QStringLiteral("line")));
        QVERIFY(answer.bytes.endsWith('\r'));
        QVERIFY(f.home.op.transcript.isEmpty());

        // Every send ends with its pause of MachineSpeed x 10 ms.
        ctx.CommSettings.MachineSpeed = 5;
        clock.restart();
        QVERIFY(link.SendSerial("V\r"));
        QVERIFY(clock.elapsed() >= 50);
    }

    void garbageIsReturnedAsItCame()
    {
        LinkFixture f;
        AppContext& ctx = withRs232Reader(f);
        ctx.CommSettings.MachineSpeed = 0;
        ctx.CommSettings.PollTimeOut = 100;
        LineGuard lineGuard(ctx);
        SerialLink link(ctx, lineGuard);
        QVERIFY(link.OpenPort());
        // 40 garbage bytes come back unchanged as a whole answer, with no box.
        f.simulator().setFaults(QStringLiteral("r"), {.garbageBytes = 40});
        QVERIFY(link.SendSerial("V\r"));
        const Answer answer = link.ReceiveSerial(AnswerShape::line());
        QCOMPARE(answer.status, Answer::Status::Whole);
        QCOMPARE(answer.bytes, f.simulator().bytesSent(QStringLiteral("line")));
        QVERIFY(f.home.op.transcript.isEmpty());
    }

    void sendOnClosedPortIsReportedOnce()
    {
        ScriptedOperator op;
        FixedClock clock;
        // A context with no port ever opened: the send fails once, with error 0 and a critical
        // box.
        AppContext ctx(op, clock, fastTiming());
        LineGuard lineGuard(ctx);
        SerialLink link(ctx, lineGuard);
        QVERIFY(!link.SendSerial("V\r"));
        QCOMPARE(op.transcript.size(), 1);
        QCOMPARE(op.last().title, QStringLiteral("Varkel Error#: 0"));
        QCOMPARE(op.last().icon, Icon::Critical);
    }

    void lineErrorReportAndStatusReset()
    {
        LinkFixture f;
        AppContext& ctx = withRs232Reader(f);
        LineGuard lineGuard(ctx);
        SerialLink link(ctx, lineGuard);
        QSignalSpy status(&link, &SerialLink::lineStatusChanged);
        QVERIFY(link.OpenPort());

        // Ok keeps the port open; the box shows a beep, the event name as text, and the choice in
        // its title.
        f.home.op.answer(Button::Ok);
        link.handleLineEvent(int(LineEvent::Parity));
        const Message box = f.home.op.last();
        QCOMPARE(box.text, QStringLiteral("Parity Error"));
        QCOMPARE(box.title, QStringLiteral("Click Cancel to close port, OK to ignore."));
        QCOMPARE(box.buttons, Button::Ok | Button::Cancel);
        QCOMPARE(f.home.op.beeps, 1);
        QVERIFY(link.isOpen());
        QCOMPARE(status.count(), 1);
        QCOMPARE(status.at(0).at(0).toString(), QStringLiteral("Status: Parity Error"));
        // The status line shows the error at first and goes back to "Status: " later, so QTRY
        // waits for it.
        QTRY_COMPARE(status.count(), 2);
        QCOMPARE(status.at(1).at(0).toString(), QStringLiteral("Status: "));

        f.home.op.answer(Button::Cancel);
        // An unknown code names no event, and the Cancel answer closes the port.
        link.handleLineEvent(4242);
        QCOMPARE(f.home.op.last().text, QStringLiteral("Unknown error or event"));
        QVERIFY(!link.isOpen());

        // Quiet events show nothing.
        const auto shown = f.home.op.transcript.size();
        // Codes 1 to 7 add no box here; this is checked after the port has been closed by the
        // Cancel above.
        for (int quiet : {1, 2, 3, 4, 5, 6, 7})
            link.handleLineEvent(quiet);
        QCOMPARE(f.home.op.transcript.size(), shown);
    }

    // A tool trying line settings (detection) garbles what comes at every
    // wrong one: those line errors are not put to the operator; back on the
    // configured line they are again.
    void lineErrorsWhileSettingsAreTriedAreQuiet()
    {
        LinkFixture f;
        AppContext& ctx = withRs232Reader(f);
        LineGuard lineGuard(ctx);
        SerialLink link(ctx, lineGuard);
        QString error;
        // openAt and changeSettings choose the settings directly, bypassing the configured ones;
        // the error text explains a failed open.
        QVERIFY2(link.openAt(ctx.CommSettings.Port, QStringLiteral("4800,e,7,1"), &error), qPrintable(error));
        QCOMPARE(link.settingsText(), QStringLiteral("4800,e,7,1"));
        QVERIFY(link.changeSettings(QStringLiteral("300,o,7,1"), &error));
        QCOMPARE(link.settingsText(), QStringLiteral("300,o,7,1"));
        link.handleLineEvent(int(LineEvent::Parity));
        link.handleLineEvent(int(LineEvent::Framing));
        QVERIFY(f.home.op.transcript.isEmpty());
        QVERIFY(link.isOpen());

        // The configured line replaces the tried one, even on the same port.
        QVERIFY(link.OpenPort());
        QCOMPARE(link.settingsText(), ctx.CommSettings.Settings);
        // Ok is queued because the reported error now opens a box that waits for an answer.
        f.home.op.answer(Button::Ok);
        link.handleLineEvent(int(LineEvent::Parity));
        QCOMPARE(f.home.op.texts(), QStringList{QStringLiteral("Parity Error")});
    }

    void vanishedDeviceClosesPortReportsOnceAndIdles()
    {
        LinkFixture f;
        AppContext& ctx = withRs232Reader(f);
        ctx.CommSettings.PollTimeOut = 200;
        ctx.CommSettings.MachineSpeed = 0;
        LineGuard lineGuard(ctx);
        SerialLink link(ctx, lineGuard);
        QSignalSpy status(&link, &SerialLink::lineStatusChanged);
        QVERIFY(link.OpenPort());
        // A silent reader keeps the receive waiting, so the line can vanish while it is under way.
        f.simulator().setFaults(QStringLiteral("r"), {.silent = true});
        QVERIFY(link.SendSerial("V\r"));

        // The timer fires during ReceiveSerial, which therefore runs the event loop while it
        // waits.
        QTimer::singleShot(50, &link, [&] { f.simulator().closeLine(QStringLiteral("line")); });
        QCOMPARE(link.ReceiveSerial(AnswerShape::line()).bytes, QByteArray());
        // The close and the report come through events, so QTRY waits for them.
        QTRY_VERIFY(!link.isOpen());
        QTRY_COMPARE(f.home.op.transcript.size(), 1);
        QCOMPARE(f.home.op.last().icon, Icon::Critical);
        QVERIFY(f.home.op.last().text.contains(QStringLiteral("no longer available")));
        QVERIFY(!status.isEmpty());

        // Quiet afterwards: no second report and no spinning core (the
        // program's thread; the simulator's runs beside it).
        const double before = threadCpuSeconds();
        pumpUntil([] { return false; }, 1000);
        const double cpu = threadCpuSeconds() - before;
        QVERIFY2(cpu < 0.5, qPrintable(QString::number(cpu)));
        QCOMPARE(f.home.op.transcript.size(), 1);

        // The next command reopens on the line that came back.
        const QString path = f.simulator().reopenLine(QStringLiteral("line"));
        QVERIFY(!path.isEmpty());
        f.mapPort(LinePort, path);
        QVERIFY(link.OpenPort());
    }

    void outputThatNeverDrainsIsBounded()
    {
        LinkFixture f;
        DeafTerminal deaf;
        f.mapPort(LinePort, deaf.path);
        AppContext& ctx = *f.home.ctx;
        ctx.CommSettings.Port = LinePort;
        ctx.CommSettings.MachineSpeed = 0;
        LineGuard lineGuard(ctx);
        SerialLink link(ctx, lineGuard);
        QVERIFY(link.OpenPort());

        // More than any terminal buffer holds: the send gives up, reported.
        QVERIFY(!link.SendSerial(QByteArray(1 << 20, 'x')));
        QCOMPARE(f.home.op.transcript.size(), 1);
        QVERIFY(f.home.op.last().text.contains(QStringLiteral("did not empty")));
        QVERIFY(link.isOpen());

        // Exit duties while output is stuck: Retry waits again, Abort keeps
        // the port open; Ignore closes it.
        f.home.op.clear();
        // Answers for the two questions drainForExit asks: Retry waits again, and Abort ends with
        // "do not close".
        f.home.op.answer(Button::Retry);
        f.home.op.answer(Button::Abort);
        bool mayClose = true;
        // Fires while the next send is blocked, so drainForExit runs in the middle of that send;
        // its result is kept for the check below.
        QTimer::singleShot(50, &link, [&] { mayClose = link.drainForExit(); });
        QVERIFY(!link.SendSerial(QByteArray(1 << 20, 'y')));
        QVERIFY(!mayClose);
        QVERIFY(link.isOpen());
        const Message question = f.home.op.transcript.at(0).message;
        QCOMPARE(question.text, QStringLiteral("Data cannot be sent"));
        QCOMPARE(question.icon, Icon::Question);
        QCOMPARE(question.buttons, Button::Abort | Button::Retry | Button::Ignore);
        // Retry asked a second time, so the question appears twice.
        QCOMPARE(f.home.op.texts().count(QStringLiteral("Data cannot be sent")), 2);

        f.home.op.clear();
        // Ignore lets drainForExit return true and close the port; the blocked send still fails.
        f.home.op.answer(Button::Ignore);
        QTimer::singleShot(50, &link, [&] { mayClose = link.drainForExit(); });
        QVERIFY(!link.SendSerial(QByteArray(1 << 20, 'z')));
        QVERIFY(mayClose);
        QVERIFY(!link.isOpen());
    }

    void deviceVanishingDuringASendIsReportedByTheSend()
    {
        LinkFixture f;
        DeafTerminal deaf;
        f.mapPort(LinePort, deaf.path);
        AppContext& ctx = *f.home.ctx;
        ctx.CommSettings.Port = LinePort;
        ctx.CommSettings.MachineSpeed = 0;
        LineGuard lineGuard(ctx);
        SerialLink link(ctx, lineGuard);
        QVERIFY(link.OpenPort());
        // Hanging up the master while the 1 MiB send is blocked makes the device vanish during the
        // send.
        QTimer::singleShot(50, &link, [&] { deaf.hangUp(); });
        QVERIFY(!link.SendSerial(QByteArray(1 << 20, 'x')));
        // Waits so that any further report from the closed device would appear before the count is
        // checked.
        pumpUntil([] { return false; }, 200);
        QVERIFY(!link.isOpen());
        // Exactly one box: the failed send reports the vanished device, and no second report
        // follows.
        QCOMPARE(f.home.op.transcript.size(), 1);
        QVERIFY(f.home.op.last().text.contains(QStringLiteral("no longer available")));
    }
};

QTEST_GUILESS_MAIN(TestSerialLink)
#include "tst_seriallink.moc"
