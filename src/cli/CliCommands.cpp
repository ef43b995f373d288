/*
 * Holds the table of terminal commands and the handlers not kept in the other command files,
 * together with command lookup, the help text and creation of a fresh settings database. Each
 * table row gives the command's words, its synopsis, a summary, what it needs (folder, settings,
 * line or serial port), two argument counts matching the synopsis, and the handler. Some rows also
 * carry a reader command, a refusal check on the arguments, or a predicate on the arguments and
 * context. findCliCommand picks the row whose words are the longest prefix of what was typed. The
 * handlers map engine outcomes and problems onto the exit statuses that cliHelpText lists.
 */
#include "cli/CliCommands.h"

#include "cli/AccessCommands.h"
#include "cli/AttendanceCommands.h"
#include "cli/ConfigCommands.h"
#include "cli/PollCommands.h"
#include "cli/ReaderOptionCommands.h"
#include "cli/TerminalOperator.h"
#include "core/AppContext.h"
#include "core/ReaderText.h"
#include "core/SettingRules.h"
#include "core/Settings.h"
#include "options/Maintenance.h"
#include "readers/ReaderDirectory.h"
#include "session/Commands.h"
#include "session/ReaderSession.h"

#include <QDir>
#include <QFileInfo>

namespace tikora {

namespace {

// Runs an engine command and turns its outcome into the exit status. A
// failure the operator was told nothing about is a reader that did not answer.
int runOutcome(CliRun& run, const std::function<Outcome()>& command)
{
    // The told count is compared before and after the run, so a failure that already told the
    // operator something is not reported a second time.
    const int toldBefore = run.op.toldCount();
    switch (command()) {
    case Outcome::Done:
        return exitcode::Ok;
    case Outcome::Cancelled:
        run.err << "Cancelled; nothing was sent.\n";
        return exitcode::Failed;
    case Outcome::Failed:
        if (run.op.toldCount() == toldBefore)
            run.err << "No answer from the reader.\n";
        return exitcode::Failed;
    }
    // Reached only for an Outcome value outside the three cases, which is treated as a failure.
    return exitcode::Failed;
}

// Runs a maintenance command and turns its outcome into the exit status.
std::function<int(CliRun&)> maintenance(Outcome (*command)(ReaderSession&))
{
    // Wraps a plain session function as a table handler. The pointer is captured by value, and run
    // is captured by reference only for the immediate call.
    return [command](CliRun& run) { return runOutcome(run, [&] { return command(run.session); }); };
}

// A problem an engine handed back: on the error stream, the exit status by its kind.
int problem(CliRun& run, const Problem& p)
{
    run.err << p.text << '\n';
    // A Refused problem gives status 2, a usage error; every other kind gives Failed.
    return p.kind == Problem::Kind::Refused ? exitcode::Usage : exitcode::Failed;
}

bool isSecretField(const QString& field)
{
    // Any field whose name contains password, in any case, counts as secret; for example,
    // AdminPassword does.
    return field.contains(QLatin1String("password"), Qt::CaseInsensitive);
}

int usage(CliRun& run, const QString& text)
{
    run.err << text << '\n';
    return exitcode::Usage;
}

int settingsGet(CliRun& run)
{
    // A name the program does not know is a typing mistake, not a missing row.
    if (!KnownSettingFields(run.args.at(0)).contains(run.args.at(1)))
        return usage(run, *CheckSetting(run.args.at(0), run.args.at(1), QString()));
    DbError error;
    const auto rows = run.ctx.SettingsDb.rowsOfKey(run.args.at(0), &error);
    // rowsOfKey gives no rows on a database error and puts its text in error. A key that exists
    // without this field falls through to No setting.
    if (!rows) {
        run.err << error.text << '\n';
        return exitcode::Failed;
    }
    for (const auto& [field, value] : *rows) {
        if (field == run.args.at(1)) {
            // Secrets are never shown in clear.
            run.out << (isSecretField(field) && !value.isEmpty() ? QStringLiteral("********") : value)
                    << '\n';
            return exitcode::Ok;
        }
    }
    run.err << "No setting " << run.args.at(0) << ' ' << run.args.at(1) << ".\n";
    return exitcode::Failed;
}

int settingsSet(CliRun& run)
{
    const QString &key = run.args.at(0), &field = run.args.at(1), &value = run.args.at(2);
    // Checked here too, so that a value the setting cannot hold is a usage error.
    if (const auto refused = CheckSetting(key, field, value))
        return usage(run, *refused);
    return ChangeSetting(run.ctx, key, field, value) ? exitcode::Ok : exitcode::Failed;
}

int readersList(CliRun& run)
{
    const ReaderDirectory directory(run.ctx);
    QList<ReaderDirectory::SerialReader> serial;
    if (const auto failed = directory.serialReaders(serial))
        return problem(run, *failed);
    // The serial list is printed before the network list is read. A failure there returns the
    // problem status after the serial lines are already out.
    run.out << "RS485 readers (ID, address):\n";
    for (const auto& reader : std::as_const(serial))
        run.out << "  " << reader.id << '\t' << reader.address << '\n';

    QList<ReaderDirectory::NetReader> net;
    if (const auto failed = directory.netReaders(net))
        return problem(run, *failed);
    // The passwords stay in the database.
    run.out << "Network readers (name, IP address, user):\n";
    for (const auto& reader : std::as_const(net))
        run.out << "  " << reader.name << '\t' << reader.ipAddress << '\t' << reader.user << '\n';
    return exitcode::Ok;
}

int readersAdd(CliRun& run)
{
    bool ok = false;
    const int address = run.args.at(1).toInt(&ok);
    // A text that is no number is no reader address either.
    const auto refused = ReaderDirectory(run.ctx).addSerialReader(run.args.at(0), ok ? address : -1);
    return refused ? problem(run, *refused) : exitcode::Ok;
}

int readersRemove(CliRun& run)
{
    const auto refused = ReaderDirectory(run.ctx).removeSerialReader(run.args.at(0));
    return refused ? problem(run, *refused) : exitcode::Ok;
}

int netReadersAdd(CliRun& run)
{
    QString password = run.args.at(3);
    if (password == QLatin1String("-")) {
        // Read from standard input, so the password stays out of the shell's history.
        QTextStream in(stdin);
        // readLine returns one line without its line ending.
        password = in.readLine();
    }
    const auto refused =
        ReaderDirectory(run.ctx).addNetReader(run.args.at(0), run.args.at(1), run.args.at(2), password);
    return refused ? problem(run, *refused) : exitcode::Ok;
}

int totals(CliRun& run)
{
    // The counters of the reader's mode: the DC menu's or the STA/SA menu's.
    const bool dc = run.ctx.AppSettings.ReaderMode == ModeDC;
    // Availability is checked before the line is used. A refusal here is a failure, not a usage
    // error.
    if (const auto why = unavailable(dc ? ReaderCommand::TraxTotals : ReaderCommand::AccessTotals,
                                     run.session.commandState())) {
        run.err << *why << '\n';
        return exitcode::Failed;
    }
    return runOutcome(run, [&] { return dc ? ShowTraxTotals(run.session) : ShowAccessTotals(run.session); });
}

int recordSize(CliRun& run)
{
    bool ok = false;
    // Only whether the text is an integer is checked here; a number outside 4 to 150 is still
    // passed on.
    run.args.at(0).toInt(&ok);
    if (!ok)
        return usage(run, QStringLiteral("The record size is a number from 4 to 150."));
    // The text is queued on the operator before the engine command starts, which is why this step
    // must come before runOutcome.
    run.op.queueText(run.args.at(0));
    return runOutcome(run, [&] { return SetTraxRecordSize(run.session); });
}

std::function<int(CliRun&)> cardCommand(Outcome (*command)(ReaderSession&))
{
    return [command](CliRun& run) {
        // An empty card ID is refused before anything is queued or sent.
        if (run.args.at(0).isEmpty())
            return usage(run, QStringLiteral("The card ID is not empty."));
        run.op.queueText(run.args.at(0));
        return runOutcome(run, [&] { return command(run.session); });
    };
}

// Splits off a leading flag.
bool takeFlag(QStringList& args, const QString& flag)
{
    // Only a flag in the first position is taken. With send TEXT --serial-programming, two words
    // remain and the command ends as a usage error.
    if (!args.isEmpty() && args.first() == flag) {
        args.removeFirst();
        return true;
    }
    return false;
}

// A typed command the reader cannot take, refused before the line is claimed.
std::optional<QString> typedCommandRefusal(const QStringList& args)
{
    // The last word is the typed text whether or not the flag precedes it, so the check works for
    // both forms.
    const auto fault = args.isEmpty() ? std::nullopt : readerTextFault(args.last());
    if (!fault)
        return std::nullopt;
    return readerTextRefusal(QStringLiteral("The command"), *fault);
}

int send(CliRun& run)
{
    QStringList args = run.args;
    const bool serialProgramming = takeFlag(args, QStringLiteral("--serial-programming"));
    if (args.size() != 1)
        return usage(run, QStringLiteral("Usage: tikora-cli send [--serial-programming] TEXT"));
    const SendCommandResult result = SendReaderCommand(run.session, args.first(), serialProgramming);
    // Any response is printed, even when the command counts as unanswered.
    if (result.response)
        run.out << TerminalOperator::terminalText(*result.response);
    if (!result.answered) {
        // No answer is reported only when something was sent and nothing came back. A command
        // stopped before sending prints nothing here.
        if (result.sent && !result.response)
            run.err << "No answer from the reader.\n";
        return exitcode::Failed;
    }
    return exitcode::Ok;
}

int help(CliRun& run)
{
    if (run.args.isEmpty()) {
        run.out << cliHelpText();
        return exitcode::Ok;
    }
    // help COMMAND: the lines of the commands that start with those words.
    QString lines;
    for (const CliCommand& command : cliCommands()) {
        // A command matches when its first words equal the given words. For example, help readers
        // lists readers list, add and remove. When more words are given than a name holds, mid
        // returns the shorter name, which never equals them.
        if (command.name.split(QLatin1Char(' ')).mid(0, run.args.size()) != run.args)
            continue;
        lines += QStringLiteral("Usage: tikora-cli ") + command.name +
                 (command.synopsis.isEmpty() ? QString() : QLatin1Char(' ') + command.synopsis) +
                 QStringLiteral("\n    ") + command.summary + QLatin1Char('\n');
    }
    if (lines.isEmpty())
        return usage(
            run,
            QStringLiteral("Unknown command: %1. Try tikora-cli help.").arg(run.args.join(QLatin1Char(' '))));
    run.out << lines;
    return exitcode::Ok;
}

} // namespace

const QList<CliCommand>& cliCommands()
{
    // Built once, on the first call, and kept for the life of the program.
    static const QList<CliCommand> table = {
        {QStringLiteral("init"),
         {},
         QStringLiteral("create a fresh settings database in the program folder"),
         CliNeeds::Folder,
         0,
         0,
         {}},
        {QStringLiteral("settings get"), QStringLiteral("KEY FIELD"), QStringLiteral("show one setting"),
         CliNeeds::Settings, 2, 2, settingsGet},
        {QStringLiteral("settings set"), QStringLiteral("KEY FIELD VALUE"),
         QStringLiteral("store one setting"), CliNeeds::Settings, 3, 3, settingsSet},
        {QStringLiteral("readers list"),
         {},
         QStringLiteral("list the RS485 and network readers"),
         CliNeeds::Settings,
         0,
         0,
         readersList},
        {QStringLiteral("readers add"), QStringLiteral("ID ADDRESS"),
         QStringLiteral("add an RS485 reader (address 0-126)"), CliNeeds::Settings, 2, 2, readersAdd},
        {QStringLiteral("readers remove"), QStringLiteral("ID"), QStringLiteral("remove an RS485 reader"),
         CliNeeds::Settings, 1, 1, readersRemove},
        {QStringLiteral("netreaders add"), QStringLiteral("NAME IP USER PASSWORD"),
         QStringLiteral("add a network reader (PASSWORD - reads it from standard input)"), CliNeeds::Settings,
         4, 4, netReadersAdd},
        {QStringLiteral("version"),
         {},
         QStringLiteral("show the reader's version"),
         CliNeeds::Line,
         0,
         0,
         maintenance(GetReaderVersion),
         ReaderCommand::ReaderVersion},
        {QStringLiteral("reset"),
         {},
         QStringLiteral("reset the reader to factory defaults (asks; --yes confirms)"),
         CliNeeds::Line,
         0,
         0,
         maintenance(ResetReader),
         ReaderCommand::ResetReader},
        {QStringLiteral("totals"),
         {},
         QStringLiteral("show the reader's record counters (DC, STA, SA)"),
         CliNeeds::Line,
         0,
         0,
         totals},
        {QStringLiteral("record-size"), QStringLiteral("N"),
         QStringLiteral("set the DC record size, 4-150 (erases the reader's data; --yes confirms)"),
         CliNeeds::Line, 1, 1, recordSize, ReaderCommand::TraxRecordSize},
        {QStringLiteral("add-card"), QStringLiteral("ID"),
         QStringLiteral("add a card ID to the reader's access list"), CliNeeds::Line, 1, 1,
         cardCommand(AddCardData), ReaderCommand::AddCard},
        {QStringLiteral("remove-card"), QStringLiteral("ID"),
         QStringLiteral("remove a card ID from the reader's access list"), CliNeeds::Line, 1, 1,
         cardCommand(RemoveCardData), ReaderCommand::RemoveCard},
        {QStringLiteral("send"), QStringLiteral("[--serial-programming] TEXT"),
         QStringLiteral("send a command as typed and show the answer"), CliNeeds::Line, 1, 2, send,
         ReaderCommand::SendCommand, typedCommandRefusal},
        {QStringLiteral("option"), QStringLiteral("NAME [VALUE] | --list"),
         QStringLiteral("send a row of the configuration windows by its name (--list shows them) and show "
                        "the verdict"),
         CliNeeds::Line, 1, 2, runOptionCommand, std::nullopt, optionNameRefusal},
        {QStringLiteral("option --list"),
         {},
         QStringLiteral("list the rows of the configuration windows that option sends by name"),
         CliNeeds::Folder,
         0,
         0,
         runOptionListCommand},
        {QStringLiteral("get-time"), QStringLiteral("[--all-readers]"),
         QStringLiteral("show each reader's clock and its offset in seconds from the computer's"),
         CliNeeds::Line, 0, 1, runGetTimeCommand},
        {QStringLiteral("set-time"), QStringLiteral("[--all-readers] [--at \"YYYY-MM-DD hh:mm:ss\"]"),
         QStringLiteral("set each reader's clock to the computer's time (or the given one) with its true "
                        "weekday, read it back and show the offset"),
         CliNeeds::Line, 0, 3, runSetTimeCommand},
        {QStringLiteral("status"),
         {},
         QStringLiteral("network reader status (TCP/IP)"),
         CliNeeds::Line,
         0,
         0,
         maintenance(GetNetworkStatus),
         ReaderCommand::NetworkStatus},
        {QStringLiteral("network-settings"),
         {},
         QStringLiteral("network reader settings (TCP/IP)"),
         CliNeeds::Line,
         0,
         0,
         maintenance(GetNetworkSettings),
         ReaderCommand::NetworkSettings},
        {QStringLiteral("poll"),
         QStringLiteral("[--all] [--network-readers (--all | NAME...)] [--purge] [--import] [--json] "
                        "[--for SECONDS]"),
         QStringLiteral(
             "poll the current reader (--all: every reader) into the day's poll file; "
             "--network-readers polls the network readers of the directory (all, or those named), "
             "Communication NetParallel at once, beside the chain when --all is given too; --purge "
             "erases what was polled (asks; --yes confirms); --import imports the punches even "
             "without Auto Import; --json prints the summary as one JSON object per reader; "
             "listening modes run until SIGINT/SIGTERM or --for. Each run adds its lines to "
             "Runs.log in the program folder"),
         CliNeeds::Line, 0, -1, runPollCommand, std::nullopt, nullptr,
         [](const QStringList& args, const AppContext& ctx) {
             // True when the poll reaches network readers: either --network-readers is given, or
             // --all is given while the interface is TCP/IP.
             return args.contains(QStringLiteral("--network-readers")) ||
                    (ctx.CommSettings.Interface == TcpIp && args.contains(QStringLiteral("--all")));
         }},
        {QStringLiteral("purge"),
         {},
         QStringLiteral("erase the reader's records without polling them (asks; --yes confirms)"),
         CliNeeds::Line,
         0,
         0,
         runPurgeCommand},
        {QStringLiteral("upload-schedules"), QStringLiteral("[--all-readers] NUMBER..."),
         QStringLiteral("write schedules of the data source into the reader (--all-readers: every reader of "
                        "the RS485 list)"),
         CliNeeds::Line, 1, -1, runUploadSchedulesCommand},
        {QStringLiteral("upload-list"),
         QStringLiteral("[--all-readers] (--ids ID... | --all) [--with-schedules]"),
         QStringLiteral("write people of the data source into the reader's access list, their schedules "
                        "first with --with-schedules"),
         CliNeeds::Line, 1, -1, runUploadListCommand},
        {QStringLiteral("download-list"), QStringLiteral("[--all-readers] [FILE]"),
         QStringLiteral("read the reader's access list (ID,schedule per line), appended to FILE when given"),
         CliNeeds::Line, 0, 2, runDownloadListCommand},
        {QStringLiteral("download-schedule"), QStringLiteral("[--all-readers] NUMBER [FILE]"),
         QStringLiteral("read one schedule (1-100) out of the reader, appended to FILE when given"),
         CliNeeds::Line, 1, 3, runDownloadScheduleCommand},
        {QStringLiteral("purge-lists"), QStringLiteral("[--all-readers]"),
         QStringLiteral("erase the access list and schedules in the reader (asks; --yes confirms)"),
         CliNeeds::Line, 0, 1, runPurgeListsCommand},
        {QStringLiteral("detect"), QStringLiteral("[--port N] [--low] [--address FROM-TO]"),
         QStringLiteral("find the line settings (and address) a reader answers to; prints the result "
                        "such as 1,9600,n,8,1,-1"),
         CliNeeds::SerialPort, 0, 5, runDetectCommand},
        {QStringLiteral("set-line"), QStringLiteral("--baud B --data-parity n8|e7|o7 --new-address A|none"),
         QStringLiteral("change the reader's line settings and address, from the current settings"),
         CliNeeds::SerialPort, 6, 6, runSetLineCommand},
        {QStringLiteral("reader-settings"),
         QStringLiteral("[--type kvt|wlx100] [--mode j|dc|sta|sa] [--interface rs232|rs485|tcpip]"),
         QStringLiteral(
             "store the reader type, mode and interface and tell the reader its mode, as the Reader "
             "Settings window does"),
         CliNeeds::Line, 0, 6, runReaderSettingsCommand},
        {QStringLiteral("companion create"), QStringLiteral("--product pelto|gardo TARGET"),
         QStringLiteral(
             "create an empty companion database (an SQLite file, or postgresql://user@host:port/db)"),
         CliNeeds::Folder, 3, 3, runCompanionCreateCommand},
        {QStringLiteral("companion demo"), QStringLiteral("--product pelto|gardo TARGET"),
         QStringLiteral("create a companion database holding the simulator's demo people"), CliNeeds::Folder,
         3, 3, runCompanionDemoCommand},
        {QStringLiteral("product-settings get"), QStringLiteral("pelto|gardo NAME"),
         QStringLiteral("show a work-week value (WorkDay, DayStartTime, GraceP, RoundTotal)"),
         CliNeeds::Settings, 2, 2, runProductSettingsGetCommand},
        {QStringLiteral("product-settings set"), QStringLiteral("pelto|gardo NAME VALUE"),
         QStringLiteral("store a work-week value"), CliNeeds::Settings, 3, 3, runProductSettingsSetCommand},
        {QStringLiteral("import"), QStringLiteral("POLLFILE"),
         QStringLiteral("import a poll file into the companion database and calculate the hours"),
         CliNeeds::Settings, 1, 1, runImportCommand},
        {QStringLiteral("hours"), QStringLiteral("--from YYYY-MM-DD --to YYYY-MM-DD [--csv FILE]"),
         QStringLiteral("show the hours worked of those days (and write them as CSV)"), CliNeeds::Settings, 4,
         6, runHoursCommand},
        {QStringLiteral("help"), QStringLiteral("[COMMAND]"),
         QStringLiteral("show this list, or how to use one command"), CliNeeds::Folder, 0, 2, help},
    };
    return table;
}

const CliCommand* findCliCommand(const QStringList& words)
{
    const CliCommand* best = nullptr;
    qsizetype bestWords = 0;
    for (const CliCommand& command : cliCommands()) {
        const QStringList name = command.name.split(QLatin1Char(' '));
        // Names longer than the typed words, or no longer than the best match so far, are skipped.
        // Among names of equal length, the earliest row wins.
        if (name.size() > words.size() || name.size() <= bestWords)
            continue;
        // The longest prefix wins. For example, option --list matches both option and option
        // --list, and the two-word row is chosen. The word settings alone matches nothing, since
        // both settings rows need two words.
        if (words.mid(0, name.size()) == name) {
            best = &command;
            bestWords = name.size();
        }
    }
    return best;
}

QString cliHelpText()
{
    // Two columns with at least two spaces between them, a wrapped line
    // indented to the second: the layout help2man reads into the manual page.
    QString text;
    QTextStream s(&text);
    s << "Usage: tikora-cli [--home DIR] [--address N] [--yes] [--wait SECONDS] [--trace FILE] COMMAND "
         "[ARGS...]\n\n"
         "Options:\n"
         "  --home DIR        the program folder (holds Clock02.db)\n"
         "  --address N       talk to the RS485 reader at address N for this run (nothing is stored)\n"
         "  --yes             answer warning questions with OK/Yes (otherwise Cancel/No)\n"
         "  --wait SECONDS    how long to wait for a line another Tikora program holds (default 120);\n"
         "                    then the command ends with status 3\n"
         "  --trace FILE      write every byte sent to and received from the readers to FILE\n"
         "  --help            show this text (--help COMMAND: how to use one command)\n"
         "  --version         show the program's version\n\n"
         "Commands:\n";
    constexpr int headWidth = 40;
    for (const CliCommand& command : cliCommands()) {
        const QString head =
            command.synopsis.isEmpty() ? command.name : command.name + QLatin1Char(' ') + command.synopsis;
        // A head shorter than 40 is padded to 40, with the summary after it. A longer head gets
        // its own line, and the summary is indented 43 spaces (2 + 40 + 1) so it starts in the
        // same column.
        if (head.size() < headWidth)
            s << "  " << head.leftJustified(headWidth) << ' ' << command.summary << '\n';
        else
            s << "  " << head << '\n' << QString(headWidth + 3, QLatin1Char(' ')) << command.summary << '\n';
    }
    s << "\nExit status:\n"
         "  0  the command ran\n"
         "  1  it reported a failure or got no answer\n"
         "  2  wrong usage\n"
         "  3  the line stayed in use by another Tikora program for the whole wait\n";
    return text;
}

int runInit(const QString& folder, QTextStream& out, QTextStream& err)
{
    const QString path = QDir(folder).filePath(QLatin1String(SettingsStore::FileName));
    // An existing database is never overwritten; the command fails instead.
    if (QFileInfo::exists(path)) {
        err << "A settings database is already there: " << QDir::toNativeSeparators(path) << '\n';
        return exitcode::Failed;
    }
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder)) {
        err << "Cannot create the folder " << QDir::toNativeSeparators(folder) << '\n';
        return exitcode::Failed;
    }
    if (const auto error = SettingsStore::create(path)) {
        err << error->text << '\n';
        return exitcode::Failed;
    }
    // The Data subfolder is made after the database; its result does not change the exit status.
    QDir().mkpath(QDir(folder).filePath(QStringLiteral("Data")));
    out << "Settings database created: " << QDir::toNativeSeparators(path) << '\n';
    return exitcode::Ok;
}

} // namespace tikora
