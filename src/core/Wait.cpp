#include "core/Wait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

namespace tikora {

namespace {

// One round of waiting: sleeps in the event dispatcher until an event comes
// or the deadline passes (a timer guarantees the wake-up).
bool waitRound(const std::function<bool()>& condition, QEventLoop::ProcessEventsFlags flags, int ms)
{
    QDeadlineTimer deadline(ms, Qt::PreciseTimer);
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    for (;;) {
        if (condition && condition())
            return true;
        const qint64 left = deadline.remainingTime();
        if (left <= 0)
            return condition && condition();
        wake.start(int(left));
        QCoreApplication::processEvents(flags | QEventLoop::WaitForMoreEvents);
    }
}

} // namespace

bool pumpUntil(const std::function<bool()>& condition, int ms)
{
    return waitRound(condition, QEventLoop::AllEvents, ms);
}

void pause(int ms)
{
    if (ms > 0)
        waitRound(nullptr, QEventLoop::ExcludeUserInputEvents, ms);
}

} // namespace tikora
