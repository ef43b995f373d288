#pragma once

#include "protocol/Framing.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>
#include <optional>

namespace tikora {

// The reader configuration commands of the option windows, as pure functions:
// one table of rows (the window's row, its command text and what its value
// may be) and the builders that turn a row and a typed value into the text
// to send, or into the message that refuses it. The windows and the command
// line share them.

// --- character choices (prefix and delimiter lists) ----------------------

// The 100 entries of every prefix and delimiter list: "None", "Space",
// "Backspace", "Tab", "Carriage Return", then the characters 33 to 127.
const QStringList& CharChoices();
// The character code a list text stands for: "None" 0, "Backspace" 8, "Tab"
// 9, "Carriage Return" 13, "Space" 32 (exact names), otherwise the code of
// the first character. -1 for an empty text (the caller warns "Invalid
// Character!").
qint16 CharCodeFromName(const QString& text);

inline const QString InvalidCharacter = QStringLiteral("Invalid Character!");

// --- option rows ---------------------------------------------------------

// What a row's value field holds and how it goes into the command.
enum class OptionValue {
    None,         // the command text alone
    Length,       // a number 0..99, two digits ("7" -> "07")
    MaxBarsDigit, // one digit, as typed
    MaxBarsTwo,   // one or two digits, as typed (EAN13, UPCA)
    Character,    // a character choice, its code as three digits
    Seconds,      // a number 0..99, two digits
    RelayGreen,   // a number 1..99, two digits
    TimeMessage,  // KVT time display: one to four digits, not all zero
    KvtMessage,   // KVT alphanumeric display: up to 8 printable characters
    LineMessage,  // WLX display line: printable characters, then CR
    BlinkSeconds, // an entry "01".."15"
    IdSize,       // an entry "04".."40"
    IpAddress,    // an IPv4 address in dotted decimal
    Login,        // a network reader's user name or password
    Timeout,      // seconds, rounded to a whole number 1..99999
};

struct OptionRow
{
    QString name;       // command-line name, from the window's tab and row caption
    QString window;     // the window's class name
    QString tab;        // tab (and frame) caption
    QString caption;    // the row's caption
    QString button;     // the row's button (control array name for the tabbed rows)
    int index = -1;     // its index in the control array; -1: a single button
    QString control;    // the value field's control; empty: none
    QByteArray command; // the text in front of the value
    OptionValue value = OptionValue::None;
    bool withNul = false;     // a serial programming command (NUL marker on serial lines)
    bool crOnNetwork = false; // on TCP/IP the text gets a CR of its own before it is sent
    bool networkOnly = false; // sent with SendNet and CR LF to a network reader, answer not read
    bool asks = false;        // asks the operator before it is sent (the reader's memory is cleared)
    bool secret = false;      // a password: never echoed
};

// Every option row of the configuration windows, in window, tab and row order.
const QList<OptionRow>& OptionRows();
// The rows of one window (and tab, when given), in order.
QList<const OptionRow*> OptionRowsOf(const QString& window, const QString& tab = {});
// The row with this command-line name (case-insensitive); nullptr when none.
const OptionRow* FindOptionRow(const QString& name);

// The command text of a row for a typed value, or the message that refuses
// it (nothing is sent then).
struct OptionCommand
{
    QString text;    // the command text to send (without NUL marker and framing)
    QString refusal; // the message shown instead of sending
    bool ok() const { return refusal.isEmpty(); }
};
OptionCommand BuildOptionCommand(const OptionRow& row, const QString& value = {});

// A value as the value field of a row holds it at first ("00", "0", "None",
// "05", "18", "300", or empty).
QString InitialOptionValue(const OptionRow& row);

// The six lines of a WLX display, in the order of their index in "DM".
const QStringList& WLXMessageLines();

// The most characters a network reader's user name or password holds.
constexpr int LoginLength = 19;

// Whether `text` is an IPv4 address in dotted decimal (no leading zeros).
bool isIPv4Address(const QString& text);
// A network reader's login text: 1..19 characters without control characters.
std::optional<QString> loginProblem(const QString& text, const QString& what);

// --- data-collector password ---------------------------------------------

inline const QString PasswordLengthMessage =
    QStringLiteral("You should enter 5 characters for the password.");
inline const QString PasswordCharacterMessage = QStringLiteral(
    "A password holds letters, digits and punctuation only (no spaces or control characters).");

// Whether a data-collector password can be sent: exactly 5 printable ASCII
// characters. The message that refuses it otherwise.
std::optional<QString> dcPasswordProblem(const QString& password);

// The bytes of the password commands, sent unframed and unaddressed:
// Set: NUL "$" old new CR; Disable: NUL "$" old CR; Clear: NUL "$" old
// cleared CR; Check: "p" CR.
QByteArray DCSetPasswordCommand(const QString& existing, const QString& fresh);
// The texts of those commands, between the NUL marker and the CR: "$" old new, "$" old.
QByteArray DCSetPasswordText(const QString& existing, const QString& fresh);
QByteArray DCDisablePasswordText(const QString& existing);
QByteArray DCDisablePasswordCommand(const QString& existing);
QByteArray DCClearPasswordCommand(const QString& existing, const QString& cleared);
QByteArray DCCheckPasswordCommand();
// The answer to Check: "Password protection is turned OFF." for a "0",
// otherwise ON for a "1", otherwise nothing.
std::optional<QString> DCCheckVerdict(const QString& answer);

// --- reader clock --------------------------------------------------------

// The 13-character clock text: yymmdd, hhmmss (24 h) and the weekday digit
// (1 = Monday .. 7 = Sunday).
QByteArray ReaderClockText(const QDate& date, const QTime& time, int weekday);
// The set-clock command: "+" and the clock text.
QByteArray SetClockCommand(const QDate& date, const QTime& time, int weekday);
inline const QByteArray GetClockCommand = QByteArrayLiteral("t");

// A reader's clock as read from its answer to "t" (before the get-time
// reshaping): its date and time and weekday; nothing when the answer is not
// a clock text.
struct ReaderClock
{
    QDateTime time;
    int weekday = 0;
};
std::optional<ReaderClock> parseReaderClock(const QString& answer);

} // namespace tikora
