#pragma once

#include <QString>
#include <QStringView>
#include <optional>

namespace tikora {

// Texts that travel to a reader inside a command (credentials, card IDs,
// typed commands) must not hold control characters: a CR would end the
// command early and the rest would run as a command of its own.
bool holdsControlCharacters(const QString& text);

// The refusal shown where such a text is typed; `what` names the field ("Password").
QString controlCharactersRefusal(const QString& what);

// The first character of a text that cannot go to a reader as it stands: a
// control character (it would split or end the command), or a character
// outside Latin-1 (the reader's character set: it would go out as '?').
struct ReaderTextFault
{
    char32_t character = 0;
    qsizetype position = 0; // counted from 1, in characters
    bool control = false;
};

// The one rule for every text that goes to a reader: the session checks each
// command with it, and the windows and the command line refuse with it where
// the operator types.
std::optional<ReaderTextFault> readerTextFault(QStringView text);

// "The command holds a control character (code 13) at position 3: nothing is
// sent to the reader."; `what` names the text ("The command", "The password").
QString readerTextRefusal(const QString& what, const ReaderTextFault& fault);

// The refusal of a login the reader could not take as it stands (the rule
// above); a password's character is not shown, only its position.
std::optional<QString> loginTextRefusal(const QString& user, const QString& password);

} // namespace tikora
