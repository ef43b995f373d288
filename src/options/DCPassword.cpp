/*
 * Sends and checks the data-collector password commands and reads the two password settings.
 * SendDCPassword validates the passwords first and builds the command text for the action. It then
 * warns on RS485, takes the line, and sends unaddressed without reading a reply. CheckDCPassword
 * instead exchanges an ordinary command under the line lock and shows the reader's verdict.
 */
#include "options/DCPassword.h"

#include "core/AppContext.h"
#include "core/Settings.h"
#include "protocol/OptionCommands.h"
#include "session/LineLock.h"
#include "session/ReaderSession.h"

namespace tikora {

QString DCInitialPassword(const AppContext& ctx)
{
    return ctx.setting(setting::Reader, setting::DCPassword, setting::DCPasswordDefault);
}

// Both settings fall back to the same default when the Reader section lacks them.
QString DCClearedPassword(const AppContext& ctx)
{
    return ctx.setting(setting::Reader, setting::DCClearedPassword, setting::DCPasswordDefault);
}

bool SendDCPassword(ReaderSession& session, DCPasswordAction action, const QString& existing,
                    const QString& fresh)
{
    AppContext& ctx = session.ctx();
    // The link is made ready here, but the line itself is held only later, after any question to
    // the operator.
    if (!LineLock::prepare(session, LineLock::Ready::SerialReader))
        return false;
    // For Disable and Clear this checks `existing` twice; for Set it checks `existing` and then
    // `fresh`. The first problem found is shown, and nothing is sent.
    for (const QString& password : {existing, action == DCPasswordAction::Set ? fresh : existing}) {
        if (const auto problem = dcPasswordProblem(password)) {
            ctx.op.inform(*problem, Icon::Information);
            return false;
        }
    }
    QByteArray command;
    switch (action) {
    case DCPasswordAction::Set:
        command = DCSetPasswordText(existing, fresh);
        break;
    case DCPasswordAction::Disable:
        command = DCDisablePasswordText(existing);
        break;
    case DCPasswordAction::Clear: {
        const QString cleared = DCClearedPassword(ctx);
        // The cleared password comes from the settings, so it is checked here too, with a message
        // that names its setting.
        if (dcPasswordProblem(cleared)) {
            ctx.op.inform(
                QStringLiteral("The cleared password of the settings (Reader, %1) is not 5 letters, "
                               "digits or punctuation marks.")
                    .arg(setting::DCClearedPassword),
                Icon::Information);
            return false;
        }
        command = DCSetPasswordText(existing, cleared);
        break;
    }
    }
    if (ctx.CommSettings.Interface == RS485 &&
        ctx.op.ask(RS485PasswordWarning, Button::Ok | Button::Cancel, Icon::Warning) != Button::Ok)
        return false;
    // Unaddressed with the NUL marker, as the readers expect them.
    const LineLock lock(session, LineLock::Ready::AsIs);
    if (!lock)
        return false;
    const ReaderTarget everyReader = ReaderTarget::unaddressed();
    // Pending input is discarded before the send, and `secret` is held until the function returns,
    // so it spans the send.
    session.discardInput(everyReader);
    const ReaderSession::SecretSend secret(session);
    ReaderRequest request{command};
    // This flag asks for the NUL marker named in the comment above.
    request.serialProgramming = true;
    return session.send(everyReader, request);
}

bool CheckDCPassword(ReaderSession& session)
{
    AppContext& ctx = session.ctx();
    QString reply;
    {
        // The inner block releases the lock before any message is shown to the operator.
        const LineLock lock(session, LineLock::Ready::SerialReader);
        if (!lock)
            return false;
        // Unlike the password commands, the check is an ordinary command: on
        // RS485 a reader answers it only in a frame with its address.
        const std::optional<Answer> answer = session.exchange({DCCheckPasswordCommand(), AnswerEnd::Line});
        if (!answer)
            return false;
        reply = answerText(answer->bytes);
    }
    // An answer that decodes to empty text counts as no response. A reply that yields no verdict
    // still returns true, without a message.
    if (reply.isEmpty()) {
        ctx.op.inform(QStringLiteral("Reader did not respond!"));
        return false;
    }
    if (const auto verdict = DCCheckVerdict(reply))
        ctx.op.inform(*verdict);
    return true;
}

} // namespace tikora
