#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <array>

namespace readersim {

enum class ReaderType { Kvt, Wlx100 };
enum class ReaderMode { J, DC, STA, SA };
enum class Parity { None, Even, Odd };
enum class LineKind { RS232, RS485 };

// How a command reached the reader; it decides the framing of the answer.
enum class Channel {
    Serial, // unaddressed text ended by CR
    Framed, // address byte, STX, text, ETX (address byte 127 = "no address")
    Network // text ended by CR (or CR LF) on a logged-in TCP session
};

struct LineSettings
{
    int baud = 9600;
    Parity parity = Parity::None;
    int dataBits = 8;
    bool operator==(const LineSettings&) const = default;
};

// One stored transaction record (STA, DC), pending card read (J) or record waiting to be sent (SA).
struct Record
{
    QString data;
    QDateTime time;
    char code = 'I';
    bool operator==(const Record&) const = default;
};

struct AccessEntry
{
    QString cardId;
    int schedule = 0;
    bool operator==(const AccessEntry&) const = default;
};

// Times as HHMM, as the reader stores and reports them.
struct ScheduleDay
{
    QString start = QStringLiteral("0000");
    QString end = QStringLiteral("0000");
    bool operator==(const ScheduleDay&) const = default;
};
using Schedule = std::array<ScheduleDay, 7>; // Monday .. Sunday

struct Faults
{
    bool silent = false;        // answers nothing
    bool switchedOff = false;   // network: the connection opens, then nothing at all (no greeting)
    bool nakAll = false;        // answers every command with NAK
    int delayMs = 0;            // every answer leaves this late
    int splitGapMs = 0;         // > 0: every answer leaves in two pieces this far apart
    int garbageBytes = 0;       // noise bytes sent in front of every answer
    int answerForAddress = -1;  // also answers frames sent to this address
    int dropAfterCommands = -1; // >= 0: the line / connection closes when command N+1 arrives
    bool memoryFull = false;    // no room for records or access-list entries
    int cutAfterBytes = 0;      // > 0: every answer stops after this many bytes (the rest never comes)
    int floodBytes = 0;         // > 0: every answer is this many noise bytes without a line end
    int recordsPerAnswer = 1;   // unframed "l": this many records (and END) in one answer
    QByteArray ackAnswer = {};  // non-empty: sent as it stands in place of every ACK answer
    bool operator==(const Faults&) const = default;
};

// How a reader ends the answers of its listings ("l", "u"); readers differ.
enum class LineEnd { Usual, None, CR, LF, CRLF };

struct Dialect
{
    // After the text on an unaddressed line or the network (Usual: CR on a
    // serial line, CR LF on the network).
    LineEnd recordEnd = LineEnd::Usual;
    // Inside a frame, before the ETX (Usual: nothing).
    LineEnd frameEnd = LineEnd::Usual;
    bool operator==(const Dialect&) const = default;
};

QByteArray lineEndBytes(LineEnd end, const QByteArray& usual);
bool parseLineEnd(const QString& text, LineEnd* end);

struct NetworkSettings
{
    QString user = QStringLiteral("wlx");
    QString password = QStringLiteral("tulipbay");
    QString deviceIp = QStringLiteral("192.168.1.100");
    QString gateway = QStringLiteral("192.168.1.1");
    QString nameServer1 = QStringLiteral("192.168.1.1");
    QString nameServer2 = QStringLiteral("0.0.0.0");
    int inactivityTimeoutSec = 300;
    QString greeting = QStringLiteral("Hello from WLX");
    bool loginLineEnds = true; // false: the greeting and "Access Granted" come without CR LF
    bool operator==(const NetworkSettings&) const = default;
};

inline constexpr const char* kFactoryPassword = "48263";

// Everything a reader holds. Copies are snapshots; the simulator owns the live one.
struct ReaderState
{
    QString name;
    ReaderType type = ReaderType::Kvt;
    ReaderMode mode = ReaderMode::STA;
    bool accumulate = false; // "|5"
    LineSettings line;
    bool addressing = false;
    int address = 0;
    QString version; // empty: a default by type

    QList<Record> records;
    int recordCapacity = 20000;
    int recordsUploaded = 0;
    QList<AccessEntry> accessList;
    int accessCapacity = 5000;
    QMap<int, Schedule> schedules;

    QDateTime clock;          // reader's date and time (snapshot: the time when taken)
    int weekday = 0;          // 1 = Monday .. 7 = Sunday as the reader reports it (0: from the date)
    bool clockRunning = true; // false: the clock stands still (exact texts in tests)

    int recordSize = 150; // data-collector record size (4..150)
    int idSize = 6;       // stand-alone ID size (4..40); list records are padded to it
    QString password = QString::fromLatin1(kFactoryPassword);
    bool passwordProtection = false;
    bool passwordSuspended = false; // "disabled" until the next power cycle
    QMap<QString, QString> options; // option settings, e.g. "barcode.B.length" -> "07"

    NetworkSettings network;
    bool ackUnaddressed = false; // also acknowledge settings commands that carry no address
    int pushIntervalMs = 200;    // SA (and J on TCP): gap between records sent on their own
    // J on RS485: what a reader with nothing waiting answers, unframed (some
    // send a bare NUL or ACK); empty: a framed NUL.
    QByteArray jIdleAnswer = {};
    Dialect dialect;
    Faults faults;
    bool operator==(const ReaderState&) const = default;
};

// One command as the reader understood it, with the answer it gave (before framing).
struct CommandRecord
{
    QByteArray text;                // without the serial programming marker
    bool serialProgramming = false; // NUL in front of the text
    Channel channel = Channel::Serial;
    int address = -1; // frame address, -1 unaddressed
    QByteArray answer;
};

// Keeps a traffic log bounded for long runs: past 64 MiB the older half goes.
inline void appendTraffic(QByteArray& log, const QByteArray& bytes)
{
    log.append(bytes);
    constexpr qsizetype limit = qsizetype(64) << 20;
    if (log.size() > limit)
        log.remove(0, log.size() - limit / 2);
}

QString modeName(ReaderMode mode);
QString typeName(ReaderType type);
bool parseMode(const QString& text, ReaderMode* mode);
bool parseType(const QString& text, ReaderType* type);
QChar parityLetter(Parity parity);

} // namespace readersim
