#include "session/Availability.h"

#include "core/AppContext.h"

namespace tikora {

namespace {

QString interfaceName(qint16 interface)
{
    switch (interface) {
    case RS232:
        return QStringLiteral("RS232");
    case RS485:
        return QStringLiteral("RS485");
    case TcpIp:
        return QStringLiteral("TCP/IP");
    default:
        return QString::number(interface);
    }
}

QString modeName(qint16 mode)
{
    switch (mode) {
    case ModeJ:
        return QStringLiteral("J");
    case ModeDC:
        return QStringLiteral("DC");
    case ModeSTA:
        return QStringLiteral("STA");
    case ModeSA:
        return QStringLiteral("SA");
    default:
        return QString::number(mode);
    }
}

// Where a command sits in the menus: its menu and its item.
struct MenuPlace
{
    ReaderCommand command;
    const char* menu;
    const char* item;
};

constexpr MenuPlace menuPlaces[] = {
    {ReaderCommand::ReaderVersion, "mnuCmd", "mnuCmdGetReaderVer"},
    {ReaderCommand::ResetReader, "mnuCmd", "mnuCmdResetReader"},
    {ReaderCommand::SendCommand, "mnuCmd", "mnuCmdSendCmd"},
    {ReaderCommand::NetworkStatus, "mnuCmd", "mnuCmdGetStatus"},
    {ReaderCommand::NetworkSettings, "mnuTCPIP", "mnuTCPIPGetNetworkSettings"},
    {ReaderCommand::TraxTotals, "mnuDC", "mnuDCGetTotalRec"},
    {ReaderCommand::TraxRecordSize, "mnuDC", "mnuDCSetRecSize"},
    {ReaderCommand::AccessTotals, "mnUSTA", "mnuSTAGetTotalRec"},
    {ReaderCommand::AddCard, "mnUSTA", "mnuCmdAddID"},
    {ReaderCommand::RemoveCard, "mnUSTA", "mnuCmdRemoveID"},
};

// Why a command of the menus is not offered: the mode or the interface it needs.
QString menuReason(ReaderCommand command, const CommandState& s)
{
    const QString mode = modeName(s.readerMode);
    const QString interface = interfaceName(s.interface);
    switch (command) {
    case ReaderCommand::NetworkStatus:
        return QStringLiteral("The network status is read from a network reader; the interface is %1.")
            .arg(interface);
    case ReaderCommand::NetworkSettings:
        return QStringLiteral("The network settings are read from a network reader; the interface is %1.")
            .arg(interface);
    case ReaderCommand::TraxTotals:
        return QStringLiteral(
                   "Data-collector totals are read from readers in mode DC; the reader mode is %1.")
            .arg(mode);
    case ReaderCommand::TraxRecordSize:
        return QStringLiteral("The record size is set on readers in mode DC; the reader mode is %1.")
            .arg(mode);
    case ReaderCommand::AccessTotals:
        if (s.readerMode == ModeJ)
            return QStringLiteral("Readers in mode J keep no totals.");
        return QStringLiteral("Access totals are read from readers in mode STA or SA; the reader mode is %1.")
            .arg(mode);
    case ReaderCommand::AddCard:
    case ReaderCommand::RemoveCard:
        return QStringLiteral("Card data is kept by readers in mode STA or SA; the reader mode is %1.")
            .arg(mode);
    default:
        return QStringLiteral("The command is not available with these reader settings.");
    }
}

} // namespace

CommandState CommandState::of(const AppContext& ctx)
{
    return {ctx.CommSettings.Interface, ctx.AppSettings.ReaderType, ctx.AppSettings.ReaderMode,
            ctx.NetConnected};
}

MenuRules menuRules(const CommandState& s, const QHash<QString, bool>& before)
{
    MenuRules r;
    r.rules = before;
    const auto show = [&r](const char* name, bool visible) {
        r.visible.insert(QLatin1String(name), visible);
    };
    const auto rule = [&r](const char* name, bool enabled) { r.rules.insert(QLatin1String(name), enabled); };

    // 1. Set Time and the separator below it.
    show("mnuCmdSetTime", true);
    show("mnuCmdDash0", true);

    // 2. Reader type.
    if (s.readerType == KVT)
        rule("mnuCmdStpBarcodes", true);
    else if (s.readerType == WLX100)
        rule("mnuCmdStpBarcodes", false);

    // 3. Interface.
    switch (s.interface) {
    case RS232:
        rule("mnuCommSelReader", false);
        show("mnuComm", true);
        show("mnuTCPIP", false);
        rule("Select", false);
        rule("mnuCmdGetStatus", false);
        break;
    case RS485:
        show("mnuComm", true);
        show("mnuTCPIP", false);
        rule("mnuCommSelReader", true);
        rule("Select", true);
        rule("mnuCmdGetStatus", false);
        break;
    case TcpIp:
        show("mnuComm", false);
        show("mnuTCPIP", true);
        rule("mnuTCPIPConnect", !s.netConnected);
        rule("mnuTCPIPDisconnect", s.netConnected);
        rule("Select", true);
        rule("mnuCmdGetStatus", true);
        break;
    default:
        break;
    }
    rule("mnuCmdAddID", true);

    // 4. Reader mode.
    switch (s.readerMode) {
    case ModeDC:
        show("mnUSTA", false);
        show("mnuDC", true);
        rule("Password", true);
        return r; // the rules end here
    case ModeSTA:
    case ModeSA:
        show("mnuDC", false);
        show("mnUSTA", true);
        break;
    case ModeJ:
        show("mnuCmdSetTime", false);
        show("mnuCmdDash0", false);
        show("mnUSTA", false);
        show("mnuDC", false);
        break;
    default:
        break;
    }

    // 5. J, STA and SA: the Password button keeps its state on TCP/IP.
    if (s.interface == TcpIp)
        r.passwordTip = QStringLiteral("Set Login Data");
    else
        rule("Password", false);
    return r;
}

std::optional<QString> unavailable(ReaderCommand command, const CommandState& s)
{
    switch (command) {
    case ReaderCommand::PollAllReaders:
        // The readers of the RS485 chain, the one reader of an RS232 line, or
        // every network reader of the directory side by side (their
        // listings: STA only).
        if (s.interface == TcpIp && s.readerMode != ModeSTA)
            return QStringLiteral("Network readers are polled together in stand-alone (STA) mode only.");
        return std::nullopt;
    case ReaderCommand::AccessAllReaders:
    case ReaderCommand::ClockAllReaders:
        // A serial line: the RS485 chain walks the reader list, an RS232 line
        // serves its one reader. Over TCP/IP only the connected network
        // reader is reached.
        if (s.interface == TcpIp)
            return QStringLiteral("All readers are served on a serial line; over TCP/IP only the connected "
                                  "network reader is reached.");
        return std::nullopt;
    case ReaderCommand::TraxTotals:
        // The menu offers it on TCP/IP too: like a DC poll it reads over the
        // serial line. A command-line run against a network reader has no
        // serial line to read, so it is refused there.
        if (s.readerMode == ModeDC && s.interface == TcpIp)
            return QStringLiteral("Data-collector totals are read over a serial line.");
        break;
    case ReaderCommand::Purge:
        if (s.readerMode == ModeDC || s.readerMode == ModeSTA)
            return std::nullopt;
        return QStringLiteral(
            "Readers in mode J and SA send their records by themselves: they keep no records "
            "to purge.");
    default:
        break;
    }
    const MenuRules rules = menuRules(s);
    for (const MenuPlace& place : menuPlaces) {
        if (place.command != command)
            continue;
        const bool shown = rules.visible.value(QLatin1String(place.menu), true) &&
                           rules.visible.value(QLatin1String(place.item), true);
        if (shown && rules.rules.value(QLatin1String(place.item), true))
            return std::nullopt;
        return menuReason(command, s);
    }
    return std::nullopt;
}

} // namespace tikora
