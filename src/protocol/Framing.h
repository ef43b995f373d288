#pragma once

#include <QByteArray>
#include <QString>

namespace tikora {

// How a command text ends on the network link: most commands with CR, a few
// (status and settings queries, adding and removing cards) with CR LF.
enum class NetLineEnd { Cr, CrLf };

// The command text followed by CR: RS232, RS485 without an address.
QByteArray frameUnaddressed(const QByteArray& text);

// The addressed RS485 frame: one byte of address + 128, STX, text, ETX (no CR).
// Empty for an address that is no reader address (see isReaderAddress): such
// a byte would reach another reader, so nothing is framed.
QByteArray frameAddressed(qint16 address, const QByteArray& text);

// The frame of `text` for the interface and address of the current reader.
// `serialProgramming` puts the NUL marker in front of the text inside a serial
// frame; the network never carries the marker. Empty when the frame cannot be
// built (RS485 with no reader chosen).
QByteArray frameCommand(qint16 interface, qint16 address, const QByteArray& text,
                        bool serialProgramming = false, NetLineEnd netLineEnd = NetLineEnd::Cr);

// A text typed by the operator or read from a file, as the bytes sent.
QByteArray commandBytes(const QString& text);

// A reader's answer bytes as text (the readers speak Latin-1).
QString answerText(const QByteArray& bytes);

} // namespace tikora
