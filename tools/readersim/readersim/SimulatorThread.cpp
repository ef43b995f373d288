/*
 * Hosts a Simulator on this thread's event loop, built before start() returns and destroyed when
 * stop() ends the loop.
 */
#include "readersim/SimulatorThread.h"

namespace readersim {

SimulatorThread::SimulatorThread(QObject* parent) : QThread(parent) {}

SimulatorThread::~SimulatorThread()
{
    stop();
}

void SimulatorThread::start()
{
    if (isRunning())
        return;
    QThread::start();
    // Waits until run() has published the simulator.
    m_ready.acquire();
}

void SimulatorThread::stop()
{
    if (!isRunning())
        return;
    quit();
    wait();
}

void SimulatorThread::run()
{
    {
        Simulator simulator;
        m_simulator = &simulator;
        m_ready.release();
        exec();
        m_simulator = nullptr;
    }
}

} // namespace readersim
