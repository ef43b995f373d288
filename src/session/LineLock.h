#pragma once

#include "link/LineBusy.h"

#include <QtGlobal>

namespace tikora {

class ReaderSession;

// Only one exchange may run on the line at a time. Waits for answers process
// events, so a menu command or timer can start while an exchange waits; the
// engines take the line with a LineLock first and end without touching the
// line when it is not granted. Windows and the command line never take it:
// they call the engines.
//
// Taking the line is one transaction, in one order: a line in use is
// refused and the operator told; then the link is made ready as `ready` asks
// (each failure reported where it happens; a selection window opened there
// may connect a network reader, whose greeting needs the line free); then
// the line is held, and refused with the same words when something took it
// meanwhile. The lock covers both links of the session (serial and
// network), so the main window shows one "busy" state.
class LineLock final
{
    Q_DISABLE_COPY_MOVE(LineLock)
  public:
    // What the link needs before the line is held.
    enum class Ready {
        AsIs,             // the links as they are
        ForCurrentReader, // ReaderSession::EnsureLinkReady
        Connected,        // ReaderSession::EnsureConnected (network readers)
        SerialReader,     // ReaderSession::EnsurePortOpen (serial only; false on TCP/IP)
        // The link of the configured interface without choosing a reader (a
        // walk over the RS485 list); a port that does not open is reported.
        AnyReader,
    };

    LineLock(ReaderSession& session, Ready ready);
    // Holds the line when it is free and tells nobody: the poll engine's own
    // form, which checks and tells before; it moves to the transaction above
    // with the rest of its line handling.
    explicit LineLock(ReaderSession& session);
    ~LineLock();
    bool acquired() const { return m_acquired; }
    explicit operator bool() const { return m_acquired; }

    // The steps before holding the line, for a command that asks the operator
    // something between making the link ready and holding the line.
    static bool prepare(ReaderSession& session, Ready ready);

  private:
    ReaderSession& m_session;
    bool m_acquired = false;
};

} // namespace tikora
