#pragma once

#include "protocol/CleanResponse.h"
#include "protocol/Framing.h"

#include "link/AnswerAssembler.h"
#include "link/AnswerReader.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace tikora {

class AppContext;

// The serial link is ready for a command to CurrentReader. On RS485 with no
// reader chosen the reader selection is offered first; a port that does not
// open is reported. Always false on TCP/IP (commands there use EnsureConnected).
bool EnsurePortOpen(AppContext& ctx);

// The network link is ready. When it is not, the operator is told to connect
// and the network reader selection is offered; the result is false then, also
// when a connection was made from there.
bool EnsureConnected(AppContext& ctx);

// The link of the configured interface is ready: EnsureConnected on TCP/IP,
// EnsurePortOpen on the serial interfaces.
bool EnsureLinkReady(AppContext& ctx);

// Whether commands to the current reader go in addressed frames (RS485 with
// an address 0..126).
bool isAddressed(const AppContext& ctx);

// The frame of `text` for the current reader on the configured interface.
QByteArray frameForCurrentReader(const AppContext& ctx, const QByteArray& text,
                                 bool serialProgramming = false, NetLineEnd netLineEnd = NetLineEnd::Cr);

// Sends one configuration command to the current reader; `withNul` makes it a
// serial programming command (never marked on TCP/IP). Only an addressed
// reader's answer is read: "Command Acknowledged!", "Command Not
// Acknowledged!" or the raw answer. "" when nothing was read.
// Callers that run a whole exchange hold the LineLock themselves.
QString SendOptionCommand(AppContext& ctx, const QString& text, bool withNul);

// The shape of the current reader's answer: a frame when it is addressed,
// otherwise `unframed` (a line, or a text that ends when the line goes quiet).
AnswerShape answerShape(const AppContext& ctx, AnswerEnd unframed);

// One command and its whole answer on the serial line: input left over from
// an earlier exchange is dropped, `frame` sent, the answer read. Nothing when
// the send failed (the send has reported it).
std::optional<Answer> exchangeSerial(AppContext& ctx, const QByteArray& frame, const AnswerShape& shape);
// The same on the network connection.
std::optional<Answer> exchangeNet(AppContext& ctx, const QByteArray& text, const AnswerShape& shape);

// The cleaning settings of the shared records, now.
CleanSettings cleanSettings(const AppContext& ctx);

// Cleans `answer` in place (see the pure CleanResponse), reports a failed
// step as ShowError("E305-", ...) and writes a non-empty result to the open
// communications log. Returns the cleaned text.
QString CleanResponse(AppContext& ctx, QString& answer, int kind);

// The reader's answer bytes as text (the readers speak Latin-1).
QString answerText(const QByteArray& bytes);

} // namespace tikora
