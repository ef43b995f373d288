/*
 * Builds the bytes of a command for each interface. TCP/IP sends the text with CR or CR LF. RS232
 * and unaddressed RS485 send the text with CR. Addressed RS485 sends an address-byte frame. The
 * NUL programming marker appears only on serial lines.
 */
#include "protocol/Framing.h"

#include "core/ControlChars.h"
#include "core/ReaderAddress.h"
#include "core/Records.h"

namespace tikora {

QByteArray frameUnaddressed(const QByteArray& text)
{
    return text + ctl::CR;
}

QByteArray frameAddressed(qint16 address, const QByteArray& text)
{
    if (!isReaderAddress(address))
        return {};
    QByteArray frame;
    frame.reserve(text.size() + 3);
    // Address 5 becomes byte 0x85, followed by STX, the text and ETX.
    frame.append(char(quint8(address + 128)));
    frame.append(ctl::STX);
    frame.append(text);
    frame.append(ctl::ETX);
    return frame;
}

QByteArray frameCommand(qint16 interface, qint16 address, const QByteArray& text, bool serialProgramming,
                        NetLineEnd netLineEnd)
{
    if (interface == TcpIp)
        return text + (netLineEnd == NetLineEnd::CrLf ? QByteArray("\r\n") : QByteArray("\r"));

    // The marker goes inside the frame. Programming "X" on RS232 gives NUL, 'X', CR.
    const QByteArray body = serialProgramming ? QByteArray(1, ctl::NUL) + text : text;
    // RS485 with NoAddress falls through to the CR frame.
    if (interface == RS485 && address != NoAddress)
        return frameAddressed(address, body);
    return frameUnaddressed(body);
}

QByteArray commandBytes(const QString& text)
{
    return text.toLatin1();
}

QString answerText(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes);
}

} // namespace tikora
