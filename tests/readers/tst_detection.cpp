// Settings detection and the line-change commands against the simulated
// readers on a pseudo-terminal.
#include "FramingGate.h"
#include "SimRig.h"
#include "core/ControlChars.h"
#include "core/Settings.h"
#include "link/SerialLink.h"
#include "readers/Detection.h"
#include "readers/LineChoices.h"
#include "session/LineLock.h"
#include "session/ReaderSession.h"

#include <QDir>
#include <QTest>

using namespace tikora;
using namespace tikora::test;
using readersim::Parity;

namespace {

readersim::LineSettings lineOf(const QString& settings)
{
    // Splits text such as "19200,e,7,1" on commas and keeps the first three fields, so that
    // example gives {19200, Even, 7}. The stop-bit field is ignored, and any parity letter other
    // than e or o becomes None. Text with fewer than three fields fails in QStringList::at.
    const QStringList p = settings.split(QLatin1Char(','));
    const Parity parity = p.at(1) == QLatin1String("e")   ? Parity::Even
                          : p.at(1) == QLatin1String("o") ? Parity::Odd
                                                          : Parity::None;
    return {p.at(0).toInt(), parity, p.at(2).toInt()};
}

void setLine(SimRig& rig, const QString& reader, const QString& settings)
{
    // Changes the line settings of one simulated reader, so detection has to find that reader at
    // these settings and no others.
    rig.sim().modifyReader(reader, [&](readersim::ReaderState& s) { s.line = lineOf(settings); });
}

QByteArray nul()
{
    // A single NUL control byte. SetCommandFrame puts one in front of every command text, as the
    // expected frames in texts() and the set tests show.
    return QByteArray(1, ctl::NUL);
}

} // namespace

// Each slot builds its own SimRig, so no reader or port state carries over from one test to the
// next.
class TestDetection final : public QObject
{
    Q_OBJECT

  private slots:
    void candidateLists();
    void texts();
    void findsUnaddressedReader_data();
    void findsUnaddressedReader();
    void findsAddressedReaderInChain();
    void replyLength_data();
    void replyLength();
    void addressedSearchProbeCount();
    void stopTakesEffectAfterProbe();
    void emptyRangeTriesNothing();
    void portThatDoesNotOpen();
    void setAddressFromNone();
    void setBaudAndAddressTogether();
    void setUnchangedSendsNothing();
    void setOnPortThatDoesNotOpen();
    void setLineArguments();
};

void TestDetection::candidateLists()
{
    // The High list reads from 4800 up to 19200, with n, o, e at each rate. Detection tries the
    // list from its far end: addressedSearchProbeCount sees 19200,e,7,1 first and 4800,n,8,1 last.
    QCOMPARE(DetectCandidates(DetectList::High),
             (QStringList{"4800,n,8,1", "4800,o,7,1", "4800,e,7,1", "9600,n,8,1", "9600,o,7,1", "9600,e,7,1",
                          "19200,n,8,1", "19200,o,7,1", "19200,e,7,1"}));
    const QStringList low = DetectCandidates(DetectList::Low);
    // Only the size and the two ends of the Low list are fixed here: 300,n,8,1 first and
    // 2400,e,7,1 last.
    QCOMPARE(low.size(), 12);
    QCOMPARE(low.first(), QStringLiteral("300,n,8,1"));
    QCOMPARE(low.last(), QStringLiteral("2400,e,7,1"));
}

void TestDetection::texts()
{
    // An unaddressed probe is V followed by CR. An addressed probe is 0x80 plus the address, then
    // STX, V and ETX. Address 5 gives 0x85, and address 12 gives 0x8c, the frame
    // findsAddressedReaderInChain looks for.
    QCOMPARE(ProbeFrame(-1), QByteArray("V\r"));
    QCOMPARE(ProbeFrame(5), QByteArray("\x85\x02V\x03"));
    // The result joins port, settings and address with commas, and -1 stands for no address.
    QCOMPARE(DetectResultText(1, "9600,n,8,1", 5), QStringLiteral("1,9600,n,8,1,5"));
    QCOMPARE(DetectResultText(2, "19200,e,7,1", -1), QStringLiteral("2,19200,e,7,1,-1"));
    // The found message spells out the parity, pads the address to three digits (5 becomes 005)
    // and shows -1 as None.
    QCOMPARE(DetectFoundMessage("Com1", "9600,o,7,1", 5),
             QStringLiteral("Port: Com1\r\nBaud rate: 9600\r\nData Bits: 7\r\nParity: Odd\r\nAddress: 005"));
    QCOMPARE(DetectFoundMessage("Com2", "300,n,8,1", -1),
             QStringLiteral("Port: Com2\r\nBaud rate: 300\r\nData Bits: 8\r\nParity: None\r\nAddress: None"));
    // A rate that is not in BaudCommand's table, such as 38400, gives an empty command.
    // setLineArguments relies on this to refuse that rate.
    QCOMPARE(BaudCommand("300"), QStringLiteral("IB1"));
    QCOMPARE(BaudCommand("19200"), QStringLiteral("IB7"));
    QCOMPARE(BaudCommand("38400"), QString());
    // Without an address the command is NUL, the text and CR. With an address it is wrapped as
    // 0x80 plus the address, STX, NUL, the text and ETX. Address 0 gives a first byte of exactly
    // 0x80.
    QCOMPARE(SetCommandFrame(-1, "ITP"), nul() + "ITP\r");
    QCOMPARE(SetCommandFrame(0, "IA012"), QByteArray("\x80\x02") + nul() + "IA012\x03");
}

void TestDetection::findsUnaddressedReader_data()
{
    QTest::addColumn<int>("list");
    QTest::addColumn<QString>("settings");
    // The list is stored as an int because the column type is int. It is cast back to DetectList
    // in the test.
    QTest::newRow("19200 even, the first probe") << int(DetectList::High) << "19200,e,7,1";
    QTest::newRow("9600 no parity") << int(DetectList::High) << "9600,n,8,1";
    QTest::newRow("4800 odd") << int(DetectList::High) << "4800,o,7,1";
    QTest::newRow("1200 no parity, low list") << int(DetectList::Low) << "1200,n,8,1";
}

void TestDetection::findsUnaddressedReader()
{
    QFETCH(int, list);
    QFETCH(QString, settings);
    SimRig rig(SimRig::Line::RS232);
    QVERIFY(rig.start());
    setLine(rig, rig.readerName(), settings);
    DetectRequest request;
    // Port 1 is why the result starts with "1," and the message names Com1.
    request.port = 1;
    request.list = DetectList(list);
    FramingGate gate(rig.sim(), rig.readerName(), request);

    // The gate's hook is passed as the per-probe callback. DetectReaderSettings calls it with the
    // settings and address of each probe.
    const DetectOutcome out = DetectReaderSettings(rig.session(), request, gate.hook());
    // On failure, the operator texts are printed to explain why detection gave up.
    QVERIFY2(!out.failed, qPrintable(rig.op().texts().join("|")));
    // The trailing -1 shows that the reader was found unaddressed.
    QCOMPARE(out.result, QStringLiteral("1,%1,-1").arg(settings));
    QCOMPARE(rig.op().texts(), QStringList{DetectFoundMessage("Com1", settings, -1)});
    // Finding the reader shows the message with no icon.
    QCOMPARE(rig.op().last().icon, Icon::None);
    // The main port was closed for the run and is open again.
    QVERIFY(rig.session().portOpen());
    QVERIFY(!rig.op().busyNow);
}

void TestDetection::findsAddressedReaderInChain()
{
    // Three readers on an RS485 chain at addresses 3, 12 and 40.
    SimRig rig(SimRig::Line::RS485, readersim::ReaderMode::STA, {3, 12, 40});
    QVERIFY(rig.start(3));
    // Most probes meet silence: a short wait for each (the result does not depend on it).
    rig.ctx().CommSettings.PollTimeOut = 30;
    DetectRequest request;
    request.addressed = true;
    // The range 10 to 14 includes 12 but neither 3 nor 40.
    request.rangeFrom = 10;
    request.rangeTo = 14;
    FramingGate gate(rig.sim(), rig.readerName(12), request);
    // The reader at 3 is in the chain but outside the range.
    setLine(rig, rig.readerName(3), "19200,e,7,1");

    const DetectOutcome out = DetectReaderSettings(rig.session(), request, gate.hook());
    // Reader 12 keeps its default line, so the search only succeeds at 9600,n,8,1.
    QCOMPARE(out.result, QStringLiteral("1,9600,n,8,1,12"));
    QVERIFY(rig.op().texts().first().endsWith(QStringLiteral("\r\nAddress: 012")));
    // The version answer was confirmed with one ACK, unframed.
    QTRY_COMPARE(rig.sim().acksReceived(rig.readerName(12)), 1);
    QCOMPARE(rig.sim().missedAcks(rig.readerName(12)), 0);
    // The framed probe to 12 is followed directly by the ACK byte 0x06.
    QVERIFY(rig.received().contains(QByteArray("\x8c\x02V\x03\x06")));
    QVERIFY(rig.sim().commandTexts(rig.readerName(3)).isEmpty());
}

void TestDetection::replyLength_data()
{
    // Expected reply length is the version text plus CR plus any noise bytes. Six bytes count as a
    // reply and five do not: "ABCD" gives 5, "ABCDE" gives 6, "AB" with 3 noise bytes gives 6, and
    // "A" with 3 gives 5.
    QTest::addColumn<QString>("version");
    QTest::addColumn<int>("garbage");
    QTest::addColumn<bool>("counts");
    // Unaddressed, the reader ends its answer with CR.
    QTest::newRow("5 characters") << "ABCD" << 0 << false;
    QTest::newRow("6 characters") << "ABCDE" << 0 << true;
    QTest::newRow("noise makes 6") << "AB" << 3 << true;
    QTest::newRow("noise makes 5") << "A" << 3 << false;
}

void TestDetection::replyLength()
{
    QFETCH(QString, version);
    QFETCH(int, garbage);
    QFETCH(bool, counts);
    SimRig rig(SimRig::Line::RS232);
    QVERIFY(rig.start());
    rig.sim().modifyReader(rig.readerName(), [&](readersim::ReaderState& s) {
        s.version = version;
        s.faults.garbageBytes = garbage;
        // The reader sits at the first setting probed, so a reply that counts ends the search
        // after one probe.
        s.line = lineOf("19200,e,7,1");
    });
    rig.ctx().CommSettings.PollTimeOut = 50;
    DetectRequest request;
    FramingGate gate(rig.sim(), rig.readerName(), request);
    const DetectOutcome out = DetectReaderSettings(rig.session(), request, gate.hook());
    QCOMPARE(out.found(), counts);
    // A reply that does not count is treated as silence, so all nine settings of the default list
    // are tried.
    QCOMPARE(out.probes, counts ? 1 : 9);
    if (!counts)
        QCOMPARE(rig.op().texts(), QStringList{DetectFailedMessage(request)});
}

void TestDetection::addressedSearchProbeCount()
{
    SimRig rig(SimRig::Line::RS485, readersim::ReaderMode::STA, {5});
    QVERIFY(rig.start(5));
    // A silent reader with near-zero timeouts makes every probe fail fast. That leaves only the
    // probe order and the count to check.
    rig.sim().modifyReader(rig.readerName(5), [](readersim::ReaderState& s) { s.faults.silent = true; });
    rig.ctx().CommSettings.PollTimeOut = 1;
    rig.ctx().CommSettings.MachineSpeed = 0;
    QList<QPair<QString, int>> probes;
    // The top of the address range, its last address included: every address
    // under every line setting, the addresses inner. (The whole range, 0 to
    // 126, is 1143 probes of the same kind.)
    DetectRequest request;
    request.addressed = true;
    request.rangeFrom = 120;
    request.rangeTo = 126;
    const DetectOutcome out =
        DetectReaderSettings(rig.session(), request, [&](const QString& settings, int address) {
            probes.append({settings, address});
        });
    QVERIFY(!out.found());
    QCOMPARE(out.probes, 9 * 7);
    QCOMPARE(probes.size(), 9 * 7);
    QCOMPARE(probes.first(), qMakePair(QStringLiteral("19200,e,7,1"), 120));
    // Addresses form the inner loop. Index 6 is the last address at the first setting, and index 7
    // starts the next setting back at 120.
    QCOMPARE(probes.at(6), qMakePair(QStringLiteral("19200,e,7,1"), 126));
    QCOMPARE(probes.at(7), qMakePair(QStringLiteral("19200,o,7,1"), 120));
    QCOMPARE(probes.last(), qMakePair(QStringLiteral("4800,n,8,1"), 126));
    // What reached the line: a version frame per probe and nothing else.
    QTRY_COMPARE(rig.received().count(QByteArray("\x02V\x03")), 9 * 7);
    // Each probe frame is four bytes (address byte, STX, V, ETX), and 63 frames times 4 bytes is
    // every byte received. No ACK or retry went out.
    QCOMPARE(rig.received().size(), 9 * 7 * 4);
    QCOMPARE(rig.op().texts(),
             QStringList{DetectFailedText + "\r\n\r\nTried Com1 at 19200, 9600, 4800 baud, each with e,7,1, "
                                            "o,7,1, n,8,1; addresses 120 to 126."});
}

void TestDetection::stopTakesEffectAfterProbe()
{
    SimRig rig(SimRig::Line::RS232);
    QVERIFY(rig.start());
    rig.sim().modifyReader(rig.readerName(), [](readersim::ReaderState& s) { s.faults.silent = true; });
    rig.ctx().CommSettings.PollTimeOut = 5;
    // Closing the main port first means the detector starts from a closed port.
    rig.session().ClosePort();
    SettingsDetector detector(rig.session());
    int seen = 0;
    detector.onProbe = [&](const QString&, int) {
        // Stopping inside the third callback still lets that probe finish and count, but no fourth
        // starts. A stopped run shows the same failure message as an exhausted one.
        if (++seen == 3)
            detector.stop();
    };
    const DetectOutcome out = detector.run({});
    QCOMPARE(out.probes, 3);
    QVERIFY(out.stopped);
    QCOMPARE(rig.op().texts(), QStringList{DetectFailedMessage({})});
}

void TestDetection::emptyRangeTriesNothing()
{
    SimRig rig(SimRig::Line::RS485, readersim::ReaderMode::STA, {5});
    QVERIFY(rig.start(5));
    DetectRequest request;
    request.addressed = true;
    request.rangeFrom = 6;
    // rangeFrom above rangeTo is an empty range, so no address is probed under any setting.
    request.rangeTo = 5;
    const DetectOutcome out = DetectReaderSettings(rig.session(), request);
    QCOMPARE(out.probes, 0);
    // Only the greeting of the main port, opened again afterwards.
    QTRY_COMPARE(rig.received(), QByteArray("\x06\x06"));
    // An empty search still reports the failure message built from the request.
    QCOMPARE(rig.op().texts(), QStringList{DetectFailedMessage(request)});
}

void TestDetection::portThatDoesNotOpen()
{
    SimRig rig(SimRig::Line::RS232);
    QVERIFY(rig.start());
    // Port 3's device is set to a path that cannot open.
    PutSetting(rig.ctx(), setting::Communication, setting::portDeviceField(3),
               QStringLiteral("/nonexistent/tty"));
    DetectRequest request;
    request.port = 3;
    const DetectOutcome out = DetectReaderSettings(rig.session(), request);
    QVERIFY(out.failed);
    // A port that cannot open gives exactly one Critical message, naming the device. The busy
    // state is cleared afterwards.
    QCOMPARE(rig.op().transcript.size(), 1);
    QCOMPARE(rig.op().last().icon, Icon::Critical);
    QVERIFY(rig.op().last().text.contains(QStringLiteral("/nonexistent/tty")));
    QVERIFY(!rig.op().busyNow);
}

void TestDetection::setAddressFromNone()
{
    SimRig rig(SimRig::Line::RS232);
    QVERIFY(rig.start());
    SetLineRequest request; // 9600, n,8, no address
    // Only the address changes, from none to 12.
    request.newAddress = 12;
    const SetLineOutcome out = SetReaderLine(rig.session(), request);
    QVERIFY(out.completed);
    // ITP goes out unaddressed first. IA012 then goes framed at address 0 (0x80), as the received
    // bytes show.
    QCOMPARE(out.commands, (QStringList{"ITP", "IA012"}));
    QTRY_COMPARE(rig.received(), nul() + "ITP\r" + QByteArray("\x80\x02") + nul() + "IA012\x03");
    QCOMPARE(rig.op().texts(), QStringList{QStringLiteral("Command Acknowledged!")});
    // The port is left closed after the commands.
    QVERIFY(!rig.session().portOpen());

    const readersim::ReaderState state = rig.sim().readerState(rig.readerName());
    QVERIFY(state.addressing);
    QCOMPARE(state.address, 12);
    // The reader now answers at its new address, and only there.
    QString error;
    // The port is reopened at the unchanged 9600,n,8,1 to check how the reader now answers.
    QVERIFY2(rig.session().openSerialAt(1, "9600,n,8,1", &error), qPrintable(error));
    // The lock is held in its as-is state for both exchanges below.
    const LineLock lock(rig.session(), LineLock::Ready::AsIs);
    QVERIFY(lock);
    const auto unaddressed = rig.session().exchange(ReaderTarget::unaddressed(), ProbeRequest());
    QVERIFY(unaddressed);
    // An unaddressed probe now gets no bytes back at all.
    QCOMPARE(unaddressed->bytes, QByteArray());
    const auto addressed = rig.session().exchange(ReaderTarget::at(12), ProbeRequest());
    QVERIFY(addressed);
    QVERIFY(ReplyCounts(addressed->bytes));
}

void TestDetection::setBaudAndAddressTogether()
{
    SimRig rig(SimRig::Line::RS485, readersim::ReaderMode::STA, {5});
    QVERIFY(rig.start(5));
    SetLineRequest request;
    // Both commands are framed at the current address 5 (0x85).
    request.currentAddress = 5;
    request.newBaud = QStringLiteral("19200");
    request.newAddress = 7;
    const SetLineOutcome out = SetReaderLine(rig.session(), request);
    QVERIFY(out.completed);
    // IB7 is the 19200 command from BaudCommand. It goes before the address command, and both are
    // acknowledged.
    QCOMPARE(out.commands, (QStringList{"IB7", "IA007"}));
    QCOMPARE(rig.received(),
             QByteArray("\x85\x02") + nul() + "IB7\x03" + QByteArray("\x85\x02") + nul() + "IA007\x03");
    // The reader takes a command only at its own rate: the address command
    // reached it, so it went out at 19200.
    const readersim::ReaderState state = rig.sim().readerState(rig.readerName(5));
    QCOMPARE(state.line.baud, 19200);
    QCOMPARE(state.address, 7);
    QCOMPARE(rig.op().texts(),
             (QStringList{QStringLiteral("Command Acknowledged!"), QStringLiteral("Command Acknowledged!")}));
}

void TestDetection::setUnchangedSendsNothing()
{
    SimRig rig(SimRig::Line::RS485, readersim::ReaderMode::STA, {5});
    QVERIFY(rig.start(5));
    QVERIFY(rig.session().portOpen());
    SetLineRequest request;
    request.currentAddress = 5;
    // A request whose new address equals the current one, with nothing else changed, sends no
    // command and shows no message.
    request.newAddress = 5;
    const SetLineOutcome out = SetReaderLine(rig.session(), request);
    QVERIFY(out.completed);
    QVERIFY(out.commands.isEmpty());
    // The main port was open before the call and is closed after it, even though nothing was sent.
    QVERIFY(!rig.session().portOpen());
    QCOMPARE(rig.received(), QByteArray());
    QVERIFY(rig.op().texts().isEmpty());
}

void TestDetection::setOnPortThatDoesNotOpen()
{
    SimRig rig(SimRig::Line::RS232);
    QVERIFY(rig.start());
    PutSetting(rig.ctx(), setting::Communication, setting::portDeviceField(3),
               QStringLiteral("/nonexistent/tty"));
    SetLineRequest request;
    request.port = 3;
    request.newAddress = 4;
    const SetLineOutcome out = SetReaderLine(rig.session(), request);
    // opened is false and no command is attempted. Unlike detection, the single box here is
    // Information, not Critical.
    QVERIFY(!out.opened);
    QVERIFY(out.commands.isEmpty());
    QCOMPARE(rig.op().transcript.size(), 1);
    // The box names the port and its device, and what to do.
    const QString text = rig.op().last().text;
    QVERIFY(text.startsWith(QStringLiteral("Unable to open the communication port.\r\nPort 3 (")));
    // The device path is checked in native separators, and the text also names the PortDevice3
    // setting key.
    QVERIFY2(text.contains(QDir::toNativeSeparators(QStringLiteral("/nonexistent/tty"))), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("PortDevice3")));
    QCOMPARE(rig.op().last().icon, Icon::Information);
}

void TestDetection::setLineArguments()
{
    SimRig rig(SimRig::Line::RS485, readersim::ReaderMode::STA, {5});
    QVERIFY(rig.start(5));
    SetLineOutcome out;
    // SetLineFromCurrent returns a problem when it refuses. No problem means success, and the
    // outcome is written to out.
    const auto refused = SetLineFromCurrent(rig.session(), "9600", "x9", "none", &out);
    QVERIFY(refused && refused->kind == Problem::Kind::Refused && !refused->text.isEmpty());
    // 38400 has no baud command, so it is refused too.
    QVERIFY(SetLineFromCurrent(rig.session(), "38400", "n8", "none", &out));
    // Addresses run from 0 to 126, or none. 127 is the first value out of range.
    QCOMPARE(SetLineFromCurrent(rig.session(), "9600", "n8", "127", &out)->text,
             QStringLiteral("The address must be none or 0 to 126."));
    // None of the refused calls put a byte on the line.
    QCOMPARE(rig.received(), QByteArray());

    // From 9600,n,8,1 at address 5 to 9600,e,7,1 without an address.
    QVERIFY(!SetLineFromCurrent(rig.session(), "9600", "e7", "none", &out));
    // A parity change comes before dropping the address. The reader ends with even parity and
    // addressing turned off.
    QCOMPARE(out.commands, (QStringList{"IBE", "ITN"}));
    const readersim::ReaderState state = rig.sim().readerState(rig.readerName(5));
    QCOMPARE(state.line.parity, Parity::Even);
    QVERIFY(!state.addressing);
}

// Runs the test without a GUI application object. The moc include is needed because the Q_OBJECT
// class is declared in this file.
QTEST_GUILESS_MAIN(TestDetection)
#include "tst_detection.moc"
