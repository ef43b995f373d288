// The time one exchange takes beyond its pauses and the line's own time:
// the simulator answers at once on its own thread, over a pseudo-terminal
// (no baud pacing) and over loopback TCP, MachineSpeed 0 and PollDelay 0.
// Each line is measured twice: the link's bare send and receive, and the
// session's exchange that engines use (text check, framing, trace, lock);
// the difference is what the gate costs.
#include "TestHome.h"
#include "core/Settings.h"
#include "core/Wait.h"
#include "link/LineGuard.h"
#include "link/NetLink.h"
#include "link/SerialLink.h"
#include "readersim/SimulatorThread.h"
#include "session/LineLock.h"
#include "session/ReaderSession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace tikora;

namespace {

constexpr int Exchanges = 2000;
constexpr int Warmup = 50;

void report(const char* what, std::vector<double> us)
{
    std::sort(us.begin(), us.end());
    const double median = us[us.size() / 2];
    const double p99 = us[size_t(double(us.size()) * 0.99)];
    std::printf("%-36s n=%zu  median %.3f ms  p99 %.3f ms  max %.3f ms\n", what, us.size(), median / 1000.0,
                p99 / 1000.0, us.back() / 1000.0);
}

// CPU time of the program's own thread, in microseconds: what the link costs
// whatever the scheduler does with the simulator's thread on a busy machine.
double threadCpuUs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) / 1000.0;
}

struct Samples
{
    std::vector<double> wall;
    std::vector<double> cpu;
};

template <typename Exchange> Samples measure(Exchange exchange)
{
    Samples s;
    s.wall.reserve(Exchanges);
    s.cpu.reserve(Exchanges);
    QElapsedTimer t;
    for (int i = 0; i < Exchanges + Warmup; ++i) {
        const double cpu = threadCpuUs();
        t.start();
        if (!exchange())
            qFatal("exchange %d failed", i);
        if (i >= Warmup) {
            s.wall.push_back(double(t.nsecsElapsed()) / 1000.0);
            s.cpu.push_back(threadCpuUs() - cpu);
        }
    }
    return s;
}

void report(const char* what, const Samples& s)
{
    report((QByteArray(what) + " wall").constData(), s.wall);
    report((QByteArray(what) + " own CPU").constData(), s.cpu);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    test::TestHome home;
    if (!home.start())
        qFatal("no test home");
    AppContext& ctx = *home.ctx;
    ctx.CommSettings.Interface = RS232;
    ctx.CommSettings.Port = 3;
    ctx.CommSettings.MachineSpeed = 0;
    ctx.CommSettings.PollDelay = 0;
    ctx.CommSettings.PollTimeOut = 1000;

    readersim::SimulatorThread sim;
    sim.start();
    readersim::ReaderState reader;
    reader.name = QStringLiteral("r");
    readersim::LineConfig line{QStringLiteral("line"), readersim::LineKind::RS232, {}, false, {reader}};
    const QString path = sim.simulator()->addSerialLine(line);
    if (path.isEmpty())
        qFatal("no simulator line");
    PutSetting(ctx, setting::Communication, setting::portDeviceField(3), path);

    const ReaderRequest version{QByteArrayLiteral("V")};
    {
        // The bare link, as the session drives it.
        LineGuard lineGuard(ctx);
        SerialLink serial(ctx, lineGuard);
        if (!serial.OpenPort())
            qFatal("cannot open the port");
        // The length of the whole answer, so that each exchange reads it all.
        serial.SendSerial("V\r");
        pumpUntil([] { return false; }, 200);
        if (!serial.ReceiveSerial(AnswerShape::line()).whole())
            qFatal("the simulator did not answer");
        report("serial link (V)", measure([&] {
                   return serial.SendSerial("V\r") && serial.ReceiveSerial(AnswerShape::line()).whole();
               }));
    }
    {
        ReaderSession session(ctx);
        const LineLock line(session, LineLock::Ready::SerialReader);
        if (!line)
            qFatal("the session cannot hold the serial line");
        report("serial session exchange (V)", measure([&] {
                   const auto answer = session.exchange(ReaderTarget::unaddressed(), version);
                   return answer && answer->whole();
               }));
    }
    // Every exchange reached the reader: nothing was read from a stale buffer.
    std::printf("  commands the reader answered: %lld (expected %d)\n",
                static_cast<long long>(sim.simulator()->commands(QStringLiteral("r")).size()),
                2 * (Exchanges + Warmup) + 1);

    readersim::NetworkConfig netConfig;
    netConfig.name = QStringLiteral("gate");
    netConfig.reader = reader;
    netConfig.reader.name = QStringLiteral("gate");
    netConfig.reader.type = readersim::ReaderType::Wlx100;
    const quint16 port = sim.simulator()->addNetworkReader(netConfig);
    ctx.CurrentNetReader = {QStringLiteral("gate"), QStringLiteral("127.0.0.1:%1").arg(port),
                            QStringLiteral("wlx"), QStringLiteral("tulipbay")};
    ctx.CommSettings.Interface = TcpIp;
    {
        LineGuard lineGuard(ctx);
        NetLink net(ctx, lineGuard);
        net.Connect();
        if (!pumpUntil([&] { return ctx.NetConnected; }, 10000))
            qFatal("no network login");
        net.SendNet("V\r");
        pumpUntil([] { return false; }, 200);
        net.ReceiveNet(AnswerShape::line());
        report("network link (V)",
               measure([&] { return net.SendNet("V\r") && net.ReceiveNet(AnswerShape::line()).whole(); }));
        net.Disconnect();
    }
    {
        ReaderSession session(ctx);
        if (session.connectAndWait() != ReaderSession::Connection::Up)
            qFatal("no network login through the session");
        const LineLock line(session, LineLock::Ready::Connected);
        if (!line)
            qFatal("the session cannot reach the network reader");
        report("network session exchange (V)", measure([&] {
                   const auto answer = session.exchange(ReaderTarget::network(), version);
                   return answer && answer->whole();
               }));
    }
    std::printf("  commands the reader answered: %lld (expected %d)\n",
                static_cast<long long>(sim.simulator()->commands(QStringLiteral("gate")).size()),
                2 * (Exchanges + Warmup) + 1);
    return 0;
}
