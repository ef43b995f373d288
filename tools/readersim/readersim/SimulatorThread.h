#pragma once

#include "readersim/Simulator.h"

#include <QSemaphore>
#include <QThread>

namespace readersim {

// Runs a Simulator on a thread of its own, so that it answers while the caller's thread blocks.
// The simulator is created on that thread when start() returns and destroyed there on stop().
//
//     SimulatorThread sim;
//     sim.start();
//     sim.simulator()->start(scenario);
class SimulatorThread final : public QThread
{
    Q_OBJECT
  public:
    explicit SimulatorThread(QObject* parent = nullptr);
    ~SimulatorThread() override;
    Q_DISABLE_COPY_MOVE(SimulatorThread)

    void start();
    void stop();
    Simulator* simulator() const { return m_simulator; }

  protected:
    void run() override;

  private:
    Simulator* m_simulator = nullptr;
    QSemaphore m_ready;
};

} // namespace readersim
