#include "options/ReaderClock.h"

#include "core/AppContext.h"
#include "session/Commands.h"
#include "session/LineLock.h"
#include "session/ReaderSession.h"

namespace tikora {

namespace {

const QString NoResponse = QStringLiteral("Reader did not respond!");

// One clock command and its whole reply; nothing when it could not be sent.
// No NUL marker: the clock commands carry none. The current reader (no
// `reader`) needs its link made ready first, which may choose it; a reader
// of the list needs the line open. `reader` is the one it went to.
std::optional<QString> clockExchange(ReaderSession& session, std::optional<ReaderTarget>& reader,
                                     const QByteArray& command)
{
    const LineLock lock(session, reader ? LineLock::Ready::AnyReader : LineLock::Ready::ForCurrentReader);
    if (!lock)
        return std::nullopt;
    if (!reader)
        reader = session.currentTarget();
    const std::optional<Answer> answer = session.exchange(*reader, {command, AnswerEnd::Line});
    if (!answer)
        return std::nullopt;
    return answerText(answer->bytes);
}

// The reply is shown (and may wait for the operator) before the reader is
// confirmed: the line is taken again for the ACK.
void confirm(ReaderSession& session, const ReaderTarget& reader)
{
    const LineLock lock(session, LineLock::Ready::AsIs);
    if (lock)
        session.acknowledge(reader);
}

std::optional<ClockReading> getTime(ReaderSession& session, std::optional<ReaderTarget> reader)
{
    AppContext& ctx = session.ctx();
    const std::optional<QString> reply = clockExchange(session, reader, GetClockCommand);
    if (!reply)
        return std::nullopt;
    ClockReading reading;
    reading.receivedAt = ctx.clock.now();
    if (reply->isEmpty()) {
        ctx.op.inform(NoResponse);
        return reading;
    }
    reading.answered = true;
    reading.clock = parseReaderClock(*reply);
    QString text = *reply;
    reading.shown = CleanResponse(ctx, text, AnswerKind::GetTime);
    if (reader->addressed() && reading.shown != CommandNotAcknowledged)
        confirm(session, *reader);
    return reading;
}

ClockSetResult setTime(ReaderSession& session, std::optional<ReaderTarget> reader, const QDate& date,
                       const QTime& time, int weekday)
{
    AppContext& ctx = session.ctx();
    const std::optional<QString> reply = clockExchange(session, reader, SetClockCommand(date, time, weekday));
    if (!reply)
        return ClockSetResult::NotSent;
    if (reply->isEmpty()) {
        ctx.op.inform(NoResponse);
        return ClockSetResult::NoReply;
    }
    const bool set = reply->contains(QLatin1Char('O'));
    const bool refused = !set && reply->contains(QLatin1Char('T'));
    const ClockSetResult result = set       ? ClockSetResult::Set
                                  : refused ? ClockSetResult::Refused
                                            : ClockSetResult::Other;
    QString text = *reply;
    if (reader->addressed()) {
        // Addressed readers are answered in their own words.
        if (set)
            ctx.op.inform(QStringLiteral("Time set!"), Icon::Information);
        else if (refused)
            ctx.op.inform(QStringLiteral("Bad Time! "), Icon::Information);
        if (CleanResponse(ctx, text, AnswerKind::SetTime) != CommandNotAcknowledged)
            confirm(session, *reader);
        return result;
    }
    ctx.op.inform(CleanResponse(ctx, text, AnswerKind::SetTime));
    return result;
}

} // namespace

std::optional<ClockReading> GetReaderTime(ReaderSession& session)
{
    return getTime(session, std::nullopt);
}

std::optional<ClockReading> GetReaderTime(ReaderSession& session, const ReaderTarget& reader)
{
    return getTime(session, reader);
}

ClockSetResult SetReaderTime(ReaderSession& session, const QDate& date, const QTime& time, int weekday)
{
    return setTime(session, std::nullopt, date, time, weekday);
}

ClockSetResult SetReaderTime(ReaderSession& session, const ReaderTarget& reader, const QDate& date,
                             const QTime& time, int weekday)
{
    return setTime(session, reader, date, time, weekday);
}

} // namespace tikora
