#pragma once

#include <QObject>

namespace tikora {

class AppContext;

// Whether the reader line is in use, for both links of a session at once:
// held by an exchange (the session's line lock), or entered by a primitive
// that waits. Waits process events, so a menu command or timer can start a
// second primitive from inside the wait of the first; it is refused here,
// whichever link it is on, and the bytes of two exchanges never interleave.
class LineGuard final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LineGuard)
  public:
    explicit LineGuard(AppContext& ctx, QObject* parent = nullptr);

    bool busy() const { return m_locked || m_depth > 0; }
    bool locked() const { return m_locked; }
    void setLocked(bool locked);
    // A primitive runs (its wait may be what is running now).
    bool inPrimitive() const { return m_depth > 0; }

    // At the start of a primitive: true, and the operator told the line is
    // busy, when it was entered from inside another primitive's wait.
    bool refuseNested();

    // Marks a primitive as running for its lifetime.
    class Primitive final
    {
        Q_DISABLE_COPY_MOVE(Primitive)
      public:
        explicit Primitive(LineGuard& guard) : m_guard(guard) { ++m_guard.m_depth; }
        ~Primitive() { --m_guard.m_depth; }

      private:
        LineGuard& m_guard;
    };

  signals:
    // The line was taken or released.
    void busyChanged(bool busy);

  private:
    AppContext& m_ctx;
    bool m_locked = false;
    int m_depth = 0;
};

} // namespace tikora
