#pragma once

// A started test home with the reader simulator on a thread of its own, and
// the context's serial port numbers pointed at its pseudo-terminals.
#include "TestHome.h"
#include "core/Settings.h"
#include "readersim/SimulatorThread.h"

#include <QTest>
#include <ctime>
#include <time.h>

namespace tikora::test {

inline readersim::ReaderState simReader(const QString& name, int address = -1)
{
    readersim::ReaderState r;
    r.name = name;
    r.addressing = address >= 0;
    r.address = std::max(0, address);
    r.clockRunning = false;
    return r;
}

struct LinkFixture
{
    LinkFixture()
    {
        if (!home.start())
            qFatal("test home did not start");
        sim.start();
    }

    readersim::Simulator& simulator() { return *sim.simulator(); }

    // A line with the readers given, reached as serial port `port`.
    QString addLine(const QString& name, readersim::LineKind kind,
                    const QList<readersim::ReaderState>& readers, int port)
    {
        readersim::LineConfig line;
        line.name = name;
        line.kind = kind;
        line.readers = readers;
        QString error;
        const QString path = simulator().addSerialLine(line, &error);
        if (path.isEmpty())
            qFatal("simulator line: %s", qPrintable(error));
        mapPort(port, path);
        return path;
    }

    void mapPort(int port, const QString& device)
    {
        if (!PutSetting(*home.ctx, setting::Communication, setting::portDeviceField(port), device))
            qFatal("cannot map the port");
    }

    quint16 addNetworkReader(const QString& name)
    {
        readersim::NetworkConfig config;
        config.name = name;
        config.reader = simReader(name);
        config.reader.type = readersim::ReaderType::Wlx100;
        QString error;
        const quint16 port = simulator().addNetworkReader(config, &error);
        if (port == 0)
            qFatal("simulator network reader: %s", qPrintable(error));
        return port;
    }

    TestHome home;
    readersim::SimulatorThread sim;
};

// CPU time of the calling thread, in seconds: what the program's own thread
// burns, whatever the simulator's thread does meanwhile.
inline double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

} // namespace tikora::test
