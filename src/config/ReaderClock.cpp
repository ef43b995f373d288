#include "config/ReaderClock.h"

#include "core/AppContext.h"
#include "core/ControlChars.h"
#include "link/LineLock.h"
#include "link/NetLink.h"
#include "link/SerialLink.h"
#include "protocol/Commands.h"

namespace tikora {

namespace {

const QString NoResponse = QStringLiteral("Reader did not respond!");

// One clock command and its whole reply on the configured link; nothing
// when it could not be sent. The caller holds the line.
std::optional<QString> clockExchange(AppContext& ctx, const QByteArray& command)
{
    std::optional<Answer> answer;
    if (ctx.CommSettings.Interface == TcpIp)
        answer = exchangeNet(ctx, frameForCurrentReader(ctx, command), AnswerShape::line());
    else
        answer = exchangeSerial(ctx, frameForCurrentReader(ctx, command), answerShape(ctx, AnswerEnd::Line));
    if (!answer)
        return std::nullopt;
    return answerText(answer->bytes);
}

void confirm(AppContext& ctx)
{
    SendSerial(ctx, QByteArray(1, ctl::ACK));
}

bool ready(AppContext& ctx)
{
    if (LineBusy(ctx)) {
        TellLineBusy(ctx);
        return false;
    }
    return EnsureLinkReady(ctx);
}

} // namespace

std::optional<ClockReading> GetReaderTime(AppContext& ctx)
{
    if (!ready(ctx))
        return std::nullopt;
    LineLock lock(ctx);
    if (!lock) {
        TellLineBusy(ctx);
        return std::nullopt;
    }
    const std::optional<QString> reply = clockExchange(ctx, GetClockCommand);
    if (!reply)
        return std::nullopt;
    ClockReading reading;
    reading.receivedAt = ctx.clock.now();
    if (reply->isEmpty()) {
        ctx.op.inform(NoResponse);
        reading.shown = QString();
        return reading;
    }
    reading.answered = true;
    reading.clock = parseReaderClock(*reply);
    QString text = *reply;
    reading.shown = CleanResponse(ctx, text, AnswerGetTime);
    if (isAddressed(ctx) && reading.shown != CommandNotAcknowledged)
        confirm(ctx);
    return reading;
}

ClockSetResult SetReaderTime(AppContext& ctx, const QDate& date, const QTime& time, int weekday)
{
    if (!ready(ctx))
        return ClockSetResult::NotSent;
    LineLock lock(ctx);
    if (!lock) {
        TellLineBusy(ctx);
        return ClockSetResult::NotSent;
    }
    const std::optional<QString> reply = clockExchange(ctx, SetClockCommand(date, time, weekday));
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
    if (isAddressed(ctx)) {
        // Addressed readers are answered in their own words.
        if (set)
            ctx.op.inform(QStringLiteral("Time set!"), Icon::Information);
        else if (refused)
            ctx.op.inform(QStringLiteral("Bad Time! "), Icon::Information);
        if (CleanResponse(ctx, text, AnswerSetTime) != CommandNotAcknowledged)
            confirm(ctx);
        return result;
    }
    ctx.op.inform(CleanResponse(ctx, text, AnswerSetTime));
    return result;
}

} // namespace tikora
