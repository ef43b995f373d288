#pragma once

#include <QString>
#include <optional>

namespace tikora {

class ReaderSession;

// How a one-shot command ended, for front ends that report it (the command
// line's exit status). The operator has already seen every message.
enum class Outcome {
    Done,      // the command went out and its answer, if one is read, was good
    Failed,    // a failure was reported, or the reader gave no (usable) answer
    Cancelled, // the operator declined a question or gave no value
};

// The one-shot commands of the Commands, DC, STA/SA and TCP/IP menus. Each
// checks that the line is free and the link ready, takes the line for its
// exchange and shows its messages through the operator.

// Commands > "Get &Status" (TCP/IP): "PC", the answer shown as it is.
Outcome GetNetworkStatus(ReaderSession& session);
// TCP/IP > "Get Nework Settings": "PN", the answer shown one named field a line.
Outcome GetNetworkSettings(ReaderSession& session);
// Commands > "Get Reader &Version".
Outcome GetReaderVersion(ReaderSession& session);
// Commands > "R&eset Reader", after a warning.
Outcome ResetReader(ReaderSession& session);
// The counters answer of "z" on the serial interfaces (the port is open and
// the caller holds the line); "" when the send failed or nothing came.
QString RequestCounters(ReaderSession& session);
// DC > "Get Total &Records".
Outcome ShowTraxTotals(ReaderSession& session);
// STA/SA > "Get Total &Records".
Outcome ShowAccessTotals(ReaderSession& session);
// DC > "Set T&RAX Record Size", after a warning and the size.
Outcome SetTraxRecordSize(ReaderSession& session);
// STA/SA > "Add Card Data": asks for the ID.
Outcome AddCardData(ReaderSession& session);
// STA/SA > "Remove Card Data": asks for the ID.
Outcome RemoveCardData(ReaderSession& session);

// The Send Command window's exchange: `text` as typed, with the NUL marker on
// the serial interfaces when `serialProgramming`.
struct SendCommandResult
{
    // The new text of the response box; nothing: the box keeps its text.
    std::optional<QString> response;
    bool answered = false;
    bool sent = false;
};
SendCommandResult SendReaderCommand(ReaderSession& session, const QString& text, bool serialProgramming);

inline const QString ReaderDidNotRespond = QStringLiteral("Reader did not respond!");

} // namespace tikora
