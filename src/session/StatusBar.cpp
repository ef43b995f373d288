/*
 * Builds the status bar panel texts from the shared context and the live link state. For RS232 and
 * RS485 it shows the reader ID, serial port number with OPEN or CLOSED, port settings, address and
 * port image. For TCP/IP with a known address it shows the network reader's name, port, address
 * and connection state. UpdateStatusBar only gathers the live state from the session and hands it
 * to ComputeStatusBar. Each text is appended to its panel's label, so an untouched panel keeps
 * just its label.
 */
#include "session/StatusBar.h"

#include "core/AppContext.h"
#include "link/NetLink.h"
#include "link/SerialLink.h"
#include "session/ReaderSession.h"

namespace tikora {

StatusBarTexts ComputeStatusBar(const AppContext& ctx, bool portOpen, int portNumber, bool socketOpen)
{
    StatusBarTexts t;
    const auto& comm = ctx.CommSettings;
    if (comm.Interface == RS232 || comm.Interface == RS485) {
        t.settings += comm.Settings;
        t.id += ctx.CurrentReader.ID;
        t.port += QString::number(portNumber) +
                  (portOpen ? QStringLiteral(" - OPEN ") : QStringLiteral(" - CLOSED "));
        t.image = portOpen ? StatusBarTexts::PortImage::Connected : StatusBarTexts::PortImage::NotConnected;
        // RS232 and negative addresses show "None"; otherwise three digits with leading zeros,
        // e.g. 7 gives "Address: 007".
        if (comm.Interface == RS485 && ctx.CurrentReader.Address >= 0)
            t.address += QStringLiteral("%1").arg(int(ctx.CurrentReader.Address), 3, 10, QLatin1Char('0'));
        else
            t.address += QStringLiteral("None");
        // Serial interfaces return here, so their Status panel stays bare.
        return t;
    }
    // Any other interface, or TCP/IP without an address, leaves every label bare and the image
    // Unchanged.
    if (comm.Interface == TcpIp && !ctx.CurrentNetReader.IPAddress.isEmpty()) {
        const auto endpoint = NetLink::parseAddress(ctx.CurrentNetReader.IPAddress);
        t.id += ctx.CurrentNetReader.Name;
        // An address that does not parse to an endpoint shows the default port.
        t.port += QString::number(endpoint ? endpoint->port : NetLink::DefaultPort);
        t.address += ctx.CurrentNetReader.IPAddress;
        // NetConnected outlives a socket error (the next command then fails
        // in the send); the panel tells the state of the connection itself.
        const bool connected = ctx.NetConnected && socketOpen;
        t.status += connected ? QStringLiteral("Connected") : QStringLiteral("Not Connected");
    }
    return t;
}

StatusBarTexts UpdateStatusBar(const ReaderSession& session)
{
    const SerialLink& serial = session.serial();
    const AppContext& ctx = session.ctx();
    return ComputeStatusBar(ctx, serial.isOpen(),
                            serial.isOpen() ? serial.portNumber() : ctx.CommSettings.Port,
                            session.net().isOpen());
}

} // namespace tikora
