// The simulator's serial lines, seen from the program's end of a real pseudo-terminal.

#include "SimTestSupport.h"

#include "readersim/SimulatorThread.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using namespace readersim;
using namespace simtest;

// Faults is a column type in faults_data, so it must be registered as a meta-type for
// QTest::addColumn.
Q_DECLARE_METATYPE(readersim::Faults)

class TestSerialLine final : public QObject
{
    Q_OBJECT

  private:
    // A chain of three STA readers at addresses 1, 2, 3 on one RS485 line.
    void startChain(Simulator& sim)
    {
        // An empty third field means no symlink is made; closesAfterCommands gives a link path
        // there.
        LineConfig line{QStringLiteral("bus"), LineKind::RS485, {}, false, {}};
        for (int address = 1; address <= 3; ++address) {
            // Reader n gets version "KVT V4.12 #n" and n records named by its address and a
            // three-digit index, so reader 3 holds "3000", "3001" and "3002", stamped 07:30:05,
            // 07:31:05 and 07:32:05 on 2 March 2026; each also gets schedule 12 and card 4471 on
            // it.
            ReaderState s = sta(QStringLiteral("r%1").arg(address), address);
            s.version = QStringLiteral("KVT V4.12 #%1").arg(address);
            for (int i = 0; i < address; ++i)
                s.records.append({QStringLiteral("%1%2").arg(address).arg(i, 3, 10, QLatin1Char('0')),
                                  QDateTime(QDate(2026, 3, 2), QTime(7, 30 + i, 5)), 'I'});
            s.schedules.insert(12, Schedule{});
            s.accessList.append({QStringLiteral("4471"), 12});
            line.readers.append(s);
        }
        // addSerialLine returns the device path, which is empty on failure.
        QVERIFY(!sim.addSerialLine(line).isEmpty());
    }

  private slots:
    // Each command family over an addressed frame to reader 1 of the chain.
    void commandFamilies_data()
    {
        // Each row sends one command to reader 1 and expects its whole framed answer; marker adds
        // the serial programming NUL after STX.
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<bool>("marker");
        QTest::addColumn<QByteArray>("answer");

        QTest::newRow("version") << QByteArray("V") << false << framed("KVT V4.12 #1");
        QTest::newRow("counters") << QByteArray("z") << false
                                  << framed("00001049990000119999"
                                            "00000");
        // The clock answer is sta's fixed 2026-03-05 14:07:09 as yyMMddHHmmss, followed by weekday
        // digit 4.
        QTest::newRow("clock read") << QByteArray("t") << false << framed("2603051407094");
        QTest::newRow("clock set") << QByteArray("+2512312359593") << false << framed("OK");
        // Month 13 is refused with "T".
        QTest::newRow("clock set, bad date") << QByteArray("+2513312359593") << false << framed("T");
        QTest::newRow("protection query") << QByteArray("p") << false << framed("0");
        QTest::newRow("list rewind") << QByteArray("ur") << false << framed(QByteArray(1, kAck));
        // The list entry is card 4471 right-aligned in six characters, followed by its schedule
        // number 12 as one raw byte.
        QTest::newRow("list entry") << QByteArray("u") << false << framed("  4471" + QByteArray(1, char(12)));
        // SA takes a three-digit schedule, a day digit counted from Monday, and start and end as
        // HHmm; hour 25 gives "T" and day 8 gives "S".
        QTest::newRow("schedule day added") << QByteArray("SA003207451715") << false << framed("A");
        QTest::newRow("schedule, bad time") << QByteArray("SA003225001715") << false << framed("T");
        QTest::newRow("schedule, bad day") << QByteArray("SA003807451715") << false << framed("S");
        QTest::newRow("schedule read") << QByteArray("SR012") << false << framed(QByteArray(56, '0'));
        QTest::newRow("card added") << QByteArray("AC0121234") << false << framed("A");
        QTest::newRow("card added, RS485 form") << QByteArray("AN0001234") << false << framed("A");
        // Card 4471 is already on the list from startChain, and schedule 007 does not exist, hence
        // "S" on the next row.
        QTest::newRow("card exists") << QByteArray("AC0004471") << false << framed("N");
        QTest::newRow("card, unknown schedule") << QByteArray("AC0071234") << false << framed("S");
        QTest::newRow("card removed") << QByteArray("R4471") << false << framed("D");
        QTest::newRow("card not found") << QByteArray("R9999") << false << framed("N");
        QTest::newRow("list erase") << QByteArray("cd") << false << framed(QByteArray(1, kAck));
        QTest::newRow("barcode option") << QByteArray("AO") << true << framed(QByteArray(1, kAck));
        QTest::newRow("barcode length") << QByteArray("BL07") << true << framed(QByteArray(1, kAck));
        // The length must be digits, so "xx" gets a NAK.
        QTest::newRow("barcode length, not a number")
            << QByteArray("BLxx") << true << framed(QByteArray(1, kNak));
        QTest::newRow("magstripe delimiter") << QByteArray("M1D044") << true << framed(QByteArray(1, kAck));
        QTest::newRow("led") << QByteArray("LRE05") << true << framed(QByteArray(1, kAck));
        QTest::newRow("relay test off") << QByteArray("*") << false << framed(QByteArray(1, kAck));
        QTest::newRow("kvt display") << QByteArray("T0930") << false << framed(QByteArray(1, kAck));
        QTest::newRow("wlx display on kvt") << QByteArray("DT02") << false << framed(QByteArray(1, kAck));
        QTest::newRow("mode") << QByteArray("|4") << false << framed(QByteArray(1, kAck));
        // The value 16 is out of range and is refused.
        QTest::newRow("bad id blink out of range")
            << QByteArray("'16") << false << framed(QByteArray(1, kNak));
        // A KVT reader refuses PC, the network status command that a Wlx reader answers.
        QTest::newRow("network status on kvt") << QByteArray("PC") << false << framed(QByteArray(1, kNak));
        QTest::newRow("unknown") << QByteArray("QQ") << false << framed(QByteArray(1, kNak));
        // An empty frame, with STX directly followed by ETX, is refused too.
        QTest::newRow("empty") << QByteArray() << false << framed(QByteArray(1, kNak));
    }

    void commandFamilies()
    {
        QFETCH(QByteArray, command);
        QFETCH(bool, marker);
        QFETCH(QByteArray, answer);
        Simulator sim;
        startChain(sim);
        SerialHost host(sim.devicePath(QStringLiteral("bus")));
        QVERIFY(host.isOpen());
        // exchangeFramed confirms an answer with ACK only when it is longer than three bytes, so a
        // single byte in a frame is not confirmed.
        QCOMPARE(host.exchangeFramed(1, command, marker), answer);
        const QList<CommandRecord> seen = sim.commands(QStringLiteral("r1"));
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen.first().text, command);
        // The simulator records whether the programming marker was present and which address the
        // frame carried.
        QCOMPARE(seen.first().serialProgramming, marker);
        QCOMPARE(seen.first().address, 1);
    }

    void commandsChangeState()
    {
        Simulator sim;
        startChain(sim);
        // readerChanged carries the reader's name and a text for each change; the four
        // state-changing commands below give four signals.
        QSignalSpy changed(&sim, &Simulator::readerChanged);
        SerialHost host(sim.devicePath(QStringLiteral("bus")));
        QVERIFY(host.isOpen());
        // This sets schedule 12, day 2, from 07:45 to 17:15; the read-back further down puts it in
        // the second eight-character slot.
        QCOMPARE(host.exchangeFramed(2, "SA012207451715"), framed("A"));
        QCOMPARE(host.exchangeFramed(2, "AC0125555"), framed("A"));
        QCOMPARE(host.exchangeFramed(2, "+2512312359593"), framed("OK"));
        QCOMPARE(host.exchangeFramed(2, "BL07", true), framed(QByteArray(1, kAck)));
        const ReaderState s = sim.readerState(QStringLiteral("r2"));
        QCOMPARE(s.schedules.value(12).at(1), (ScheduleDay{QStringLiteral("0745"), QStringLiteral("1715")}));
        QVERIFY(s.accessList.contains((AccessEntry{QStringLiteral("5555"), 12})));
        // The clock takes the value that was set, and the set command's final digit becomes the
        // weekday.
        QCOMPARE(s.clock, QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59)));
        QCOMPARE(s.weekday, 3); // as given, although 31 December 2025 is a Wednesday anyway
        QCOMPARE(s.options.value(QStringLiteral("barcode.B.length")), QStringLiteral("07"));
        // The schedule read back holds the day just set, Monday to Sunday.
        QCOMPARE(host.exchangeFramed(2, "SR012"), framed("00000000"
                                                         "07451715" +
                                                         QByteArray(40, '0')));
        // Other readers of the chain are untouched.
        QVERIFY(sim.readerState(QStringLiteral("r1")).options.isEmpty());
        QCOMPARE(changed.size(), 4);
        QCOMPARE(changed.at(3).at(1).toString(), QStringLiteral("option barcode.B.length = 07"));
        // Signal 1 is the card addition, carrying name r2 and the schedule written as three
        // digits.
        QCOMPARE(changed.at(1).at(0).toString(), QStringLiteral("r2"));
        QCOMPARE(changed.at(1).at(1).toString(), QStringLiteral("card 5555 added (schedule 012)"));
    }

    void chainAnswersByAddress()
    {
        Simulator sim;
        startChain(sim);
        SerialHost host(sim.devicePath(QStringLiteral("bus")));
        QVERIFY(host.isOpen());
        // Each reader answers only frames with its own address, and its version tells which one
        // answered.
        for (int address = 1; address <= 3; ++address)
            QCOMPARE(host.exchangeFramed(address, "V"),
                     framed(QStringLiteral("KVT V4.12 #%1").arg(address).toLatin1()));
        // Nobody at address 5: no answer, and the next command to reader 3 gets only its own answer.
        host.send(frame(5, "V"));
        // The frame to address 5 goes unanswered, so the next answer read is reader 3's alone.
        QCOMPARE(host.exchangeFramed(3, "V"), framed("KVT V4.12 #3"));
        QCOMPARE(sim.commandTexts(QStringLiteral("r1")), QList<QByteArray>{"V"});
        QCOMPARE(sim.commandTexts(QStringLiteral("r2")), QList<QByteArray>{"V"});
        QCOMPARE(sim.commandTexts(QStringLiteral("r3")), (QList<QByteArray>{"V", "V"}));
        // exchangeFramed confirmed both "V" answers from reader 3 with ACK; the count is polled
        // because each ACK reaches the simulator after the answer has been read.
        QTRY_COMPARE_WITH_TIMEOUT(sim.acksReceived(QStringLiteral("r3")), 2, kDeadlineMs);
    }

    void listingWithAcknowledgements()
    {
        Simulator sim;
        startChain(sim);
        SerialHost host(sim.devicePath(QStringLiteral("bus")));
        QVERIFY(host.isOpen());
        // "lr" rewinds reader 3's record listing and is answered with a framed ACK.
        QCOMPARE(host.exchangeFramed(3, "lr"), framed(QByteArray(1, kAck)));
        // Without the host's ACK the reader sends the same record again.
        QCOMPARE(host.exchangeFramed(3, "l", false, false), framed("I2603020730053000"));
        QCOMPARE(host.exchangeFramed(3, "l"), framed("I2603020730053000"));
        QCOMPARE(host.exchangeFramed(3, "l"), framed("I2603020731053001"));
        QCOMPARE(host.exchangeFramed(3, "l"), framed("I2603020732053002"));
        QCOMPARE(host.exchangeFramed(3, "l"), framed("END"));
        QCOMPARE(sim.missedAcks(QStringLiteral("r3")), 1);
        // Three records, each confirmed once, give recordsUploaded 3.
        QCOMPARE(sim.readerState(QStringLiteral("r3")).recordsUploaded, 3);
        // The erase is not answered.
        host.send(frame(3, "cl"));
        // The erase "cl" has no answer, so it is sent without reading; afterwards r3 has no
        // records left while r2 keeps its two.
        QCOMPARE(host.exchangeFramed(3, "z"), framed("00001049990000020000"
                                                     "00003"));
        QCOMPARE(sim.recordsLeft(QStringLiteral("r3")), 0);
        QCOMPARE(sim.recordsLeft(QStringLiteral("r2")), 2);
    }

    void unaddressedReaderOnRs232()
    {
        Simulator sim;
        // The J reader is built without sta(), so it is unaddressed and its record has no time.
        ReaderState j;
        j.name = QStringLiteral("j");
        j.mode = ReaderMode::J;
        j.records = {{QStringLiteral("4711"), {}, 'I'}};
        ReaderState dc = sta(QStringLiteral("dc"));
        dc.mode = ReaderMode::DC;
        dc.records = {{QStringLiteral("0815"), QDateTime(QDate(2026, 12, 11), QTime(8, 30, 15)), 'I'}};
        // Each RS232 line holds one reader; the two paths are opened one at a time below.
        const QString jPath = sim.addSerialLine({QStringLiteral("j232"), LineKind::RS232, {}, false, {j}});
        const QString dcPath = sim.addSerialLine({QStringLiteral("dc232"), LineKind::RS232, {}, false, {dc}});
        {
            SerialHost host(jPath);
            QVERIFY(host.isOpen());
            // A host without an address frames its poll with the address byte 127.
            QCOMPARE(host.exchangeFramed(-1, "?"), framed("4711"));
            QCOMPARE(host.exchangeFramed(-1, "?"), framed(QByteArray(1, '\0')));
            // The same poll sent as a bare line gets a bare NUL.
            QCOMPARE(host.exchangeLine("?"), QByteArray(1, '\0'));
            QCOMPARE(host.exchangeLine("V"), QByteArray("KVT V4.12 J\r"));
            // Framed to an address, an unaddressed reader does not answer.
            host.send(frame(0, "V"));
            // The frame to address 0 is ignored, so the next answer is the one to "p", and the log
            // below lacks that "V".
            QCOMPARE(host.exchangeLine("p"), QByteArray("0\r"));
            QCOMPARE(sim.commandTexts(QStringLiteral("j")), (QList<QByteArray>{"?", "?", "?", "V", "p"}));
            QCOMPARE(sim.recordsLeft(QStringLiteral("j")), 0);
        }
        SerialHost host(dcPath);
        QVERIFY(host.isOpen());
        // Unaddressed list commands: "lr" and "cl" are not answered, records end with CR.
        host.send("lr\r");
        // The DC reader's record carries no code letter, only the yyMMddHHmmss time and card 0815.
        QCOMPARE(host.exchangeLine("l"), QByteArray("2612110830150815\r"));
        QCOMPARE(host.exchangeLine("l"), QByteArray("END\r"));
        host.send("cl\r");
        // Only the first 25 characters of the counter answer are compared.
        QCOMPARE(host.exchangeLine("z").left(25), QByteArray("10000000000000000001"
                                                             "00000"));
        QCOMPARE(sim.commandTexts(QStringLiteral("dc")), (QList<QByteArray>{"lr", "l", "l", "cl", "z"}));
    }

    void resetAndRecordSize()
    {
        Simulator sim;
        startChain(sim);
        SerialHost host(sim.devicePath(QStringLiteral("bus")));
        QVERIFY(host.isOpen());
        // The record size is sent unaddressed: every reader of the chain takes it, none answers.
        host.send("\\0801\r");
        // All three readers took the unaddressed size change: none has records left, and each
        // reports recordSize 80.
        QCOMPARE(host.exchangeFramed(3, "z").mid(11, 5), QByteArray("00000"));
        for (const QString& name : {QStringLiteral("r1"), QStringLiteral("r2"), QStringLiteral("r3")}) {
            QCOMPARE(sim.recordsLeft(name), 0);
            QCOMPARE(sim.readerState(name).recordSize, 80);
        }
        // A bare "U" is refused; with the serial programming marker it resets, unanswered.
        QCOMPARE(host.exchangeFramed(1, "U"), framed(QByteArray(1, kNak)));
        // With the marker the reset takes effect but sends nothing back; the empty listing and the
        // state read afterwards show recordSize back at 150, access list and schedules empty, and
        // the address kept.
        host.send(frame(1, "U", true));
        QCOMPARE(host.exchangeFramed(1, "u"), framed("END"));
        const ReaderState s = sim.readerState(QStringLiteral("r1"));
        QVERIFY(s.accessList.isEmpty());
        QVERIFY(s.schedules.isEmpty());
        QCOMPARE(s.recordSize, 150);
        QCOMPARE(s.address, 1); // still reachable
        // Reader 2 keeps its card, so the framed reset reached reader 1 only.
        QCOMPARE(sim.readerState(QStringLiteral("r2")).accessList.size(), 1);
    }

    void settingsAnswersWithoutAddress_data()
    {
        QTest::addColumn<bool>("ackUnaddressed");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("quiet") << false << QByteArray("0\r");
        // A quiet reader answers only "p"; an acknowledging one first sends ACK for the valid LED
        // setting and NAK for "xx".
        QTest::newRow("acknowledging") << true << QByteArray(1, kAck) + QByteArray(1, kNak) + "0\r";
    }

    // Unaddressed settings commands are carried out silently unless the reader acknowledges them.
    void settingsAnswersWithoutAddress()
    {
        QFETCH(bool, ackUnaddressed);
        QFETCH(QByteArray, answer);
        Simulator sim;
        ReaderState s = sta(QStringLiteral("one"));
        s.ackUnaddressed = ackUnaddressed;
        SerialHost host(sim.addSerialLine({QStringLiteral("l"), LineKind::RS232, {}, false, {s}}));
        QVERIFY(host.isOpen());
        // The length 16 is needed because the data starts with NUL, which would end a plain C
        // string at once; the data holds two marked LED settings, the second with a non-numeric
        // value, then "p".
        host.send(QByteArray("\0LGE05\r\0LGExx\rp\r", 16));
        QCOMPARE(host.readUntil([](const QByteArray& b) { return b.endsWith("0\r"); }), answer);
        // The refused "xx" did not overwrite the "05" set just before it.
        QCOMPARE(sim.readerState(QStringLiteral("one")).options.value(QStringLiteral("led.goodRead.green")),
                 QStringLiteral("05"));
    }

    void baudMismatchIsSilence()
    {
        Simulator sim;
        startChain(sim);
        // The host opens at 19200 while the readers listen at 9600, as the later switch shows.
        SerialHost host(sim.devicePath(QStringLiteral("bus")), 19200);
        QVERIFY(host.isOpen());
        // The simulator reads the host's speed from the pseudo-terminal, and the poll waits until
        // it has seen 19200.
        QTRY_COMPARE_WITH_TIMEOUT(sim.hostBaud(QStringLiteral("bus")), 19200, kDeadlineMs);
        host.send(frame(1, "V"));
        // The simulator judges the speed when it reads: let it read before the port changes.
        QTRY_VERIFY_WITH_TIMEOUT(sim.bytesReceived(QStringLiteral("bus")).contains(frame(1, "V")),
                                 kDeadlineMs);
        // Switching only after the wrong-speed bytes were received keeps them at 19200, so they
        // are logged as raw bytes but never as a command.
        host.setBaud(9600);
        // The first answer to arrive is the one to the command sent at the right speed.
        QCOMPARE(host.exchangeFramed(1, "t"), framed("2603051407094"));
        QCOMPARE(sim.commandTexts(QStringLiteral("r1")), QList<QByteArray>{"t"});
        QVERIFY(sim.bytesReceived(QStringLiteral("bus")).startsWith(frame(1, "V")));
    }

    // Of the parity a pseudo-terminal keeps only "odd": an odd-parity reader hears only an odd host.
    void oddParityIsSeen()
    {
        Simulator sim;
        ReaderState odd = sta(QStringLiteral("odd"));
        // The reader uses odd parity with seven data bits at 9600.
        odd.line = {9600, Parity::Odd, 7};
        SerialHost host(sim.addSerialLine({QStringLiteral("l"), LineKind::RS232, {}, false, {odd}}));
        QVERIFY(host.isOpen());
        // This "V" goes out with the port's first settings, before the parity changes, and is seen
        // only as bytes.
        host.send("V\r");
        QTRY_VERIFY_WITH_TIMEOUT(sim.bytesReceived(QStringLiteral("l")).endsWith("V\r"), kDeadlineMs);
        host.port().setDataBits(QSerialPort::Data7);
        host.port().setParity(QSerialPort::OddParity);
        // hostOddParity is checked right after the change, reading the settings the
        // pseudo-terminal carries.
        QVERIFY(sim.hostOddParity(QStringLiteral("l")));
        QCOMPARE(host.exchangeLine("p"), QByteArray("0\r"));
        QCOMPARE(sim.commandTexts(QStringLiteral("odd")), QList<QByteArray>{"p"});
    }

    void lineSettingCommandsChangeHowItAnswers()
    {
        Simulator sim;
        startChain(sim);
        SerialHost host(sim.devicePath(QStringLiteral("bus")));
        QVERIFY(host.isOpen());
        // The acknowledgement leaves at the old speed; from then on the reader listens at 19200.
        QCOMPARE(host.exchangeFramed(1, "IB7", true), framed(QByteArray(1, kAck)));
        // A "V" at the old speed now goes unanswered; waiting until it has been received before
        // switching keeps it from arriving at the new speed.
        host.send(frame(1, "V"));
        QTRY_VERIFY_WITH_TIMEOUT(sim.bytesReceived(QStringLiteral("bus")).endsWith(frame(1, "V")),
                                 kDeadlineMs);
        host.setBaud(19200);
        QCOMPARE(host.exchangeFramed(1, "t"), framed("2603051407094"));
        // "IBE", "IA012" and "ITN" leave the line at 19200, even parity and seven bits, with
        // address 12 and addressing off, as the state read below shows.
        QCOMPARE(host.exchangeFramed(1, "IBE", true), framed(QByteArray(1, kAck)));
        QCOMPARE(host.exchangeFramed(1, "IA012", true), framed(QByteArray(1, kAck)));
        QCOMPARE(host.exchangeFramed(12, "p"), framed("0"));
        // Addressing off: unaddressed commands are answered, frames to 12 are not.
        QCOMPARE(host.exchangeFramed(12, "ITN", true), framed(QByteArray(1, kAck)));
        // With addressing off, the unaddressed line "p" is answered.
        QCOMPARE(host.exchangeLine("p"), QByteArray("0\r"));
        const ReaderState s = sim.readerState(QStringLiteral("r1"));
        QCOMPARE(s.line, (LineSettings{19200, Parity::Even, 7}));
        QCOMPARE(s.address, 12);
        QVERIFY(!s.addressing);
        // changes() keeps one text per change, here the move of the address.
        QVERIFY(sim.changes(QStringLiteral("r1")).contains(QStringLiteral("address 1 -> 12")));
    }

    void passwordProtection()
    {
        Simulator sim;
        startChain(sim);
        SerialHost host(sim.devicePath(QStringLiteral("bus")));
        QVERIFY(host.isOpen());
        // Password commands carry no address: every reader of the chain hears them, none answers.
        host.send(QByteArray("\0$4826312345\r", 13));
        QCOMPARE(host.exchangeFramed(1, "p"), framed("1"));
        QCOMPARE(host.exchangeFramed(3, "p"), framed("1"));
        QCOMPARE(host.exchangeFramed(1, "lr"), framed(QByteArray(1, kNak)));
        QCOMPARE(host.exchangeFramed(1, "BL07", true), framed(QByteArray(1, kNak)));
        // Protection is off only until powerCycle, after which "p" reports it on again.
        host.send(QByteArray("\0$12345\r", 8)); // disabled until the next power cycle
        QCOMPARE(host.exchangeFramed(1, "p"), framed("0"));
        QVERIFY(sim.powerCycle(QStringLiteral("r1")));
        QCOMPARE(host.exchangeFramed(1, "p"), framed("1"));
        host.send(QByteArray("\0$99999"
                             "48263\r",
                             13)); // wrong existing password: nothing changes
        // A wrong current password leaves protection on; the right one clears it, and the stored
        // password stays 48263.
        QCOMPARE(host.exchangeFramed(1, "p"), framed("1"));
        host.send(QByteArray("\0$12345"
                             "48263\r",
                             13)); // clearing
        QCOMPARE(host.exchangeFramed(1, "p"), framed("0"));
        // The eight STX bytes counted next match the eight framed exchanges above, so the password
        // lines added no answer of their own.
        QCOMPARE(sim.readerState(QStringLiteral("r1")).password, QStringLiteral("48263"));
        // Nothing of this was answered: the line carried exactly the framed answers to "p".
        QCOMPARE(sim.bytesSent(QStringLiteral("bus")).count(kStx), 8);
    }

    void faults_data()
    {
        QTest::addColumn<Faults>("faults");
        QTest::addColumn<QByteArray>("expected"); // the answer to "V" at address 1 ("" = none)

        Faults nak;
        nak.nakAll = true;
        // nakAll turns every answer into a framed NAK, while a 300 ms delay only makes the answer
        // late.
        QTest::newRow("nak everything") << nak << framed(QByteArray(1, kNak));
        Faults delay;
        delay.delayMs = 300;
        QTest::newRow("late") << delay << framed("KVT V4.12 #1");
        Faults split;
        split.splitGapMs = 800;
        // framed("KVT V4.12 #1") has 14 bytes, so with a split gap the first piece holds 7: STX
        // and "KVT V4".
        QTest::newRow("two pieces") << split << framed("KVT V4.12 #1");
    }

    void faults()
    {
        QFETCH(Faults, faults);
        QFETCH(QByteArray, expected);
        Simulator sim;
        startChain(sim);
        QVERIFY(sim.setFaults(QStringLiteral("r1"), faults));
        SerialHost host(sim.devicePath(QStringLiteral("bus")));
        QVERIFY(host.isOpen());
        host.send(frame(1, "V"));
        // The first read stops at the first bytes to arrive; the second keeps reading until first
        // and rest together form a whole answer.
        const QByteArray first = host.readUntil([](const QByteArray& b) { return !b.isEmpty(); });
        const QByteArray rest = host.readUntil([&](const QByteArray& b) { return wholeAnswer(first + b); });
        QCOMPARE(first + rest, expected);
        if (faults.splitGapMs > 0)
            QCOMPARE(first, expected.left(expected.size() / 2));
    }

    void silentReader()
    {
        Simulator sim;
        startChain(sim);
        Faults silent;
        silent.silent = true;
        // A silent reader logs the command but answers nothing, so the next answer on the line is
        // reader 2's.
        sim.setFaults(QStringLiteral("r1"), silent);
        SerialHost host(sim.devicePath(QStringLiteral("bus")));
        QVERIFY(host.isOpen());
        host.send(frame(1, "V"));
        QCOMPARE(host.exchangeFramed(2, "V"), framed("KVT V4.12 #2"));
        QCOMPARE(sim.commandTexts(QStringLiteral("r1")), QList<QByteArray>{"V"});
    }

    void garbageIsReproducible()
    {
        // Two runs with separate simulators and seed 7 must give identical garbage.
        QByteArray answers[2];
        for (QByteArray& answer : answers) {
            Simulator sim;
            sim.setSeed(7);
            startChain(sim);
            Faults garbage;
            garbage.garbageBytes = 6;
            sim.setFaults(QStringLiteral("r1"), garbage);
            SerialHost host(sim.devicePath(QStringLiteral("bus")));
            QVERIFY(host.isOpen());
            answer = host.exchangeFramed(1, "V");
        }
        // Six garbage bytes precede the proper frame, and the first of them is not STX.
        QCOMPARE(answers[0].size(), 6 + int(framed("KVT V4.12 #1").size()));
        QVERIFY(answers[0].endsWith(framed("KVT V4.12 #1")));
        QVERIFY(!answers[0].startsWith(kStx));
        QCOMPARE(answers[0], answers[1]);
    }

    void wrongAddressAnswer()
    {
        Simulator sim;
        startChain(sim);
        Faults posing;
        posing.answerForAddress = 1;
        // r2 also answers frames for address 1, so a frame to 1 gets two answers, reader 1's
        // first; reading until two ETX bytes collects both.
        sim.setFaults(QStringLiteral("r2"), posing);
        SerialHost host(sim.devicePath(QStringLiteral("bus")));
        QVERIFY(host.isOpen());
        host.send(frame(1, "V"));
        const QByteArray both = host.readUntil([](const QByteArray& b) { return b.count(kEtx) == 2; });
        QCOMPARE(both, framed("KVT V4.12 #1") + framed("KVT V4.12 #2"));
    }

    void closesAfterCommands()
    {
        Simulator sim;
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The link is made inside a temporary directory that is removed with the directory.
        const QString link = dir.filePath(QStringLiteral("ttyBUS"));
        LineConfig line{QStringLiteral("bus"), LineKind::RS485, link, false, {sta(QStringLiteral("r2"), 2)}};
        line.readers.first().version = QStringLiteral("KVT V4.12 #2");
        QVERIFY(!sim.addSerialLine(line).isEmpty());
        // The link points at the device path the simulator created.
        QCOMPARE(QFileInfo(link).symLinkTarget(), sim.devicePath(QStringLiteral("bus")));
        Faults drop;
        // After two answered commands the third closes the line; that command is not logged, and
        // lineClosed fires once.
        drop.dropAfterCommands = 2;
        sim.setFaults(QStringLiteral("r2"), drop);
        QSignalSpy closed(&sim, &Simulator::lineClosed);
        SerialHost host(sim.devicePath(QStringLiteral("bus")));
        QVERIFY(host.isOpen());
        QCOMPARE(host.exchangeFramed(2, "V"), framed("KVT V4.12 #2"));
        QCOMPARE(host.exchangeFramed(2, "p"), framed("0"));
        host.send(frame(2, "z"));
        QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, kDeadlineMs);
        QVERIFY(!sim.lineOpen(QStringLiteral("bus")));
        // The program's end notices: its port reports an error and is closed.
        QTRY_VERIFY_WITH_TIMEOUT(!host.port().isOpen(), kDeadlineMs);
        QCOMPARE(sim.commandTexts(QStringLiteral("r2")).size(), 2);
        // Closing removes the link; reopenLine makes a new pseudo-terminal and points the same
        // link at it.
        QVERIFY(!QFileInfo::exists(link));
        // Reopened: a fresh pseudo-terminal behind the same link, and the reader answers again.
        const QString path = sim.reopenLine(QStringLiteral("bus"));
        QVERIFY(!path.isEmpty());
        QCOMPARE(QFileInfo(link).symLinkTarget(), path);
        sim.setFaults(QStringLiteral("r2"), Faults{});
        SerialHost again(link);
        QVERIFY(again.isOpen());
        QCOMPARE(again.exchangeFramed(2, "V"), framed("KVT V4.12 #2"));
    }

    void memoryFull()
    {
        Simulator sim;
        startChain(sim);
        Faults full;
        full.memoryFull = true;
        sim.setFaults(QStringLiteral("r1"), full);
        SerialHost host(sim.devicePath(QStringLiteral("bus")));
        QVERIFY(host.isOpen());
        // With memory full, a new card is refused with "N".
        QCOMPARE(host.exchangeFramed(1, "AC0005555"), framed("N"));
        QCOMPARE(host.exchangeFramed(1, "z"), framed("00001000000000100000"
                                                     "00000"));
        sim.swipe(QStringLiteral("r1"), QStringLiteral("7777"));
        // r1 started with one record, so a count of 1 shows the swipe was not stored.
        QCOMPARE(sim.recordsLeft(QStringLiteral("r1")), 1);
    }

    void saReaderSendsByItself()
    {
        Simulator sim;
        ReaderState sa = sta(QStringLiteral("sa"));
        sa.mode = ReaderMode::SA;
        // With a 10 ms push interval both records arrive right after the port opens, as SA lines
        // with MM/dd/yy dates, each ending in CR.
        sa.pushIntervalMs = 10;
        sa.records = {{QStringLiteral("4711"), QDateTime(QDate(2026, 12, 11), QTime(8, 30, 15)), 'I'},
                      {QStringLiteral("4712"), QDateTime(QDate(2026, 12, 11), QTime(8, 31, 0)), 'O'}};
        const QString path = sim.addSerialLine({QStringLiteral("sa232"), LineKind::RS232, {}, false, {sa}});
        SerialHost host(path);
        QVERIFY(host.isOpen());
        const QByteArray pushed = host.readUntil([](const QByteArray& b) { return b.count('\r') == 2; });
        QCOMPARE(pushed, QByteArray("I,12/11/26,08:30:15,4711\rO,12/11/26,08:31:00,4712\r"));
        QCOMPARE(sim.recordsLeft(QStringLiteral("sa")), 0);
        // RS232 logging off: what is read stays in the reader.
        host.send("s0\r");
        // "s0" has no answer of its own; the exchange of "p" waits until the reader has handled
        // it.
        QCOMPARE(host.exchangeLine("p"), QByteArray("0\r"));
        sim.swipe(QStringLiteral("sa"), QStringLiteral("4713"));
        QTest::qWait(300);
        // A pushed record would arrive before "0\r", and readAnswer would stop at its CR, so this
        // comparison proves nothing was sent and the record stays.
        QCOMPARE(host.exchangeLine("p"), QByteArray("0\r"));
        QCOMPARE(sim.recordsLeft(QStringLiteral("sa")), 1);
    }

    void pacedLineDeliversTheSameBytes()
    {
        Simulator sim;
        startChain(sim);
        // With pacing on, the bytes that arrive must still be the same as on an unpaced line.
        sim.setPacing(QStringLiteral("bus"), true);
        SerialHost host(sim.devicePath(QStringLiteral("bus")));
        QVERIFY(host.isOpen());
        QCOMPARE(host.exchangeFramed(2, "lr"), framed(QByteArray(1, kAck)));
        QCOMPARE(host.exchangeFramed(2, "l"), framed("I2603020730052000"));
    }

    // The simulator on its own thread answers a test thread that blocks in plain POSIX reads: run by
    // SimulatorThread, or created here and moved to a thread.
    void ownThreadAnswersABlockingHost_data()
    {
        QTest::addColumn<bool>("moved");
        QTest::newRow("SimulatorThread") << false;
        QTest::newRow("moveToThread") << true;
    }

    void ownThreadAnswersABlockingHost()
    {
        QFETCH(bool, moved);
        // Both thread objects exist in each row, and only the one the row picks is started.
        SimulatorThread thread;
        QThread plain;
        Simulator* sim = nullptr;
        if (moved) {
            sim = new Simulator;
            sim->moveToThread(&plain);
            // The moved simulator is deleted on its own thread when that thread finishes.
            connect(&plain, &QThread::finished, sim, &QObject::deleteLater);
            plain.start();
        } else {
            thread.start();
            sim = thread.simulator();
        }
        ReaderState s = sta(QStringLiteral("t1"), 4);
        const QString path = sim->addSerialLine({QStringLiteral("bus"), LineKind::RS485, {}, false, {s}});
        QVERIFY(!path.isEmpty());
        // O_NOCTTY keeps the pseudo-terminal from becoming the test process's controlling
        // terminal.
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY);
        QVERIFY(fd >= 0);
        const QByteArray request = frame(4, "t");
        QCOMPARE(::write(fd, request.constData(), size_t(request.size())), ssize_t(request.size()));
        QByteArray answer;
        pollfd pfd{fd, POLLIN, 0};
        // poll waits up to the deadline for data; reading stops at ETX, a timeout, an error or end
        // of file.
        while (!answer.contains(kEtx) && ::poll(&pfd, 1, kDeadlineMs) > 0) {
            char buffer[64];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            answer.append(buffer, int(n));
        }
        ::close(fd);
        QCOMPARE(answer, framed("2603051407094"));
        QCOMPARE(sim->commandTexts(QStringLiteral("t1")), QList<QByteArray>{"t"});
        // The simulator received exactly the request bytes, with nothing extra.
        QCOMPARE(sim->bytesReceived(QStringLiteral("bus")), request);
        // The started thread is stopped, and the plain thread is ended and waited for, which runs
        // the deleteLater on the moved simulator.
        thread.stop();
        plain.quit();
        plain.wait();
    }
};

QTEST_MAIN(TestSerialLine)
#include "tst_serialline.moc"
