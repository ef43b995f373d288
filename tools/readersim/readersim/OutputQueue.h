#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTimer>

#include <functional>

namespace readersim {

// Bytes that leave later than now (delayed or split answers), kept in the order they were queued.
class OutputQueue final : public QObject
{
  public:
    using Sink = std::function<void(const QByteArray&)>;
    explicit OutputQueue(Sink sink, QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(OutputQueue)

    void enqueue(const QByteArray& bytes, int delayMs);
    void clear();
    bool isEmpty() const { return m_pending.isEmpty(); }

  private:
    void flushDue();

    struct Pending
    {
        qint64 due;
        QByteArray bytes;
    };
    Sink m_sink;
    QList<Pending> m_pending;
    QElapsedTimer m_clock;
    QTimer m_timer;
};

} // namespace readersim
