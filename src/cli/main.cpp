// tikora-cli: the program's engines on a terminal, one command per run.

#include "cli/CliCommands.h"
#include "cli/RunLog.h"
#include "cli/TerminalOperator.h"
#include "core/AppContext.h"
#include "core/ReaderAddress.h"
#include "core/ReaderTables.h"
#include "core/SharedFile.h"
#include "core/Startup.h"
#include "link/NetLink.h"
#include "session/Availability.h"
#include "session/ReaderSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <csignal>
#include <memory>

using namespace tikora;

namespace {

struct Options
{
    bool version = false;
    QString home;
    std::optional<int> address;
    bool yes = false;
    int waitSeconds = 120;
    QString trace;
    QStringList words; // the command and its arguments
};

// Parses the global options in front of the command. Nothing on wrong usage.
std::optional<Options> parseOptions(const QStringList& arguments, QTextStream& err)
{
    Options options;
    qsizetype i = 1;
    for (; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        if (a == QLatin1String("--home") || a == QLatin1String("--address") || a == QLatin1String("--wait") ||
            a == QLatin1String("--trace")) {
            if (i + 1 >= arguments.size()) {
                err << a << " needs a value.\n";
                return std::nullopt;
            }
            const QString value = arguments.at(++i);
            if (a == QLatin1String("--home")) {
                options.home = value;
            } else if (a == QLatin1String("--trace")) {
                options.trace = value;
            } else if (a == QLatin1String("--wait")) {
                bool ok = false;
                options.waitSeconds = value.toInt(&ok);
                if (!ok || options.waitSeconds < 0 || options.waitSeconds > 86400) {
                    err << "--wait takes a number of seconds from 0 to 86400.\n";
                    return std::nullopt;
                }
            } else {
                const auto address = parseReaderAddress(value);
                if (!address) {
                    err << "--address takes a number from " << readerAddressRange() << ".\n";
                    return std::nullopt;
                }
                options.address = *address;
            }
        } else if (a == QLatin1String("--yes")) {
            options.yes = true;
        } else if (a == QLatin1String("--version")) {
            options.version = true;
            return options;
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            // As the help command, with the words that follow.
            options.words = QStringList{QStringLiteral("help")} + arguments.mid(i + 1);
            return options;
        } else if (a.startsWith(QLatin1String("--"))) {
            err << "Unknown option " << a << ".\n";
            return std::nullopt;
        } else {
            break;
        }
    }
    options.words = arguments.mid(i);
    return options;
}

// The folder init creates the database in: the given one, the executable's
// folder when it already holds one, else the per-user data folder.
QString initFolder(const Options& options)
{
    if (!options.home.isEmpty())
        return QDir(options.home).absolutePath();
    const QString exe = QCoreApplication::applicationDirPath();
    if (QFileInfo::exists(QDir(exe).filePath(QLatin1String(SettingsStore::FileName))))
        return exe;
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

// On TCP/IP: connects to the default network reader and logs in, as the
// program does at the start of a session.
bool connectNetReader(ReaderSession& session, QTextStream& err)
{
    switch (session.connectAndWait()) {
    case ReaderSession::Connection::Up:
        return true;
    case ReaderSession::Connection::NoReader:
        err << "No network reader is chosen: settings set Reader DefaultIAddr ADDRESS.\n";
        return false;
    case ReaderSession::Connection::Failed:
        return false; // the socket error has been shown
    case ReaderSession::Connection::NoGreeting:
        err << "The network reader did not greet.\n";
        return false;
    case ReaderSession::Connection::Unreachable:
        err << "The network reader did not take the connection.\n";
        return false;
    case ReaderSession::Connection::LoginRefused:
        err << "The network reader refused the login. " << session.net().loginRefusal() << '\n';
        return false;
    }
    return false;
}

// SIGINT/SIGTERM while the run waits for its line: it ends as stopped
// (with its Runs.log line), not killed midway.
volatile std::sig_atomic_t g_stopWaiting = 0;

extern "C" void onStopWhileWaiting(int)
{
    g_stopWaiting = 1;
}

class StopWhileWaiting final
{
  public:
    StopWhileWaiting()
    {
        m_int = std::signal(SIGINT, onStopWhileWaiting);
        m_term = std::signal(SIGTERM, onStopWhileWaiting);
    }
    ~StopWhileWaiting()
    {
        std::signal(SIGINT, m_int);
        std::signal(SIGTERM, m_term);
    }
    StopWhileWaiting(const StopWhileWaiting&) = delete;
    StopWhileWaiting& operator=(const StopWhileWaiting&) = delete;
    static bool stopped() { return g_stopWaiting != 0; }

  private:
    void (*m_int)(int) = nullptr;
    void (*m_term)(int) = nullptr;
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    failWritesPastSizeLimit();
    // The same per-user folder as the windowed program.
    QCoreApplication::setOrganizationName(QStringLiteral("Varkel"));
    QCoreApplication::setApplicationName(QStringLiteral("Tikora"));

    QTextStream out(stdout);
    QTextStream err(stderr);
    const auto finish = [&](int status) {
        out.flush();
        err.flush();
        return status;
    };

    const auto options = parseOptions(app.arguments(), err);
    if (!options) {
        err << "Try tikora-cli help.\n";
        return finish(exitcode::Usage);
    }
    if (options->version) {
        out << "tikora-cli " << TIKORA_VERSION << '\n';
        return finish(exitcode::Ok);
    }
    if (options->words.isEmpty()) {
        err << cliHelpText();
        return finish(exitcode::Usage);
    }
    const CliCommand* command = findCliCommand(options->words);
    if (!command) {
        err << "Unknown command: " << options->words.join(QLatin1Char(' ')) << ". Try tikora-cli help.\n";
        return finish(exitcode::Usage);
    }
    const QStringList args = options->words.mid(command->name.count(QLatin1Char(' ')) + 1);
    if (args.size() < command->minArgs || (command->maxArgs >= 0 && args.size() > command->maxArgs)) {
        err << "Usage: tikora-cli " << command->name
            << (command->synopsis.isEmpty() ? QString() : QLatin1Char(' ') + command->synopsis) << '\n';
        return finish(exitcode::Usage);
    }

    if (command->refusal) {
        if (const auto why = command->refusal(args)) {
            err << *why << '\n';
            return finish(exitcode::Usage);
        }
    }

    if (command->name == QLatin1String("init"))
        return finish(runInit(initFolder(*options), out, err));

    TerminalOperator op(out, err, options->yes);
    SystemClock clock;
    AppContext ctx(op, clock);
    // The run's one reader session; the links stay closed until a command needs them.
    ReaderSession session(ctx);
    CliRun run{ctx, session, op, out, err, args};
    if (command->needs == CliNeeds::Folder)
        return finish(command->run(run));

    if (!StartApplication(ctx, options->home, QCoreApplication::applicationDirPath()))
        return finish(exitcode::Failed);
    // For this run only: the stored setting is left as it is.
    if (!options->trace.isEmpty())
        ctx.AppSettings.TraceFile = QFileInfo(options->trace).absoluteFilePath();
    if (options->address) {
        if (ctx.CommSettings.Interface != RS485)
            err << "--address applies to RS485 lines only; the interface is not RS485.\n";
        // For this run only: nothing is stored.
        session.selectReader(*options->address, ReaderIdByAddress(ctx, qint16(*options->address)), false);
    }
    // On TCP/IP the configured line is the network reader's: a serial tool
    // holds none ahead, and its port is refused at once while held.
    if (command->needs == CliNeeds::Settings ||
        (command->needs == CliNeeds::SerialPort && ctx.CommSettings.Interface == TcpIp))
        return finish(command->run(run));

    if (command->offered) {
        if (const auto why = unavailable(*command->offered, session.commandState())) {
            err << *why << '\n';
            return finish(exitcode::Failed);
        }
    }
    // What another Tikora program is told while this run holds the line.
    ReaderSession::setProcessPurpose(QStringLiteral("tikora-cli ") + options->words.join(QLatin1Char(' ')));
    if (command->ownLines && command->ownLines(args, ctx)) {
        const int status = command->run(run);
        if (session.portOpen())
            session.ClosePort();
        return finish(status);
    }
    // The run keeps its line to the end, waiting for it as long as --wait
    // says while another Tikora program holds it (a scheduled poll, the windows).
    bool held = false;
    {
        const StopWhileWaiting stopping;
        held = session.holdLineForRun(options->waitSeconds, &StopWhileWaiting::stopped);
    }
    if (!held) {
        const bool stopped = StopWhileWaiting::stopped();
        const int status = stopped ? exitcode::Failed : exitcode::LineInUse;
        const QString why =
            stopped ? QStringLiteral("Stopped while waiting for the line. ") + session.lineRefusal()
                    : session.lineRefusal();
        if (stopped)
            err << why << '\n';
        if (command->name == QLatin1String("poll")) {
            RunLog log(ctx, options->words.join(QLatin1Char(' ')));
            log.add({QStringLiteral("run"), why, QStringLiteral("exit %1").arg(status)});
            if (const QString problem = log.write(); !problem.isEmpty())
                err << problem << '\n';
        }
        return finish(status);
    }
    if (command->needs == CliNeeds::Line && ctx.CommSettings.Interface == TcpIp &&
        !connectNetReader(session, err))
        return finish(exitcode::Failed);
    const int status = command->run(run);
    // Whatever was written reaches the reader before the program ends.
    if (session.portOpen())
        session.ClosePort();
    return finish(status);
}
