/*
 * Connects the pure framing and cleaning to the shared AppContext. It checks that the configured
 * link is ready, frames commands for the current reader, runs a send-and-receive exchange on the
 * serial line or the network, and cleans answers with error reporting and logging. Each exchange
 * drops pending input before it sends, so a leftover answer from an earlier command is not read as
 * the reply. The answer is read as a frame only for an addressed RS485 reader.
 */
#include "protocol/Commands.h"

#include "core/AppContext.h"
#include "link/LogFiles.h"
#include "link/NetLink.h"
#include "link/PortMessages.h"
#include "link/SerialLink.h"
#include "protocol/MaintenanceTexts.h"

namespace tikora {

bool EnsurePortOpen(AppContext& ctx)
{
    const qint16 interface = ctx.CommSettings.Interface;
    if (interface == TcpIp)
        return false;
    // Once the selection has been offered, an address still below NoAddress means no port is
    // opened.
    if (interface == RS485 && ctx.CurrentReader.Address == NoReaderChosen) {
        ctx.op.selectReader();
        if (ctx.CurrentReader.Address < NoAddress)
            return false;
    }
    if (OpenPort(ctx))
        return true;
    ctx.op.inform(UnableToOpenPortText(ctx), Icon::Information);
    return false;
}

bool EnsureConnected(AppContext& ctx)
{
    if (ctx.NetConnected)
        return true;
    ctx.op.inform(QStringLiteral("Please connect to the reader! Then try again."));
    ctx.op.selectNetReader();
    return false;
}

bool EnsureLinkReady(AppContext& ctx)
{
    return ctx.CommSettings.Interface == TcpIp ? EnsureConnected(ctx) : EnsurePortOpen(ctx);
}

bool isAddressed(const AppContext& ctx)
{
    // Any address below zero counts as unaddressed, and RS232 is never addressed.
    return ctx.CommSettings.Interface == RS485 && ctx.CurrentReader.Address >= 0;
}

QByteArray frameForCurrentReader(const AppContext& ctx, const QByteArray& text, bool serialProgramming,
                                 NetLineEnd netLineEnd)
{
    return frameCommand(ctx.CommSettings.Interface, ctx.CurrentReader.Address, text, serialProgramming,
                        netLineEnd);
}

QString SendOptionCommand(AppContext& ctx, const QString& text, bool withNul)
{
    const QByteArray command = commandBytes(text);
    // On TCP/IP the command goes out with CR and no NUL marker, and no answer is read. The result
    // there is always empty.
    if (ctx.CommSettings.Interface == TcpIp) {
        if (EnsureConnected(ctx))
            SendNet(ctx, frameForCurrentReader(ctx, command, false));
        return {};
    }
    if (!EnsurePortOpen(ctx))
        return {};
    const QByteArray frame = frameForCurrentReader(ctx, command, withNul);
    DiscardSerialInput(ctx);
    // An empty frame, from an address frameAddressed rejects, is never sent.
    if (frame.isEmpty() || !SendSerial(ctx, frame))
        return {};
    if (!isAddressed(ctx))
        return {}; // an unaddressed reader's answer, if any, stays in the input buffer
    // An addressed reader answers in a frame, which is read whole and then judged.
    return judgeOptionAnswer(answerText(ReceiveSerial(ctx, AnswerShape::framed()).bytes));
}

AnswerShape answerShape(const AppContext& ctx, AnswerEnd unframed)
{
    // An unframed shape carries only the caller's end rule; the other fields are zero or empty.
    return isAddressed(ctx) ? AnswerShape::framed() : AnswerShape{unframed, 0, {}};
}

std::optional<Answer> exchangeSerial(AppContext& ctx, const QByteArray& frame, const AnswerShape& shape)
{
    DiscardSerialInput(ctx);
    if (frame.isEmpty() || !SendSerial(ctx, frame))
        return std::nullopt;
    return ReceiveSerial(ctx, shape);
}

std::optional<Answer> exchangeNet(AppContext& ctx, const QByteArray& text, const AnswerShape& shape)
{
    // The same discard-then-send order as on the serial line keeps stale network input out of this
    // answer.
    DiscardNetInput(ctx);
    if (!SendNet(ctx, text))
        return std::nullopt;
    return ReceiveNet(ctx, shape);
}

CleanSettings cleanSettings(const AppContext& ctx)
{
    // The clock is read at this call, so a J stamp carries the time the answer is cleaned.
    return {ctx.CommSettings.Interface, ctx.TextFileSettings.DateFormat, ctx.clock.now()};
}

QString CleanResponse(AppContext& ctx, QString& answer, int kind)
{
    const CleanResult result = CleanResponse(answer, kind, cleanSettings(ctx));
    // The cleaning has finished before any error is shown. Each error goes out under E305-.
    for (const QString& error : result.errors)
        ctx.op.showError(CleanErrorCode, error);
    // An answer that cleans to nothing is not logged, and nothing is written when no log is open.
    if (!result.text.isEmpty() && ctx.LogFile)
        WriteFileLine(ctx, ctx.LogFile, result.text);
    // The caller's string is overwritten as well as returned.
    answer = result.text;
    return answer;
}

QString answerText(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes);
}

} // namespace tikora
