// Polling many network readers side by side, against the simulator on its
// own thread over TCP on loopback: a site of 64 network readers, 8 of them
// switched off (the connection opens, then nothing), the others holding 500
// records each and answering 5 ms late. The poll of the whole site with
// NetParallel 1, 8 and 32, against the slowest single reader's poll (a live
// reader alone, and a switched-off one alone), and the memory held as the
// number of readers grows.
//
// The network wait is shortened for every run alike (Timing::netAttemptMs,
// stated in the output) so that the one-by-one run ends in minutes;
// MachineSpeed 0 (no pause after each send).
// Usage: bench_netpoll [readers=64] [records=500] [switched-off=8] [latency-ms=5] [net-wait-ms=1000]
//                      [parallel=1,8,32,64]
#include "ProcessMemory.h"
#include "TestHome.h"
#include "core/ReaderTables.h"
#include "core/Settings.h"
#include "link/TextSink.h"
#include "polling/NetworkPoll.h"
#include "polling/PollFile.h"
#include "polling/PollFileWriter.h"
#include "readersim/SimulatorThread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>

using namespace tikora;
using test::residentKiB;

namespace {

struct Site
{
    readersim::SimulatorThread thread;
    QList<NetReaderRow> live;
    QList<NetReaderRow> off;
    QList<NetReaderRow> all;
};

void buildSite(Site& site, int readers, int records, int switchedOff, int latencyMs)
{
    site.thread.start();
    readersim::Simulator& sim = *site.thread.simulator();
    for (int i = 0; i < readers; ++i) {
        const bool dead = i >= readers - switchedOff;
        readersim::NetworkConfig config;
        config.name = QStringLiteral("%1-%2").arg(dead ? "off" : "door").arg(i + 1, 2, 10, QLatin1Char('0'));
        config.reader.name = config.name;
        config.reader.type = readersim::ReaderType::Wlx100;
        config.reader.mode = readersim::ReaderMode::STA;
        config.reader.faults.delayMs = latencyMs;
        config.reader.faults.switchedOff = dead;
        QString error;
        const quint16 port = sim.addNetworkReader(config, &error);
        if (port == 0)
            qFatal("simulator: %s", qPrintable(error));
        if (!dead)
            sim.generateRecords(config.name, records);
        const NetReaderRow row{config.name, QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("wlx"),
                               QStringLiteral("tulipbay")};
        (dead ? site.off : site.live) << row;
        site.all << row;
    }
}

struct Result
{
    double seconds = 0;
    int records = 0;
    int ok = 0;
    long rssGrowthKiB = 0;
};

Result pollSite(test::TestHome& home, readersim::Simulator& sim, const QList<NetReaderRow>& readers,
                int parallel)
{
    AppContext& ctx = *home.ctx;
    PutSetting(ctx, setting::Communication, QStringLiteral("NetParallel"), parallel);
    StringSink term;
    StringSink response;
    PollFileWriter file;
    const QString path =
        home.path() + QStringLiteral("/bench-") + QString::number(parallel) + QStringLiteral(".log");
    QFile::remove(path);
    if (!file.open(ctx, path))
        qFatal("cannot open %s", qPrintable(path));
    const long before = residentKiB();
    QElapsedTimer clock;
    clock.start();
    ctx.StopRequested = false;
    NetworkPoll poll(ctx, term, response);
    poll.start(readers, false, file);
    poll.wait();
    Result r;
    r.seconds = double(clock.nsecsElapsed()) / 1e9;
    r.rssGrowthKiB = residentKiB() - before;
    for (const ReaderPollOutcome& o : poll.outcomes()) {
        r.records += o.records;
        r.ok += o.ok() ? 1 : 0;
    }
    file.close();
    QFile::remove(path);
    ctx.StopRequested = true;
    // The simulator's own traffic logs are not the program's memory.
    for (const NetReaderRow& row : readers) {
        sim.clearTraffic(row.Name);
        sim.clearLog(row.Name);
    }
    return r;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int readers = args.value(1, QStringLiteral("64")).toInt();
    const int records = args.value(2, QStringLiteral("500")).toInt();
    const int switchedOff = args.value(3, QStringLiteral("8")).toInt();
    const int latencyMs = args.value(4, QStringLiteral("5")).toInt();
    const int netWaitMs = args.value(5, QStringLiteral("1000")).toInt();
    QList<int> runs;
    for (const QString& n : args.value(6, QStringLiteral("1,8,32,64")).split(QLatin1Char(',')))
        runs << n.toInt();

    Timing timing = test::fastTiming();
    timing.netAttemptMs = netWaitMs;
    test::TestHome home(timing);
    home.put(setting::Communication, QStringLiteral("Interface"), QString::number(TcpIp));
    home.put(setting::Communication, QStringLiteral("MachineSpeed"), QStringLiteral("0"));
    if (!home.start())
        qFatal("cannot start the test home");

    Site site;
    buildSite(site, readers, records, switchedOff, latencyMs);
    readersim::Simulator& sim = *site.thread.simulator();
    std::printf("site: %d network readers, %d switched off, %d records each, answers %d ms late; network "
                "wait %d ms (x3), MachineSpeed 0\n",
                readers, switchedOff, records, latencyMs, netWaitMs);

    const Result liveAlone = pollSite(home, sim, site.live.mid(0, 1), 1);
    const Result offAlone = site.off.isEmpty() ? Result{} : pollSite(home, sim, site.off.mid(0, 1), 1);
    const double slowest = std::max(liveAlone.seconds, offAlone.seconds);
    std::printf("single reader alone: live %.2f s (%d records), switched off %.2f s; slowest %.2f s\n",
                liveAlone.seconds, liveAlone.records, offAlone.seconds, slowest);

    double oneByOne = 0;
    for (const int parallel : std::as_const(runs)) {
        const Result r = pollSite(home, sim, site.all, parallel);
        if (parallel == 1)
            oneByOne = r.seconds;
        const QString faster =
            oneByOne > 0 ? QStringLiteral(", %1x faster than one by one").arg(oneByOne / r.seconds, 0, 'f', 1)
                         : QString();
        std::printf("NetParallel %2d: %7.2f s, %d records, %d of %d readers whole; %.2fx the slowest single "
                    "reader%s; RSS %+ld KiB\n",
                    parallel, r.seconds, r.records, r.ok, readers, r.seconds / slowest, qPrintable(faster),
                    r.rssGrowthKiB);
        std::fflush(stdout);
    }

    // Memory against the number of readers: the same parallel poll of a
    // quarter of the site and of all of it.
    const Result quarter = pollSite(home, sim, site.all.mid(0, readers / 4), 8);
    const Result whole = pollSite(home, sim, site.all, 8);
    std::printf("memory: RSS growth %+ld KiB polling %d readers, %+ld KiB polling %d (NetParallel 8)\n",
                quarter.rssGrowthKiB, readers / 4, whole.rssGrowthKiB, readers);
    site.thread.stop();
    return 0;
}
