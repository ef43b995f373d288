/*
 * Sends DC password commands to a reader over the serial port, and checks its password state.
 * ready refuses while another exchange holds the line and otherwise makes sure the port is open.
 * SendDCPassword checks the passwords with dcPasswordProblem, builds the command for the action,
 * asks for confirmation on RS485, then takes the LineLock, drops pending input and sends without
 * reading an answer. CheckDCPassword exchanges the check command under the lock and shows the
 * verdict. The two setting readers return the stored password or the default.
 */
#include "config/DCPassword.h"

#include "core/AppContext.h"
#include "core/Settings.h"
#include "link/LineLock.h"
#include "link/SerialLink.h"
#include "protocol/Commands.h"
#include "protocol/OptionCommands.h"

namespace tikora {

namespace {

bool ready(AppContext& ctx)
{
    if (LineBusy(ctx)) {
        TellLineBusy(ctx);
        return false;
    }
    return EnsurePortOpen(ctx);
}

} // namespace

QString DCInitialPassword(const AppContext& ctx)
{
    return ctx.setting(setting::Reader, setting::DCPassword, setting::DCPasswordDefault);
}

QString DCClearedPassword(const AppContext& ctx)
{
    return ctx.setting(setting::Reader, setting::DCClearedPassword, setting::DCPasswordDefault);
}

bool SendDCPassword(AppContext& ctx, DCPasswordAction action, const QString& existing, const QString& fresh)
{
    if (!ready(ctx))
        return false;
    // The list holds the existing password twice unless the action is Set, where the fresh one is
    // checked too; the first problem found is shown and nothing is sent.
    for (const QString& password : {existing, action == DCPasswordAction::Set ? fresh : existing}) {
        if (const auto problem = dcPasswordProblem(password)) {
            ctx.op.inform(*problem, Icon::Information);
            return false;
        }
    }
    QByteArray command;
    switch (action) {
    case DCPasswordAction::Set:
        command = DCSetPasswordCommand(existing, fresh);
        break;
    case DCPasswordAction::Disable:
        command = DCDisablePasswordCommand(existing);
        break;
    case DCPasswordAction::Clear: {
        const QString cleared = DCClearedPassword(ctx);
        // The cleared password comes from the settings, so its message names the setting rather
        // than an operator entry.
        if (dcPasswordProblem(cleared)) {
            ctx.op.inform(
                QStringLiteral("The cleared password of the settings (Reader, %1) is not 5 letters, "
                               "digits or punctuation marks.")
                    .arg(setting::DCClearedPassword),
                Icon::Information);
            return false;
        }
        command = DCClearPasswordCommand(existing, cleared);
        break;
    }
    }
    // Any answer but Ok to the RS485 warning stops the command before the line is locked.
    if (ctx.CommSettings.Interface == RS485 &&
        ctx.op.ask(RS485PasswordWarning, Button::Ok | Button::Cancel, Icon::Warning) != Button::Ok)
        return false;
    // The lock is taken only after every question to the operator, so no dialog is open while the
    // line is held.
    LineLock lock(ctx);
    if (!lock) {
        TellLineBusy(ctx);
        return false;
    }
    // Stale input is dropped before sending, so a leftover byte is not read as part of a later
    // answer.
    DiscardSerialInput(ctx);
    return SendSerial(ctx, command);
}

bool CheckDCPassword(AppContext& ctx)
{
    if (!ready(ctx))
        return false;
    LineLock lock(ctx);
    if (!lock) {
        TellLineBusy(ctx);
        return false;
    }
    const auto answer = exchangeSerial(ctx, DCCheckPasswordCommand(), AnswerShape::line());
    // No answer returns false without a message from this function.
    if (!answer)
        return false;
    const QString reply = answerText(answer->bytes);
    if (reply.isEmpty()) {
        ctx.op.inform(QStringLiteral("Reader did not respond!"));
        return false;
    }
    // True is returned for any non-empty reply, whether or not a verdict was recognised.
    if (const auto verdict = DCCheckVerdict(reply))
        ctx.op.inform(*verdict);
    return true;
}

} // namespace tikora
