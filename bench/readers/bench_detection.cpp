// The settings detection on a silent line: an addressed search over the high
// list and ten addresses must take no longer than its arithmetic (each probe
// MachineSpeed x 10 ms after sending plus 6 x PollTimeOut ms of waiting) plus
// 5%. Prints measured against arithmetic; exits 1 when over the bound.
#include "TestHome.h"
#include "core/Settings.h"
#include "readers/Detection.h"
#include "readersim/SimulatorThread.h"
#include "session/ReaderSession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

using namespace tikora;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // PollTimeOut in ms comes from the first argument (50 if absent) and MachineSpeed from the
    // second (1 if absent); toInt reads a non-numeric argument as 0.
    const int pollTimeOut = argc > 1 ? QByteArray(argv[1]).toInt() : 50;
    const int machineSpeed = argc > 2 ? QByteArray(argv[2]).toInt() : 1;

    readersim::SimulatorThread thread;
    thread.start();
    readersim::LineConfig line;
    line.name = QStringLiteral("line");
    line.kind = readersim::LineKind::RS485;
    readersim::ReaderState reader;
    reader.name = QStringLiteral("R");
    reader.addressing = true;
    reader.address = 50; // outside the range searched
    // Silent and outside the range, the reader answers no probe, so every probe waits its full
    // time and the measured run is the case the arithmetic describes.
    reader.faults.silent = true;
    line.readers << reader;
    QString error;
    const QString device = thread.simulator()->addSerialLine(line, &error);
    // An empty device name means the simulated line could not be made; exit 2 keeps set-up
    // failures apart from the timing result 1.
    if (device.isEmpty()) {
        std::fprintf(stderr, "simulator: %s\n", qPrintable(error));
        return 2;
    }

    test::TestHome home;
    home.put(setting::Communication, QStringLiteral("Interface"), QStringLiteral("1"));
    home.put(setting::Communication, QStringLiteral("PollTimeOut"), QString::number(pollTimeOut));
    home.put(setting::Communication, QStringLiteral("MachineSpeed"), QString::number(machineSpeed));
    home.put(setting::Communication, setting::portDeviceField(1), device);
    if (!home.start()) {
        std::fprintf(stderr, "cannot start the program folder\n");
        return 2;
    }

    DetectRequest request;
    request.port = 1;
    request.list = DetectList::High;
    request.addressed = true;
    request.rangeFrom = 0;
    request.rangeTo = 9;

    ReaderSession session(*home.ctx);
    QElapsedTimer timer;
    timer.start();
    const DetectOutcome out = DetectReaderSettings(session, request);
    const double measured = double(timer.nsecsElapsed()) / 1e6;
    // With the defaults, 1 x 10 + 6 x 50 = 310 ms a probe; 90 probes give 27,900 ms of arithmetic
    // and a bound of 29,295 ms.
    const int perProbe = machineSpeed * 10 + 6 * pollTimeOut;
    const double arithmetic = double(out.probes) * perProbe;
    const double bound = arithmetic * 1.05;

    std::printf("detection, high list, addresses 000-009, silent line\n");
    std::printf("  PollTimeOut %d ms, MachineSpeed %d: %d ms per probe\n", pollTimeOut, machineSpeed,
                perProbe);
    std::printf("  probes     %d\n", out.probes);
    std::printf("  arithmetic %.1f ms\n", arithmetic);
    std::printf("  measured   %.1f ms (%.2f%% of arithmetic, %.2f ms per probe)\n", measured,
                100.0 * measured / arithmetic, measured / std::max(1, out.probes));
    std::printf("  bound      %.1f ms (+5%%): %s\n", bound, measured <= bound ? "within" : "OVER");
    thread.stop();
    // Exit 2 means the run itself went wrong: a probe count other than 90, or a reader found where
    // none can answer. Only a sound run reaches the timing verdict.
    if (out.probes != 90 || out.found())
        return 2;
    return measured <= bound ? 0 : 1;
}
