/*
 * Sends the command of one option row with the operator's value. The command is built first and a
 * refusal is shown; rows marked asks need the operator's Ok to the memory warning. Network-only
 * rows go as a CR LF line to the network reader without reading an answer; every other row goes
 * through SendOptionCommand under the LineLock, and its returned text is passed back with the sent
 * flag.
 */
#include "config/OptionSend.h"

#include "core/AppContext.h"
#include "link/LineLock.h"
#include "link/NetLink.h"
#include "protocol/Commands.h"

namespace tikora {

namespace {

inline const QString RecordSizeWarning =
    QStringLiteral("WARNING: Reader memory will be cleared!  Do you want to continue?");

// The network reader's own settings: one line with CR LF, answer not read.
bool sendNetworkLine(AppContext& ctx, const QString& text)
{
    if (!EnsureConnected(ctx))
        return false;
    LineLock lock(ctx);
    if (!lock) {
        TellLineBusy(ctx);
        return false;
    }
    // The line is framed for TCP/IP with no reader address and ends in CR LF.
    return SendNet(ctx, frameCommand(TcpIp, NoAddress, commandBytes(text), false, NetLineEnd::CrLf));
}

} // namespace

OptionSendResult SendOptionRow(AppContext& ctx, const OptionRow& row, const QString& value)
{
    const OptionCommand command = BuildOptionCommand(row, value);
    if (!command.ok()) {
        ctx.op.inform(command.refusal, Icon::Information);
        // An empty result is returned on each refusal or cancellation.
        return {};
    }
    if (row.asks && ctx.op.ask(RecordSizeWarning, Button::Ok | Button::Cancel, Icon::Warning) != Button::Ok)
        return {};
    if (row.networkOnly)
        return {sendNetworkLine(ctx, command.text), QString()};
    QString text = command.text;
    // Example: command text "XYZ" is sent as "XYZ\r" only on a TCP/IP link.
    if (row.crOnNetwork && ctx.CommSettings.Interface == TcpIp)
        text += QLatin1Char('\r');
    if (LineBusy(ctx)) {
        TellLineBusy(ctx);
        return {};
    }
    if (!EnsureLinkReady(ctx))
        return {};
    LineLock lock(ctx);
    if (!lock) {
        TellLineBusy(ctx);
        return {};
    }
    return {true, SendOptionCommand(ctx, text, row.withNul)};
}

} // namespace tikora
