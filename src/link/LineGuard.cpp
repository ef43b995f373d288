/*
 * Tracks whether the reader line is locked or a primitive runs; setLocked signals real changes
 * only, and refuseNested refuses primitives started inside another's wait.
 */
#include "link/LineGuard.h"

#include "link/LineBusy.h"

namespace tikora {

LineGuard::LineGuard(AppContext& ctx, QObject* parent) : QObject(parent), m_ctx(ctx) {}

void LineGuard::setLocked(bool locked)
{
    if (m_locked == locked)
        return;
    m_locked = locked;
    emit busyChanged(locked);
}

bool LineGuard::refuseNested()
{
    if (m_depth == 0)
        return false;
    TellLineBusy(m_ctx);
    return true;
}

} // namespace tikora
