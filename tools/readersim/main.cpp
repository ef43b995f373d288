// tikora-readersim: plays the readers of a scenario until SIGINT or SIGTERM.

#include "readersim/Simulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Both ends of the socket pair: [1] is written by the signal handler, [0] is watched by the event
// loop. Both stay -1 until main creates the pair.
int g_signalPipe[2] = {-1, -1};

// Writes one byte per signal and ignores the result, since nothing useful can be done from inside
// the handler.
void onSignal(int)
{
    const char byte = 1;
    // Only async-signal-safe work here: the event loop picks the byte up.
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tikora-readersim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TIKORA_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Plays card readers on pseudo-terminals and TCP ports."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption scenarioOption(QStringLiteral("scenario"), QStringLiteral("Scenario JSON file."),
                                            QStringLiteral("file"));
    const QCommandLineOption seedOption(
        QStringLiteral("seed"), QStringLiteral("Seed for generated records (overrides the scenario's)."),
        QStringLiteral("n"));
    const QCommandLineOption verboseOption(QStringLiteral("verbose"),
                                           QStringLiteral("Print every command to standard error."));
    const QCommandLineOption latencyOption(
        QStringLiteral("latency"), QStringLiteral("Every answer of every reader leaves this many ms late."),
        QStringLiteral("ms"));
    parser.addOptions({scenarioOption, seedOption, verboseOption, latencyOption});
    // process answers --help and --version itself, or reports an unknown option, and ends the
    // program in those cases.
    parser.process(app);

    QTextStream err(stderr);
    // Usage mistakes end with status 2 and runtime failures with status 1.
    if (!parser.isSet(scenarioOption)) {
        err << "tikora-readersim: --scenario FILE is required\n";
        return 2;
    }
    // An empty seed leaves the scenario's own seed in force. toUInt fails on negatives and
    // non-numbers, so "-1" is refused.
    std::optional<quint32> seed;
    if (parser.isSet(seedOption)) {
        bool ok = false;
        seed = parser.value(seedOption).toUInt(&ok);
        if (!ok) {
            err << "tikora-readersim: --seed takes a non-negative number\n";
            return 2;
        }
    }

    int latencyMs = 0;
    if (parser.isSet(latencyOption)) {
        bool ok = false;
        latencyMs = parser.value(latencyOption).toInt(&ok);
        // A latency outside 0 to 60000 ms, or one that is not a number, is refused.
        if (!ok || latencyMs < 0 || latencyMs > 60000) {
            err << "tikora-readersim: --latency takes milliseconds from 0 to 60000\n";
            return 2;
        }
    }

    // The pair is created before the handlers are installed, so a signal can never reach onSignal
    // while the write end is still -1.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0) {
        err << "tikora-readersim: cannot create the signal pipe\n";
        return 1;
    }
    QSocketNotifier signalNotifier(g_signalPipe[0], QSocketNotifier::Read);
    // On a readable byte the slot drains it and quits the loop, so exec returns and the cleanup
    // after it runs.
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [] {
        char byte = 0;
        [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[0], &byte, 1);
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART restarts system calls that the signal interrupts instead of letting them fail
    // with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    readersim::Simulator simulator;
    QString error;
    if (!simulator.loadScenarioFile(parser.value(scenarioOption), &error, seed)) {
        err << "tikora-readersim: " << error << '\n';
        return 1;
    }
    // The same delay is set on each reader's faults, so every answer leaves latencyMs late.
    if (latencyMs > 0) {
        for (const QString& name : simulator.readerNames())
            simulator.modifyReader(name,
                                   [latencyMs](readersim::ReaderState& r) { r.faults.delayMs = latencyMs; });
    }
    if (parser.isSet(verboseOption)) {
        QObject::connect(&simulator, &readersim::Simulator::commandHandled, &app,
                         [&err](const QString& reader, const QByteArray& text) {
                             // Percent-encoding escapes unprintable bytes. The characters listed
                             // stay as they are, so commands remain readable on one line.
                             err << reader << ": " << text.toPercentEncoding(" /,:|$+*&!'\"\\") << '\n';
                             err.flush();
                         });
    }

    // One line per line and port, in scenario order, then "ready": scripts wait for "ready".
    QTextStream out(stdout);
    // Each line reader prints its device path and each network reader its local port. A script can
    // read these before "ready".
    for (const QString& name : simulator.lineNames())
        out << "line " << name << ' ' << simulator.devicePath(name) << '\n';
    for (const QString& name : simulator.networkNames())
        out << "net " << name << " 127.0.0.1:" << simulator.port(name) << '\n';
    out << "ready\n";
    out.flush();

    const int rc = app.exec();
    ::close(g_signalPipe[0]);
    ::close(g_signalPipe[1]);
    return rc;
}
