// tikora-cli: the program's engines on a terminal, one command per run.

#include "cli/CliCommands.h"
#include "cli/TerminalOperator.h"
#include "core/AppContext.h"
#include "core/ReaderTables.h"
#include "core/Startup.h"
#include "core/Wait.h"
#include "link/NetLink.h"
#include "link/SerialLink.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <memory>

using namespace tikora;

namespace {

struct Options
{
    QString home;
    std::optional<int> address;
    bool yes = false;
    QStringList words; // the command and its arguments
};

// Parses the global options in front of the command. Nothing on wrong usage.
std::optional<Options> parseOptions(const QStringList& arguments, QTextStream& err)
{
    Options options;
    qsizetype i = 1;
    for (; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        if (a == QLatin1String("--home") || a == QLatin1String("--address")) {
            if (i + 1 >= arguments.size()) {
                err << a << " needs a value.\n";
                return std::nullopt;
            }
            const QString value = arguments.at(++i);
            if (a == QLatin1String("--home")) {
                options.home = value;
            } else {
                bool ok = false;
                const int n = value.toInt(&ok);
                if (!ok || n < 0 || n > 126) {
                    err << "--address takes a number from 0 to 126.\n";
                    return std::nullopt;
                }
                options.address = n;
            }
        } else if (a == QLatin1String("--yes")) {
            options.yes = true;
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
bool connectNetReader(AppContext& ctx, NetLink& net, QTextStream& err)
{
    if (ctx.CurrentNetReader.IPAddress.isEmpty()) {
        err << "No network reader is chosen: settings set Reader DefaultIAddr ADDRESS.\n";
        return false;
    }
    bool refused = false;
    QObject::connect(&net, &NetLink::loginWindowRequested, [&refused] { refused = true; });
    net.Connect();
    const int limit = ctx.timing.netAttemptMs * (NetLink::ReceiveAttempts + 1) + 30000;
    pumpUntil([&] { return ctx.NetConnected || ctx.NetError; }, limit);
    if (!ctx.NetConnected) {
        if (!ctx.NetError)
            err << "The network reader did not greet.\n";
        return false;
    }
    if (refused) {
        err << "The network reader refused the login.\n";
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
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

    if (command->name == QLatin1String("init"))
        return finish(runInit(initFolder(*options), out, err));

    TerminalOperator op(out, err, options->yes);
    SystemClock clock;
    AppContext ctx(op, clock);
    CliRun run{ctx, op, out, err, args};
    if (command->needs == CliNeeds::Folder)
        return finish(command->run(run));

    if (!StartApplication(ctx, options->home, QCoreApplication::applicationDirPath()))
        return finish(exitcode::Failed);
    if (options->address) {
        if (ctx.CommSettings.Interface != RS485)
            err << "--address applies to RS485 lines only; the interface is not RS485.\n";
        ctx.CurrentReader.Address = qint16(*options->address);
        ctx.CurrentReader.ID = ReaderIdByAddress(ctx, ctx.CurrentReader.Address);
    }
    if (command->needs == CliNeeds::Settings)
        return finish(command->run(run));

    SerialLink serial(ctx);
    NetLink net(ctx);
    if (ctx.CommSettings.Interface == TcpIp && !connectNetReader(ctx, net, err))
        return finish(exitcode::Failed);
    const int status = command->run(run);
    // Whatever was written reaches the reader before the program ends.
    if (serial.isOpen())
        serial.ClosePort();
    return finish(status);
}
