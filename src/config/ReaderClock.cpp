/*
 * Gets and sets a reader's clock through a ReaderSession. Both public functions first check that
 * the line is free and the link ready, then clockExchange takes the LineLock, sends the command
 * and waits for an answer ended by a line. GetReaderTime stamps the moment of reception, parses
 * the clock and cleans the reply for display; SetReaderTime sorts the reply into a ClockSetResult.
 * On an addressed session an ACK follows, unless the cleaned reply is CommandNotAcknowledged.
 */
#include "config/ReaderClock.h"

#include "core/AppContext.h"
#include "core/ControlChars.h"
#include "session/Commands.h"
#include "session/LineLock.h"
#include "session/ReaderSession.h"

namespace tikora {

namespace {

const QString NoResponse = QStringLiteral("Reader did not respond!");

// The line is free and the link ready (each failure reported).
bool ready(ReaderSession& session)
{
    if (session.lineBusy()) {
        session.tellLineBusy();
        return false;
    }
    return session.EnsureLinkReady();
}

// One clock command and its whole reply; nothing when it could not be sent.
// No NUL marker: the clock commands carry none.
std::optional<QString> clockExchange(ReaderSession& session, const QByteArray& command)
{
    // The lock ends with this function, before confirm takes its own lock for the ACK.
    LineLock lock(session);
    if (!lock) {
        session.tellLineBusy();
        return std::nullopt;
    }
    const std::optional<Answer> answer = session.exchange({command, AnswerEnd::Line});
    if (!answer)
        return std::nullopt;
    return answerText(answer->bytes);
}

void confirm(ReaderSession& session)
{
    LineLock lock(session);
    // When the lock cannot be taken the ACK is skipped without a message.
    if (lock)
        session.sendBytes(QByteArray(1, ctl::ACK));
}

} // namespace

std::optional<ClockReading> GetReaderTime(ReaderSession& session)
{
    AppContext& ctx = session.ctx();
    if (!ready(session))
        return std::nullopt;
    const std::optional<QString> reply = clockExchange(session, GetClockCommand);
    if (!reply)
        return std::nullopt;
    ClockReading reading;
    // The stamp is taken right after the exchange, even for an empty reply, so ClockSync can
    // relate the reader's clock to the computer's.
    reading.receivedAt = ctx.clock.now();
    if (reply->isEmpty()) {
        ctx.op.inform(NoResponse);
        // An empty reply still returns a reading, with answered false, which tells "no reply"
        // apart from "not sent" (nullopt).
        return reading;
    }
    reading.answered = true;
    reading.clock = parseReaderClock(*reply);
    QString text = *reply;
    reading.shown = CleanResponse(ctx, text, AnswerKind::GetTime);
    if (session.isAddressed() && reading.shown != CommandNotAcknowledged)
        confirm(session);
    return reading;
}

ClockSetResult SetReaderTime(ReaderSession& session, const QDate& date, const QTime& time, int weekday)
{
    AppContext& ctx = session.ctx();
    if (!ready(session))
        return ClockSetResult::NotSent;
    const std::optional<QString> reply = clockExchange(session, SetClockCommand(date, time, weekday));
    if (!reply)
        return ClockSetResult::NotSent;
    if (reply->isEmpty()) {
        ctx.op.inform(NoResponse);
        return ClockSetResult::NoReply;
    }
    // A reply containing 'O' counts as Set; 'T' without 'O' as Refused; anything else as Other.
    const bool set = reply->contains(QLatin1Char('O'));
    const bool refused = !set && reply->contains(QLatin1Char('T'));
    const ClockSetResult result = set       ? ClockSetResult::Set
                                  : refused ? ClockSetResult::Refused
                                            : ClockSetResult::Other;
    QString text = *reply;
    // Addressed readers get a fixed message per result and an ACK; other readers have the cleaned
    // reply shown instead and get no ACK.
    if (session.isAddressed()) {
        // Addressed readers are answered in their own words.
        if (set)
            ctx.op.inform(QStringLiteral("Time set!"), Icon::Information);
        else if (refused)
            ctx.op.inform(QStringLiteral("Bad Time! "), Icon::Information);
        if (CleanResponse(ctx, text, AnswerKind::SetTime) != CommandNotAcknowledged)
            confirm(session);
        return result;
    }
    ctx.op.inform(CleanResponse(ctx, text, AnswerKind::SetTime));
    return result;
}

} // namespace tikora
