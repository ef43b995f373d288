#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

class QCloseEvent;

namespace tikora {

// Keeps a window open while an exchange runs inside one of its handlers.
// Waits process events, so the operator can close the window while its
// exchange waits; the window's controls must outlive the exchange, so the
// close is put off and carried out when the exchange has returned.
class WindowGuard final
{
    Q_DISABLE_COPY_MOVE(WindowGuard)
  public:
    explicit WindowGuard(QWidget* window) : m_window(window) {}

    bool running() const { return m_running; }

    // Runs `exchange` (nothing when one runs already); a close asked for
    // meanwhile follows when it returns.
    void run(const std::function<void()>& exchange);

    // For the window's closeEvent: while an exchange runs, the close is put
    // off (the event ignored, `whenPutOff` run, e.g. to ask the exchange to
    // stop) and true is returned; otherwise false and the window closes.
    bool putOff(QCloseEvent* event, const std::function<void()>& whenPutOff = {});

  private:
    QPointer<QWidget> m_window;
    bool m_running = false;
    bool m_closeAfter = false;
};

} // namespace tikora
