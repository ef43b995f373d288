#pragma once

#include "readersim/Types.h"

#include <QElapsedTimer>

#include <functional>
#include <optional>
#include <random>

namespace readersim {

struct Command
{
    QByteArray text; // without the serial programming marker
    bool serialProgramming = false;
    Channel channel = Channel::Serial;
    int address = -1;
};

// The reader's answer before the transport frames it.
struct Reply
{
    enum class Kind { None, Ack, Nak, Nul, Text };
    Kind kind = Kind::None;
    QByteArray text;       // for Kind::Text
    bool awaitAck = false; // a framed data answer the host confirms with ACK
    bool bare = false;     // sent as it stands, even where answers are framed
    bool listing = false;  // an answer of a listing: ended in the reader's dialect

    static Reply none() { return {}; }
    static Reply ack() { return {Kind::Ack, {}, false}; }
    static Reply nak() { return {Kind::Nak, {}, false}; }
    static Reply nul(bool await) { return {Kind::Nul, {}, await}; }
    static Reply data(QByteArray text, bool await) { return {Kind::Text, std::move(text), await}; }
    static Reply listed(QByteArray text, bool await)
    {
        Reply r{Kind::Text, std::move(text), await};
        r.listing = true;
        return r;
    }
    bool isNone() const { return kind == Kind::None; }
    QByteArray payload() const; // the bytes of the answer without framing or line end
};

// One reader: its memory and settings, and what it does with each command. No I/O: the line or
// the network session hands it commands and frames what it answers.
class Reader final
{
  public:
    explicit Reader(ReaderState initial, quint32 seed = 0);
    Q_DISABLE_COPY_MOVE(Reader)

    QString name() const { return m_state.name; }
    const ReaderState& state() const { return m_state; }
    ReaderState& mutableState() { return m_state; }
    ReaderState snapshot() const; // with the clock read now

    Reply execute(const Command& command);
    // Executes a command heard on the bus that was not meant for this reader to answer.
    void overhear(const Command& command);
    // The host's ACK after a framed data answer.
    void hostAck();
    bool awaitingAck() const { return m_awaitingAck; }

    // Which unaddressed commands a reader with addressing on still carries out (without answering).
    static bool isBroadcastCommand(const QByteArray& text);

    // Records the reader sends on its own (SA; J on a network link).
    bool wantsToPush(bool network) const;
    std::optional<QByteArray> takePushRecord();

    void swipe(const QString& data);
    void setClock(const QDateTime& time, int weekday = 0);
    void setClockRunning(bool running);
    QDateTime clockNow() const;
    int weekdayNow() const;
    void powerCycle();

    int commandCount() const { return m_commandCount; }
    int acksReceived() const { return m_acks; }
    int missedAcks() const { return m_missedAcks; }
    const QList<CommandRecord>& commands() const { return m_commands; }
    const QStringList& changes() const { return m_changes; }
    void clearLog();

    // Called with each state change as it is logged (the simulator turns it into a signal).
    void setChangeListener(std::function<void(const QString&)> listener) { m_onChange = std::move(listener); }

    QByteArray noise(int count);
    QByteArray recordText(const Record& record) const; // as listed / sent in the current mode

  private:
    Reply dispatch(const Command& command);
    Reply settingsReply(const Command& command, bool ok) const;
    Reply listNext(const Command& command);
    Reply listEntryNext(const Command& command);
    Reply jNext(const Command& command);
    Reply addCard(const Command& command, const QByteArray& schedule, const QByteArray& id);
    Reply removeCard(const Command& command, const QByteArray& id);
    Reply addScheduleDay(const Command& command, const QByteArray& args);
    Reply readSchedule(const Command& command, const QByteArray& args);
    Reply setClockCommand(const Command& command, const QByteArray& args);
    Reply password(const Command& command, const QByteArray& args);
    Reply lineSetting(const Command& command, const QByteArray& text);
    Reply recordSizeCommand(const Command& command, const QByteArray& args);
    Reply networkCommand(const Command& command, const QByteArray& text);
    std::optional<bool> optionCommand(const QByteArray& text); // nullopt: not an option command
    QByteArray counters() const;
    QByteArray clockText() const;
    QByteArray versionText() const;
    QByteArray networkStatus() const;
    QByteArray networkSettings() const;
    bool isProtected() const;
    bool memoryFull() const;
    void factoryReset();
    void change(const QString& what);

    ReaderState m_state;
    std::mt19937 m_rng;
    QElapsedTimer m_clockSince;
    int m_weekdayShift = 0;
    int m_listCursor = 0;
    int m_entryCursor = 0;
    enum class Pending { None, Record, Entry, JRead };
    Pending m_pending = Pending::None;
    bool m_awaitingAck = false;
    int m_commandCount = 0;
    int m_acks = 0;
    int m_missedAcks = 0;
    QList<CommandRecord> m_commands;
    QStringList m_changes;
    std::function<void(const QString&)> m_onChange;
};

// One piece of bytes to send, this many milliseconds from now.
struct Piece
{
    QByteArray bytes;
    int delayMs = 0;
};

// Frames an answer for the channel it answers (STX text ETX for a frame; text and CR on a serial line;
// text and CR LF on a network session; ACK, NAK and NUL bare) and applies the reader's faults
// (noise in front, delay, two pieces with a gap).
QList<Piece> shapeAnswer(Reader& reader, Channel channel, const Reply& reply);
// The same faults for bytes the reader sends on its own.
QList<Piece> shapeBytes(Reader& reader, const QByteArray& bytes);

} // namespace readersim
