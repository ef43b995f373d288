#include "session/LineLock.h"

#include "link/NetLink.h"
#include "link/SerialLink.h"
#include "session/ReaderSession.h"

namespace tikora {

LineLock::LineLock(ReaderSession& session) : m_session(session)
{
    if (session.lineBusy())
        return;
    m_acquired = true;
    session.serial().setLocked(true);
    session.net().setLocked(true);
}

LineLock::~LineLock()
{
    if (!m_acquired)
        return;
    m_session.serial().setLocked(false);
    m_session.net().setLocked(false);
}

} // namespace tikora
