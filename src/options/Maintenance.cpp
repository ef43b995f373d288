/*
 * Carries out the one-shot maintenance commands: network queries, version, reset, counters, record
 * size, card add and remove, and freely typed commands. The commands take a LineLock for their
 * exchange, and its Ready mode chooses what the link must be: connected, serial, or the current
 * reader. Questions to the operator come before the lock, so the line is not held while the
 * operator types. Answers become text through answerText. On addressed links, a framed answer is
 * unwrapped and acknowledged when it asks for confirmation. Results return as Outcome values after
 * the operator has already seen any message.
 */
#include "options/Maintenance.h"

#include "link/LogFiles.h"

#include "core/AppContext.h"
#include "core/ControlChars.h"
#include "core/ReaderText.h"
#include "protocol/Framing.h"
#include "protocol/MaintenanceTexts.h"
#include "session/Commands.h"
#include "session/LineLock.h"
#include "session/ReaderList.h"
#include "session/ReaderSession.h"

namespace tikora {

namespace {

bool isTcp(const ReaderSession& session)
{
    return session.ctx().CommSettings.Interface == TcpIp;
}

// Reads until the line goes quiet, using a CR LF line end and the configured query pause. It shows
// the answer as is or through `readable`. An empty answer fails with no message.
Outcome networkQuery(ReaderSession& session, const QByteArray& command,
                     QString (*readable)(const QString&) = nullptr)
{
    const LineLock lock(session, LineLock::Ready::Connected);
    if (!lock)
        return Outcome::Failed;
    const auto exchanged = session.exchange(
        {command, AnswerEnd::Quiet, false, NetLineEnd::CrLf, session.ctx().timing.queryPauseMs});
    const QString answer = exchanged ? answerText(exchanged->bytes) : QString();
    if (answer.isEmpty())
        return Outcome::Failed;
    session.ctx().op.inform(readable ? readable(answer) : answer);
    return Outcome::Done;
}

// Card commands: the ID box, the exchange and the answer.
enum class CardAction { Add, Remove };

Outcome cardCommand(ReaderSession& session, CardAction action)
{
    AppContext& ctx = session.ctx();
    // On RS485 the selection is offered here: a frame must never carry the
    // address byte of "no reader chosen".
    if (!LineLock::prepare(session, LineLock::Ready::ForCurrentReader))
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
    // A dismissed box and an empty entry both count as cancelled.
    const QString id = ctx.op.askText(request).value_or(QString());
    if (id.isEmpty())
        return Outcome::Cancelled;
    if (holdsControlCharacters(id)) {
        ctx.op.inform(controlCharactersRefusal(QStringLiteral("The ID")), Icon::Information);
        return Outcome::Cancelled;
    }

    // The line is held only for the exchange itself, not while the operator types.
    const LineLock lock(session, LineLock::Ready::AsIs);
    if (!lock)
        return Outcome::Failed;
    const qint16 interface = ctx.CommSettings.Interface;
    // Only the add command depends on the interface.
    const QByteArray command = add ? addCardCommand(interface, id) : removeCardCommand(id);
    const auto exchanged = session.exchange({command, AnswerEnd::Line, false, NetLineEnd::CrLf});
    if (!exchanged)
        return Outcome::Failed;
    const QString answer = answerText(exchanged->bytes);
    if (answer.isEmpty())
        return Outcome::Failed;

    const auto verdict = add ? judgeAddCard(answer) : judgeRemoveCard(answer, interface);
    if (!verdict)
        return Outcome::Failed;
    ctx.op.inform(verdict->text, verdict->icon);
    // Success is judged from the raw answer: an 'A' for add, a 'D' for remove. The verdict message
    // is shown either way, so a shown verdict can still end in Failed.
    const bool done = add ? answer.contains(QLatin1Char('A')) : answer.contains(QLatin1Char('D'));
    return done ? Outcome::Done : Outcome::Failed;
}

// A bare NAK, framed or not, with or without its line end: the reader refused.
bool isRefusal(const QString& answer)
{
    // Example: STX NAK ETX CR LF reduces to a lone NAK and counts as a refusal, while a NAK
    // followed by other text does not.
    QString t = answer;
    t.remove(QChar(ctl::STX));
    t.remove(QChar(ctl::ETX));
    t.remove(QLatin1Char('\r'));
    t.remove(QLatin1Char('\n'));
    return t == QString(QChar(ctl::NAK));
}

Outcome refused(AppContext& ctx)
{
    ctx.op.inform(CommandNotAcknowledged, Icon::Warning);
    return Outcome::Failed;
}

// The counters as one report box; malformed counters as an error; a short
// answer shows nothing.
Outcome showTotals(AppContext& ctx, const TotalsReport& report)
{
    // Nothing shows no message, yet it still reports Failed.
    switch (report.kind) {
    case TotalsReport::Kind::Report:
        ctx.op.inform(report.text);
        return Outcome::Done;
    case TotalsReport::Kind::Invalid:
        ctx.op.showError(QString(), report.text);
        return Outcome::Failed;
    case TotalsReport::Kind::Nothing:
        break;
    }
    return Outcome::Failed;
}

} // namespace

Outcome GetNetworkStatus(ReaderSession& session)
{
    return networkQuery(session, cmdtext::NetworkStatus);
}

Outcome GetNetworkSettings(ReaderSession& session)
{
    return networkQuery(session, cmdtext::NetworkSettings, readableNetworkSettings);
}

Outcome GetReaderVersion(ReaderSession& session)
{
    AppContext& ctx = session.ctx();
    const LineLock lock(session, LineLock::Ready::ForCurrentReader);
    if (!lock)
        return Outcome::Failed;
    const auto exchanged = session.exchange({cmdtext::Version, AnswerEnd::Quiet});
    if (!exchanged)
        return Outcome::Failed;
    const QString answer = answerText(exchanged->bytes);
    // Unaddressed links show the raw answer and fail silently when it is empty. Addressed links
    // tell the operator that nothing came.
    if (!session.isAddressed()) {
        if (answer.isEmpty())
            return Outcome::Failed;
        LogAnswer(ctx, answer.toLatin1());
        ctx.op.inform(answer);
        return Outcome::Done;
    }
    if (answer.isEmpty()) {
        ctx.op.inform(ReaderDidNotRespond);
        return Outcome::Failed;
    }
    // The framed answer is unwrapped and, when it asks for confirmation, acknowledged before its
    // text is logged and shown.
    const AddressedAnswer version = unframeAddressedAnswer(answer);
    if (version.confirm)
        session.acknowledge();
    LogAnswer(ctx, version.text.toLatin1());
    ctx.op.inform(version.text);
    return Outcome::Done;
}

Outcome ResetReader(ReaderSession& session)
{
    // Cancel is the default button, so the reset goes ahead only on an explicit OK.
    if (session.ctx().op.ask(
            QStringLiteral("WARNING: This command will reset the reader to factory defaults.  Data will "
                           "be ERASED!\r\nReader: ") +
                CurrentReaderText(session.ctx()),
            Button::Ok | Button::Cancel, Icon::Critical, {}, Button::Cancel) != Button::Ok)
        return Outcome::Cancelled;
    const LineLock lock(session, LineLock::Ready::ForCurrentReader);
    if (!lock)
        return Outcome::Failed;
    // The reset text carries its NUL on the network too.
    return session.send({cmdtext::Reset}) ? Outcome::Done : Outcome::Failed;
}

QString RequestCounters(ReaderSession& session)
{
    const auto exchanged = session.exchange({cmdtext::Counters, AnswerEnd::Quiet});
    if (!exchanged)
        return {};
    QString answer = answerText(exchanged->bytes);
    // Unaddressed links and incomplete answers return the raw text, frame included. Only a whole
    // addressed answer is unframed and possibly acknowledged.
    if (!session.isAddressed() || !exchanged->whole())
        return answer;
    const AddressedAnswer counters = unframeAddressedAnswer(answer);
    if (counters.confirm)
        session.acknowledge();
    return counters.text;
}

Outcome ShowTraxTotals(ReaderSession& session)
{
    AppContext& ctx = session.ctx();
    // The data-collector counters are read on a serial line only.
    const LineLock lock(session, LineLock::Ready::SerialReader);
    if (!lock)
        return Outcome::Failed;
    const QString counters = RequestCounters(session);
    if (counters.isEmpty()) {
        ctx.op.inform(QStringLiteral("Reader is not responding!"));
        return Outcome::Failed;
    }
    // The refusal check comes before parsing, so a bare NAK is reported as not acknowledged rather
    // than as malformed counters.
    if (isRefusal(counters))
        return refused(ctx);
    return showTotals(ctx, traxTotals(counters));
}

Outcome ShowAccessTotals(ReaderSession& session)
{
    AppContext& ctx = session.ctx();
    const LineLock lock(session, LineLock::Ready::ForCurrentReader);
    if (!lock)
        return Outcome::Failed;
    QString counters;
    // On TCP/IP the answer is taken raw, without unframing or acknowledging. The serial interfaces
    // go through RequestCounters.
    if (isTcp(session)) {
        const auto exchanged = session.exchange({cmdtext::Counters, AnswerEnd::Quiet});
        if (!exchanged)
            return Outcome::Failed;
        counters = answerText(exchanged->bytes);
    } else {
        counters = RequestCounters(session);
    }
    if (counters.isEmpty()) {
        ctx.op.inform(ReaderDidNotRespond);
        return Outcome::Failed;
    }
    if (isRefusal(counters))
        return refused(ctx);
    return showTotals(ctx, accessTotals(counters, ctx.CommSettings.Interface));
}

Outcome SetTraxRecordSize(ReaderSession& session)
{
    AppContext& ctx = session.ctx();
    if (ctx.op.ask(QStringLiteral("WARNING: This command will erase existing reader data!"),
                   Button::Ok | Button::Cancel, Icon::Critical) != Button::Ok)
        return Outcome::Cancelled;
    int size = 0;
    // Loops until the size is valid or the operator cancels. A 0 from recordSizeFromAnswer
    // cancels, while any other size that isValidRecordSize rejects shows a message and asks again.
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

    // The erase warning and the size prompt both come before the line is taken.
    const LineLock lock(session, LineLock::Ready::ForCurrentReader);
    if (!lock)
        return Outcome::Failed;
    // The size command goes unaddressed on every interface.
    return session.send(session.currentTarget().withoutAddress(), {recordSizeText(size)}) ? Outcome::Done
                                                                                          : Outcome::Failed;
}

Outcome AddCardData(ReaderSession& session)
{
    return cardCommand(session, CardAction::Add);
}

Outcome RemoveCardData(ReaderSession& session)
{
    return cardCommand(session, CardAction::Remove);
}

SendCommandResult SendReaderCommand(ReaderSession& session, const QString& text, bool serialProgramming)
{
    AppContext& ctx = session.ctx();
    SendCommandResult result;
    // On a busy line, only the busy message is given. The result stays all false with no response,
    // so the box keeps its text.
    if (session.lineBusy()) {
        session.tellLineBusy();
        return result;
    }
    // Refused before the link is made ready: no reader is chosen for a
    // command that cannot go.
    if (const auto fault = readerTextFault(text)) {
        ctx.op.inform(readerTextRefusal(QStringLiteral("The command"), *fault), Icon::Information);
        return result;
    }
    const LineLock lock(session, LineLock::Ready::ForCurrentReader);
    if (!lock)
        return result;
    // No serial programming marker on the network.
    ReaderRequest request{{}, AnswerEnd::Quiet, serialProgramming};
    // The text goes out as the operator typed it, instead of as a prepared command.
    request.typed = text;
    const auto exchanged = session.exchange(request);
    if (!exchanged)
        return result;
    // sent turns true once the exchange ran, even if nothing came back.
    result.sent = true;
    QString answer = answerText(exchanged->bytes);
    // On addressed links, an empty answer replaces the box text with the no-response message. Any
    // answer that did come is acknowledged after it is cleaned.
    if (session.isAddressed()) {
        if (answer.isEmpty()) {
            result.response = ReaderDidNotRespond;
            return result;
        }
        result.answered = true;
        result.response = CleanResponse(ctx, answer, AnswerKind::Raw);
        session.acknowledge();
        return result;
    }
    // Unaddressed, an empty answer leaves response unset, so the box keeps its previous text.
    if (!answer.isEmpty()) {
        result.answered = true;
        result.response = CleanResponse(ctx, answer, AnswerKind::Raw);
    }
    return result;
}

} // namespace tikora
