#pragma once

#include "protocol/OptionCommands.h"

#include <QString>
#include <optional>

namespace tikora {

class ReaderSession;

// What pressing a row's button did.
struct OptionSendResult
{
    bool sent = false;
    // The reader's response for the window's response box: "Command
    // Acknowledged!", "Command Not Acknowledged!", the raw answer, or ""
    // (nothing read). Nothing: the box keeps its text (nothing was sent).
    std::optional<QString> response;
};

// Sends one option row with the value of its field: the value is checked
// first (a refusal is shown and nothing sent), a row that clears the
// reader's memory asks first, then the command goes through
// SendOptionCommand (or, for the network reader's own settings, as a line
// of its own with CR LF, no answer read).
OptionSendResult SendOptionRow(ReaderSession& session, const OptionRow& row, const QString& value = {});

} // namespace tikora
