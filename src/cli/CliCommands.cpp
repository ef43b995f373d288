#include "cli/CliCommands.h"

#include "cli/AttendanceCommands.h"
#include "cli/ConfigCommands.h"
#include "cli/PollCommands.h"
#include "cli/TerminalOperator.h"
#include "core/AppContext.h"
#include "core/ReaderTables.h"
#include "core/ReaderText.h"
#include "core/SettingRules.h"
#include "core/Settings.h"
#include "link/NetLink.h"
#include "protocol/Commands.h"
#include "protocol/Maintenance.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

namespace tikora {

namespace {

// Runs an engine command and turns its outcome into the exit status. A
// failure the operator was told nothing about is a reader that did not answer.
int runOutcome(CliRun& run, const std::function<Outcome()>& command)
{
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
    return exitcode::Failed;
}

// Runs a maintenance command and turns its outcome into the exit status.
std::function<int(CliRun&)> maintenance(Outcome (*command)(AppContext&))
{
    return [command](CliRun& run) { return runOutcome(run, [&] { return command(run.ctx); }); };
}

bool isSecretField(const QString& field)
{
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
    if (const auto refused = CheckSetting(key, field, value))
        return usage(run, *refused);
    return PutSetting(run.ctx, key, field, value) ? exitcode::Ok : exitcode::Failed;
}

int readersList(CliRun& run)
{
    QSqlQuery serial(run.ctx.SettingsDb.db());
    if (!serial.exec(
            QStringLiteral("SELECT \"ID\", \"Address\" FROM \"Reader\" ORDER BY \"Address\", rowid"))) {
        run.err << serial.lastError().text() << '\n';
        return exitcode::Failed;
    }
    run.out << "RS485 readers (ID, address):\n";
    while (serial.next())
        run.out << "  " << serial.value(0).toString() << '\t' << serial.value(1).toString() << '\n';

    QSqlQuery net(run.ctx.SettingsDb.db());
    if (!net.exec(QStringLiteral(
            "SELECT \"Name\", \"IP Address\", \"User\" FROM \"Internet Reader\" ORDER BY rowid"))) {
        run.err << net.lastError().text() << '\n';
        return exitcode::Failed;
    }
    // The passwords stay in the database.
    run.out << "Network readers (name, IP address, user):\n";
    while (net.next()) {
        run.out << "  " << net.value(0).toString() << '\t' << net.value(1).toString() << '\t'
                << net.value(2).toString() << '\n';
    }
    return exitcode::Ok;
}

int readersAdd(CliRun& run)
{
    bool ok = false;
    const int address = run.args.at(1).toInt(&ok);
    if (!ok || address < 0 || address > 126)
        return usage(run, QStringLiteral("The address is a number from 0 to 126."));
    if (run.args.at(0).trimmed().isEmpty() || run.args.at(0).size() > 50)
        return usage(run, QStringLiteral("The reader ID has 1 to 50 characters."));
    if (const auto refused = AddSerialReader(run.ctx, run.args.at(0), address)) {
        run.err << *refused << '\n';
        return exitcode::Failed;
    }
    return exitcode::Ok;
}

int readersRemove(CliRun& run)
{
    QSqlQuery remove(run.ctx.SettingsDb.db());
    remove.prepare(QStringLiteral("DELETE FROM \"Reader\" WHERE \"ID\" = ?"));
    remove.addBindValue(run.args.at(0));
    if (!remove.exec()) {
        run.err << remove.lastError().text() << '\n';
        return exitcode::Failed;
    }
    if (remove.numRowsAffected() < 1) {
        run.err << "No reader with the ID " << run.args.at(0) << ".\n";
        return exitcode::Failed;
    }
    return exitcode::Ok;
}

int netReadersAdd(CliRun& run)
{
    const QString name = run.args.at(0);
    const QString ip = run.args.at(1);
    const QString user = run.args.at(2);
    QString password = run.args.at(3);
    if (password == QLatin1String("-")) {
        // Read from standard input, so the password stays out of the shell's history.
        QTextStream in(stdin);
        password = in.readLine();
    }
    if (name.isEmpty() || name.size() > 50)
        return usage(run, QStringLiteral("The name has 1 to 50 characters."));
    if (!NetLink::parseAddress(ip) || ip.contains(QLatin1Char('-')) || ip.size() > 50)
        return usage(run,
                     QStringLiteral("The IP address is a host or address, optionally followed by :port."));
    if (user.size() > 50 || password.size() > 50)
        return usage(run, QStringLiteral("User and password have at most 50 characters."));
    for (const auto& [field, value] : {std::pair{QStringLiteral("The name"), name},
                                       {QStringLiteral("The user"), user},
                                       {QStringLiteral("The password"), password}}) {
        if (holdsControlCharacters(value))
            return usage(run, controlCharactersRefusal(field));
    }
    QSqlQuery exists(run.ctx.SettingsDb.db());
    exists.prepare(QStringLiteral("SELECT COUNT(*) FROM \"Internet Reader\" WHERE \"IP Address\" = ?"));
    exists.addBindValue(ip);
    if (exists.exec() && exists.next() && exists.value(0).toInt() > 0) {
        run.err << "A network reader at " << ip << " is already listed.\n";
        return exitcode::Failed;
    }
    QSqlQuery insert(run.ctx.SettingsDb.db());
    insert.prepare(QStringLiteral("INSERT INTO \"Internet Reader\" (\"Name\", \"IP Address\", \"User\", "
                                  "\"password\") VALUES (?, ?, ?, ?)"));
    insert.addBindValue(name);
    insert.addBindValue(ip);
    insert.addBindValue(user);
    insert.addBindValue(password);
    if (!insert.exec()) {
        run.err << insert.lastError().text() << '\n';
        return exitcode::Failed;
    }
    return exitcode::Ok;
}

int totals(CliRun& run)
{
    switch (run.ctx.AppSettings.ReaderMode) {
    case ModeDC:
        if (run.ctx.CommSettings.Interface == TcpIp) {
            // The data-collector counters are read on the serial line only.
            run.err << "Data-collector totals are read over a serial line.\n";
            return exitcode::Failed;
        }
        return runOutcome(run, [&] { return ShowTraxTotals(run.ctx); });
    case ModeSTA:
    case ModeSA:
        return runOutcome(run, [&] { return ShowAccessTotals(run.ctx); });
    default:
        run.err << "Readers in mode J keep no totals.\n";
        return exitcode::Failed;
    }
}

int recordSize(CliRun& run)
{
    bool ok = false;
    run.args.at(0).toInt(&ok);
    if (!ok)
        return usage(run, QStringLiteral("The record size is a number from 4 to 150."));
    run.op.queueText(run.args.at(0));
    return runOutcome(run, [&] { return SetTraxRecordSize(run.ctx); });
}

std::function<int(CliRun&)> cardCommand(Outcome (*command)(AppContext&))
{
    return [command](CliRun& run) {
        if (run.args.at(0).isEmpty())
            return usage(run, QStringLiteral("The card ID is not empty."));
        run.op.queueText(run.args.at(0));
        return runOutcome(run, [&] { return command(run.ctx); });
    };
}

// Splits off a leading flag.
bool takeFlag(QStringList& args, const QString& flag)
{
    if (!args.isEmpty() && args.first() == flag) {
        args.removeFirst();
        return true;
    }
    return false;
}

int send(CliRun& run)
{
    QStringList args = run.args;
    const bool serialProgramming = takeFlag(args, QStringLiteral("--serial-programming"));
    if (args.size() != 1)
        return usage(run, QStringLiteral("Usage: tikora-cli send [--serial-programming] TEXT"));
    const SendCommandResult result = SendReaderCommand(run.ctx, args.first(), serialProgramming);
    if (result.response)
        run.out << TerminalOperator::terminalText(*result.response);
    if (!result.answered) {
        if (result.sent && !result.response)
            run.err << "No answer from the reader.\n";
        return exitcode::Failed;
    }
    return exitcode::Ok;
}

int option(CliRun& run)
{
    QStringList args = run.args;
    const bool withNul = takeFlag(args, QStringLiteral("--nul"));
    if (args.size() != 1)
        return usage(run, QStringLiteral("Usage: tikora-cli option [--nul] TEXT"));
    if (!EnsureLinkReady(run.ctx))
        return exitcode::Failed;
    const int errorsBefore = run.op.errorsShown();
    const QString result = SendOptionCommand(run.ctx, args.first(), withNul);
    if (!result.isEmpty())
        run.out << TerminalOperator::terminalText(result);
    if (run.op.errorsShown() > errorsBefore || result == CommandNotAcknowledged)
        return exitcode::Failed;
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
         maintenance(GetReaderVersion)},
        {QStringLiteral("reset"),
         {},
         QStringLiteral("reset the reader to factory defaults (asks; --yes confirms)"),
         CliNeeds::Line,
         0,
         0,
         maintenance(ResetReader)},
        {QStringLiteral("totals"),
         {},
         QStringLiteral("show the reader's record counters (DC, STA, SA)"),
         CliNeeds::Line,
         0,
         0,
         totals},
        {QStringLiteral("record-size"), QStringLiteral("N"),
         QStringLiteral("set the DC record size, 4-150 (erases the reader's data; --yes confirms)"),
         CliNeeds::Line, 1, 1, recordSize},
        {QStringLiteral("add-card"), QStringLiteral("ID"),
         QStringLiteral("add a card ID to the reader's access list"), CliNeeds::Line, 1, 1,
         cardCommand(AddCardData)},
        {QStringLiteral("remove-card"), QStringLiteral("ID"),
         QStringLiteral("remove a card ID from the reader's access list"), CliNeeds::Line, 1, 1,
         cardCommand(RemoveCardData)},
        {QStringLiteral("send"), QStringLiteral("[--serial-programming] TEXT"),
         QStringLiteral("send a command as typed and show the answer"), CliNeeds::Line, 1, 2, send},
        {QStringLiteral("option"), QStringLiteral("[--nul] TEXT"),
         QStringLiteral("send a configuration command and show the verdict"), CliNeeds::Line, 1, 2, option},
        {QStringLiteral("status"),
         {},
         QStringLiteral("network reader status (TCP/IP)"),
         CliNeeds::Line,
         0,
         0,
         maintenance(GetNetworkStatus)},
        {QStringLiteral("network-settings"),
         {},
         QStringLiteral("network reader settings (TCP/IP)"),
         CliNeeds::Line,
         0,
         0,
         maintenance(GetNetworkSettings)},
        {QStringLiteral("poll"), QStringLiteral("[--all] [--purge] [--for SECONDS]"),
         QStringLiteral("poll the current reader (--all: every reader) into the day's poll file; --purge "
                        "erases what was polled (asks; --yes confirms); listening modes run until "
                        "SIGINT/SIGTERM or --for"),
         CliNeeds::Line, 0, 4, runPollCommand},
        {QStringLiteral("purge"),
         {},
         QStringLiteral("erase the reader's records without polling them (asks; --yes confirms)"),
         CliNeeds::Line,
         0,
         0,
         runPurgeCommand},
        {QStringLiteral("detect"), QStringLiteral("[--port N] [--low] [--address FROM-TO]"),
         QStringLiteral("find the line settings (and address) a reader answers to; prints the result "
                        "such as 1,9600,n,8,1,-1"),
         CliNeeds::Settings, 0, 5, runDetectCommand},
        {QStringLiteral("set-line"), QStringLiteral("--baud B --data-parity n8|e7|o7 --new-address A|none"),
         QStringLiteral("change the reader's line settings and address, from the current settings"),
         CliNeeds::Settings, 6, 6, runSetLineCommand},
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
        if (name.size() > words.size() || name.size() <= bestWords)
            continue;
        if (words.mid(0, name.size()) == name) {
            best = &command;
            bestWords = name.size();
        }
    }
    return best;
}

QString cliHelpText()
{
    QString text;
    QTextStream s(&text);
    s << "Usage: tikora-cli [--home DIR] [--address N] [--yes] COMMAND [ARGS...]\n\n"
         "Options:\n"
         "  --home DIR     the program folder (holds Clock02.db)\n"
         "  --address N    talk to the RS485 reader at address N for this run (nothing is stored)\n"
         "  --yes          answer warning questions with OK/Yes (otherwise Cancel/No)\n\n"
         "Commands:\n";
    for (const CliCommand& command : cliCommands()) {
        const QString head =
            command.synopsis.isEmpty() ? command.name : command.name + QLatin1Char(' ') + command.synopsis;
        s << "  " << head.leftJustified(40) << ' ' << command.summary << '\n';
    }
    s << "\nExit status: 0 the command ran, 1 it reported a failure or got no answer, 2 wrong usage.\n";
    return text;
}

int runInit(const QString& folder, QTextStream& out, QTextStream& err)
{
    const QString path = QDir(folder).filePath(QLatin1String(SettingsStore::FileName));
    if (QFileInfo::exists(path)) {
        err << "A settings database is already there: " << QDir::toNativeSeparators(path) << '\n';
        return exitcode::Failed;
    }
    if (!QDir().mkpath(folder)) {
        err << "Cannot create the folder " << QDir::toNativeSeparators(folder) << '\n';
        return exitcode::Failed;
    }
    if (const auto error = SettingsStore::create(path)) {
        err << error->text << '\n';
        return exitcode::Failed;
    }
    QDir().mkpath(QDir(folder).filePath(QStringLiteral("Data")));
    out << "Settings database created: " << QDir::toNativeSeparators(path) << '\n';
    return exitcode::Ok;
}

} // namespace tikora
