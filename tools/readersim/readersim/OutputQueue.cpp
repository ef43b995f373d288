/*
 * Delays outgoing bytes and hands them to the sink strictly in the order they were queued. One
 * precise single-shot timer is armed for the head of the queue and re-armed after each flush until
 * the queue is empty.
 */
#include "readersim/OutputQueue.h"

#include <algorithm>

namespace readersim {

OutputQueue::OutputQueue(Sink sink, QObject* parent) : QObject(parent), m_sink(std::move(sink)), m_timer(this)
{
    m_clock.start();
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &OutputQueue::flushDue);
}

// Empty input is ignored. Zero or negative delay with nothing waiting goes straight to the sink.
// Otherwise the due time is pushed up to the last pending one: if A is due at 500 ms and B is
// queued with no delay at 100 ms, B gets due 500 and leaves right after A.
void OutputQueue::enqueue(const QByteArray& bytes, int delayMs)
{
    if (bytes.isEmpty())
        return;
    const qint64 now = m_clock.elapsed();
    if (delayMs <= 0 && m_pending.isEmpty()) {
        m_sink(bytes);
        return;
    }
    // Never overtake what is already waiting: answers leave in the order they were given.
    qint64 due = now + std::max(0, delayMs);
    if (!m_pending.isEmpty())
        due = std::max(due, m_pending.last().due);
    m_pending.append({due, bytes});
    if (!m_timer.isActive())
        m_timer.start(int(std::max<qint64>(0, m_pending.first().due - now)));
}

// Drops every waiting piece unsent and disarms the timer; a later enqueue starts afresh.
void OutputQueue::clear()
{
    m_pending.clear();
    m_timer.stop();
}

void OutputQueue::flushDue()
{
    const qint64 now = m_clock.elapsed();
    // Every piece that has come due since the last wakeup leaves in one pass; pieces with equal
    // due times leave together in queue order.
    while (!m_pending.isEmpty() && m_pending.first().due <= now) {
        const QByteArray bytes = m_pending.takeFirst().bytes;
        m_sink(bytes);
    }
    if (!m_pending.isEmpty())
        m_timer.start(int(std::max<qint64>(0, m_pending.first().due - now)));
}

} // namespace readersim
