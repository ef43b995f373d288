/*
 * Runs one exchange at a time for a window and carries out a close that putOff deferred while it
 * ran.
 */
#include "core/WindowGuard.h"

#include "core/CloseWindow.h"

#include <QCloseEvent>
#include <QScopeGuard>

namespace tikora {

void WindowGuard::run(const std::function<void()>& exchange)
{
    if (m_running)
        return;
    m_running = true;
    {
        // The guard clears m_running even when the exchange throws, so later closes are no longer
        // put off.
        const auto done = qScopeGuard([this] { m_running = false; });
        exchange();
    }
    // The QPointer is null once the window is destroyed; nothing is closed then.
    if (!m_closeAfter || !m_window)
        return;
    m_closeAfter = false;
    CloseWindow(m_window);
}

bool WindowGuard::putOff(QCloseEvent* event, const std::function<void()>& whenPutOff)
{
    if (!m_running)
        return false;
    m_closeAfter = true;
    event->ignore();
    if (whenPutOff)
        whenPutOff();
    return true;
}

} // namespace tikora
