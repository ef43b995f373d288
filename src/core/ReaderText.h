#pragma once

#include <QString>

namespace tikora {

// Texts that travel to a reader inside a command (credentials, card IDs,
// typed commands) must not hold control characters: a CR would end the
// command early and the rest would run as a command of its own.
bool holdsControlCharacters(const QString& text);

inline const QString ControlCharactersInLogin =
    QStringLiteral("The user name or password holds a control character (such as a line end) and is not sent "
                   "to the reader.");

// The refusal shown where such a text is typed; `what` names the field ("Password").
QString controlCharactersRefusal(const QString& what);

} // namespace tikora
