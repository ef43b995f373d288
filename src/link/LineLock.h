#pragma once

#include <QtGlobal>

namespace tikora {

class AppContext;

// Only one exchange may run on the line at a time. Waits for answers process
// events, so a menu command or timer can start while an exchange waits; such a
// command takes a LineLock first and, when it is not granted, tells the
// operator (TellLineBusy) and ends without touching the line.
//
// The lock covers both links of the context (serial and network), so the
// main window shows one "busy" state. The primitives refuse on their own too
// when they are entered from inside another primitive's wait.
class LineLock final
{
    Q_DISABLE_COPY_MOVE(LineLock)
  public:
    explicit LineLock(AppContext& ctx);
    ~LineLock();
    bool acquired() const { return m_acquired; }
    explicit operator bool() const { return m_acquired; }

  private:
    AppContext& m_ctx;
    bool m_acquired = false;
};

// Whether an exchange holds the line or waits on it.
bool LineBusy(const AppContext& ctx);

inline const char* const LineBusyText = "The reader line is busy with another exchange. "
                                        "Please wait until it has finished and try again.";
// Tells the operator that the command cannot run now.
void TellLineBusy(AppContext& ctx);

} // namespace tikora
