/*
 * Implements the terminal commands that move access lists and schedules between the configured
 * data source and the readers. Each command first strips --all-readers through takeAllReaders,
 * then checks its own arguments and returns exitcode::Usage before anything is built. An AccessRun
 * then wires the lists, the transfers and the terminal sinks onto the run's output stream. Each
 * command notes the operator's error count just before the transfer and passes it to outcome, so
 * an error shown during the transfer makes the status Failed even when the transfers report
 * success.
 */
#include "cli/AccessCommands.h"

#include "access/AccessLists.h"
#include "access/AccessTransfers.h"
#include "cli/CliCommands.h"
#include "cli/TerminalOperator.h"
#include "cli/TerminalSink.h"
#include "core/AppContext.h"
#include "link/TextSink.h"
#include "session/Availability.h"
#include "session/ReaderSession.h"

#include <QSet>

namespace tikora {

namespace {

// Writes each progress label, trimmed, on its own line and flushes at once, so a long transfer
// shows its progress as it goes. Line counts and the hiding of progress have nothing to print on a
// terminal.
class ProgressLine final : public TransferProgress
{
  public:
    explicit ProgressLine(QTextStream& out) : m_out(out) {}
    void showProgress(const QString& label) override
    {
        m_out << label.trimmed() << '\n';
        m_out.flush();
    }
    void linesDone(int) override {}
    void hideProgress() override {}

  private:
    QTextStream& m_out;
};

// The lists, the transfers and their text boxes for one command.
struct AccessRun
{
    // Members are initialized in declaration order, and lists uses term while transfers uses
    // lists, term, response and progress. For that reason the sinks and lists are declared before
    // transfers.
    explicit AccessRun(CliRun& run)
        : term(run.out), response(run.out), progress(run.out), lists(run.ctx, term),
          transfers(run.session, lists, term, response, &progress)
    {
    }
    TerminalSink term;
    TerminalSink response;
    ProgressLine progress;
    AccessLists lists;
    AccessTransfers transfers;
};

// Takes --all-readers out of the arguments; refused where the window offers
// no "All Readers".
bool takeAllReaders(CliRun& run, bool* all)
{
    *all = run.args.removeAll(QStringLiteral("--all-readers")) > 0;
    // removeAll takes out every copy, so a repeated flag counts once. The flag is gone from the
    // arguments even when it is refused below.
    if (!*all)
        return true;
    // unavailable gives a reason only when the session's command state does not allow the
    // all-readers access command. That reason goes to the error stream, and the caller turns it
    // into a usage error.
    if (const auto why = unavailable(ReaderCommand::AccessAllReaders, run.session.commandState())) {
        run.err << *why << '\n';
        return false;
    }
    return true;
}

int outcome(CliRun& run, const AccessTransfers& transfers, int errorsBefore)
{
    // This is checked before allOk, so a run that reached no reader never counts as Ok.
    if (transfers.outcomes().isEmpty()) {
        run.err << "No reader was reached.\n";
        return exitcode::Failed;
    }
    // Ok needs every transfer to succeed and no new operator error since errorsBefore. For
    // example, errorsBefore 2 and errorsShown 3 gives Failed.
    return transfers.allOk() && run.op.errorsShown() == errorsBefore ? exitcode::Ok : exitcode::Failed;
}

} // namespace

int runUploadSchedulesCommand(CliRun& run)
{
    bool all = false;
    if (!takeAllReaders(run, &all))
        return exitcode::Usage;
    if (run.args.isEmpty()) {
        run.err << "Usage: tikora-cli upload-schedules [--all-readers] NUMBER...\n";
        return exitcode::Usage;
    }
    AccessRun a(run);
    a.lists.open();
    if (!a.lists.scheduleSourceReady()) {
        run.err << "The data source has no schedules.\n";
        return exitcode::Failed;
    }
    for (const QString& number : run.args) {
        // The tag is compared with the first three characters of each schedule's text. Every
        // matching row is checked, so one number may select several rows.
        const QString tag = scheduleTag(number);
        bool found = false;
        for (qsizetype i = 0; i < a.lists.schedules.size(); ++i) {
            if (a.lists.schedules.at(i).text.left(3) == tag) {
                a.lists.schedules.setChecked(int(i), true);
                found = true;
            }
        }
        // The first number with no match ends the command before any transfer, so nothing is
        // uploaded when the list is only partly right.
        if (!found) {
            run.err << "Schedule " << number << " is not in the data source.\n";
            return exitcode::Failed;
        }
    }
    // Taken after selection, so only errors shown during the upload count against the result.
    const int errors = run.op.errorsShown();
    a.transfers.allReaders = all;
    a.transfers.uploadSchedules();
    return outcome(run, a.transfers, errors);
}

int runUploadListCommand(CliRun& run)
{
    bool all = false;
    if (!takeAllReaders(run, &all))
        return exitcode::Usage;
    // --with-schedules is removed wherever it stands. What remains must be exactly --all, or --ids
    // followed by at least one ID.
    const bool withSchedules = run.args.removeAll(QStringLiteral("--with-schedules")) > 0;
    const bool everyone = run.args.size() == 1 && run.args.front() == QLatin1String("--all");
    const bool byId = run.args.size() >= 2 && run.args.front() == QLatin1String("--ids");
    if (!everyone && !byId) {
        run.err << "Usage: tikora-cli upload-list [--all-readers] (--ids ID... | --all) [--with-schedules]\n";
        return exitcode::Usage;
    }
    AccessRun a(run);
    a.lists.open();
    if (!a.lists.loadPeople(0)) {
        run.err << "The data source has no people.\n";
        return exitcode::Failed;
    }
    // Everything after the first word is collected here. For --all that is nothing, so the set is
    // empty. Repeated IDs collapse into one entry.
    QSet<QString> wanted(run.args.begin() + 1, run.args.end());
    QSet<QString> found;
    for (qsizetype i = 0; i < a.lists.people.size(); ++i) {
        const TreeNode& n = a.lists.people.at(i);
        // Only leaf nodes are selected. A node with children is skipped even when its ID was asked
        // for, so that ID is then reported as missing.
        if (n.children > 0)
            continue;
        if (everyone || wanted.contains(n.id)) {
            a.lists.personChecked(int(i), true);
            found.insert(n.id);
        }
    }
    // Every unknown ID is listed before the command fails, so a single run shows all the mistakes.
    if (byId) {
        for (const QString& id : wanted - found)
            run.err << "ID " << id << " is not in the data source.\n";
        if (found.size() != wanted.size())
            return exitcode::Failed;
    }
    const int errors = run.op.errorsShown();
    a.transfers.allReaders = all;
    a.transfers.uploadPeople(withSchedules);
    const int status = outcome(run, a.transfers, errors);
    // Any refused person makes the run Failed, even when every reader answered and outcome gave
    // Ok.
    if (a.transfers.refusedPeople() > 0) {
        run.err << a.transfers.refusedPeople() << " of the people were not uploaded (see above).\n";
        return exitcode::Failed;
    }
    return status;
}

int runDownloadListCommand(CliRun& run)
{
    bool all = false;
    if (!takeAllReaders(run, &all))
        return exitcode::Usage;
    if (run.args.size() > 1) {
        run.err << "Usage: tikora-cli download-list [--all-readers] [FILE]\n";
        return exitcode::Usage;
    }
    AccessRun a(run);
    const int errors = run.op.errorsShown();
    a.transfers.allReaders = all;
    // value(0) gives an empty string when no FILE was given.
    a.transfers.ReadListsFromReaders(run.args.value(0));
    return outcome(run, a.transfers, errors);
}

int runDownloadScheduleCommand(CliRun& run)
{
    bool all = false;
    if (!takeAllReaders(run, &all))
        return exitcode::Usage;
    bool ok = false;
    // This parse comes before the count check. With no arguments, value(0) is empty and ok stays
    // false, but the count check below reports that case first.
    const int number = run.args.value(0).toInt(&ok);
    if (run.args.isEmpty() || run.args.size() > 2) {
        run.err << "Usage: tikora-cli download-schedule [--all-readers] NUMBER [FILE]\n";
        return exitcode::Usage;
    }
    // Schedule numbers run from 1 to 100, inclusive.
    if (!ok || number < 1 || number > 100) {
        run.err << "Invalid Schedule#.\n";
        return exitcode::Usage;
    }
    AccessRun a(run);
    const int errors = run.op.errorsShown();
    a.transfers.allReaders = all;
    a.transfers.ReadSchedule(number, run.args.value(1));
    return outcome(run, a.transfers, errors);
}

int runPurgeListsCommand(CliRun& run)
{
    bool all = false;
    if (!takeAllReaders(run, &all))
        return exitcode::Usage;
    // purge-lists takes only the flag, which was already removed. Anything left over is a usage
    // error.
    if (!run.args.isEmpty()) {
        run.err << "Usage: tikora-cli purge-lists [--all-readers]\n";
        return exitcode::Usage;
    }
    AccessRun a(run);
    const int errors = run.op.errorsShown();
    a.transfers.allReaders = all;
    a.transfers.purge();
    return outcome(run, a.transfers, errors);
}

} // namespace tikora
