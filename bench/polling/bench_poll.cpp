// Polling speed against the simulator on its own thread, over a pseudo-terminal.
//  (a) unpaced, MachineSpeed 0 and PollDelay 0: records per second and the
//      program's overhead per record, and the memory held as records grow;
//  (b) paced at 9600 baud, with the default settings and with MachineSpeed 1,
//      on RS232 and on an RS485 chain: the time per record, and the poll's
//      time against the wire time plus the MachineSpeed pauses after each send
//      (whole answers need no pause before reading).
// Usage: bench_poll [records-unpaced=10000] [records-paced=1000]
#include "ProcessMemory.h"
#include "TestHome.h"
#include "core/Settings.h"
#include "core/Wait.h"
#include "link/TextSink.h"
#include "polling/PollEngine.h"
#include "readersim/SimulatorThread.h"
#include "session/ReaderSession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>

using namespace tikora;
using test::residentKiB;

namespace {

// The simulator keeps a log of all traffic; the memory figure is about the
// program, so the log is emptied as the poll goes.
struct TrafficTrimmer final : PollProgress
{
    readersim::Simulator* sim = nullptr;
    void showProgress(const QString&) override {}
    void hideProgress() override {}
    void recordsArrived(int count) override
    {
        if (sim && count % 500 == 0) {
            sim->clearTraffic(QStringLiteral("line"));
            sim->clearLog(QStringLiteral("R"));
        }
    }
};

struct Run
{
    double seconds = 0;
    int records = 0;
    long bytesOnWire = 0;
    long rssBeforeKiB = 0;
    long rssAfterKiB = 0;
};

// One poll of `count` records from an STA reader, on RS232 or at address 1 of an RS485 line.
Run poll(int count, bool paced, int pollDelay, int machineSpeed, bool rs485 = false)
{
    readersim::SimulatorThread thread;
    thread.start();
    readersim::Simulator& sim = *thread.simulator();
    readersim::LineConfig line;
    line.name = QStringLiteral("line");
    line.pacing = paced;
    line.kind = rs485 ? readersim::LineKind::RS485 : readersim::LineKind::RS232;
    readersim::ReaderState reader;
    reader.name = QStringLiteral("R");
    reader.addressing = rs485;
    reader.address = 1;
    line.readers << reader;
    QString error;
    const QString device = sim.addSerialLine(line, &error);
    if (device.isEmpty())
        qFatal("simulator: %s", qPrintable(error));
    sim.generateRecords(QStringLiteral("R"), count);

    test::TestHome home{Timing()};
    home.put(setting::Communication, QStringLiteral("Port"), QStringLiteral("1"));
    home.put(setting::Communication, setting::portDeviceField(1), device);
    home.put(setting::Communication, QStringLiteral("PollDelay"), QString::number(pollDelay));
    home.put(setting::Communication, QStringLiteral("MachineSpeed"), QString::number(machineSpeed));
    if (rs485) {
        home.put(setting::Communication, QStringLiteral("Interface"), QStringLiteral("1"));
        home.put(setting::Reader, QStringLiteral("DefaultAddr"), QStringLiteral("1"));
    }
    if (!home.start())
        qFatal("start-up failed");
    ReaderSession session(*home.ctx);
    StringSink term, response;
    TrafficTrimmer trimmer;
    trimmer.sim = paced ? nullptr : &sim;
    PollEngine engine(session, term, response, &trimmer);
    if (!session.OpenPort())
        qFatal("port did not open");
    pumpUntil([] { return false; }, 100); // the ACKs of an RS485 opening
    sim.clearTraffic(QStringLiteral("line"));

    Run run;
    run.rssBeforeKiB = residentKiB();
    QElapsedTimer timer;
    timer.start();
    engine.Poll();
    run.seconds = double(timer.nsecsElapsed()) / 1e9;
    run.rssAfterKiB = residentKiB();
    run.records = engine.recordsWritten();
    run.bytesOnWire =
        sim.bytesReceived(QStringLiteral("line")).size() + sim.bytesSent(QStringLiteral("line")).size();
    if (run.records != count)
        std::printf("warning: %d of %d records polled\n", run.records, count);
    session.ClosePort();
    thread.stop();
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int unpaced = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int paced = argc > 2 ? std::atoi(argv[2]) : 1000;

    // (a) The memory check polls a tenth first: the holding must not grow with the count.
    const Run small = poll(unpaced / 10, false, 0, 0);
    const Run a = poll(unpaced, false, 0, 0);
    std::printf("(a) unpaced: %d records in %.2f s = %.0f records/s, %.3f ms per record\n", a.records,
                a.seconds, a.records / a.seconds, a.seconds * 1000.0 / a.records);
    std::printf("    memory growth during the poll: %ld KiB for %d records, %ld KiB for %d records\n",
                small.rssAfterKiB - small.rssBeforeKiB, small.records, a.rssAfterKiB - a.rssBeforeKiB,
                a.records);

    // (b) Defaults (PollDelay 100, MachineSpeed 5) and MachineSpeed 1.
    for (const bool rs485 : {false, true}) {
        for (const int machineSpeed : {5, 1}) {
            const Run b = poll(paced, true, 100, machineSpeed, rs485);
            const double wire = b.bytesOnWire * 10.0 / 9600.0;
            // Sends: "lr", then per record "l" (and the ACK on RS485), then the
            // "l" that brings END (and its ACK).
            const int sends = rs485 ? 1 + 2 * (b.records + 1) : 1 + b.records + 1;
            const double pauses = sends * machineSpeed * 10 / 1000.0;
            std::printf("(b) paced 9600 baud, %s, MachineSpeed %d: %d records in %.2f s, %.1f ms per record; "
                        "wire %.2f s + pauses %.2f s = %.2f s; ratio %.3f\n",
                        rs485 ? "RS485" : "RS232", machineSpeed, b.records, b.seconds,
                        b.seconds * 1000.0 / std::max(1, b.records), wire, pauses, wire + pauses,
                        b.seconds / (wire + pauses));
        }
    }
    return 0;
}
