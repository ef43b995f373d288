// Polling speed against the simulator on its own thread, over a pseudo-terminal.
//  (a) unpaced, MachineSpeed 0 and PollDelay 0: records per second and the
//      program's overhead per record, and the memory held as records grow;
//  (b) paced at 9600 baud with the default PollDelay and MachineSpeed: the
//      poll's time against the wire time plus the pauses the settings ask for.
// Usage: bench_poll [records-unpaced=10000] [records-paced=200]
#include "TestHome.h"
#include "core/Settings.h"
#include "link/SerialLink.h"
#include "link/TextSink.h"
#include "polling/PollEngine.h"
#include "readersim/SimulatorThread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>

using namespace tikora;

namespace {

long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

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

// One poll of `count` records from an RS232 STA reader.
Run poll(int count, bool paced, int pollDelay, int machineSpeed)
{
    readersim::SimulatorThread thread;
    thread.start();
    readersim::Simulator& sim = *thread.simulator();
    readersim::LineConfig line;
    line.name = QStringLiteral("line");
    line.pacing = paced;
    readersim::ReaderState reader;
    reader.name = QStringLiteral("R");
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
    if (!home.start())
        qFatal("start-up failed");
    SerialLink serial(*home.ctx);
    StringSink term, response;
    TrafficTrimmer trimmer;
    trimmer.sim = paced ? nullptr : &sim;
    PollEngine engine(*home.ctx, term, response, &trimmer);
    if (!serial.OpenPort())
        qFatal("port did not open");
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
    serial.ClosePort();
    thread.stop();
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int unpaced = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int paced = argc > 2 ? std::atoi(argv[2]) : 200;

    // (a) The memory check polls a tenth first: the holding must not grow with the count.
    const Run small = poll(unpaced / 10, false, 0, 0);
    const Run a = poll(unpaced, false, 0, 0);
    std::printf("(a) unpaced: %d records in %.2f s = %.0f records/s, %.3f ms per record\n", a.records,
                a.seconds, a.records / a.seconds, a.seconds * 1000.0 / a.records);
    std::printf("    memory growth during the poll: %ld KiB for %d records, %ld KiB for %d records\n",
                small.rssAfterKiB - small.rssBeforeKiB, small.records, a.rssAfterKiB - a.rssBeforeKiB,
                a.records);

    // (b) Defaults: PollDelay 100 ms, MachineSpeed 5 (50 ms after each send).
    const int pollDelay = 100;
    const int machineSpeed = 5;
    const Run b = poll(paced, true, pollDelay, machineSpeed);
    const double wire = b.bytesOnWire * 10.0 / 9600.0;
    // Per record: PollDelay, then "l" and its pause; plus "lr" and its pause, and the end marker's round.
    const int sends = b.records + 2;
    const double pauses = (sends - 1) * pollDelay / 1000.0 + sends * machineSpeed * 10 / 1000.0;
    std::printf(
        "(b) paced 9600 baud: %d records in %.2f s; wire %.2f s + pauses %.2f s = %.2f s; ratio %.3f\n",
        b.records, b.seconds, wire, pauses, wire + pauses, b.seconds / (wire + pauses));
    return 0;
}
