#pragma once

#include "protocol/CleanResponse.h"

#include <QString>

namespace tikora {

class AppContext;
class ReaderSession;

// Sends one configuration command to the current reader; `withNul` makes it a
// serial programming command (never marked on TCP/IP). Only an addressed
// reader's answer is read: "Command Acknowledged!", "Command Not
// Acknowledged!" or the raw answer. "" when nothing was read. Checks the line
// and the link first and takes the line for the exchange; `sent` tells
// whether the command went out. `closingCr`: the command ends in a CR of its
// own, behind `text`.
QString SendOptionCommand(ReaderSession& session, const QString& text, bool withNul, bool* sent = nullptr,
                          bool closingCr = false);

// The cleaning settings of the shared records, now.
CleanSettings cleanSettings(const AppContext& ctx);

// Cleans `answer` in place (see the pure CleanResponse), reports a failed
// step as ShowError("E305-", ...) and writes a non-empty result to the open
// communications log. Returns the cleaned text.
QString CleanResponse(AppContext& ctx, QString& answer, AnswerKind kind);

} // namespace tikora
