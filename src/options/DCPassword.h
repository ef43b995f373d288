#pragma once

#include <QString>

namespace tikora {

class AppContext;
class ReaderSession;

// The data-collector password commands. They go unframed and unaddressed on
// the serial line: on RS485 every reader on the line hears them, so the
// operator is told and asked first.
enum class DCPasswordAction { Set, Disable, Clear };

// Set: `existing` and `fresh`; Disable and Clear: `existing` (Clear gives the
// reader the cleared password of the settings). Returns whether the command
// went out. No reply is read.
bool SendDCPassword(ReaderSession& session, DCPasswordAction action, const QString& existing,
                    const QString& fresh = {});

// Asks the reader whether protection is on and shows the answer.
bool CheckDCPassword(ReaderSession& session);

// The settings behind the password window: its initial existing password and
// the password that clearing gives the reader.
QString DCInitialPassword(const AppContext& ctx);
QString DCClearedPassword(const AppContext& ctx);

inline const QString RS485PasswordWarning =
    QStringLiteral("WARNING: Password commands carry no reader address: every reader on this RS485 line that "
                   "has the same existing password takes this command.  Do you want to continue?");

} // namespace tikora
