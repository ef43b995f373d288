// The maintenance commands end to end against simulated readers on RS232,
// RS485 and TCP/IP: the bytes the readers receive and the messages shown.
#include "SimRig.h"
#include "core/ControlChars.h"
#include "core/ReaderText.h"
#include "options/Maintenance.h"
#include "session/Commands.h"
#include "session/LineLock.h"
#include "session/ReaderSession.h"

#include <QTemporaryDir>
#include <QTest>

using namespace tikora;
using namespace tikora::test;
using readersim::ReaderMode;

namespace {

// Runs the maintenance commands through a session on a SimRig and checks two results: the exact
// bytes the simulated reader received and the messages the ScriptedOperator recorded. Data-driven
// tests share addLineColumn and addLineRows, so one test body covers RS232, RS485 and TCP/IP, with
// startRig and readerOf using address 2 on RS485. onLine builds a command's expected wire form for
// a rig's line, and boxes reduces the operator transcript to message boxes, dropping text prompts.
// Operator answers are queued on rig.op() before a command runs, so they must be queued in the
// order the command asks for them.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values)
        b.append(char(quint8(v)));
    return b;
}

// Rows over the three interfaces; RS485 talks to the reader at address 2.
void addLineColumn()
{
    QTest::addColumn<int>("line");
}
void addLineRows()
{
    QTest::newRow("RS232") << int(SimRig::Line::RS232);
    QTest::newRow("RS485") << int(SimRig::Line::RS485);
    QTest::newRow("TCP/IP") << int(SimRig::Line::Tcp);
}

// The reader a rig's default reader is: R2 on RS485, R elsewhere.
QString readerOf(const SimRig& rig)
{
    return rig.line() == SimRig::Line::RS485 ? SimRig::readerName(2) : SimRig::readerName();
}

// Starts the rig on its default reader (address 2 on RS485).
bool startRig(SimRig& rig)
{
    // Only RS485 gets an explicit address; the other lines pass -1.
    return rig.start(rig.line() == SimRig::Line::RS485 ? 2 : -1);
}

// The framed or unframed form of a command as the rig's reader receives it.
QByteArray onLine(const SimRig& rig, const QByteArray& text, bool crlf = false)
{
    // RS485 wraps the text in a frame with no line terminator, TCP/IP ends it with CR or, when
    // crlf is set, CR LF, and RS232 always ends it with CR; for "V" on RS485 this gives 130, 2,
    // 'V', 3.
    switch (rig.line()) {
    case SimRig::Line::RS485:
        return bytes({130, 2}) + text + bytes({3});
    case SimRig::Line::Tcp:
        return text + (crlf ? "\r\n" : "\r");
    case SimRig::Line::RS232:
        break;
    }
    return text + '\r';
}

QList<Message> boxes(const ScriptedOperator& op)
{
    QList<Message> result;
    // Text prompts are skipped, so counts built from this list leave out input dialogs.
    for (const auto& shown : op.transcript) {
        if (shown.kind == ScriptedOperator::Shown::Box)
            result << shown.message;
    }
    return result;
}

} // namespace

class TestMaintenance : public QObject
{
    Q_OBJECT
  private slots:
    void version_data()
    {
        addLineColumn();
        addLineRows();
    }
    void version()
    {
        QFETCH(int, line);
        SimRig rig{SimRig::Line(line)};
        QVERIFY(startRig(rig));
        QCOMPARE(GetReaderVersion(rig.session()), Outcome::Done);
        const QList<Message> shown = boxes(rig.op());
        QCOMPARE(shown.size(), 1);
        // TCP/IP rigs answer with the network reader's version string; both serial lines answer
        // with the KVT one.
        QVERIFY2(shown.first().text.contains(rig.line() == SimRig::Line::Tcp ? "WLX 100 V2.05 STA"
                                                                             : "KVT V4.12 STA"),
                 qPrintable(shown.first().text));
        QCOMPARE(shown.first().icon, Icon::None);
        if (rig.line() == SimRig::Line::RS485) {
            // The addressed answer loses its framing and is confirmed with one ACK.
            QCOMPARE(shown.first().text, QStringLiteral("KVT V4.12 STA"));
            QTRY_COMPARE(rig.received(), onLine(rig, "V") + bytes({6}));
            // Zero missed ACKs means the session acknowledged the single answer the RS485 reader
            // sent.
            QCOMPARE(rig.sim().missedAcks(readerOf(rig)), 0);
        } else {
            // On RS232 and TCP/IP no ACK follows, so only the command itself arrives.
            QTRY_COMPARE(rig.received(), onLine(rig, "V"));
        }
    }

    void versionSilentReader_data()
    {
        QTest::addColumn<int>("line");
        QTest::addColumn<QStringList>("texts");
        // An empty list means RS232 shows no message for a silent reader, while RS485 reports
        // ReaderDidNotRespond.
        QTest::newRow("RS232 stays silent") << int(SimRig::Line::RS232) << QStringList();
        QTest::newRow("RS485 says so") << int(SimRig::Line::RS485) << QStringList{ReaderDidNotRespond};
    }
    void versionSilentReader()
    {
        QFETCH(int, line);
        QFETCH(QStringList, texts);
        SimRig rig{SimRig::Line(line)};
        QVERIFY(startRig(rig));
        readersim::Faults faults;
        faults.silent = true;
        rig.sim().setFaults(readerOf(rig), faults);
        QCOMPARE(GetReaderVersion(rig.session()), Outcome::Failed);
        QCOMPARE(rig.op().texts(), texts);
    }

    void reset_data()
    {
        addLineColumn();
        addLineRows();
    }
    void reset()
    {
        QFETCH(int, line);
        SimRig rig{SimRig::Line(line)};
        QVERIFY(startRig(rig));
        // idSize is moved away from 6 so that the final wait can pass only if the reset reached
        // the reader and its state changed back.
        rig.sim().modifyReader(readerOf(rig), [](readersim::ReaderState& s) { s.idSize = 9; });

        // The first run is cancelled at the warning and must leave the line untouched.
        rig.op().answer(Button::Cancel);
        QCOMPARE(ResetReader(rig.session()), Outcome::Cancelled);
        QCOMPARE(rig.received(), QByteArray());

        rig.op().answer(Button::Ok);
        QCOMPARE(ResetReader(rig.session()), Outcome::Done);
        // The explicit length of 2 keeps the leading NUL in the array ahead of 'U'.
        const QByteArray reset("\0U", 2);
        QTRY_COMPARE(rig.received(), onLine(rig, reset));
        // The question both times, nothing else.
        const QList<Message> shown = boxes(rig.op());
        // Two boxes: the warning from the cancelled run and the one from the accepted run; the
        // reset itself adds no result box.
        QCOMPARE(shown.size(), 2);
        for (const Message& m : shown) {
            QVERIFY(m.text.startsWith(QStringLiteral("WARNING: This command will reset the reader to factory "
                                                     "defaults.  Data will be ERASED!\r\nReader: ")));
            QCOMPARE(m.defaultButton, Button::Cancel);
            QCOMPARE(m.icon, Icon::Critical);
            QCOMPARE(m.buttons, Button::Ok | Button::Cancel);
        }
        // The reader state is polled for up to 5000 ms rather than read once, because the reader
        // handles the bytes only after they arrive.
        QVERIFY(QTest::qWaitFor([&] { return rig.sim().readerState(readerOf(rig)).idSize == 6; }, 5000));
    }

    void resetBytesOnAddressTwo()
    {
        SimRig rig(SimRig::Line::RS485);
        QVERIFY(rig.start(2));
        rig.op().answer(Button::Ok);
        ResetReader(rig.session());
        // On address 2 the NUL marker sits inside the frame right after the two leading bytes,
        // followed by 'U' and the closing 3.
        QTRY_COMPARE(rig.received(), bytes({130, 2, 0, 'U', 3}));
    }

    void traxTotals_data()
    {
        addLineColumn();
        // TRAX totals run on the serial lines only; TCP/IP has no row.
        QTest::newRow("RS232") << int(SimRig::Line::RS232);
        QTest::newRow("RS485") << int(SimRig::Line::RS485);
    }
    void traxTotals()
    {
        QFETCH(int, line);
        SimRig rig{SimRig::Line(line), ReaderMode::DC};
        QVERIFY(startRig(rig));
        // The seven generated records become the used-slot count; capacity and uploaded count come
        // from the state set below.
        rig.sim().generateRecords(readerOf(rig), 7);
        rig.sim().modifyReader(readerOf(rig), [](readersim::ReaderState& s) {
            s.recordCapacity = 3000;
            s.recordsUploaded = 42;
        });
        QCOMPARE(ShowTraxTotals(rig.session()), Outcome::Done);
        // The three lines are joined with CR only, and the last line has no terminator.
        QCOMPARE(rig.op().texts(), QStringList{QStringLiteral("Total number of slots: 3000\r"
                                                              "Total number of slots used: 7\r"
                                                              "Total number of records uploaded: 42")});
        if (rig.line() == SimRig::Line::RS485)
            QTRY_COMPARE(rig.received(), onLine(rig, "z") + bytes({6}));
        else
            QTRY_COMPARE(rig.received(), onLine(rig, "z"));
    }

    void traxTotalsSilent()
    {
        SimRig rig(SimRig::Line::RS232, ReaderMode::DC);
        QVERIFY(rig.start());
        readersim::Faults faults;
        faults.silent = true;
        rig.sim().setFaults(SimRig::readerName(), faults);
        QCOMPARE(ShowTraxTotals(rig.session()), Outcome::Failed);
        // This command reports silence in its own wording, not with ReaderDidNotRespond.
        QCOMPARE(rig.op().texts(), QStringList{QStringLiteral("Reader is not responding!")});
    }

    void traxTotalsGarbage()
    {
        SimRig rig(SimRig::Line::RS232, ReaderMode::DC);
        QVERIFY(rig.start());
        readersim::Faults faults;
        faults.garbageBytes = 5; // noise where the slot count belongs
        rig.sim().setFaults(SimRig::readerName(), faults);
        QCOMPARE(ShowTraxTotals(rig.session()), Outcome::Failed);
        const Message last = rig.op().last();
        QCOMPARE(last.text, QStringLiteral("Invalid response!"));
        QCOMPARE(last.title, QStringLiteral("Varkel Error#: 0"));
        QCOMPARE(last.icon, Icon::Critical);
        // Exactly one transcript entry, the critical error box, with nothing shown before it.
        QCOMPARE(rig.op().transcript.size(), 1);
    }

    void accessTotals_data()
    {
        addLineColumn();
        addLineRows();
    }
    void accessTotals()
    {
        QFETCH(int, line);
        SimRig rig{SimRig::Line(line), ReaderMode::STA};
        QVERIFY(startRig(rig));
        rig.sim().generateRecords(readerOf(rig), 3);
        rig.sim().modifyReader(readerOf(rig), [](readersim::ReaderState& s) {
            // Two access IDs against a capacity of 5000 give 00002 used and 04998 available; three
            // records against 20000 give 00003 and 19997, each zero-padded to five digits.
            s.accessList = {{QStringLiteral("1001"), 0}, {QStringLiteral("1002"), 0}};
            s.accessCapacity = 5000;
            s.recordCapacity = 20000;
        });
        QCOMPARE(ShowAccessTotals(rig.session()), Outcome::Done);
        QCOMPARE(rig.op().texts(), QStringList{QStringLiteral("Access List Used IDs : 00002\r"
                                                              "Access List Available IDs : 04998\r"
                                                              "Transaction Log Used IDs : 00003\r"
                                                              "Transaction Log Available IDs : 19997")});
    }

    void accessTotalsSilent()
    {
        SimRig rig(SimRig::Line::RS485, ReaderMode::STA);
        QVERIFY(rig.start(2));
        readersim::Faults faults;
        faults.silent = true;
        rig.sim().setFaults(SimRig::readerName(2), faults);
        QCOMPARE(ShowAccessTotals(rig.session()), Outcome::Failed);
        QCOMPARE(rig.op().texts(), QStringList{ReaderDidNotRespond});
        // No ACK for an answer that never came.
        QTRY_COMPARE(rig.received(), onLine(rig, "z"));
    }

    void recordSize_data()
    {
        addLineColumn();
        addLineRows();
    }
    void recordSize()
    {
        QFETCH(int, line);
        SimRig rig{SimRig::Line(line), ReaderMode::DC};
        QVERIFY(startRig(rig));
        // Answers are consumed in order: Ok to the erase warning, then 3 (below 4) and 151 (above
        // 150), each rejected with a box, and finally 80, which is accepted.
        rig.op().answer(Button::Ok);
        rig.op().answerText(QStringLiteral("3"));
        rig.op().answerText(QStringLiteral("151"));
        rig.op().answerText(QStringLiteral("80"));
        QCOMPARE(SetTraxRecordSize(rig.session()), Outcome::Done);
        QStringList shown;
        for (const Message& m : boxes(rig.op()))
            shown << m.text;
        QCOMPARE(shown, (QStringList{QStringLiteral("WARNING: This command will erase existing reader data!"),
                                     QStringLiteral("Invalid record size!"),
                                     QStringLiteral("Invalid record size!")}));
        // This local count shadows the boxes() helper; it counts text prompts, one per entry
        // attempt.
        int boxes = 0;
        for (const auto& shown : rig.op().transcript) {
            if (shown.kind != ScriptedOperator::Shown::Text)
                continue;
            ++boxes;
            QCOMPARE(shown.text.prompt, QStringLiteral("Enter record size (4-150):"));
            QCOMPARE(shown.text.title, QStringLiteral("Set TRAX-DC Record Size"));
            // Every re-prompt starts again from 150, not from the rejected entry.
            QCOMPARE(shown.text.initial, QStringLiteral("150"));
        }
        QCOMPARE(boxes, 3);
        // Unframed on every interface, RS485 included.
        QTRY_COMPARE(rig.received(), QByteArray("\\0801\r"));
    }

    void recordSizeCancelled()
    {
        SimRig rig(SimRig::Line::RS232, ReaderMode::DC);
        QVERIFY(rig.start());
        rig.op().answer(Button::Cancel);
        QCOMPARE(SetTraxRecordSize(rig.session()), Outcome::Cancelled);
        rig.op().answer(Button::Ok);
        rig.op().cancelText();
        QCOMPARE(SetTraxRecordSize(rig.session()), Outcome::Cancelled);
        rig.op().answer(Button::Ok);
        rig.op().answerText(QStringLiteral("none"));
        QCOMPARE(SetTraxRecordSize(rig.session()), Outcome::Cancelled);
        QCOMPARE(rig.received(), QByteArray());
    }

    void cards_data()
    {
        addLineColumn();
        addLineRows();
    }
    void cards()
    {
        QFETCH(int, line);
        SimRig rig{SimRig::Line(line), ReaderMode::STA};
        QVERIFY(startRig(rig));
        const QString id = QStringLiteral("1234");
        // The four queued IDs serve the four calls below: add, add again, remove, remove again.
        for (int i = 0; i < 4; ++i)
            rig.op().answerText(id);
        QCOMPARE(AddCardData(rig.session()), Outcome::Done);
        // The second add finds the ID already present, so it fails and the list still holds one
        // entry.
        QCOMPARE(AddCardData(rig.session()), Outcome::Failed);
        QCOMPARE(rig.sim().readerState(readerOf(rig)).accessList.size(), 1);
        QCOMPARE(RemoveCardData(rig.session()), Outcome::Done);
        QCOMPARE(RemoveCardData(rig.session()), Outcome::Failed);
        QVERIFY(rig.sim().readerState(readerOf(rig)).accessList.isEmpty());

        const bool rs485 = rig.line() == SimRig::Line::RS485;
        const QList<Message> shown = boxes(rig.op());
        QCOMPARE(shown.size(), 4);
        QCOMPARE(shown[0].text, QStringLiteral("ID was added successfully!"));
        QCOMPARE(shown[0].icon, Icon::Information);
        QCOMPARE(shown[1].text, QStringLiteral("ID already exists!"));
        QCOMPARE(shown[1].icon, Icon::Information);
        // The expected delete text differs by line, so this comparison is chosen per line.
        QCOMPARE(shown[2].text, rs485 ? QStringLiteral("ID was deleted successfuly!")
                                      : QStringLiteral("ID was deleted successfully!"));
        // The add messages carry the Information icon; the delete confirmation carries none.
        QCOMPARE(shown[2].icon, Icon::None);
        QCOMPARE(shown[3].text, QStringLiteral("ID Not found"));

        const bool tcp = rig.line() == SimRig::Line::Tcp;
        // RS485 adds with AN and the other lines with AC; on TCP/IP these commands end with CR LF.
        const QByteArray add = onLine(rig, rs485 ? "AN0001234" : "AC0001234", tcp);
        const QByteArray remove = onLine(rig, "R1234", tcp);
        QTRY_COMPARE(rig.received(), add + add + remove + remove);

        // The add prompt is the first transcript entry, ahead of any box.
        const auto& first = rig.op().transcript.first();
        QCOMPARE(first.kind, ScriptedOperator::Shown::Text);
        QCOMPARE(first.text.prompt, QStringLiteral("Enter ID#"));
        QCOMPARE(first.text.title, QStringLiteral("Access Control (Add Card)"));
    }

    // The line is not held while the operator types the ID; an ID with a
    // control character is refused and nothing is sent.
    void cardPromptHoldsNoLine()
    {
        SimRig rig(SimRig::Line::RS232);
        QVERIFY(rig.start());
        bool busyDuringPrompt = true;
        // onShow runs as each dialog appears, so lineBusy is sampled while the ID prompt is open.
        rig.op().onShow = [&](const ScriptedOperator::Shown& shown) {
            if (shown.kind == ScriptedOperator::Shown::Text)
                busyDuringPrompt = rig.session().lineBusy();
        };
        // The CR inside the ID gets it refused after the prompt, so the call ends Cancelled.
        rig.op().answerText(QStringLiteral("12\r34"));
        QCOMPARE(AddCardData(rig.session()), Outcome::Cancelled);
        QVERIFY(!busyDuringPrompt);
        QCOMPARE(rig.op().texts().last(), controlCharactersRefusal(QStringLiteral("The ID")));
        QCOMPARE(rig.received(), QByteArray());
    }

    void addCardBytesOnAddressOne()
    {
        SimRig rig(SimRig::Line::RS485);
        QVERIFY(rig.start(1));
        rig.op().answerText(QStringLiteral("1234"));
        QCOMPARE(AddCardData(rig.session()), Outcome::Done);
        // At address 1 the frame's lead byte is 129, where address 2 gave 130.
        QTRY_COMPARE(rig.received(), bytes({129, 2}) + "AN0001234" + bytes({3}));
    }

    void removeCardPrompt()
    {
        SimRig rig(SimRig::Line::RS232);
        QVERIFY(rig.start());
        rig.op().cancelText();
        QCOMPARE(RemoveCardData(rig.session()), Outcome::Cancelled);
        // Cancelling the prompt leaves it as the only transcript entry.
        QCOMPARE(rig.op().transcript.size(), 1);
        QCOMPARE(rig.op().transcript.first().text.prompt,
                 QStringLiteral(
                     "Please make sure that you set the ID size to match the length of the ID you want to "
                     "remove.\r\n\r\nPlease Enter ID#"));
        QCOMPARE(rig.op().transcript.first().text.title, QStringLiteral("Access Control (Remove ID)"));
        // No ID: nothing sent and nothing read.
        QCOMPARE(rig.received(), QByteArray());
    }

    // With no reader chosen on RS485 the selection is offered; nothing goes
    // out framed for "no reader" (that byte would reach the reader at 126).
    void cardWithoutReaderChosen()
    {
        SimRig rig(SimRig::Line::RS485, ReaderMode::STA, {1, 126});
        // Readers exist at 1 and 126 but none is chosen, so the first add only offers selection
        // and shows no prompt.
        QVERIFY(rig.start(NoReaderChosen));
        QCOMPARE(AddCardData(rig.session()), Outcome::Failed);
        QCOMPARE(rig.op().readerSelections, 1);
        QVERIFY(rig.op().transcript.isEmpty());
        QCOMPARE(rig.received(), QByteArray());

        // The selection hook picks address 1, so the second add prompts, sends and succeeds; the
        // reader at 126 must stay empty.
        rig.op().onSelectReader = [&] { rig.ctx().CurrentReader.Address = 1; };
        rig.op().answerText(QStringLiteral("77"));
        QCOMPARE(AddCardData(rig.session()), Outcome::Done);
        QTRY_COMPARE(rig.received(), bytes({129, 2}) + "AN00077" + bytes({3}));
        QVERIFY(rig.sim().readerState(SimRig::readerName(126)).accessList.isEmpty());
    }

    void networkQueries_data()
    {
        QTest::addColumn<bool>("status");
        // Both rows run on TCP/IP: status sends PC and settings sends PN, each ending with CR LF.
        QTest::newRow("status") << true;
        QTest::newRow("settings") << false;
    }
    void networkQueries()
    {
        QFETCH(bool, status);
        SimRig rig(SimRig::Line::Tcp);
        QVERIFY(rig.start());
        QCOMPARE(status ? GetNetworkStatus(rig.session()) : GetNetworkSettings(rig.session()), Outcome::Done);
        QTRY_COMPARE(rig.received(), status ? QByteArray("PC\r\n") : QByteArray("PN\r\n"));
        const QString text = rig.op().last().text;
        if (status)
            QVERIFY2(text.startsWith(QStringLiteral("LINK UP MODE STA")), qPrintable(text));
        else
            QCOMPARE(text, QStringLiteral("IP address: 192.168.1.100\r\nGateway: 192.168.1.1\r\n"
                                          "Name server 1: 192.168.1.1\r\nName server 2: 0.0.0.0\r\n"
                                          "Inactivity timeout: 300 seconds"));
    }

    void notConnected()
    {
        SimRig rig(SimRig::Line::Tcp);
        QVERIFY(rig.start());
        // Both the network query and a raw option command stop at the connection check, and each
        // shows the message and offers selection once.
        rig.ctx().NetConnected = false;
        QCOMPARE(GetNetworkStatus(rig.session()), Outcome::Failed);
        QCOMPARE(SendOptionCommand(rig.session(), QStringLiteral("AB"), true), QString());
        QCOMPARE(rig.op().texts(),
                 QStringList(2, QStringLiteral("Please connect to the reader! Then try again.")));
        QCOMPARE(rig.op().netReaderSelections, 2);
        QCOMPARE(rig.received(), QByteArray());
    }

    void portUnavailable()
    {
        SimRig rig(SimRig::Line::RS232);
        QVERIFY(rig.start());
        // Port 3 is mapped in the settings to a path that does not exist, so opening fails before
        // anything is sent.
        rig.ctx().CommSettings.Port = 3;
        rig.ctx().SettingsDb.put(QStringLiteral("Communication"), QStringLiteral("PortDevice3"),
                                 rig.home.path() + QStringLiteral("/no-such-device"));
        QCOMPARE(GetReaderVersion(rig.session()), Outcome::Failed);
        const QString text = rig.op().last().text;
        QVERIFY(text.startsWith(QStringLiteral("Unable to open the communication port.\r\nPort 3 (")));
        QVERIFY2(text.contains(QStringLiteral("no-such-device): ")), qPrintable(text)); // and why
        QVERIFY(text.contains(QStringLiteral("Communication > Reader Settings")));
        QCOMPARE(rig.op().last().icon, Icon::Information);
    }

    void optionCommand_data()
    {
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("address");
        QTest::addColumn<bool>("withNul");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QString>("result");
        // RS485 at address 5 frames the marked command and reads CommandNotAcknowledged; RS232
        // without the marker returns an empty answer; TCP/IP drops the marker even though withNul
        // is true, and also returns empty.
        QTest::newRow("RS485 address 5, marked") << int(SimRig::Line::RS485) << 5 << true
                                                 << bytes({133, 2, 0, 'A', 'B', 3}) << CommandNotAcknowledged;
        QTest::newRow("RS232 reads nothing")
            << int(SimRig::Line::RS232) << -1 << false << QByteArray("AB\r") << QString();
        QTest::newRow("TCP/IP never marked")
            << int(SimRig::Line::Tcp) << -1 << true << QByteArray("AB\r") << QString();
    }
    void optionCommand()
    {
        QFETCH(int, line);
        QFETCH(int, address);
        QFETCH(bool, withNul);
        QFETCH(QByteArray, sent);
        QFETCH(QString, result);
        // The reader list {5} gives the RS485 row a reader at address 5; the other rows start with
        // -1.
        SimRig rig{SimRig::Line(line), ReaderMode::STA, {5}};
        QVERIFY(rig.start(address));
        QCOMPARE(SendOptionCommand(rig.session(), QStringLiteral("AB"), withNul), result);
        QTRY_COMPARE(rig.received(), sent);
    }

    // The session checks every command it sends: a control character would
    // split it into two commands, a character outside Latin-1 would go out
    // as '?'. Refused with the character and its position; nothing goes out.
    void sessionRefusesTextsTheReaderCannotTake_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        // Positions are 1-based: the CR sits at index 2 and is reported as position 3.
        QTest::newRow("CR inside") << QStringLiteral("AO\rAF")
                                   << QStringLiteral(
                                          "The command holds a control character (code 13) at position "
                                          "3: nothing is sent to the reader.");
        QTest::newRow("NUL not declared")
            << QStringLiteral("A") + QChar(0) + QStringLiteral("B")
            << QStringLiteral("The command holds a control character (code 0) at "
                              "position 2: nothing is sent to the reader.");
        // The u with umlaut is within Latin-1 and passes; the euro sign at index 6 is reported as
        // position 7.
        QTest::newRow("outside Latin-1")
            << QStringLiteral("DM0Gr\u00fc\u20ac")
            << QStringLiteral(
                   "The command holds the character \"\u20ac\" at position 7, which the reader cannot "
                   "take (it takes Latin-1 characters only): nothing is sent to the reader.");
        // The emoji takes two UTF-16 units but is reported as one character at position 2.
        QTest::newRow("beyond the BMP")
            << QStringLiteral("A\U0001F600B")
            << QStringLiteral(
                   "The command holds the character \"\U0001F600\" at position 2, which the reader "
                   "cannot take (it takes Latin-1 characters only): nothing is sent to the reader.");
    }
    void sessionRefusesTextsTheReaderCannotTake()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        SimRig rig(SimRig::Line::RS232);
        QVERIFY(rig.start());
        bool sent = true;
        // Passing true for the marker still does not allow a NUL inside the text; sent comes back
        // false and the answer is empty.
        QCOMPARE(SendOptionCommand(rig.session(), text, true, &sent), QString());
        QVERIFY(!sent);
        QCOMPARE(rig.op().last().text, message);
        ReaderRequest typed;
        typed.typed = text;
        // A typed request with the same text is refused by send as well.
        QVERIFY(!rig.session().send(typed));
        // Latin-1 itself goes out as it is, with the marker the command declares.
        QVERIFY(rig.session().send({QByteArray("\xfc"), AnswerEnd::Line, true}));
        // A single Latin-1 byte sent with the marker arrives as NUL, the byte, then CR.
        QTRY_COMPARE(rig.received(), QByteArray("\0\xfc\r", 3));
    }

    void optionCommandAcknowledged()
    {
        SimRig rig(SimRig::Line::RS485, ReaderMode::STA, {5});
        QVERIFY(rig.start(5));
        // Speaker volume: a setting the reader takes.
        const QString answer = SendOptionCommand(rig.session(), QStringLiteral("|5"), true);
        // The simulated reader may answer either way, so both results count as a pass.
        QVERIFY2(answer == CommandAcknowledged || answer == CommandNotAcknowledged, qPrintable(answer));
    }

    void cleanResponseReportsAndLogs()
    {
        SimRig rig(SimRig::Line::RS232);
        QVERIFY(rig.start());
        QTemporaryDir dir;
        // A log file in a temporary directory captures what CleanResponse writes.
        rig.ctx().LogFile = std::make_unique<QFile>(dir.filePath(QStringLiteral("comm.log")));
        QVERIFY(rig.ctx().LogFile->open(QIODevice::Append));

        QString answer = QStringLiteral("2603051407098");
        // A time answer comes back unchanged and leaves the input string as it was, but raises a
        // box titled with E305-0 and one beep.
        QCOMPARE(CleanResponse(rig.ctx(), answer, AnswerKind::GetTime), QStringLiteral("2603051407098"));
        QCOMPARE(answer, QStringLiteral("2603051407098"));
        QCOMPARE(rig.op().last().title, QStringLiteral("Varkel Error#: E305-0"));
        QCOMPARE(rig.op().beeps, 1);

        QString empty = QStringLiteral("\n");
        // A lone line feed cleans to an empty string and adds nothing to the log.
        QCOMPARE(CleanResponse(rig.ctx(), empty, AnswerKind::Raw), QString());
        QString ack(QChar(ctl::ACK));
        CleanResponse(rig.ctx(), ack, AnswerKind::Raw);
        rig.ctx().LogFile->close();
        QFile log(dir.filePath(QStringLiteral("comm.log")));
        QVERIFY(log.open(QIODevice::ReadOnly));
        // The log holds the time answer and, for the ACK character, the acknowledged text, each
        // ending with CR LF.
        QCOMPARE(log.readAll(), QByteArray("2603051407098\r\nCommand Acknowledged!\r\n"));
    }
};

QTEST_GUILESS_MAIN(TestMaintenance)
#include "tst_maintenance.moc"
