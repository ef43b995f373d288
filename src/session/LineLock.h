#pragma once

#include "link/LineBusy.h"

#include <QtGlobal>

namespace tikora {

class ReaderSession;

// Only one exchange may run on the line at a time. Waits for answers process
// events, so a menu command or timer can start while an exchange waits; the
// engines take the line with a LineLock first and, when it is not granted,
// tell the operator (TellLineBusy) and end without touching the line.
// Windows and the command line never take it: they call the engines.
//
// The lock covers both links of the session (serial and network), so the
// main window shows one "busy" state. The primitives refuse on their own too
// when they are entered from inside another primitive's wait.
class LineLock final
{
    Q_DISABLE_COPY_MOVE(LineLock)
  public:
    explicit LineLock(ReaderSession& session);
    ~LineLock();
    bool acquired() const { return m_acquired; }
    explicit operator bool() const { return m_acquired; }

  private:
    ReaderSession& m_session;
    bool m_acquired = false;
};

} // namespace tikora
