/*
 * Takes the line for both the serial and network links only when neither is busy; LineBusy checks
 * both links, and TellLineBusy shows the shared busy message.
 */
#include "link/LineLock.h"

#include "core/AppContext.h"
#include "link/NetLink.h"
#include "link/SerialLink.h"

namespace tikora {

LineLock::LineLock(AppContext& ctx) : m_ctx(ctx)
{
    if (LineBusy(ctx))
        return;
    m_acquired = true;
    if (ctx.serial)
        ctx.serial->setLocked(true);
    if (ctx.net)
        ctx.net->setLocked(true);
}

LineLock::~LineLock()
{
    // A refused lock never took the line, so it must not release a lock someone else holds.
    if (!m_acquired)
        return;
    if (m_ctx.serial)
        m_ctx.serial->setLocked(false);
    if (m_ctx.net)
        m_ctx.net->setLocked(false);
}

bool LineBusy(const AppContext& ctx)
{
    return (ctx.serial && ctx.serial->isBusy()) || (ctx.net && ctx.net->isBusy());
}

void TellLineBusy(AppContext& ctx)
{
    ctx.op.inform(QString::fromLatin1(LineBusyText), Icon::Information);
}

} // namespace tikora
