#pragma once

#include "session/Availability.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <functional>
#include <optional>

namespace tikora {

class AppContext;
class ReaderSession;
class TerminalOperator;

// Exit statuses of tikora-cli.
namespace exitcode {
inline constexpr int Ok = 0;        // the command ran
inline constexpr int Failed = 1;    // it reported a failure or got no answer
inline constexpr int Usage = 2;     // wrong usage
inline constexpr int LineInUse = 3; // another Tikora program kept the line for the whole wait
} // namespace exitcode

// What a command runs with.
struct CliRun
{
    AppContext& ctx;
    ReaderSession& session;
    TerminalOperator& op;
    QTextStream& out;
    QTextStream& err;
    QStringList args; // the command's own arguments
};

// What a command needs before it runs.
enum class CliNeeds {
    Folder,   // only the program folder (init)
    Settings, // the settings database, loaded
    Line,     // also the reader links; on TCP/IP connected and logged in
    // The serial port, which the command opens itself at the settings it
    // tries (detect, set-line): its line is held for the run like Line's,
    // and no network reader is connected.
    SerialPort,
};

// One row of the command table. Later commands (poll, purge, detect,
// set-line) are added as rows of cliCommands().
struct CliCommand
{
    QString name;     // one or two words: "version", "settings get"
    QString synopsis; // the arguments as shown by help: "KEY FIELD"
    QString summary;
    CliNeeds needs = CliNeeds::Line;
    int minArgs = 0;
    int maxArgs = 0; // -1: any number
    std::function<int(CliRun&)> run;
    // The reader command it is, when the command rules decide whether it is
    // offered (checked before anything reaches the line).
    std::optional<ReaderCommand> offered = std::nullopt;
    // Arguments refused before the line is claimed or a network reader
    // greeted (a usage error): nothing reaches the line.
    std::function<std::optional<QString>(const QStringList& args)> refusal = nullptr;
    // With these arguments the command reaches its readers itself, each on
    // a connection of its own (a poll of network readers, also "poll --all"
    // on TCP/IP): the run claims no
    // line and connects no network reader before it.
    std::function<bool(const QStringList& args, const AppContext& ctx)> ownLines = nullptr;
};

const QList<CliCommand>& cliCommands();

// The row whose name starts `words` (the longest match), or null.
const CliCommand* findCliCommand(const QStringList& words);

// The help text: usage, options and every command.
QString cliHelpText();

// Creates a fresh settings database in `folder` (refused when one exists).
int runInit(const QString& folder, QTextStream& out, QTextStream& err);

} // namespace tikora
