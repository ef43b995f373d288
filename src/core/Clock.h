#pragma once

#include <QDateTime>

namespace tikora {

// The computer's date and time, as the program sees it.
class Clock
{
  public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

class SystemClock final : public Clock
{
  public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

// A clock that stands still until set; for tests and reproducible runs.
class FixedClock final : public Clock
{
  public:
    explicit FixedClock(QDateTime at = QDateTime(QDate(2026, 12, 11), QTime(8, 30, 15))) : m_at(std::move(at))
    {
    }
    QDateTime now() const override { return m_at; }
    void set(const QDateTime& at) { m_at = at; }

  private:
    QDateTime m_at;
};

} // namespace tikora
