/*
 * Runs the poll and purge commands. runPollCommand turns the arguments into a PollRequest and
 * checks the command rules. It then either drives a PollEngine over the serial line or hands over
 * to runNetworkPoll, which polls network readers on their own connections, with the serial chain
 * beside them when --all is given, into one shared PollFileWriter. On both paths a StopWatch turns
 * SIGINT, SIGTERM or the --for limit into ctx.StopRequested. Afterwards the summary is printed,
 * the poll file is imported when due, the run goes to the RunLog, and the outcomes give the exit
 * status.
 */
#include "cli/PollCommands.h"

#include "attendance/Companion.h"
#include "cli/AttendanceCommands.h"
#include "cli/CliCommands.h"
#include "cli/RunLog.h"
#include "cli/TerminalOperator.h"
#include "cli/TerminalSink.h"
#include "core/AppContext.h"
#include "core/ReaderTables.h"
#include "link/TextSink.h"
#include "polling/NetworkPoll.h"
#include "polling/PollEngine.h"
#include "polling/PollFile.h"
#include "polling/PollFileWriter.h"
#include "session/Availability.h"
#include "session/ReaderList.h"
#include "session/ReaderSession.h"

#include <QDir>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <optional>

namespace tikora {

namespace {

// Written only by the signal handler, hence volatile sig_atomic_t; StopWatch reads it and copies
// it into the context's StopRequested.
volatile std::sig_atomic_t g_stopSignal = 0;

extern "C" void onStopSignal(int)
{
    g_stopSignal = 1;
}

// Shows progress as plain lines: each label is trimmed, printed on its own line and flushed at
// once, while record counts and hiding show nothing.
class ProgressLine final : public PollProgress
{
  public:
    explicit ProgressLine(QTextStream& out) : m_out(out) {}
    void showProgress(const QString& label) override
    {
        m_out << label.trimmed() << '\n';
        m_out.flush();
    }
    void recordsArrived(int) override {}
    void hideProgress() override {}

  private:
    QTextStream& m_out;
};

// Sets StopRequested on SIGINT/SIGTERM and when `seconds` have passed.
class StopWatch final
{
  public:
    StopWatch(AppContext& ctx, int seconds) : m_ctx(ctx)
    {
        g_stopSignal = 0;
        // The flag is cleared above so a signal from an earlier run does not stop this one. The
        // previous handlers are kept and put back by the destructor, so after the poll, e.g.
        // during the import, Ctrl+C acts as it did before.
        m_previousInt = std::signal(SIGINT, onStopSignal);
        m_previousTerm = std::signal(SIGTERM, onStopSignal);
        // Every 100 ms the flag is copied into StopRequested outside the signal handler, where the
        // polling code checks it.
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            if (g_stopSignal)
                m_ctx.StopRequested = true;
        });
        m_poll.start(100);
        // With seconds 0 there is no limit; --for 30 arms one 30000 ms shot that marks the time as
        // up and requests the stop.
        if (seconds > 0) {
            m_limit.setSingleShot(true);
            QObject::connect(&m_limit, &QTimer::timeout, [this] {
                m_timeUp = true;
                m_ctx.StopRequested = true;
            });
            m_limit.start(seconds * 1000);
        }
    }
    // Whether the run was told to stop (a signal, or its time is up).
    bool stopped() const { return g_stopSignal || m_timeUp; }
    ~StopWatch()
    {
        std::signal(SIGINT, m_previousInt);
        std::signal(SIGTERM, m_previousTerm);
    }

  private:
    AppContext& m_ctx;
    QTimer m_poll;
    QTimer m_limit;
    bool m_timeUp = false;
    void (*m_previousInt)(int) = nullptr;
    void (*m_previousTerm)(int) = nullptr;
};

// One line per reader asked: what came, and whether it was erased; with
// --json one JSON object per reader and nothing else.
void printSummary(QTextStream& out, const QList<ReaderPollOutcome>& outcomes, bool json)
{
    // With --json each outcome becomes one JSON line; an empty list prints nothing at all, unlike
    // the text form.
    if (json) {
        for (const ReaderPollOutcome& o : outcomes)
            out << outcomeJson(o) << '\n';
        return;
    }
    if (outcomes.isEmpty()) {
        out << "No reader was polled.\n";
        return;
    }
    out << "Summary:\n";
    for (const ReaderPollOutcome& o : outcomes)
        out << "  " << outcomeLine(o) << '\n';
}

// The run's lines in the log of runs: one per reader, one for the run.
void logRun(CliRun& run, const QList<ReaderPollOutcome>& outcomes, int records, int status,
            const QString& imported)
{
    RunLog log(run.ctx, QStringLiteral("poll ") + run.args.join(QLatin1Char(' ')));
    int incomplete = 0;
    for (const ReaderPollOutcome& o : outcomes) {
        QStringList fields{o.reader, QStringLiteral("%1 records").arg(o.records),
                           o.complete ? QStringLiteral("complete") : QStringLiteral("not complete")};
        if (o.erase == ReaderPollOutcome::Erase::Erased)
            fields << QStringLiteral("erased");
        else if (o.erase == ReaderPollOutcome::Erase::NotErased)
            fields << QStringLiteral("not erased");
        // The problem text is logged only for a reader that is not ok, and each such reader counts
        // as not complete in the run line.
        if (!o.ok() && !o.problem.isEmpty())
            fields << o.problem;
        if (!o.ok())
            ++incomplete;
        log.add(fields);
    }
    // Example: three readers, one of them not ok, with 120 records in all, gives "3 readers, 1 not
    // complete" and "120 records".
    log.add({QStringLiteral("run"),
             QStringLiteral("%1 readers, %2 not complete").arg(outcomes.size()).arg(incomplete),
             QStringLiteral("%1 records").arg(records), imported, QStringLiteral("exit %1").arg(status)});
    // A log that cannot be written is reported on the error stream but does not change the exit
    // status.
    if (const QString why = log.write(); !why.isEmpty())
        run.err << why << '\n';
}

const QString PollUsage = QStringLiteral(
    "Usage: tikora-cli poll [--all] [--network-readers (--all | NAME...)] [--purge] [--import] [--json] "
    "[--for SECONDS]\n");

// What the arguments ask for.
struct PollRequest
{
    bool all = false; // the chain (or the one reader of the serial line)
    bool purge = false;
    bool importAlways = false;
    bool json = false;
    int seconds = 0;
    bool network = false;    // --network-readers
    bool networkAll = false; // --network-readers --all
    QStringList names;       // --network-readers NAME...
};

// Parses one option at a time; an unknown word, a second --network-readers, or --for with nothing
// after it prints the usage and gives nullopt.
std::optional<PollRequest> parsePollArgs(QStringList args, QTextStream& err)
{
    PollRequest r;
    while (!args.isEmpty()) {
        const QString word = args.takeFirst();
        if (word == QLatin1String("--all")) {
            r.all = true;
        } else if (word == QLatin1String("--network-readers") && !r.network) {
            r.network = true;
            // --network-readers --all takes the whole directory. Otherwise, names are taken up to
            // the next word starting with "--": "--network-readers A B --purge" gives names A and
            // B, then reads --purge as an option.
            if (!args.isEmpty() && args.first() == QLatin1String("--all")) {
                r.networkAll = true;
                args.removeFirst();
            }
            while (!r.networkAll && !args.isEmpty() && !args.first().startsWith(QLatin1String("--")))
                r.names << args.takeFirst();
            if (!r.networkAll && r.names.isEmpty()) {
                err << "--network-readers takes --all or the names of network readers.\n" << PollUsage;
                return std::nullopt;
            }
        } else if (word == QLatin1String("--purge")) {
            r.purge = true;
        } else if (word == QLatin1String("--import")) {
            r.importAlways = true;
        } else if (word == QLatin1String("--json")) {
            r.json = true;
        } else if (word == QLatin1String("--for") && !args.isEmpty()) {
            bool ok = false;
            r.seconds = args.takeFirst().toInt(&ok);
            // Only a whole number above zero is taken; "--for 0" and "--for ten" are refused.
            if (!ok || r.seconds <= 0) {
                err << "--for takes a number of seconds above 0.\n";
                return std::nullopt;
            }
        } else {
            err << PollUsage;
            return std::nullopt;
        }
    }
    return r;
}

// A discarding sink: with --json the terminal shows only the summary.
class QuietSink final : public TextSink
{
  public:
    QString text() const override { return {}; }
    qsizetype length() const override { return 0; }
    void append(const QString&) override {}
    void removeFirst(qsizetype) override {}
    void clear() override {}
};

// The network readers asked for, from the directory; a name it does not hold
// is a usage error, and nothing is polled.
std::optional<QList<NetReaderRow>> networkReadersAsked(CliRun& run, const PollRequest& r)
{
    // No value from NetReaderRows means the directory could not be read, and the poll is refused.
    const auto rows = NetReaderRows(run.ctx);
    if (!rows) {
        run.err << "The network reader directory cannot be read.\n";
        return std::nullopt;
    }
    if (r.networkAll) {
        if (rows->isEmpty())
            run.err << "The directory holds no network reader (tikora-cli netreaders add).\n";
        return rows->isEmpty() ? std::nullopt : rows;
    }
    QList<NetReaderRow> asked;
    QStringList unknown;
    // Names are matched exactly. A name given twice, e.g. "A A", is polled once, and any unknown
    // name refuses the whole list.
    for (const QString& name : r.names) {
        const auto row =
            std::find_if(rows->begin(), rows->end(), [&](const NetReaderRow& n) { return n.Name == name; });
        if (row == rows->end())
            unknown << name;
        else if (std::none_of(asked.begin(), asked.end(),
                              [&](const NetReaderRow& n) { return n.Name == name; }))
            asked << *row;
    }
    if (!unknown.isEmpty()) {
        run.err << "No network reader of that name in the directory: " << unknown.join(QStringLiteral(", "))
                << ". tikora-cli readers lists them.\n";
        return std::nullopt;
    }
    return asked;
}

// poll --network-readers: the network readers side by side, and the chain
// of the serial line beside them with --all; one poll file, one import after
// all of them.
int runNetworkPoll(CliRun& run, const PollRequest& r)
{
    AppContext& ctx = run.ctx;
    // Side-by-side polling is refused unless the stored mode is STA, and --all is refused on
    // TCP/IP, where the readers are the network readers.
    if (ctx.AppSettings.ReaderMode != ModeSTA) {
        run.err << "Network readers are polled side by side in stand-alone (STA) mode only; the reader mode "
                   "is not STA.\n";
        return exitcode::Usage;
    }
    if (r.all && ctx.CommSettings.Interface == TcpIp) {
        run.err << "--all polls the readers of the serial line; on TCP/IP the readers are the network "
                   "readers: poll --network-readers --all.\n";
        return exitcode::Usage;
    }
    const auto readers = networkReadersAsked(run, r);
    if (!readers)
        return exitcode::Usage;
    if (r.purge) {
        QStringList names;
        for (const NetReaderRow& row : *readers)
            names << row.Name;
        // With --all the confirmation also names the chain: the reader list on RS-485, the current
        // reader otherwise.
        const QString chain =
            r.all ? (ctx.CommSettings.Interface == RS485 ? ReaderListText(ctx) : CurrentReaderText(ctx)) +
                        QStringLiteral("; ")
                  : QString();
        // No is the default; any answer but Yes ends the run Failed with an empty summary, before
        // anything is polled.
        if (ctx.op.ask(QStringLiteral("WARNING: This command will poll the data and then erase it from the "
                                      "reader memory. Continue?\r\nErased: ") +
                           chain + QStringLiteral("network readers ") + names.join(QStringLiteral(", ")),
                       Button::Yes | Button::No, Icon::Warning, {}, Button::No) != Button::Yes) {
            printSummary(run.out, {}, r.json);
            return exitcode::Failed;
        }
    }

    QuietSink quiet;
    TerminalSink terminal(run.out);
    // With --json the reader text goes to the discarding sink, so standard output holds only the
    // summary.
    TextSink& term = r.json ? static_cast<TextSink&>(quiet) : terminal;
    ProgressLine progress(run.out);
    PollFileWriter file;
    // One file for the run, named from today's date in the poll file folder and shared by the
    // chain and every network reader.
    const QString path = pollFileFolder(ctx) + pollFileName(ctx.clock.now().date());
    QList<ReaderPollOutcome> outcomes;
    int records = 0;
    bool importDue = false;
    {
        StopWatch stop(ctx, r.seconds);
        // Cleared once the StopWatch is set up, so a stop left in the context from before does not
        // end this run.
        ctx.StopRequested = false;
        // If the file cannot be opened, the poll still runs under a plainer label, but no import
        // becomes due.
        const bool opened = file.open(ctx, path);
        if (!r.json)
            progress.showProgress(opened ? QStringLiteral("Polling data into file - ") + path
                                         : QStringLiteral("Polling data... "));
        NetworkPoll network(ctx, term, term);
        // The chain's poll ends by setting StopRequested: the network
        // readers go on until the run itself is stopped.
        network.setStopCheck([&stop] { return stop.stopped(); });
        // The network readers are started first and go on while the chain, if asked for, is polled
        // below; wait() then collects their outcomes.
        network.start(*readers, r.purge, file);
        if (r.all) {
            PollEngine chain(run.session, term, term, r.json ? nullptr : &progress);
            chain.allReaders = true;
            chain.shareFile(file);
            chain.PollAgreed(r.purge);
            outcomes << chain.outcomes();
            records += chain.recordsWritten();
            importDue = chain.importDue();
            // When the chain fails without giving any outcome, a row named for the serial line
            // carries the problem into the summary and the log.
            if (!chain.allReadersOk() && chain.outcomes().size() < 1) {
                ReaderPollOutcome none;
                none.reader = QStringLiteral("Readers of the serial line");
                none.problem = QStringLiteral("the line could not be polled");
                outcomes << none;
            }
        }
        network.wait();
        const QList<ReaderPollOutcome> net = network.outcomes();
        outcomes << net;
        for (const ReaderPollOutcome& o : net) {
            records += o.records;
            // A network reader makes the import due when it sent records, or when it was purged
            // completely.
            importDue = importDue || o.records > 0 || (r.purge && o.complete);
        }
        // An import needs a file that opened and is still intact.
        importDue = importDue && opened && file.intact(std::nullopt);
        file.close();
        ctx.StopRequested = true;
    }
    if (!r.json) {
        run.out << "Poll file: " << QDir::toNativeSeparators(path) << '\n';
        run.out << "Records written: " << records << '\n';
    }
    printSummary(run.out, outcomes, r.json);
    run.out.flush();
    int imported = exitcode::Ok;
    QString importText = QStringLiteral("no import");
    if (importDue && (r.importAlways || autoImports(ctx))) {
        imported = importPollFile(run, path);
        importText = imported == exitcode::Ok ? QStringLiteral("imported") : QStringLiteral("import FAILED");
    }
    // Ok needs at least one outcome, every outcome ok, and any import that ran to succeed; all
    // readers fine but a failed import still gives Failed.
    const bool allOk =
        std::all_of(outcomes.begin(), outcomes.end(), [](const ReaderPollOutcome& o) { return o.ok(); });
    const int status =
        allOk && !outcomes.isEmpty() && imported == exitcode::Ok ? exitcode::Ok : exitcode::Failed;
    logRun(run, outcomes, records, status, importText);
    return status;
}

} // namespace

int runPollCommand(CliRun& run)
{
    const auto request = parsePollArgs(run.args, run.err);
    if (!request)
        return exitcode::Usage;
    const PollRequest& r = *request;
    if (r.json)
        run.op.showBoxesOnStandardError();
    // --import is refused up front when the data source names no time-and-attendance product.
    if (r.importAlways && !productOfDataSource(run.ctx.AppSettings.DataSource)) {
        run.err << "--import needs a time-and-attendance database: settings set Application \"Data Source\" "
                   "and \"Data File\".\n";
        return exitcode::Usage;
    }
    if (r.purge) {
        // The purge rule is checked before branching, so it also holds for network polls; the rule
        // for --all below applies only to the paths that follow.
        if (const auto why = unavailable(ReaderCommand::Purge, run.session.commandState())) {
            run.err << *why << '\n';
            return exitcode::Usage;
        }
    }
    if (r.network)
        return runNetworkPoll(run, r);
    if (r.all) {
        if (const auto why = unavailable(ReaderCommand::PollAllReaders, run.session.commandState())) {
            run.err << *why << '\n';
            return exitcode::Usage;
        }
    }
    // On TCP/IP, --all becomes --network-readers --all, keeping purge, import, json and the time
    // limit.
    if (r.all && run.ctx.CommSettings.Interface == TcpIp) {
        // On TCP/IP every reader is every network reader of the directory.
        PollRequest network = r;
        network.all = false;
        network.network = true;
        network.networkAll = true;
        return runNetworkPoll(run, network);
    }
    QuietSink quiet;
    TerminalSink terminal(run.out);
    TextSink& term = r.json ? static_cast<TextSink&>(quiet) : terminal;
    ProgressLine progress(run.out);
    PollEngine engine(run.session, term, term, r.json ? nullptr : &progress);
    engine.allReaders = r.all;
    {
        // The StopWatch lives only for the poll, so its handlers are gone again before printing
        // and import.
        StopWatch stop(run.ctx, r.seconds);
        if (r.purge)
            engine.PollAndPurge();
        else
            engine.Poll();
    }
    if (!r.json) {
        if (!engine.PollFilePath.isEmpty())
            run.out << "Poll file: " << QDir::toNativeSeparators(engine.PollFilePath) << '\n';
        run.out << "Records written: " << engine.recordsWritten() << '\n';
    }
    printSummary(run.out, engine.outcomes(), r.json);
    run.out.flush();
    // Success only when every reader asked was polled whole (and erased when
    // asked), and the import that follows worked.
    int imported = exitcode::Ok;
    QString importText = QStringLiteral("no import");
    // Import follows only when the engine has one due and either --import was given or autoImports
    // holds for the settings.
    if (engine.importDue() && (r.importAlways || autoImports(run.ctx))) {
        imported = importPollFile(run, engine.PollFilePath);
        importText = imported == exitcode::Ok ? QStringLiteral("imported") : QStringLiteral("import FAILED");
    }
    const int status = engine.allReadersOk() && imported == exitcode::Ok ? exitcode::Ok : exitcode::Failed;
    logRun(run, engine.outcomes(), engine.recordsWritten(), status, importText);
    return status;
}

int runPurgeCommand(CliRun& run)
{
    TerminalSink term(run.out);
    TerminalSink response(run.out);
    PollEngine engine(run.session, term, response);
    if (const auto why = unavailable(ReaderCommand::Purge, run.session.commandState())) {
        run.err << *why << '\n';
        return exitcode::Usage;
    }
    // Failed when an error box appeared during the purge or some reader did not finish; otherwise
    // Ok.
    const int errorsBefore = run.op.errorsShown();
    engine.Purge();
    return run.op.errorsShown() > errorsBefore || !engine.allReadersOk() ? exitcode::Failed : exitcode::Ok;
}

} // namespace tikora
