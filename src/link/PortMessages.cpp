/*
 * Builds the operator's message for a serial port that would not open. The first form joins a port
 * number, its device and the system's reason into fixed advice text. The second form works out
 * which port and device the link actually used, then hands them to the first.
 */
#include "link/PortMessages.h"

#include "core/AppContext.h"
#include "link/PortSettings.h"
#include "link/SerialLink.h"

#include <QDir>

namespace tikora {

QString UnableToOpenPortText(int port, const QString& device, const QString& reason)
{
    QString text = QStringLiteral("Unable to open the communication port.\r\n");
    text += QStringLiteral("Port %1 (%2)").arg(port).arg(QDir::toNativeSeparators(device));
    // An empty reason leaves out the colon, so the sentence ends right after the device in
    // parentheses.
    if (!reason.isEmpty())
        text += QStringLiteral(": ") + reason;
    text += QStringLiteral(
                ".\r\nCheck that the reader's cable or adapter is plugged in and that no other program "
                "uses the port. Choose another port under Communication > Reader Settings, or give "
                "port %1 another device with:\r\ntikora-cli settings set Communication PortDevice%1 DEVICE")
                .arg(port);
    return text;
}

QString UnableToOpenPortText(const AppContext& ctx, const SerialLink& serial)
{
    // The port in effect: the configured one, or the fallback when that is unusable.
    int port = ctx.CommSettings.Port;
    if (!isValidPortNumber(port) || !PortSettings::parse(ctx.CommSettings.Settings))
        port = FallbackPort;
    // The device the link last tried takes precedence; before any opening its name is empty, so
    // the port's mapped or platform device is named instead.
    const QString device = !serial.deviceName().isEmpty() ? serial.deviceName() : portDevice(ctx, port);
    return UnableToOpenPortText(port, device, serial.errorText());
}

} // namespace tikora
