#pragma once

#include "protocol/OptionCommands.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace tikora {

class ReaderSession;
struct ReaderTarget;

// The current reader's clock as read with "t".
struct ClockReading
{
    // The reader's box text: the reply reshaped as date, time and weekday;
    // "Reader did not respond!" when nothing came.
    QString shown;
    bool answered = false;
    // The clock of the reply, when it was a clock text.
    std::optional<ReaderClock> clock;
    // The computer's time when the reply arrived.
    QDateTime receivedAt;
};

// Reads the current reader's clock (the Get button). Nothing when the link
// is not ready, the line is busy or the command could not be sent (each
// reported already). An addressed reader's reply is confirmed with ACK
// unless it was a NAK.
std::optional<ClockReading> GetReaderTime(ReaderSession& session);
// The same for a reader of the RS485 list (the link is opened without
// choosing a reader; the current reader stays as it is).
std::optional<ClockReading> GetReaderTime(ReaderSession& session, const ReaderTarget& reader);

// How setting the clock ended.
enum class ClockSetResult { NotSent, NoReply, Set, Refused, Other };

// Sets the current reader's clock (the Set button) to `date`, `time` and
// `weekday` (1 = Monday): the reader's verdict is shown ("Time set!" or "Bad
// Time! " from an addressed reader, "Time is set!" or "Invalid Date/Time!"
// otherwise).
ClockSetResult SetReaderTime(ReaderSession& session, const QDate& date, const QTime& time, int weekday);
ClockSetResult SetReaderTime(ReaderSession& session, const ReaderTarget& reader, const QDate& date,
                             const QTime& time, int weekday);

} // namespace tikora
