/*
 * Sends one option command to the current reader under a LineLock and judges its answer. Also
 * wraps the pure response cleaner: it takes its settings from the shared records, shows each error
 * to the operator and writes the cleaned text to the communications log.
 */
#include "session/Commands.h"

#include "core/AppContext.h"
#include "link/LogFiles.h"
#include "protocol/Framing.h"
#include "protocol/MaintenanceTexts.h"
#include "session/LineLock.h"
#include "session/ReaderSession.h"

namespace tikora {

QString SendOptionCommand(ReaderSession& session, const QString& text, bool withNul, bool* sent,
                          bool closingCr)
{
    if (sent)
        *sent = false;
    const LineLock lock(session, LineLock::Ready::ForCurrentReader);
    if (!lock)
        return {};
    // `withNul` becomes serialProgramming, and `typed` replaces `text`, so checkedText checks the
    // operator's text as it stands, with no leading marker of its own.
    ReaderRequest request{{}, AnswerEnd::Framed, withNul};
    request.typed = text;
    request.closingCr = closingCr;
    // An unaddressed reader's answer, if any, stays in the input buffer.
    if (!session.isAddressed()) {
        // Stale input is dropped first. Because send reads nothing, `*sent` here only says whether
        // the bytes went out; the return value stays empty.
        session.discardInput();
        const bool went = session.send(request);
        if (sent)
            *sent = went;
        return {};
    }
    const auto answer = session.exchange(request);
    if (sent)
        *sent = answer.has_value();
    // When exchange could not send, the result is empty, just as on the unaddressed path.
    return answer ? judgeOptionAnswer(answerText(answer->bytes)) : QString();
}

CleanSettings cleanSettings(const AppContext& ctx)
{
    return {ctx.CommSettings.Interface, ctx.TextFileSettings.DateFormat, ctx.clock.now()};
}

QString CleanResponse(AppContext& ctx, QString& answer, AnswerKind kind)
{
    const CleanResult result = CleanResponse(answer, kind, cleanSettings(ctx));
    // Each cleaning error is shown on its own under CleanErrorCode. The cleaned text is still
    // logged and stored after the errors.
    for (const QString& error : result.errors)
        ctx.op.showError(CleanErrorCode, error);
    if (!result.text.isEmpty() && ctx.LogFile)
        WriteFileLine(ctx, ctx.LogFile, result.text);
    // The caller's string is replaced even when the cleaned text is empty.
    answer = result.text;
    return answer;
}

} // namespace tikora
