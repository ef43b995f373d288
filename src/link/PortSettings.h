#pragma once

#include <QSerialPort>
#include <QString>
#include <optional>

namespace tikora {

class AppContext;

// A serial settings text such as "9600,n,8,1": baud rate, parity letter
// (n, e, o), data bits (5 to 8), stop bits (1, 1.5, 2).
struct PortSettings
{
    qint32 baudRate = 9600;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;

    // Bits a character takes on the wire: start, data, parity, stop.
    int bitsPerCharacter() const
    {
        return 1 + int(dataBits) + (parity == QSerialPort::NoParity ? 0 : 1) +
               (stopBits == QSerialPort::OneStop ? 1 : 2);
    }

    // Nothing when the text is not a valid settings text.
    static std::optional<PortSettings> parse(const QString& text);
};

// What the serial port falls back to when the configured values are unusable.
inline constexpr int FallbackPort = 2;
inline const QString FallbackSettings = QStringLiteral("9600,n,8,1");
inline constexpr int MaxPortNumber = 16;

bool isValidPortNumber(int port);

// The device a port number stands for: Communication/PortDevice<N> when set,
// else COM<N> on Windows and /dev/ttyS<N-1> elsewhere.
QString portDevice(const AppContext& ctx, int port);
QString platformPortDevice(int port);

} // namespace tikora
