/*
 * Parses the comma-separated serial settings text and maps port numbers to device names. parse
 * rejects the whole text at the first bad field, so a caller gets all four values or nothing.
 * portDevice prefers a Communication setting for the port and otherwise uses the platform's usual
 * name.
 */
#include "link/PortSettings.h"

#include "core/AppContext.h"
#include "core/Settings.h"

#include <QStringList>

namespace tikora {

std::optional<PortSettings> PortSettings::parse(const QString& text)
{
    // Exactly four fields: "9600,n,8" or a trailing comma (five fields) fails.
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return std::nullopt;
    PortSettings s;
    bool ok = false;
    // Read as 64-bit so that an oversized number fails the range check instead of wrapping; every
    // accepted value fits qint32.
    const qint64 baud = parts[0].trimmed().toLongLong(&ok);
    if (!ok || baud < 50 || baud > 4000000)
        return std::nullopt;
    s.baudRate = qint32(baud);

    const QString parity = parts[1].trimmed().toLower();
    if (parity == QLatin1String("n"))
        s.parity = QSerialPort::NoParity;
    else if (parity == QLatin1String("e"))
        s.parity = QSerialPort::EvenParity;
    else if (parity == QLatin1String("o"))
        s.parity = QSerialPort::OddParity;
    else
        return std::nullopt;

    const int bits = parts[2].trimmed().toInt(&ok);
    if (!ok || bits < 5 || bits > 8)
        return std::nullopt;
    s.dataBits = QSerialPort::DataBits(bits);

    const QString stop = parts[3].trimmed();
    if (stop == QLatin1String("1"))
        s.stopBits = QSerialPort::OneStop;
    else if (stop == QLatin1String("1.5"))
        s.stopBits = QSerialPort::OneAndHalfStop;
    else if (stop == QLatin1String("2"))
        s.stopBits = QSerialPort::TwoStop;
    else
        return std::nullopt;
    return s;
}

bool isValidPortNumber(int port)
{
    return port >= 1 && port <= MaxPortNumber;
}

QString platformPortDevice(int port)
{
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(port);
#else
    // Ports count from 1 but ttyS devices from 0, so port 1 is /dev/ttyS0.
    return QStringLiteral("/dev/ttyS%1").arg(port - 1);
#endif
}

QString portDevice(const AppContext& ctx, int port)
{
    const QString mapped = ctx.setting(setting::Communication, setting::portDeviceField(port), QString());
    // A mapping of only spaces counts as unset; a set mapping is returned trimmed.
    return mapped.trimmed().isEmpty() ? platformPortDevice(port) : mapped.trimmed();
}

} // namespace tikora
