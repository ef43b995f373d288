/*
 * Runs the one-shot maintenance exchanges with a reader over the network or a serial line:
 * version, factory reset, counters, record size, card add and remove, network queries and
 * free-typed commands. Most entries hold a LineLock for the exchange, make sure the connection or
 * port is open, and frame a command text from MaintenanceTexts. They exchange it and pass the
 * answer to the pure judging functions there before telling the operator. RequestCounters takes no
 * lock and opens nothing; its callers here do both first. On an addressed serial line a data
 * answer is unframed and confirmed with one ACK byte. Operator prompts come before the lock, so a
 * dialog never holds the line.
 */
#include "protocol/Maintenance.h"

#include "core/AppContext.h"
#include "core/ControlChars.h"
#include "core/ReaderText.h"
#include "core/Wait.h"
#include "link/LineLock.h"
#include "link/NetLink.h"
#include "link/SerialLink.h"
#include "protocol/Commands.h"
#include "protocol/MaintenanceTexts.h"

namespace tikora {

namespace {

// The single confirmation byte sent back after an addressed serial answer. Version and counters
// send it only when unframing sets `confirm`; SendReaderCommand sends it after every non-empty
// addressed answer.
const QByteArray AckByte(1, ctl::ACK);

// Pixels for the classic 200-twip offset of the card ID boxes (15 twips a pixel).
constexpr int CardBoxLeft = 200 / 15;

// Only the TcpIp setting counts as network; every other interface value takes the serial path.
bool isTcp(const AppContext& ctx)
{
    return ctx.CommSettings.Interface == TcpIp;
}

// Shared by GetNetworkStatus and GetNetworkSettings. It holds the line for the whole query and
// sends the command unaddressed with a CR LF line end. After a fixed pause it reads with the quiet
// shape and shows the answer text as it stands. An empty answer fails with no message.
Outcome networkQuery(AppContext& ctx, const QByteArray& command)
{
    LineLock lock(ctx);
    if (!lock) {
        TellLineBusy(ctx);
        return Outcome::Failed;
    }
    if (!EnsureConnected(ctx))
        return Outcome::Failed;
    // Bytes left over from an earlier exchange would otherwise be read as this query's answer.
    DiscardNetInput(ctx);
    if (!SendNet(ctx, frameCommand(TcpIp, NoAddress, command, false, NetLineEnd::CrLf)))
        return Outcome::Failed;
    // The quiet read starts only after this pause, giving the reader time to begin its answer.
    pause(ctx.timing.queryPauseMs);
    const QString answer = answerText(ReceiveNet(ctx, AnswerShape::quiet()).bytes);
    if (answer.isEmpty())
        return Outcome::Failed;
    ctx.op.inform(answer);
    return Outcome::Done;
}

void showVerdict(AppContext& ctx, const Verdict& verdict)
{
    ctx.op.inform(verdict.text, verdict.icon);
}

// Card commands: the ID box, the exchange and the answer.
enum class CardAction { Add, Remove };

// Checks only that the line is free before prompting, so nobody is asked for an ID that could not
// be sent. The lock itself is taken after the ID is typed, so another user can still take the line
// in between; the later lock then reports it busy. Done only when the answer holds the success
// letter; an "N" answer shows its verdict but returns Failed.
Outcome cardCommand(AppContext& ctx, CardAction action)
{
    if (LineBusy(ctx)) {
        TellLineBusy(ctx);
        return Outcome::Failed;
    }
    // On RS485 the selection is offered here: a frame must never carry the
    // address byte of "no reader chosen".
    if (isTcp(ctx) ? !EnsureConnected(ctx) : !EnsurePortOpen(ctx))
        return Outcome::Failed;

    const bool add = action == CardAction::Add;
    TextRequest request;
    if (add) {
        request.prompt = QStringLiteral("Enter ID#");
        request.title = QStringLiteral("Access Control (Add Card)");
    } else {
        request.prompt =
            QStringLiteral("Please make sure that you set the ID size to match the length of the ID "
                           "you want to remove.\r\n\r\nPlease Enter ID#");
        request.title = QStringLiteral("Access Control (Remove ID)");
    }
    request.left = CardBoxLeft;
    // A closed box and an empty entry both count as cancelled.
    const QString id = ctx.op.askText(request).value_or(QString());
    if (id.isEmpty())
        return Outcome::Cancelled;
    // Refused before anything is sent, and reported as Cancelled, not Failed.
    if (holdsControlCharacters(id)) {
        ctx.op.inform(controlCharactersRefusal(QStringLiteral("The ID")), Icon::Information);
        return Outcome::Cancelled;
    }

    // The line is held only for the exchange itself, not while the operator types.
    LineLock lock(ctx);
    if (!lock) {
        TellLineBusy(ctx);
        return Outcome::Failed;
    }
    // The interface picks "AN000" rather than "AC000" on RS485, and the spelling of the removal
    // verdict.
    const qint16 interface = ctx.CommSettings.Interface;
    const QByteArray command = add ? addCardCommand(interface, id) : removeCardCommand(id);
    // Network: framed unaddressed with CR LF, read up to a line end. Serial: framed for the reader
    // chosen in the settings, with the serial shape also ending at a line end.
    const std::optional<Answer> exchanged =
        isTcp(ctx)
            ? exchangeNet(ctx, frameCommand(TcpIp, NoAddress, command, false, NetLineEnd::CrLf),
                          AnswerShape::line())
            : exchangeSerial(ctx, frameForCurrentReader(ctx, command), answerShape(ctx, AnswerEnd::Line));
    if (!exchanged)
        return Outcome::Failed;
    const QString answer = answerText(exchanged->bytes);
    if (answer.isEmpty())
        return Outcome::Failed;

    // No verdict means the answer held neither the success letter nor "N". That is Failed with no
    // message.
    const auto verdict = add ? judgeAddCard(answer) : judgeRemoveCard(answer, interface);
    if (!verdict)
        return Outcome::Failed;
    showVerdict(ctx, *verdict);
    // The letter may stand anywhere in the answer text. For example, an add answered with "N"
    // shows "ID already exists!" and still returns Failed.
    const bool done = add ? answer.contains(QLatin1Char('A')) : answer.contains(QLatin1Char('D'));
    return done ? Outcome::Done : Outcome::Failed;
}

} // namespace

Outcome GetNetworkStatus(AppContext& ctx)
{
    return networkQuery(ctx, cmdtext::NetworkStatus);
}

Outcome GetNetworkSettings(AppContext& ctx)
{
    return networkQuery(ctx, cmdtext::NetworkSettings);
}

// Holds the line for the whole exchange. Over the network the answer is shown raw. On serial, an
// unaddressed answer is shown raw and an empty one fails silently. An addressed empty answer is
// reported as not responding. Otherwise the answer is unframed, confirmed when `confirm` is set,
// and its text shown.
Outcome GetReaderVersion(AppContext& ctx)
{
    LineLock lock(ctx);
    if (!lock) {
        TellLineBusy(ctx);
        return Outcome::Failed;
    }
    if (isTcp(ctx)) {
        if (!EnsureConnected(ctx))
            return Outcome::Failed;
        const auto exchanged =
            exchangeNet(ctx, frameForCurrentReader(ctx, cmdtext::Version), AnswerShape::quiet());
        const QString answer = exchanged ? answerText(exchanged->bytes) : QString();
        if (answer.isEmpty())
            return Outcome::Failed;
        ctx.op.inform(answer);
        return Outcome::Done;
    }

    if (!EnsurePortOpen(ctx))
        return Outcome::Failed;
    const auto exchanged =
        exchangeSerial(ctx, frameForCurrentReader(ctx, cmdtext::Version), answerShape(ctx, AnswerEnd::Quiet));
    if (!exchanged)
        return Outcome::Failed;
    const QString answer = answerText(exchanged->bytes);
    if (!isAddressed(ctx)) {
        if (answer.isEmpty())
            return Outcome::Failed;
        ctx.op.inform(answer);
        return Outcome::Done;
    }
    if (answer.isEmpty()) {
        ctx.op.inform(ReaderDidNotRespond);
        return Outcome::Failed;
    }
    // Example: STX "abc" ETX gives text "abc" with confirm, so an ACK goes back. A framed bare ACK
    // stays as the ACK character, and nothing is sent back.
    const AddressedAnswer version = unframeAddressedAnswer(answer);
    // The ACK goes out before the message box, so the reader is confirmed without waiting on the
    // operator; its send result is not checked.
    if (version.confirm)
        SendSerial(ctx, AckByte);
    ctx.op.inform(version.text);
    return Outcome::Done;
}

// The warning is asked before the lock is taken. No answer is read on either interface, so Done
// means only that the frame was sent.
Outcome ResetReader(AppContext& ctx)
{
    if (ctx.op.ask(
            QStringLiteral("WARNING: This command will reset the reader to factory defaults.  Data will "
                           "be ERASED!"),
            Button::Ok | Button::Cancel, Icon::Critical) != Button::Ok)
        return Outcome::Cancelled;
    LineLock lock(ctx);
    if (!lock) {
        TellLineBusy(ctx);
        return Outcome::Failed;
    }
    if (isTcp(ctx)) {
        // The reset text carries its NUL on the network too.
        if (!EnsureConnected(ctx) || !SendNet(ctx, frameForCurrentReader(ctx, cmdtext::Reset)))
            return Outcome::Failed;
        return Outcome::Done;
    }
    if (!EnsurePortOpen(ctx))
        return Outcome::Failed;
    const QByteArray frame = frameForCurrentReader(ctx, cmdtext::Reset);
    // An empty frame counts as Failed and nothing is written to the port.
    return !frame.isEmpty() && SendSerial(ctx, frame) ? Outcome::Done : Outcome::Failed;
}

// Gives an empty string when the exchange fails, which callers report as no response. The answer
// comes back raw when the line is unaddressed or the answer was not whole; only a whole addressed
// answer is unframed and, when asked, confirmed.
QString RequestCounters(AppContext& ctx)
{
    const auto exchanged = exchangeSerial(ctx, frameForCurrentReader(ctx, cmdtext::Counters),
                                          answerShape(ctx, AnswerEnd::Quiet));
    if (!exchanged)
        return {};
    QString answer = answerText(exchanged->bytes);
    if (!isAddressed(ctx) || !exchanged->whole())
        return answer;
    const AddressedAnswer counters = unframeAddressedAnswer(answer);
    if (counters.confirm)
        SendSerial(ctx, AckByte);
    return counters.text;
}

namespace {

// A bare NAK, framed or not, with or without its line end: the reader refused.
bool isRefusal(const QString& answer)
{
    // Example: STX NAK ETX CR LF strips down to a single NAK and is a refusal. A NAK with any
    // other character left over is not, and goes on to the totals parsing.
    QString t = answer;
    t.remove(QChar(ctl::STX));
    t.remove(QChar(ctl::ETX));
    t.remove(QLatin1Char('\r'));
    t.remove(QLatin1Char('\n'));
    return t == QString(QChar(ctl::NAK));
}

// Warns that the command was not acknowledged; the caller returns Failed.
Outcome refused(AppContext& ctx)
{
    ctx.op.inform(CommandNotAcknowledged, Icon::Warning);
    return Outcome::Failed;
}

// The counters as one report box; malformed counters as an error; a short
// answer shows nothing.
Outcome showTotals(AppContext& ctx, const TotalsReport& report)
{
    // A Nothing report, an answer too short to hold the counters, falls out of the switch to
    // Failed with no message.
    switch (report.kind) {
    case TotalsReport::Report:
        ctx.op.inform(report.text);
        return Outcome::Done;
    case TotalsReport::Invalid:
        ctx.op.showError(QString(), report.text);
        return Outcome::Failed;
    case TotalsReport::Nothing:
        break;
    }
    return Outcome::Failed;
}

} // namespace

// Serial only: there is no network branch, so the port is opened whatever the interface setting.
// The counters come through RequestCounters under this lock, so an addressed answer arrives
// already unframed.
Outcome ShowTraxTotals(AppContext& ctx)
{
    LineLock lock(ctx);
    if (!lock) {
        TellLineBusy(ctx);
        return Outcome::Failed;
    }
    if (!EnsurePortOpen(ctx))
        return Outcome::Failed;
    const QString counters = RequestCounters(ctx);
    if (counters.isEmpty()) {
        ctx.op.inform(QStringLiteral("Reader is not responding!"));
        return Outcome::Failed;
    }
    if (isRefusal(counters))
        return refused(ctx);
    return showTotals(ctx, traxTotals(counters));
}

// Over the network the counters answer is taken raw, with no unframing and no ACK. On serial it
// goes through RequestCounters. accessTotals itself strips the framing only for RS485.
Outcome ShowAccessTotals(AppContext& ctx)
{
    LineLock lock(ctx);
    if (!lock) {
        TellLineBusy(ctx);
        return Outcome::Failed;
    }
    QString counters;
    if (isTcp(ctx)) {
        if (!EnsureConnected(ctx))
            return Outcome::Failed;
        const auto exchanged =
            exchangeNet(ctx, frameForCurrentReader(ctx, cmdtext::Counters), AnswerShape::quiet());
        if (!exchanged)
            return Outcome::Failed;
        counters = answerText(exchanged->bytes);
    } else {
        if (!EnsurePortOpen(ctx))
            return Outcome::Failed;
        counters = RequestCounters(ctx);
    }
    if (counters.isEmpty()) {
        ctx.op.inform(ReaderDidNotRespond);
        return Outcome::Failed;
    }
    if (isRefusal(counters))
        return refused(ctx);
    return showTotals(ctx, accessTotals(counters, ctx.CommSettings.Interface));
}

// Warns first, then asks until the size is valid. Typing "200" shows "Invalid record size!" and
// asks again. A closed box, an empty entry, "abc" or "0" all read as 0 and cancel. "-5" reads as
// -5, is invalid and is asked again.
Outcome SetTraxRecordSize(AppContext& ctx)
{
    if (ctx.op.ask(QStringLiteral("WARNING: This command will erase existing reader data!"),
                   Button::Ok | Button::Cancel, Icon::Critical) != Button::Ok)
        return Outcome::Cancelled;
    int size = 0;
    for (;;) {
        const auto typed = ctx.op.askText({QStringLiteral("Enter record size (4-150):"),
                                           QStringLiteral("Set TRAX-DC Record Size"), QStringLiteral("150")});
        size = recordSizeFromAnswer(typed.value_or(QString()));
        if (size == 0)
            return Outcome::Cancelled;
        if (isValidRecordSize(size))
            break;
        ctx.op.inform(QStringLiteral("Invalid record size!"));
    }

    // Taken only after the size is settled, so the operator's typing never holds the line.
    LineLock lock(ctx);
    if (!lock) {
        TellLineBusy(ctx);
        return Outcome::Failed;
    }
    // The size command goes unframed on every interface.
    const QByteArray command = recordSizeCommand(size);
    if (isTcp(ctx))
        return EnsureConnected(ctx) && SendNet(ctx, command) ? Outcome::Done : Outcome::Failed;
    // No answer is read on either interface; Done means the bytes were sent.
    return EnsurePortOpen(ctx) && SendSerial(ctx, command) ? Outcome::Done : Outcome::Failed;
}

Outcome AddCardData(AppContext& ctx)
{
    return cardCommand(ctx, CardAction::Add);
}

Outcome RemoveCardData(AppContext& ctx)
{
    return cardCommand(ctx, CardAction::Remove);
}

// Returns the result untouched on a busy line, a command with control characters, a failed
// connection or a failed exchange. `sent` is set once an exchange returns and `answered` only for
// a non-empty answer. The serial programming flag reaches the frame only on serial. On an
// addressed line an empty answer leaves ReaderDidNotRespond in `response` with `answered` unset.
SendCommandResult SendReaderCommand(AppContext& ctx, const QString& text, bool serialProgramming)
{
    SendCommandResult result;
    LineLock lock(ctx);
    if (!lock) {
        TellLineBusy(ctx);
        return result;
    }
    if (holdsControlCharacters(text)) {
        ctx.op.inform(controlCharactersRefusal(QStringLiteral("A command")), Icon::Information);
        return result;
    }
    const QByteArray command = commandBytes(text);
    QString answer;
    if (isTcp(ctx)) {
        // No serial programming marker on the network.
        if (!EnsureConnected(ctx))
            return result;
        const auto exchanged = exchangeNet(ctx, frameForCurrentReader(ctx, command), AnswerShape::quiet());
        if (!exchanged)
            return result;
        result.sent = true;
        answer = answerText(exchanged->bytes);
    } else {
        if (!EnsurePortOpen(ctx))
            return result;
        const auto exchanged = exchangeSerial(ctx, frameForCurrentReader(ctx, command, serialProgramming),
                                              answerShape(ctx, AnswerEnd::Quiet));
        if (!exchanged)
            return result;
        result.sent = true;
        answer = answerText(exchanged->bytes);
        if (isAddressed(ctx)) {
            if (answer.isEmpty()) {
                result.response = ReaderDidNotRespond;
                return result;
            }
            result.answered = true;
            result.response = CleanResponse(ctx, answer, AnswerRaw);
            // Sent after every non-empty addressed answer, bare ACK included, without unframing it
            // first; its result is not checked.
            SendSerial(ctx, AckByte);
            return result;
        }
    }
    // The network path and unaddressed serial both end here: an empty answer leaves `answered`
    // false and `response` untouched.
    if (!answer.isEmpty()) {
        result.answered = true;
        result.response = CleanResponse(ctx, answer, AnswerRaw);
    }
    return result;
}

} // namespace tikora
