// The option windows' command texts, as pure functions: every row's text for
// the values an operator types, the values refused before anything is sent,
// the character choices, the data-collector password bytes and the clock texts.
#include "core/SettingRules.h"
#include "core/Settings.h"
#include "protocol/OptionCommands.h"

#include <QSet>
#include <QTest>

using namespace tikora;

// Qt Test fixture for the option commands. Each private slot is a test function. A slot with a
// _data twin runs once per newRow, with that row's columns read back by QFETCH. The slots share no
// state: each one builds its own inputs from the tables in the code under test.
class TestOptionCommands : public QObject
{
    Q_OBJECT
  private slots:
    // Rows whose value must build a command: the row name as FindOptionRow looks it up, the value
    // as an operator types it (empty for rows that take none), and the exact command text
    // expected. Numeric values are padded to the width of their field, so the same digits can come
    // out with or without a leading zero, depending on the row.
    void commandText_data()
    {
        // The three columns are read back by name in commandText. Their order must match the order
        // of the values streamed into each newRow.
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");

        // Barcodes.
        QTest::newRow("Code 39 enable") << "code-39.enable-code"
                                        << ""
                                        << "AO";
        // A row that takes no value still gets an empty value column. The command text is then
        // fixed by the row alone.
        QTest::newRow("Code 39 start/stop") << "code-39.enable-stop-start-character-transmission"
                                            << ""
                                            << "ASE";
        // A length field is two digits wide: "7" goes out zero-padded as BL07.
        QTest::newRow("Code 128 length 7") << "code-128.set-barcode-length-to"
                                           << "7"
                                           << "BL07";
        // The windows' initial text "00" is accepted as the number zero and kept as two digits.
        QTest::newRow("Code 128 length initial") << "code-128.set-barcode-length-to"
                                                 << "00"
                                                 << "BL00";
        // A two-digit length fills the field and needs no padding: "12" gives BL12.
        QTest::newRow("Code 128 length 12") << "code-128.set-barcode-length-to"
                                            << "12"
                                            << "BL12";
        // Lengths are two digits on other barcode tabs too, with the tab's own letter first: G for
        // Standard 2 of 5.
        QTest::newRow("Standard 2 of 5 length") << "standard-2-of-5.set-barcode-length-to"
                                                << "40"
                                                << "GL40";
        // The Interleaved 2 of 5 maximum is a one-digit field, so "3" stays HE3 and gets no
        // padding.
        QTest::newRow("I 2 of 5 max 3") << "interleaved-2-of-5.set-extra-bars-max-to"
                                        << "3"
                                        << "HE3";
        // Compare the EAN13 maximum, a two-digit field: "00" gives EE00.
        QTest::newRow("EAN13 max initial") << "ean13.set-extra-bars-max-to"
                                           << "00"
                                           << "EE00";
        // Prefix choices go out as three-digit decimal character codes. "Carriage Return" gives
        // 013, "None" gives 000, "!" gives 033 and "Tab" gives 009.
        QTest::newRow("UPCA prefix CR") << "upca.set-prefix-to"
                                        << "Carriage Return"
                                        << "NP013";
        QTest::newRow("UPCA prefix None") << "upca.set-prefix-to"
                                          << "None"
                                          << "NP000";
        // A single typed character is sent as its own code: "!" is 33, padded to 033.
        QTest::newRow("UPCA prefix !") << "upca.set-prefix-to"
                                       << "!"
                                       << "NP033";
        // Typed text of more than one character uses only its first character: "AB" sends 065, the
        // code of "A", and the "B" is dropped.
        QTest::newRow("UPCA prefix typed AB") << "upca.set-prefix-to"
                                              << "AB"
                                              << "NP065";
        QTest::newRow("UPCA prefix Tab") << "upca.set-prefix-to"
                                         << "Tab"
                                         << "NP009";
        // The enable and disable rows for CLSI are separate rows, each with a fixed text (LE or
        // LD) and no value.
        QTest::newRow("Codabar CLSI on") << "codabar.enable-clsi-interpretation"
                                         << ""
                                         << "LE";
        // The disable row is its own entry in the table, not the enable row with an "off" value.
        QTest::newRow("Codabar CLSI off") << "codabar.disable-clsi-interpretation"
                                          << ""
                                          << "LD";
        // A fixed-text row can be longer than two letters: the check-digit row sends CCE.
        QTest::newRow("Codabar check digit") << "codabar.enable-check-digit"
                                             << ""
                                             << "CCE";
        // Magnetic stripes.
        QTest::newRow("track 2 length 5") << "track-2.magstripe-length"
                                          << "5"
                                          << "M2L05";
        // Magnetic stripe lengths are padded to two digits like barcode lengths: "5" gives M2L05
        // and "40" gives M2L40.
        QTest::newRow("track 2 length 40") << "track-2.magstripe-length"
                                           << "40"
                                           << "M2L40";
        // The intertrack delimiter takes the same character choices, coded in three digits, as the
        // barcode prefixes.
        QTest::newRow("intertrack CR") << "track-1-2.set-intertrack-delimiter-to"
                                       << "Carriage Return"
                                       << "MS013";
        // "None" as a delimiter is code 000, the same as for a prefix.
        QTest::newRow("intertrack None") << "track-1-2.set-intertrack-delimiter-to"
                                         << "None"
                                         << "MS000";
        // A typed comma goes out as 044, its decimal character code, in the same three-digit form.
        QTest::newRow("track 1 delimiter comma") << "track-1.set-delimiter-to"
                                                 << ","
                                                 << "M1D044";
        // The track 2 "C" start row sends a fixed text and takes no value.
        QTest::newRow("track 2 C start on") << "track-2.c-start-on"
                                            << ""
                                            << "M2CO";
        // Transmitting track 2 first is a fixed command with no value.
        QTest::newRow("track 2 first") << "track-1-2.transmit-track-2-first"
                                       << ""
                                       << "M21";
        // LEDs, speaker, relay, display.
        QTest::newRow("red LED 5") << "led.good-read.red-seconds"
                                   << "5"
                                   << "LRE05";
        // LED seconds are two digits. The initial "00" is accepted and sent unchanged as LGE00.
        QTest::newRow("green LED initial") << "led.good-read.green-seconds"
                                           << "00"
                                           << "LGE00";
        // Power-on LED rows are on/off rows with fixed texts.
        QTest::newRow("power on green off") << "led.power-on.green-off"
                                            << ""
                                            << "LGF";
        // Turning the good-read speaker off is a fixed text, STD.
        QTest::newRow("speaker off") << "speaker.good-read.off"
                                     << ""
                                     << "STD";
        // The speaker test takes a count, padded to two digits after "&": "3" gives &03. rowTable
        // checks that this row has no NUL marker.
        QTest::newRow("beeper test") << "speaker.test"
                                     << "3"
                                     << "&03";
        // The relay test sends "!" and then the seconds. rowTable checks that this row does carry
        // the NUL marker.
        QTest::newRow("relay test 10") << "relay.test.seconds"
                                       << "10"
                                       << "!10";
        // Turning the relay test off is the single character "*", with no value.
        QTest::newRow("relay test off") << "relay.test.off"
                                        << ""
                                        << "*";
        // The KVT time is the typed four digits after "T". refusedValues shows that "0000" and
        // non-digits are refused.
        QTest::newRow("KVT time 0930") << "display.kvt.time"
                                       << "0930"
                                       << "T0930";
        // A KVT message is the typed text after "D", blanks included. At most 8 characters are
        // accepted, as refusedValues shows.
        QTest::newRow("KVT message") << "display.kvt.message"
                                     << "OPEN 24H"
                                     << "DOPEN 24H";
        // The row named idle-message-line-1 builds a DM4 text. Its command text itself ends with a
        // carriage return after the message.
        QTest::newRow("WLX line 4 CLOSED") << "display.wlx.idle-message-line-1"
                                           << "CLOSED"
                                           << "DM4CLOSED\r";
        // A WLX time line takes no value; its line number is part of the fixed text, DT02.
        QTest::newRow("WLX time line 2") << "display.wlx.time-line-2"
                                         << ""
                                         << "DT02";
        // Stand-alone programming.
        QTest::newRow("mode accumulate") << "reader-mode.accumulate"
                                         << ""
                                         << "|5";
        // The relay/green LED time sends a double quote and then two digits: "7" gives "07 after
        // the quote.
        QTest::newRow("relay/green 7") << "relay-green-led-time"
                                       << "7"
                                       << "\"07";
        // The bad ID blink time is sent after an apostrophe, in two digits: "05" stays 05.
        QTest::newRow("bad ID blink") << "bad-id-red-led-blinking"
                                      << "05"
                                      << "'05";
        // Logging on or off is a fixed two-character text, ":0" for off.
        QTest::newRow("bad ID logging off") << "bad-id-logging.off"
                                            << ""
                                            << ":0";
        // The stand-alone record size is a backslash and then the number. refusedValues shows that
        // this row accepts 4 to 40.
        QTest::newRow("record size 40") << "record-size"
                                        << "40"
                                        << "\\40";
        // Network readers.
        QTest::newRow("device IP") << "device-ip"
                                   << "10.0.0.5"
                                   << "NA10.0.0.5";
        QTest::newRow("name server 2") << "name-server-2"
                                       << "0.0.0.0"
                                       << "NN20.0.0.0";
        // The inactivity timeout is written after NTT with no padding: "300" gives NTT300.
        QTest::newRow("timeout 300") << "inactivity-timeout"
                                     << "300"
                                     << "NTT300";
        // A decimal timeout is rounded to the nearest whole number rather than cut off: 45.6 gives
        // 46.
        QTest::newRow("timeout 45.6") << "inactivity-timeout"
                                      << "45.6"
                                      << "NTT46";
        // Nineteen characters is the longest user name that builds a command. refusedValues
        // refuses twenty.
        QTest::newRow("user of 19") << "login-user" << QString(19, QLatin1Char('u'))
                                    << "NTU" + QString(19, 'u');
    }
    // Looks the row up by name, builds its command from the value, and demands both success and
    // the exact text. If ok() is false, the refusal text becomes the failure message, so a wrong
    // refusal shows up directly.
    void commandText()
    {
        QFETCH(QString, row);
        QFETCH(QString, value);
        QFETCH(QString, expected);
        const OptionRow* r = FindOptionRow(row);
        // QVERIFY2 returns from the test function on failure. That keeps the dereference on the
        // next line from ever seeing a null row; the row name is the failure message.
        QVERIFY2(r, qPrintable(row));
        const OptionCommand command = BuildOptionCommand(*r, value);
        // A command that builds must not be refused; printing the refusal shows why one was.
        QVERIFY2(command.ok(), qPrintable(command.refusal));
        QCOMPARE(command.text, expected);
    }

    // Values a command cannot carry are refused with a message, and nothing
    // is sent: no text that the reader would take for another command.
    void refusedValues_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");

        // Every character-choice row (prefix or delimiter) refuses with this one shared message.
        const QString invalidChar = QStringLiteral("Invalid Character!");
        // A "D" typed as a maximum would send BED, Disable Extra Bars.
        QTest::newRow("Code 128 max D") << "code-128.set-extra-bars-max-to"
                                        << "D"
                                        << "Extra bars maximum should be a digit between 0 and 9!";
        // An empty maximum is refused with the same message as a letter, instead of being sent as
        // an empty field.
        QTest::newRow("Code 128 max empty") << "code-128.set-extra-bars-max-to"
                                            << ""
                                            << "Extra bars maximum should be a digit between 0 and 9!";
        // The EAN13 maximum is two digits, so its message gives 0 to 99. "1D" mixes a digit and a
        // letter and is refused whole, not read as 1.
        QTest::newRow("EAN13 max 1D") << "ean13.set-extra-bars-max-to"
                                      << "1D"
                                      << "Extra bars maximum should be a number between 0 and 99!";
        // Letters in a length are refused with the length message.
        QTest::newRow("length letters") << "code-128.set-barcode-length-to"
                                        << "AB"
                                        << "Length should be a number between 0 and 99!";
        // "123" does not fit the two-digit field. It is refused rather than cut to two digits.
        QTest::newRow("length over the field") << "standard-2-of-5.set-barcode-length-to"
                                               << "123"
                                               << "Length should be a number between 0 and 99!";
        // A negative length is outside 0 to 99 and refused.
        QTest::newRow("track length -1") << "track-1.magstripe-length"
                                         << "-1"
                                         << "Length should be a number between 0 and 99!";
        // An empty prefix has no character to encode and is refused.
        QTest::newRow("prefix empty") << "upca.set-prefix-to"
                                      << "" << invalidChar;
        // A character outside ASCII (é) is refused with the same message as an empty prefix.
        QTest::newRow("prefix not ASCII")
            << "code-39.set-code-prefix-to" << QStringLiteral("\u00e9") << invalidChar;
        // An empty delimiter is refused like an empty prefix.
        QTest::newRow("delimiter empty") << "track-1-2.set-intertrack-delimiter-to"
                                         << "" << invalidChar;
        // A trailing letter after the LED seconds refuses the whole value rather than sending 05.
        QTest::newRow("LED 5x") << "led.good-read.red-seconds"
                                << "5x"
                                << "Number of seconds should be between 0 and 99!";
        // Relay seconds stop at 99; 100 would not fit two digits.
        QTest::newRow("relay 100") << "relay.good-read.seconds"
                                   << "100"
                                   << "Number of seconds should be between 0 and 99!";
        // "0000" is four digits but is still refused as a time.
        QTest::newRow("KVT time 0000") << "display.kvt.time"
                                       << "0000"
                                       << "Invalid Time Message!";
        // An empty time is refused, like a time holding a letter.
        QTest::newRow("KVT time empty") << "display.kvt.time"
                                        << ""
                                        << "Invalid Time Message!";
        QTest::newRow("KVT time 9x") << "display.kvt.time"
                                     << "9x"
                                     << "Invalid Time Message!";
        // Nine characters is one more than the KVT display takes.
        QTest::newRow("KVT message of 9")
            << "display.kvt.message"
            << "123456789"
            << "The display takes at most 8 letters, digits, spaces and punctuation marks.";
        // The WLX text already ends in a carriage return, so a CR typed inside the message is
        // refused. Sending it would end the message early and leave the rest to be read as
        // something else.
        QTest::newRow("WLX message with CR")
            << "display.wlx.access-granted-line-1"
            << "OK\rU"
            << "The display takes letters, digits, spaces and punctuation marks only.";
        // The relay/green time runs from 1, not 0 as the LED and relay seconds do. "7abc" is
        // refused whole, not read as 7.
        QTest::newRow("relay/green 0") << "relay-green-led-time"
                                       << "0"
                                       << "Number of seconds should be between 1 and 99!";
        QTest::newRow("relay/green 100") << "relay-green-led-time"
                                         << "100"
                                         << "Number of seconds should be between 1 and 99!";
        QTest::newRow("relay/green 7abc") << "relay-green-led-time"
                                          << "7abc"
                                          << "Number of seconds should be between 1 and 99!";
        // The stand-alone record size runs from 4 to 40, so 41 is refused.
        QTest::newRow("record size 41") << "record-size"
                                        << "41"
                                        << "ID size should be between 4 and 40!";
        // All four address rows (device, gateway and the two name servers) share this one refusal
        // text.
        const QString badIp =
            QStringLiteral("Please enter a valid IP address, four numbers from 0 to 255 separated "
                           "by dots (such as 192.168.1.100).");
        QTest::newRow("device IP empty") << "device-ip"
                                         << "" << badIp;
        // An octet above 255 fails the same check as an empty address.
        QTest::newRow("device IP 300") << "device-ip"
                                       << "192.168.1.300" << badIp;
        // Three parts are not an address; four dotted numbers are required.
        QTest::newRow("gateway three parts") << "gateway-ip"
                                             << "192.168.1" << badIp;
        QTest::newRow("server with CR") << "name-server-1"
                                        << "10.0.0.1\rNA1.2.3.4" << badIp;
        // An empty user name is refused here, before it reaches the reader.
        QTest::newRow("user empty")
            << "login-user"
            << ""
            << "Please enter the new user name: the reader would accept an empty one.";
        // Twenty characters is one past the limit that the 19-character row in commandText
        // reaches.
        QTest::newRow("user of 20") << "login-user" << QString(20, QLatin1Char('u'))
                                    << "The new user name can hold at most 19 characters.";
        // Positions in this message count from 1: the line feed is the third character of
        // "ab\ncd", so position 3. The message never repeats the password itself.
        QTest::newRow("password with LF")
            << "login-password"
            << "ab\ncd"
            << "The new password holds a character the reader cannot take (a control character or one "
               "outside Latin-1) at position 3: nothing is sent to the reader.";
        // A character outside Latin-1 is refused like a control character: "ā" is the second
        // character, so position 2.
        QTest::newRow("password outside Latin-1")
            << "login-password" << QStringLiteral("p\u0101ss")
            << "The new password holds a character the reader cannot take (a control character or one "
               "outside Latin-1) at position 2: nothing is sent to the reader.";
        // Zero, empty, 0.4, trailing letters and 100000 are all refused with the one timeout
        // message.
        QTest::newRow("timeout 0") << "inactivity-timeout"
                                   << "0"
                                   << "Invalid timeout";
        QTest::newRow("timeout empty") << "inactivity-timeout"
                                       << ""
                                       << "Invalid timeout";
        QTest::newRow("timeout 0.4") << "inactivity-timeout"
                                     << "0.4"
                                     << "Invalid timeout";
        QTest::newRow("timeout 12abc") << "inactivity-timeout"
                                       << "12abc"
                                       << "Invalid timeout";
        QTest::newRow("timeout 100000") << "inactivity-timeout"
                                        << "100000"
                                        << "Invalid timeout";
    }
    // A refused value must carry the exact refusal text and an empty command text. That way
    // nothing can be sent, even if a caller ignores the refusal.
    void refusedValues()
    {
        QFETCH(QString, row);
        QFETCH(QString, value);
        QFETCH(QString, message);
        const OptionRow* r = FindOptionRow(row);
        QVERIFY2(r, qPrintable(row));
        const OptionCommand command = BuildOptionCommand(*r, value);
        QCOMPARE(command.refusal, message);
        QVERIFY(command.text.isEmpty());
    }

    // The window layouts: rows per tab in order, the track 2 rows, the NUL
    // marker where the windows ask for it, and names that tell rows apart.
    void rowTable()
    {
        // Expected row counts for each tab of the barcode window, in tab order.
        const QList<QPair<QString, int>> tabs = {{"Code 39", 15},
                                                 {"Code 128", 13},
                                                 {"EAN13", 8},
                                                 {"Codabar", 15},
                                                 {"Interleaved 2 of 5", 13},
                                                 {"Industrial 2 of 5", 13},
                                                 {"Standard 2 of 5", 13},
                                                 {"UPCA", 8}};
        // Structured bindings unpack each tab name with its expected count.
        for (const auto& [tab, count] : tabs) {
            const auto rows = OptionRowsOf(QStringLiteral("frmBarcodesProp"), tab);
            QCOMPARE(rows.size(), count);
            // Each row's index equals its position in its tab, and every barcode row carries the
            // NUL marker.
            for (int i = 0; i < rows.size(); ++i) {
                QCOMPARE(rows.at(i)->index, i);
                QVERIFY(rows.at(i)->withNul);
            }
        }
        // Magstripe tab sizes. Track 2 has two more rows than Track 1 or Track 1&2.
        QCOMPARE(OptionRowsOf(QStringLiteral("frmMagstripeProp"), QStringLiteral("Track 1")).size(), 11);
        QCOMPARE(OptionRowsOf(QStringLiteral("frmMagstripeProp"), QStringLiteral("Track 2")).size(), 13);
        QCOMPARE(OptionRowsOf(QStringLiteral("frmMagstripeProp"), QStringLiteral("Track 1&2")).size(), 11);
        // at(11) is the twelfth row of Track 2, the "C" start row. Its caption keeps the double
        // quotes.
        QCOMPARE(OptionRowsOf(QStringLiteral("frmMagstripeProp"), QStringLiteral("Track 2")).at(11)->caption,
                 QStringLiteral("\"C\" Start On"));

        // The NUL marker is set row by row: the relay test seconds row has it, while the
        // relay-off, speaker test and KVT time rows do not.
        QVERIFY(FindOptionRow(QStringLiteral("relay.test.seconds"))->withNul);
        QVERIFY(!FindOptionRow(QStringLiteral("relay.test.off"))->withNul);
        QVERIFY(!FindOptionRow(QStringLiteral("speaker.test"))->withNul);
        QVERIFY(!FindOptionRow(QStringLiteral("display.kvt.time"))->withNul);
        // A WLX time line is marked to add a CR on the network interface.
        QVERIFY(FindOptionRow(QStringLiteral("display.wlx.time-line-1"))->crOnNetwork);
        // The STA reader mode row is sent without a NUL marker.
        QVERIFY(!FindOptionRow(QStringLiteral("reader-mode.sta"))->withNul);
        // record-size asks for a value; login-password is marked secret.
        QVERIFY(FindOptionRow(QStringLiteral("record-size"))->asks);
        QVERIFY(FindOptionRow(QStringLiteral("login-password"))->secret);
        // Lookup ignores case: the upper-case name finds the lower-case row.
        QVERIFY(FindOptionRow(QStringLiteral("NAME-SERVER-1"))); // names in any case

        // Every row name across all windows must be unique. A duplicate fails with its name as the
        // message.
        QSet<QString> names;
        for (const OptionRow& row : OptionRows()) {
            QVERIFY2(!names.contains(row.name), qPrintable(row.name));
            names.insert(row.name);
        }
    }

    // The character choices: 100 entries, the first five named and "!" as the sixth. The last
    // entry is the single character 127.
    void charChoices()
    {
        const QStringList& choices = CharChoices();
        QCOMPARE(choices.size(), 100);
        QCOMPARE(choices.mid(0, 6),
                 (QStringList{"None", "Space", "Backspace", "Tab", "Carriage Return", "!"}));
        QCOMPARE(choices.last(), QString(QChar(127)));
    }

    // Named choices map to their control codes; any other text maps to the code of its first
    // character, and empty text gives -1.
    void charCodeFromName_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("code");
        QTest::newRow("None") << "None" << 0;
        QTest::newRow("Backspace") << "Backspace" << 8;
        QTest::newRow("Tab") << "Tab" << 9;
        QTest::newRow("Carriage Return") << "Carriage Return" << 13;
        QTest::newRow("Space") << "Space" << 32;
        // Name matching is case-sensitive, so "none" is not "None". It maps to the code of its
        // first letter, "n".
        QTest::newRow("names are case-sensitive") << "none" << int('n');
        // Only the first character counts: "AB" gives 65, the code of "A".
        QTest::newRow("first character") << "AB" << 65;
        QTest::newRow("DEL") << QString(QChar(127)) << 127;
        // Empty text has no character to take a code from, and gives -1.
        QTest::newRow("empty") << "" << -1;
    }
    void charCodeFromName()
    {
        QFETCH(QString, text);
        QFETCH(int, code);
        // The result is cast to int so that the -1 row and the 127 row compare as plain numbers,
        // whatever type CharCodeFromName returns.
        QCOMPARE(int(CharCodeFromName(text)), code);
    }

    // Data-collector password commands and checks.
    void dcPassword()
    {
        // Set and clear commands are NUL, "$", the first argument, the second argument and a CR,
        // in argument order. The explicit length keeps the leading NUL in the QByteArray; without
        // it the char* constructor would stop at that NUL and give an empty array.
        QCOMPARE(DCSetPasswordCommand("48263", "ABCDE"), QByteArray("\0$48263ABCDE\r", 13));
        // Disabling sends only the one password between "$" and the CR.
        QCOMPARE(DCDisablePasswordCommand("ABCDE"), QByteArray("\0$ABCDE\r", 8));
        QCOMPARE(DCClearPasswordCommand("ABCDE", "48263"), QByteArray("\0$ABCDE48263\r", 13));
        // The check command is the single letter "p", with no NUL and no CR.
        QCOMPARE(DCCheckPasswordCommand(), QByteArray("p"));

        // The initial and the cleared password are settings, held to the same form.
        QCOMPARE(CheckSetting(setting::Reader, setting::DCClearedPassword, "48263"), std::nullopt);
        // A four-character password is refused as a setting, and the refusal must not contain the
        // password text.
        const auto refused = CheckSetting(setting::Reader, setting::DCPassword, "4826");
        QVERIFY(refused);
        QVERIFY2(!refused->contains("4826"), qPrintable(*refused)); // a password is not echoed
        // A blank inside the password is refused as a setting.
        QVERIFY(CheckSetting(setting::Reader, setting::DCPassword, "48 63"));

        // A valid password is exactly five characters with no CR or blank. Four and six both give
        // the length message; a CR or a blank gives the character message.
        QCOMPARE(dcPasswordProblem("ABCDE"), std::nullopt);
        QCOMPARE(dcPasswordProblem("ABCD"), PasswordLengthMessage);
        QCOMPARE(dcPasswordProblem("ABCDEF"), PasswordLengthMessage);
        QCOMPARE(dcPasswordProblem("AB\rDE"), PasswordCharacterMessage);
        QCOMPARE(dcPasswordProblem("AB DE"), PasswordCharacterMessage);

        // A reply with both digits reports OFF: the test for "0" comes first.
        QCOMPARE(DCCheckVerdict("10"), QStringLiteral("Password protection is turned OFF."));
        // A reply of "1" alone means ON. A reply with neither digit, such as "?", gives no
        // verdict.
        QCOMPARE(DCCheckVerdict("1"), QStringLiteral("Password protection is turned ON."));
        QCOMPARE(DCCheckVerdict("?"), std::nullopt);
    }

    // Clock texts are YYMMDDhhmmss followed by a one-digit weekday. SetClockCommand puts "+" in
    // front of the same form.
    void clockTexts()
    {
        // 14:07:09 on Thursday 5 March 2026.
        QCOMPARE(ReaderClockText(QDate(2026, 3, 5), QTime(14, 7, 9), 4), QByteArray("2603051407094"));
        // The weekday is the one given, whatever weekday the date is.
        QCOMPARE(SetClockCommand(QDate(2025, 12, 31), QTime(23, 59, 59), 3), QByteArray("+2512312359593"));
        // Midnight writes as 000000, and weekday 7 is kept as given.
        QCOMPARE(SetClockCommand(QDate(2026, 1, 4), QTime(0, 0, 0), 7), QByteArray("+2601040000007"));

        // The literal is split after "\x02" so that the following "2" is not read as part of the
        // hex escape. The framed text parses to the same date, time and weekday.
        const auto clock = parseReaderClock(QStringLiteral("\x02"
                                                           "2603051407094\x03"));
        QVERIFY(clock);
        QCOMPARE(clock->time, QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9)));
        QCOMPARE(clock->weekday, 4);
        // Month 13, weekday 8 and a 10-character text are all refused with no result.
        QVERIFY(!parseReaderClock(QStringLiteral("2613051407094"))); // month 13
        QVERIFY(!parseReaderClock(QStringLiteral("2603051407098"))); // weekday 8
        QVERIFY(!parseReaderClock(QStringLiteral("0123456789")));
    }

    // Valid addresses are four decimal parts from 0 to 255. Leading zeros, a fifth part, blanks,
    // names and empty text are all rejected.
    void ipAddresses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << "192.168.1.100" << true;
        QTest::newRow("zeros") << "0.0.0.0" << true;
        QTest::newRow("top") << "255.255.255.255" << true;
        QTest::newRow("256") << "10.0.0.256" << false;
        QTest::newRow("leading zero") << "10.0.0.01" << false;
        QTest::newRow("five parts") << "1.2.3.4.5" << false;
        QTest::newRow("space") << " 1.2.3.4" << false;
        QTest::newRow("host name") << "reader.local" << false;
        QTest::newRow("empty") << "" << false;
    }
    // Compares each text's validity to the table.
    void ipAddresses()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(isIPv4Address(text), valid);
    }
};

// QTEST_GUILESS_MAIN runs the tests without a GUI application. The moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestOptionCommands)
#include "tst_option_commands.moc"
