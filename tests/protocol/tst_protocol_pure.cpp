// The pure protocol functions: frames, answer cleaning, maintenance texts and
// poll line parsing, each as a table of the cases the readers produce.
#include "core/ControlChars.h"
#include "core/Records.h"
#include "protocol/CleanResponse.h"
#include "protocol/Framing.h"
#include "protocol/MaintenanceTexts.h"
#include "protocol/PollLine.h"

#include <QLocale>
#include <QTest>

using namespace tikora;

namespace {

// Builds a byte array from int values. Casting through quint8 lets values from 128 to 255, such as
// the address byte 133, fit into a char.
QByteArray bytes(std::initializer_list<int> values)
{
    // Bytes are appended in list order.
    QByteArray b;
    for (int v : values)
        b.append(char(quint8(v)));
    return b;
}

// One-character strings for the control characters, so that answers can be written as
// concatenations such as STX + ACK + ETX.
const QString STX(QChar(ctl::STX));
const QString ETX(QChar(ctl::ETX));
const QString ACK(QChar(ctl::ACK));
const QString NAK(QChar(ctl::NAK));
const QString NUL(QChar(ctl::NUL));
const QString BS(QChar(ctl::BS));

// The expected day name is taken from the system locale at run time (1 is Monday in Qt), so the
// get-time rows match in any system language.
QString weekday(int n)
{
    // LongFormat gives the full day name, not the abbreviation.
    return QLocale::system().dayName(n, QLocale::LongFormat);
}

} // namespace

// Qt Test fixture for the pure protocol functions. Each _data slot fills a table that its twin
// slot runs row by row.
class TestProtocolPure : public QObject
{
    Q_OBJECT
  private slots:
    // Framing cases. The address column is the stored reader address, with -1 for none.
    void framing_data()
    {
        QTest::addColumn<int>("interface");
        QTest::addColumn<int>("address");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("serialProgramming");
        QTest::addColumn<bool>("crlf");
        QTest::addColumn<QByteArray>("expected");

        // An addressed RS485 frame is: 128 plus the address (5 gives 133), STX, the NUL marker
        // only when serial programming, the text, then ETX. It ends without a CR.
        QTest::newRow("RS485 address 5, AB, serial programming")
            << int(RS485) << 5 << QByteArray("AB") << true << false << bytes({133, 2, 0, 'A', 'B', 3});
        // Without serial programming the RS485 frame has no NUL between STX and the text.
        QTest::newRow("RS485 address 5, AB")
            << int(RS485) << 5 << QByteArray("AB") << false << false << bytes({133, 2, 'A', 'B', 3});
        // RS232 sends the text followed by a CR, and puts a NUL in front only when serial
        // programming.
        QTest::newRow("RS232 AB") << int(RS232) << -1 << QByteArray("AB") << false << false
                                  << bytes({'A', 'B', 13});
        QTest::newRow("RS232 AB, serial programming")
            << int(RS232) << -1 << QByteArray("AB") << true << false << bytes({0, 'A', 'B', 13});
        // On RS232 a stored address is ignored: "V" with address 3 is just V and a CR.
        QTest::newRow("RS232 ignores a stored address")
            << int(RS232) << 3 << QByteArray("V") << false << false << QByteArray("V\r");
        // RS485 with address -1 is framed like RS232, NUL and CR included.
        QTest::newRow("RS485 without address is unaddressed")
            << int(RS485) << -1 << QByteArray("AB") << true << false << bytes({0, 'A', 'B', 13});
        // On TCP/IP the serial-programming flag adds nothing. The line end is a CR, or CR LF when
        // the crlf column asks for it.
        QTest::newRow("TCP/IP never carries the marker")
            << int(TcpIp) << -1 << QByteArray("AB") << true << false << QByteArray("AB\r");
        QTest::newRow("TCP/IP CR LF command")
            << int(TcpIp) << -1 << QByteArray("PC") << false << true << QByteArray("PC\r\n");
        // Reset carries the NUL even when serialProgramming is false, on all three interfaces:
        // address 2 gives 130, STX, NUL, U, ETX.
        QTest::newRow("reset RS485 address 2")
            << int(RS485) << 2 << cmdtext::Reset << false << false << bytes({130, 2, 0, 'U', 3});
        QTest::newRow("reset RS232") << int(RS232) << -1 << cmdtext::Reset << false << false
                                     << bytes({0, 'U', 13});
        QTest::newRow("reset TCP/IP keeps its NUL")
            << int(TcpIp) << -1 << cmdtext::Reset << false << false << bytes({0, 'U', 13});
        // The card command is built for RS485 first (AN and the ID padded to seven digits: 1234
        // gives 0001234), then framed for address 1, which gives the byte 129.
        QTest::newRow("add card RS485 address 1, ID 1234")
            << int(RS485) << 1 << addCardCommand(RS485, QStringLiteral("1234")) << false << false
            << bytes({129, 2}) + "AN0001234" + bytes({3});
        // Addresses 0 to 126 map to bytes 128 to 254.
        QTest::newRow("RS485 address 0")
            << int(RS485) << 0 << QByteArray("V") << false << false << bytes({128, 2, 'V', 3});
        QTest::newRow("RS485 address 126")
            << int(RS485) << 126 << QByteArray("V") << false << false << bytes({254, 2, 'V', 3});
        // Address -2 (no reader chosen) and address 127 give an empty array, so there is nothing
        // to send.
        QTest::newRow("RS485 no reader chosen: nothing framed")
            << int(RS485) << -2 << QByteArray("V") << false << false << QByteArray();
        QTest::newRow("RS485 address 127: nothing framed")
            << int(RS485) << 127 << QByteArray("V") << false << false << QByteArray();
    }
    // The int columns are narrowed to qint16 for frameCommand. The crlf flag selects
    // NetLineEnd::CrLf or NetLineEnd::Cr.
    void framing()
    {
        QFETCH(int, interface);
        QFETCH(int, address);
        QFETCH(QByteArray, text);
        QFETCH(bool, serialProgramming);
        QFETCH(bool, crlf);
        QFETCH(QByteArray, expected);
        QCOMPARE(frameCommand(qint16(interface), qint16(address), text, serialProgramming,
                              crlf ? NetLineEnd::CrLf : NetLineEnd::Cr),
                 expected);
    }

    // Answer-cleaning cases. kind is cast to AnswerKind, and dateFormat chooses the order of day
    // and month. errors is the number of errors expected, and malformed says whether a record is
    // expected to be marked as malformed.
    void cleanResponse_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("interface");
        QTest::addColumn<int>("dateFormat");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("errors");
        QTest::addColumn<bool>("malformed");

        // The interface values are copied into plain ints so that they stream into the int
        // columns.
        const int r232 = RS232, r485 = RS485, tcp = TcpIp;
        // Backspaces, line feeds, framing
        QTest::newRow("BS removes the character before it")
            << "12" + BS + "3" << 9 << r232 << 0 << "13" << 0 << false;
        // A backspace with nothing before it is simply dropped. Two backspaces erase the two
        // characters before them, and backspaces at the start erase nothing.
        QTest::newRow("leading BS goes alone") << BS + "12" << 9 << r232 << 0 << "12" << 0 << false;
        QTest::newRow("two BS erase two characters")
            << "123" + BS + BS << 9 << r232 << 0 << "1" << 0 << false;
        QTest::newRow("BS BS at the start") << BS + BS + "A" << 9 << r232 << 0 << "A" << 0 << false;
        // Line feeds are removed wherever they occur, so an answer that is only "\n" cleans to
        // empty.
        QTest::newRow("LF removed") << "ab\ncd\n" << 9 << r232 << 0 << "abcd" << 0 << false;
        QTest::newRow("empty") << "" << 9 << r232 << 0 << "" << 0 << false;
        QTest::newRow("only LF is empty") << "\n" << 7 << r232 << 0 << "" << 0 << false;
        // On RS485 the STX, ETX and ACK are stripped. A lone ACK becomes the acknowledged text,
        // but on RS232 the STX and ETX are kept as they came.
        QTest::newRow("RS485 STX ACK ETX")
            << STX + ACK + ETX << 9 << r485 << 0 << CommandAcknowledged << 0 << false;
        QTest::newRow("RS232 ACK") << ACK << 9 << r232 << 0 << CommandAcknowledged << 0 << false;
        QTest::newRow("RS232 keeps framing characters")
            << STX + ACK + ETX << 9 << r232 << 0 << STX + ACK + ETX << 0 << false;
        // A NAK becomes the not-acknowledged text, bare on RS232 or framed on RS485.
        QTest::newRow("NAK") << NAK << 4 << r232 << 0 << CommandNotAcknowledged << 0 << false;
        QTest::newRow("RS485 STX NAK ETX")
            << STX + NAK + ETX << 9 << r485 << 0 << CommandNotAcknowledged << 0 << false;
        // On RS485, ACKs mixed into data are removed along with the framing. Two ACKs and nothing
        // else clean to empty.
        QTest::newRow("RS485 data loses its ACKs")
            << STX + "KVT" + ACK + ETX << 9 << r485 << 0 << "KVT" << 0 << false;
        QTest::newRow("RS485 two ACKs clean to nothing") << ACK + ACK << 9 << r485 << 0 << "" << 0 << false;
        // END and NUL
        QTest::newRow("END without CR") << "END" << 4 << r232 << 0 << "END\r\n" << 0 << false;
        QTest::newRow("END with CR, DC") << "END\r" << 6 << r232 << 0 << "END\r" << 0 << false;
        // Only an answer that is END ends a listing; card data may hold the letters.
        QTest::newRow("END inside J card data is a card read")
            << "LEGEND9" << 7 << r232 << 0 << "LEGEND9,12/11/2026,08:30:15\n"
            << 0 << false;
        // Card data that contains the letters END (SENDAI7) is still converted as a record, and
        // LEGEND9 above is stamped as a card read. Only an answer that is exactly END is treated
        // as END.
        QTest::newRow("END inside STA card data is a record")
            << "I261211083015SENDAI7\r" << 4 << r232 << 0 << "SENDAI7,12/11/26,08:30:15\r\n"
            << 0 << false;
        QTest::newRow("END with CR LF on the network") << "END\r\n" << 4 << tcp << 0 << "END\r" << 0 << false;
        // A bare NUL passes through unchanged.
        QTest::newRow("bare NUL unchanged") << NUL << 7 << r232 << 0 << NUL << 0 << false;
        // STA and DC records
        QTest::newRow("STA American with CR")
            << "I2612110830154711\r" << 4 << r232 << 0 << "4711,12/11/26,08:30:15\r\n"
            << 0 << false;
        // An STA record is a letter, then YYMMDDhhmmss, then the card data. "I2612110830154711"
        // becomes 4711,12/11/26,08:30:15 with dateFormat 0 (month first) and
        // 4711,11/12/26,08:30:15 with dateFormat 1 (day first), each ending in CR LF.
        QTest::newRow("STA European with CR")
            << "I2612110830154711\r" << 4 << r232 << 1 << "4711,11/12/26,08:30:15\r\n"
            << 0 << false;
        // A record that comes without its CR, or with CR LF on the network, is converted the same
        // way.
        QTest::newRow("STA without terminator")
            << "O2612110830154711" << 4 << r232 << 0 << "4711,12/11/26,08:30:15\r\n"
            << 0 << false;
        QTest::newRow("STA on the network, CR LF") << "I2612110830154711\r\n"
                                                   << 4 << tcp << 0 << "4711,12/11/26,08:30:15\r\n"
                                                   << 0 << false;
        // RS485 framing is removed before the record is converted.
        QTest::newRow("STA on RS485")
            << STX + "I2612110830154711\r" + ETX << 4 << r485 << 0 << "4711,12/11/26,08:30:15\r\n"
            << 0 << false;
        // Blanks inside the card data are kept verbatim, trailing ones included.
        QTest::newRow("STA card data with blanks")
            << "I261211083015AB 12 \r" << 4 << r232 << 0 << "AB 12 ,12/11/26,08:30:15\r\n"
            << 0 << false;
        // A DC record has the same layout without the leading letter. dateFormat 2 also puts the
        // day first.
        QTest::newRow("DC American") << "2612110830154711\r" << 6 << r232 << 0 << "4711,12/11/26,08:30:15\r\n"
                                     << 0 << false;
        QTest::newRow("DC European") << "2612110830154711" << 6 << r232 << 2 << "4711,11/12/26,08:30:15\r\n"
                                     << 0 << false;
        // Records too short or with a non-digit in the date or time are kept as they came and
        // marked malformed. Only one without a CR gains CR LF.
        QTest::newRow("STA without card data is kept")
            << "I261211083015\r" << 4 << r232 << 0 << "I261211083015\r" << 0 << true;
        QTest::newRow("STA too short is kept, line end added") << "I2612" << 4 << r232 << 0 << "I2612\r\n"
                                                               << 0 << true;
        QTest::newRow("STA with a letter in the time is kept")
            << "I26121108X0154711" << 4 << r232 << 0 << "I26121108X0154711\r\n"
            << 0 << true;
        QTest::newRow("DC too short is kept") << "2612\r" << 6 << r232 << 0 << "2612\r" << 0 << true;
        // Two records in one answer are not split. The whole answer is kept and marked malformed.
        QTest::newRow("two records in one answer are kept")
            << "2612110830154711\r2612110830164712\r" << 6 << r232 << 0
            << "2612110830154711\r2612110830164712\r" << 0 << true;
        // SA
        QTest::newRow("SA without CR")
            << "I,12/11/26,08:30:15,4711" << 5 << r232 << 0 << "I,12/11/26,08:30:15,4711\r\n"
            << 0 << false;
        // SA answers are already comma-separated and pass through unchanged. CR LF is added only
        // when there is no CR.
        QTest::newRow("SA with CR") << "I,12/11/26,08:30:15,4711\r" << 5 << r232 << 0
                                    << "I,12/11/26,08:30:15,4711\r" << 0 << false;
        // J
        QTest::newRow("J with CR") << "4711\r" << 7 << r232 << 0 << "4711,12/11/2026,08:30:15" << 0 << false;
        // A J answer is the card ID alone, stamped with the settings' clock and a four-digit year.
        // With a CR it ends with no line end; without one it gains a single LF.
        QTest::newRow("J without CR") << "4711" << 7 << r232 << 0 << "4711,12/11/2026,08:30:15\n"
                                      << 0 << false;
        // With dateFormat 1 the J stamp puts the day first.
        QTest::newRow("J European") << "4711\r" << 7 << r232 << 1 << "4711,11/12/2026,08:30:15" << 0 << false;
        // A network CR LF after a J answer is removed like a lone CR.
        QTest::newRow("J network CR LF") << "4711\r\n"
                                         << 7 << tcp << 0 << "4711,12/11/2026,08:30:15" << 0 << false;
        // A J answer that starts with a NUL is not stamped; it only gains an LF.
        QTest::newRow("J starting with NUL is not stamped") << NUL + "abc" << 7 << r232 << 0 << NUL + "abc\n"
                                                            << 0 << false;
        // Clock
        QTest::newRow("set time OK") << "OK" << 10 << r232 << 0 << "Time is set!" << 0 << false;
        // A lone T means the set-time command was refused. O is looked for first, so "TO" counts
        // as set, and any other answer passes through unchanged.
        QTest::newRow("set time T") << "T" << 10 << r232 << 0 << "Invalid Date/Time!" << 0 << false;
        QTest::newRow("set time O wins over T") << "TO" << 10 << r232 << 0 << "Time is set!" << 0 << false;
        QTest::newRow("set time other") << "X\r" << 10 << r232 << 0 << "X\r" << 0 << false;
        // An ACK to set time is shown as plain acknowledgement.
        QTest::newRow("set time ACK") << ACK << 10 << r232 << 0 << CommandAcknowledged << 0 << false;
        // A get-time answer becomes date, four blanks, time, four blanks and the day name. Its
        // weekday may be one digit or two ("05" gives weekday 5), and it may be followed by a CR
        // or framed on RS485.
        QTest::newRow("get time, two-digit weekday")
            << "26121118262805" << 11 << r232 << 0 << "12/11/26    18:26:28    " + weekday(5) << 0 << false;
        QTest::newRow("get time, reader's text with CR")
            << "2603051407094\r" << 11 << r232 << 0 << "03/05/26    14:07:09    " + weekday(4) << 0 << false;
        QTest::newRow("get time on RS485") << STX + "2603051407097" + ETX << 11 << r485 << 0
                                           << "03/05/26    14:07:09    " + weekday(7) << 0 << false;
        // A ten-character answer comes back unchanged with no error. A missing weekday, or a
        // weekday of 8 or 0, also comes back unchanged but counts one error.
        QTest::newRow("get time of 10 characters unchanged")
            << "2603051407" << 11 << r232 << 0 << "2603051407" << 0 << false;
        QTest::newRow("get time, weekday 8 is an error")
            << "2603051407098" << 11 << r232 << 0 << "2603051407098" << 1 << false;
        QTest::newRow("get time, weekday 0 is an error")
            << "2603051407090" << 11 << r232 << 0 << "2603051407090" << 1 << false;
        QTest::newRow("get time, no weekday is an error")
            << "26030514070" << 11 << r232 << 0 << "26030514070" << 1 << false;
        // A NAK to get time becomes the not-acknowledged text.
        QTest::newRow("get time NAK") << NAK << 11 << r232 << 0 << CommandNotAcknowledged << 0 << false;
        // Unchanged kinds
        QTest::newRow("send command text unchanged")
            << "KVT V4.12\r" << 9 << r232 << 0 << "KVT V4.12\r" << 0 << false;
        // A kind with no cleaning of its own returns the text unchanged.
        QTest::newRow("unknown kind unchanged") << "abc" << 3 << r232 << 0 << "abc" << 0 << false;
    }
    // Every row cleans with the same fixed clock, 11 December 2026 08:30:15, so the J stamps are
    // predictable.
    void cleanResponse()
    {
        QFETCH(QString, answer);
        QFETCH(int, kind);
        QFETCH(int, interface);
        QFETCH(int, dateFormat);
        QFETCH(QString, expected);
        QFETCH(int, errors);
        QFETCH(bool, malformed);
        const CleanSettings settings{qint16(interface), qint16(dateFormat),
                                     QDateTime(QDate(2026, 12, 11), QTime(8, 30, 15))};
        // Text, error count and malformed flag are all checked for each row.
        const CleanResult result = CleanResponse(answer, AnswerKind(kind), settings);
        QCOMPARE(result.text, expected);
        QCOMPARE(result.errors.size(), errors);
        QCOMPARE(result.malformedRecord, malformed);
    }

    // Removes every occurrence of one character from a text.
    void removeChars_data()
    {
        QTest::addColumn<QString>("ch");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("every occurrence") << "a"
                                          << "banana"
                                          << "bnn";
        QTest::newRow("none") << "x"
                              << "banana"
                              << "banana";
        QTest::newRow("all") << "a"
                             << "aaa"
                             << "";
        QTest::newRow("control character") << STX << STX + "12" + STX << "12";
        // An empty character removes nothing, rather than clearing the text.
        QTest::newRow("empty character removes nothing") << ""
                                                         << "abc"
                                                         << "abc";
    }
    void removeChars()
    {
        QFETCH(QString, ch);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(RemoveChars(ch, text), expected);
    }

    // Turning a typed record size into a command. The leading integer is read, skipping leading
    // blanks and stopping at the first non-digit, so "99.7" gives 99. Text with no number gives 0,
    // and so does a number too large to hold. Sizes from 4 to 150 are valid, and the command is a
    // backslash, the size in three digits, "1" and a CR: 80 gives \0801 and a CR.
    void recordSize_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QByteArray>("command");
        QTest::newRow("80") << "80" << 80 << true << QByteArray("\\0801\r");
        QTest::newRow("150") << "150" << 150 << true << QByteArray("\\1501\r");
        QTest::newRow("4") << "4" << 4 << true << QByteArray("\\0041\r");
        QTest::newRow("3") << "3" << 3 << false << QByteArray();
        QTest::newRow("151") << "151" << 151 << false << QByteArray();
        QTest::newRow("leading number") << " 12 slots" << 12 << true << QByteArray("\\0121\r");
        QTest::newRow("decimal part ignored") << "99.7" << 99 << true << QByteArray("\\0991\r");
        QTest::newRow("no number") << "abc" << 0 << false << QByteArray();
        QTest::newRow("empty") << "" << 0 << false << QByteArray();
        // A negative number is read as written, then rejected by the range check.
        QTest::newRow("negative") << "-5" << -5 << false << QByteArray();
        QTest::newRow("huge") << "99999999999999999999" << 0 << false << QByteArray();
    }
    // The command is only built for valid sizes. For invalid rows the command column stays empty
    // and is not checked.
    void recordSize()
    {
        QFETCH(QString, typed);
        QFETCH(int, size);
        QFETCH(bool, valid);
        QFETCH(QByteArray, command);
        QCOMPARE(recordSizeFromAnswer(typed), size);
        QCOMPARE(isValidRecordSize(size), valid);
        if (valid)
            QCOMPARE(recordSizeCommand(size), command);
    }

    // RS232 and TCP/IP use the AC prefix and RS485 uses AN, each with the ID padded to seven
    // digits. The remove command sends the ID unpadded after R. Framing for TCP/IP with CrLf then
    // adds CR LF.
    void cardCommands()
    {
        QCOMPARE(addCardCommand(RS232, QStringLiteral("1234")), QByteArray("AC0001234"));
        QCOMPARE(addCardCommand(TcpIp, QStringLiteral("1234")), QByteArray("AC0001234"));
        QCOMPARE(addCardCommand(RS485, QStringLiteral("1234")), QByteArray("AN0001234"));
        QCOMPARE(removeCardCommand(QStringLiteral("1234")), QByteArray("R1234"));
        QCOMPARE(frameCommand(TcpIp, -1, addCardCommand(TcpIp, QStringLiteral("9")), false, NetLineEnd::CrLf),
                 QByteArray("AC0009\r\n"));
    }

    // Card add and remove verdicts. An empty text column means no verdict is expected at all.
    void cardVerdicts_data()
    {
        QTest::addColumn<bool>("add");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("interface");
        QTest::addColumn<QString>("text"); // "" = nothing shown
        QTest::addColumn<int>("icon");
        // The icon is compared as an int: Information for add answers, None for remove answers.
        const int info = int(Icon::Information), plain = int(Icon::None);
        // An A answer means added and N means it already exists, with or without RS485 framing. An
        // S answer gives no verdict.
        QTest::newRow("added") << true << "A\r" << int(RS232) << "ID was added successfully!" << info;
        QTest::newRow("added, RS485 framing")
            << true << STX + "A" + ETX << int(RS485) << "ID was added successfully!" << info;
        QTest::newRow("exists") << true << "N" << int(RS232) << "ID already exists!" << info;
        QTest::newRow("add, invalid schedule shows nothing") << true << "S" << int(RS232) << "" << 0;
        // For removal, D means deleted, whatever the line end or framing on each interface, and N
        // means not found. Any other answer gives no verdict.
        QTest::newRow("deleted RS232")
            << false << "D" << int(RS232) << "ID was deleted successfully!" << plain;
        QTest::newRow("deleted TCP/IP") << false << "D\r\n"
                                        << int(TcpIp) << "ID was deleted successfully!" << plain;
        QTest::newRow("deleted RS485")
            << false << STX + "D" + ETX << int(RS485) << "ID was deleted successfuly!" << plain;
        QTest::newRow("not found") << false << "N" << int(RS485) << "ID Not found" << plain;
        QTest::newRow("remove, other answer") << false << "X" << int(RS232) << "" << 0;
    }
    // Only judgeRemoveCard is given the interface. Text and icon are checked only when a verdict
    // exists.
    void cardVerdicts()
    {
        QFETCH(bool, add);
        QFETCH(QString, answer);
        QFETCH(int, interface);
        QFETCH(QString, text);
        QFETCH(int, icon);
        const auto verdict = add ? judgeAddCard(answer) : judgeRemoveCard(answer, qint16(interface));
        QCOMPARE(verdict.has_value(), !text.isEmpty());
        if (verdict) {
            QCOMPARE(verdict->text, text);
            QCOMPARE(int(verdict->icon), icon);
        }
    }

    // The network settings answer, one field a line; what is not such an
    // answer is shown as it came.
    void networkSettings_data()
    {
        // The answer is read as pairs of words: a field name, then its value.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("shown");
        // Known names get readable labels and TIMEOUT gains " seconds". The lines are joined with
        // CR LF and no line end is added after the last one.
        QTest::newRow("whole, CR LF")
            << "IP 10.0.0.7 GW 10.0.0.1 NS1 10.0.0.2 NS2 0.0.0.0 TIMEOUT 45\r\n"
            << "IP address: 10.0.0.7\r\nGateway: 10.0.0.1\r\nName server 1: "
               "10.0.0.2\r\nName server 2: 0.0.0.0\r\nInactivity timeout: 45 seconds";
        // CR and LF between fields separate words just as blanks do.
        QTest::newRow("line ends between fields") << "IP 10.0.0.7\r\nGW 10.0.0.1\r"
                                                  << "IP address: 10.0.0.7\r\nGateway: 10.0.0.1";
        // An unknown name is kept as it came, followed by a colon and its value.
        QTest::newRow("unknown field kept") << "IP 10.0.0.7 GW 10.0.0.1 MAC 00:11:22"
                                            << "IP address: 10.0.0.7\r\nGateway: 10.0.0.1\r\nMAC: 00:11:22";
        // An odd number of words, a single control character, or free text all come back exactly
        // as received.
        QTest::newRow("odd word count") << "IP 10.0.0.7 GW"
                                        << "IP 10.0.0.7 GW";
        QTest::newRow("refusal") << "\x15"
                                 << "\x15";
        QTest::newRow("other text") << "LINK UP"
                                    << "LINK UP";
    }
    // Compares the readable text, or the raw answer, with the table.
    void networkSettings()
    {
        QFETCH(QString, answer);
        QFETCH(QString, shown);
        QCOMPARE(readableNetworkSettings(answer), shown);
    }

    // Totals answers: 25 characters in five five-character fields. A 19-character answer gives
    // Nothing with empty text. Twenty characters, letters in a field, or the acknowledgement text
    // give Invalid.
    void traxTotals_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        // Lines of the report are separated by a CR alone.
        const QString report = QStringLiteral("Total number of slots: 200\rTotal number of slots used: "
                                              "15\rTotal number of records uploaded: 201");
        // Worked example: the fields 00100, 00010, 00005, 00200 and 00001 must report 200 slots,
        // 15 used and 201 uploaded.
        QTest::newRow("the example") << "0010000010000050020000001" << int(TotalsReport::Kind::Report)
                                     << report;
        // The reader's trailing CR does not change the report.
        QTest::newRow("with the reader's CR")
            << "0010000010000050020000001\r" << int(TotalsReport::Kind::Report) << report;
        // A fractional first field, 002.5, is accepted and reports 5 slots; the other zero fields
        // report 0.
        QTest::newRow("half slots are rounded")
            << "002.500000000000000000000" << int(TotalsReport::Kind::Report)
            << "Total number of slots: 5\rTotal number of slots used: 0\rTotal number of records uploaded: 0";
        QTest::newRow("19 characters: nothing")
            << "0010000010000050020" << int(TotalsReport::Kind::Nothing) << "";
        QTest::newRow("field 21-25 missing")
            << "00100000100000500200" << int(TotalsReport::Kind::Invalid) << "Invalid response!";
        QTest::newRow("letters in a field")
            << "00100000A00000500200000001" << int(TotalsReport::Kind::Invalid) << "Invalid response!";
        QTest::newRow("acknowledgement text")
            << CommandAcknowledged << int(TotalsReport::Kind::Invalid) << "Invalid response!";
    }
    // Compares the kind as an int, and the text.
    void traxTotals()
    {
        QFETCH(QString, answer);
        QFETCH(int, kind);
        QFETCH(QString, text);
        const TotalsReport r = tikora::traxTotals(answer);
        QCOMPARE(int(r.kind), kind);
        QCOMPARE(r.text, text);
    }

    // Access totals: four five-character fields, reported in order as access list used, access
    // list available, log used and log available. A fifth field is ignored.
    void accessTotals_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("interface");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        const QString report =
            QStringLiteral("Access List Used IDs : 00012\rAccess List Available IDs : 04988\r"
                           "Transaction Log Used IDs : 00003\rTransaction Log Available IDs : 19997");
        // On RS485 the STX, ETX and any ACK are removed before the fields are read.
        QTest::newRow("RS485 framed")
            << STX + "00012049880000319997" + ETX << int(RS485) << int(TotalsReport::Kind::Report) << report;
        QTest::newRow("RS485 with ACK") << STX + ACK + "0001204988000031999700000" + ETX << int(RS485)
                                        << int(TotalsReport::Kind::Report) << report;
        QTest::newRow("RS232, fifth field ignored")
            << "0001204988000031999700000\r" << int(RS232) << int(TotalsReport::Kind::Report) << report;
        // Field values are shown exactly as received, blanks and letters included, with no check
        // that they are numbers.
        QTest::newRow("fields as received")
            << "  12 4988x    3abcde" << int(TcpIp) << int(TotalsReport::Kind::Report)
            << "Access List Used IDs :   12 \rAccess List Available IDs : 4988x\r"
               "Transaction Log Used IDs :     3\rTransaction Log Available IDs : abcde";
        // Nineteen characters give Nothing. On RS485, an answer still too short once unframed (17
        // characters here) gives Invalid instead.
        QTest::newRow("19 characters: nothing")
            << "0001204988000031999" << int(RS232) << int(TotalsReport::Kind::Nothing) << "";
        QTest::newRow("RS485, too short once unframed")
            << STX + ACK + "00012049880000319" + ETX << int(RS485) << int(TotalsReport::Kind::Invalid)
            << "Invalid response!";
    }
    // Only accessTotals takes the interface, which it uses to decide how to unframe.
    void accessTotals()
    {
        QFETCH(QString, answer);
        QFETCH(int, interface);
        QFETCH(int, kind);
        QFETCH(QString, text);
        const TotalsReport r = tikora::accessTotals(answer, qint16(interface));
        QCOMPARE(int(r.kind), kind);
        QCOMPARE(r.text, text);
    }

    // Unframing addressed answers. confirm is false only for a bare ACK. The verdict column holds
    // what judgeOptionAnswer should return.
    void addressedAnswers_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QString>("verdict");
        QTest::newRow("data") << STX + "KVT V4.12 STA" + ETX << "KVT V4.12 STA" << true
                              << CommandNotAcknowledged;
        // A bare ACK keeps the ACK as its text.
        QTest::newRow("bare ACK") << STX + ACK + ETX << ACK << false << CommandAcknowledged;
        // An ACK before the frame is dropped from the text but still makes the verdict
        // acknowledged.
        QTest::newRow("data with ACK") << ACK + STX + "X" + ETX << "X" << true << CommandAcknowledged;
        QTest::newRow("NAK") << STX + NAK + ETX << NAK << true << CommandNotAcknowledged;
        // An empty answer gives empty text, confirm true and an empty verdict.
        QTest::newRow("empty") << ""
                               << "" << true << "";
    }
    // judgeOptionAnswer receives the raw answer, not the unframed text.
    void addressedAnswers()
    {
        QFETCH(QString, answer);
        QFETCH(QString, text);
        QFETCH(bool, confirm);
        QFETCH(QString, verdict);
        const AddressedAnswer a = unframeAddressedAnswer(answer);
        QCOMPARE(a.text, text);
        QCOMPARE(a.confirm, confirm);
        // In this table, CommandNotAcknowledged also marks answers with neither ACK nor NAK. For
        // those, the raw answer is expected back instead of a verdict.
        if (verdict == CommandNotAcknowledged && !answer.contains(NAK))
            QCOMPARE(judgeOptionAnswer(answer), answer); // neither ACK nor NAK: the raw answer
        else
            QCOMPARE(judgeOptionAnswer(answer), verdict);
    }

    // Poll-file lines. The clock column is clockLine of the parsed punch, and an empty clock means
    // the line must be rejected.
    void pollLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("clock"); // "" = skipped
        // Lines of the form ID, date, time are accepted with a four-digit or two-digit year and
        // with an ID of any length. Day 25 is accepted in the first date position.
        QTest::newRow("J line") << "4711,03/07/2026,07:58:12"
                                << "4711,03/07/2026,07:58:12";
        QTest::newRow("J line, one-character ID") << "7,12/11/2026,08:30:15"
                                                  << "7,12/11/2026,08:30:15";
        QTest::newRow("STA/DC line") << "4711,12/11/26,08:30:15"
                                     << "4711,12/11/26,08:30:15";
        QTest::newRow("STA/DC line, European") << "4711,25/11/26,08:30:15"
                                               << "4711,25/11/26,08:30:15";
        QTest::newRow("STA/DC line, one-character ID") << "7,12/11/26,08:30:15"
                                                       << "7,12/11/26,08:30:15";
        // A comma inside the card data is kept: the date and time are found from the end of the
        // line.
        QTest::newRow("card data holding a comma") << "47,11,12/11/26,08:30:15"
                                                   << "47,11,12/11/26,08:30:15";
        // Trailing blanks on the ID are trimmed.
        QTest::newRow("ID with trailing blanks") << "4711  ,12/11/26,08:30:15"
                                                 << "4711,12/11/26,08:30:15";
        // An SA line is code, date, time, then ID. It is reordered to put the ID first, and the
        // seconds are dropped (08:30).
        QTest::newRow("SA line (code and comma)") << "I,12/11/26,08:30:15,4711"
                                                  << "4711,12/11/26,08:30";
        QTest::newRow("SA line, trailing blanks") << "O,12/11/26,17:02:00,4711   "
                                                  << "4711,12/11/26,17:02";
        // A blank between date and time is replaced by a comma.
        QTest::newRow("ending in a time, first comma") << "4711,12/11/2026 08:30:15"
                                                       << "4711,12/11/2026,08:30:15";
        // A line with the date first takes the ID from its end, even when the separators are not
        // blanks.
        QTest::newRow("date first") << "12/11/26 08:30 IN 4711"
                                    << "4711,12/11/26,08:30";
        QTest::newRow("date first, no blank") << "12/11/26X08:30XXXX4711"
                                              << "4711,12/11/26,08:30";
        // 29 February is accepted in 2024, while 30 February and 29 February 2025 are refused.
        // Month 13 in either position is refused.
        QTest::newRow("leap day 2024") << "4711,02/29/24,08:30:15"
                                       << "4711,02/29/24,08:30:15";
        // END, empty and short lines, free text, and lines without an ID give no punch.
        QTest::newRow("END") << "END"
                             << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("short") << "abc"
                               << "";
        QTest::newRow("no form") << "hello world, this is text"
                                 << "";
        QTest::newRow("month 13 either way") << "4711,13/13/26,08:30:15"
                                             << "";
        QTest::newRow("30 February") << "4711,02/30/2026,08:30:15"
                                     << "";
        QTest::newRow("29 February 2025") << "4711,02/29/25,08:30:15"
                                          << "";
        QTest::newRow("no ID") << ",12/11/26,08:30:15"
                               << "";
        QTest::newRow("SA line without ID") << "I,12/11/26,08:30:15,"
                                            << "";
    }
    // A punch must exist exactly when a clock line is expected, and then match it.
    void pollLine()
    {
        QFETCH(QString, line);
        QFETCH(QString, clock);
        const auto punch = parsePollLine(line);
        QCOMPARE(punch.has_value(), !clock.isEmpty());
        if (punch)
            QCOMPARE(clockLine(*punch), clock);
    }

    // A record cleaned for the poll file reads back as the punch it was.
    void cleanedRecordsConvert_data()
    {
        // Each cleaned record must read back as the same punch that the poll file would give.
        QTest::addColumn<QString>("record");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("dateFormat");
        QTest::addColumn<QString>("clock");
        // Each record kind is covered. The DC row uses day-first order, 25/12/26.
        QTest::newRow("STA") << "I2612110830154711\r" << 4 << 0 << "4711,12/11/26,08:30:15";
        QTest::newRow("DC European") << "2612250830154711\r" << 6 << 1 << "4711,25/12/26,08:30:15";
        QTest::newRow("J") << "4711\r" << 7 << 0 << "4711,12/11/2026,08:30:15";
        QTest::newRow("SA") << "I,12/11/26,08:30:15,4711\r" << 5 << 0 << "4711,12/11/26,08:30";
    }
    // Uses the same fixed clock as cleanResponse, so the J record gets the stamp shown in the
    // table.
    void cleanedRecordsConvert()
    {
        QFETCH(QString, record);
        QFETCH(int, kind);
        QFETCH(int, dateFormat);
        QFETCH(QString, clock);
        // All rows clean as RS232, so no framing is involved.
        const CleanSettings settings{RS232, qint16(dateFormat),
                                     QDateTime(QDate(2026, 12, 11), QTime(8, 30, 15))};
        QString line = CleanResponse(record, AnswerKind(kind), settings).text;
        // as the poll file stores it: one trailing LF, then one trailing CR, go
        if (line.endsWith(QLatin1Char('\n')))
            line.chop(1);
        // The LF is removed before the CR: a CR LF ending exposes its CR only once the LF is gone.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // The trimmed line must parse and give the expected clock line.
        const auto punch = parsePollLine(line);
        QVERIFY(punch);
        QCOMPARE(clockLine(*punch), clock);
    }
};

// Runs without a GUI. The moc include is needed because the Q_OBJECT class is declared in this
// .cpp file.
QTEST_GUILESS_MAIN(TestProtocolPure)
#include "tst_protocol_pure.moc"
