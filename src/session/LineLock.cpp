/*
 * Takes and releases the single line that the session's serial and network links share, through
 * the session's LineGuard. prepare refuses a busy line and then makes the link ready. The
 * two-argument constructor runs prepare and then sets the guard's lock. The destructor clears the
 * lock, but only for an instance that set it.
 */
#include "session/LineLock.h"

#include "core/AppContext.h"
#include "link/LineGuard.h"
#include "link/PortMessages.h"
#include "link/SerialLink.h"
#include "session/ReaderSession.h"

namespace tikora {

namespace {

bool makeReady(ReaderSession& session, LineLock::Ready ready)
{
    AppContext& ctx = session.ctx();
    switch (ready) {
    case LineLock::Ready::AsIs:
        return true;
    case LineLock::Ready::ForCurrentReader:
        return session.EnsureLinkReady();
    case LineLock::Ready::Connected:
        return session.EnsureConnected();
    case LineLock::Ready::SerialReader:
        return session.EnsurePortOpen();
    case LineLock::Ready::AnyReader:
        // On TCP/IP this needs a connection. On the serial interfaces it only opens the port, with
        // no reader selection, so an RS485 walk can start with no current reader.
        if (ctx.CommSettings.Interface == TcpIp)
            return session.EnsureConnected();
        if (session.OpenPort())
            return true;
        ctx.op.inform(UnableToOpenPortText(ctx, session.serial()), Icon::Information);
        return false;
    }
    return false;
}

} // namespace

bool LineLock::prepare(ReaderSession& session, Ready ready)
{
    if (session.lineBusy()) {
        session.tellLineBusy();
        return false;
    }
    return makeReady(session, ready);
}

LineLock::LineLock(ReaderSession& session, Ready ready) : m_session(session)
{
    if (!prepare(session, ready))
        return;
    // Checked again because makeReady may open a window whose event processing lets another
    // exchange take the line in the meantime.
    if (session.lineBusy()) {
        session.tellLineBusy();
        return;
    }
    m_acquired = true;
    session.guard().setLocked(true);
}

LineLock::LineLock(ReaderSession& session) : m_session(session)
{
    if (session.lineBusy())
        return;
    m_acquired = true;
    session.guard().setLocked(true);
}

LineLock::~LineLock()
{
    // A refused lock leaves the guard alone, so it cannot end another holder's lock.
    if (m_acquired)
        m_session.guard().setLocked(false);
}

} // namespace tikora
