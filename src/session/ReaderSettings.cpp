/*
 * Maps a reader mode to the command that announces it, decides which modes and interfaces each
 * reader type offers, and saves the Reader Settings. A save stores each changed value, always
 * sends the mode command, reloads every setting and then signals the state change.
 */
#include "session/ReaderSettings.h"

#include "core/AppContext.h"
#include "core/Settings.h"
#include "session/Commands.h"
#include "session/ReaderSession.h"

namespace tikora {

QString modeCommand(int mode)
{
    // Modes without a case, DC among them, get an empty command.
    switch (mode) {
    case ModeJ:
        return QStringLiteral("|1");
    case ModeSTA:
        return QStringLiteral("|4");
    case ModeSA:
        return QStringLiteral("|3");
    default:
        return {};
    }
}

bool modeOffered(int type, int mode)
{
    // Only the pair WLX100 with ModeDC is refused.
    return !(type == WLX100 && mode == ModeDC);
}

bool interfaceOffered(int type, int interface)
{
    // Serial interfaces are offered for every type; TCP/IP only for WLX100.
    return interface != TcpIp || type == WLX100;
}

ReaderSettingsSaved SaveReaderSettings(ReaderSession& session, const ReaderSettings& settings)
{
    AppContext& ctx = session.ctx();
    ReaderSettingsSaved saved;
    // ChangeSetting runs before the `&&`, so later changes are still stored after one fails, while
    // `stored` stays false once any store fails.
    const auto change = [&](const QString& key, const char* field, int value, qint16 now) {
        if (value != now)
            saved.stored = ChangeSetting(ctx, key, QLatin1String(field), value) && saved.stored;
    };
    change(setting::Application, "Type", settings.type, ctx.AppSettings.ReaderType);
    change(setting::Application, "Mode", settings.mode, ctx.AppSettings.ReaderMode);
    change(setting::Communication, "Interface", settings.interface, ctx.CommSettings.Interface);
    // Every Save tells the reader its mode.
    SendOptionCommand(session, modeCommand(ctx.AppSettings.ReaderMode), false, &saved.modeSent);
    LoadSettings(ctx);
    // Emitted after the reload, so listeners read the reloaded values.
    emit session.stateChanged();
    return saved;
}

} // namespace tikora
