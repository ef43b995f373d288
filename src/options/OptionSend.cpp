#include "options/OptionSend.h"

#include "core/AppContext.h"
#include "session/Commands.h"
#include "session/LineLock.h"
#include "session/ReaderSession.h"

namespace tikora {

namespace {

inline const QString RecordSizeWarning =
    QStringLiteral("WARNING: Reader memory will be cleared!  Do you want to continue?");

// The network reader's own settings: one line with CR LF, answer not read.
bool sendNetworkLine(ReaderSession& session, const QString& text)
{
    const LineLock lock(session, LineLock::Ready::Connected);
    if (!lock)
        return false;
    ReaderRequest request;
    request.typed = text;
    request.netLineEnd = NetLineEnd::CrLf;
    session.discardInput();
    return session.send(request);
}

} // namespace

OptionSendResult SendOptionRow(ReaderSession& session, const OptionRow& row, const QString& value)
{
    AppContext& ctx = session.ctx();
    const OptionCommand command = BuildOptionCommand(row, value);
    if (!command.ok()) {
        ctx.op.inform(command.refusal, Icon::Information);
        return {};
    }
    if (row.asks && ctx.op.ask(RecordSizeWarning, Button::Ok | Button::Cancel, Icon::Warning) != Button::Ok)
        return {};
    const ReaderSession::SecretSend secret(session, row.secret);
    if (row.networkOnly) {
        // These settings exist on network readers only.
        if (ctx.CommSettings.Interface != TcpIp) {
            ctx.op.inform(
                QStringLiteral("This setting is sent to a network reader: choose the TCP/IP interface."),
                Icon::Information);
            return {};
        }
        return {sendNetworkLine(session, command.text), QString()};
    }
    // A display line ends in a CR of its own; some commands take one on the network.
    QString text = command.text;
    bool closingCr = text.endsWith(QLatin1Char('\r'));
    if (closingCr)
        text.chop(1);
    else
        closingCr = row.crOnNetwork && ctx.CommSettings.Interface == TcpIp;
    bool sent = false;
    const QString response = SendOptionCommand(session, text, row.withNul, &sent, closingCr);
    return {sent, response};
}

} // namespace tikora
