#include "cli/PollCommands.h"

#include "attendance/Companion.h"
#include "cli/AttendanceCommands.h"
#include "cli/CliCommands.h"
#include "cli/RunLog.h"
#include "cli/TerminalOperator.h"
#include "cli/TerminalSink.h"
#include "core/AppContext.h"
#include "link/TextSink.h"
#include "polling/PollEngine.h"
#include "session/Availability.h"
#include "session/ReaderSession.h"

#include <QDir>
#include <QTimer>
#include <csignal>

namespace tikora {

namespace {

volatile std::sig_atomic_t g_stopSignal = 0;

extern "C" void onStopSignal(int)
{
    g_stopSignal = 1;
}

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
        m_previousInt = std::signal(SIGINT, onStopSignal);
        m_previousTerm = std::signal(SIGTERM, onStopSignal);
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            if (g_stopSignal)
                m_ctx.StopRequested = true;
        });
        m_poll.start(100);
        if (seconds > 0) {
            m_limit.setSingleShot(true);
            QObject::connect(&m_limit, &QTimer::timeout, [this] { m_ctx.StopRequested = true; });
            m_limit.start(seconds * 1000);
        }
    }
    ~StopWatch()
    {
        std::signal(SIGINT, m_previousInt);
        std::signal(SIGTERM, m_previousTerm);
    }

  private:
    AppContext& m_ctx;
    QTimer m_poll;
    QTimer m_limit;
    void (*m_previousInt)(int) = nullptr;
    void (*m_previousTerm)(int) = nullptr;
};

// One line per reader asked: what came, and whether it was erased.
void printSummary(QTextStream& out, const PollEngine& engine)
{
    if (engine.outcomes().isEmpty()) {
        out << "No reader was polled.\n";
        return;
    }
    out << "Summary:\n";
    for (const ReaderPollOutcome& o : engine.outcomes())
        out << "  " << outcomeLine(o) << '\n';
}

// The run's lines in the log of runs: one per reader, one for the run.
void logRun(CliRun& run, const PollEngine& engine, int status, const QString& imported)
{
    RunLog log(run.ctx, QStringLiteral("poll ") + run.args.join(QLatin1Char(' ')));
    int incomplete = 0;
    for (const ReaderPollOutcome& o : engine.outcomes()) {
        QStringList fields{o.reader, QStringLiteral("%1 records").arg(o.records),
                           o.complete ? QStringLiteral("complete") : QStringLiteral("not complete")};
        if (o.erase == ReaderPollOutcome::Erase::Erased)
            fields << QStringLiteral("erased");
        else if (o.erase == ReaderPollOutcome::Erase::NotErased)
            fields << QStringLiteral("not erased");
        if (!o.ok() && !o.problem.isEmpty())
            fields << o.problem;
        if (!o.ok())
            ++incomplete;
        log.add(fields);
    }
    log.add({QStringLiteral("run"),
             QStringLiteral("%1 readers, %2 not complete").arg(engine.outcomes().size()).arg(incomplete),
             QStringLiteral("%1 records").arg(engine.recordsWritten()), imported,
             QStringLiteral("exit %1").arg(status)});
    if (const QString why = log.write(); !why.isEmpty())
        run.err << why << '\n';
}

} // namespace

int runPollCommand(CliRun& run)
{
    bool all = false;
    bool purge = false;
    bool importAlways = false;
    int seconds = 0;
    QStringList args = run.args;
    while (!args.isEmpty()) {
        const QString word = args.takeFirst();
        if (word == QLatin1String("--all")) {
            all = true;
        } else if (word == QLatin1String("--purge")) {
            purge = true;
        } else if (word == QLatin1String("--import")) {
            importAlways = true;
        } else if (word == QLatin1String("--for") && !args.isEmpty()) {
            bool ok = false;
            seconds = args.takeFirst().toInt(&ok);
            if (!ok || seconds <= 0) {
                run.err << "--for takes a number of seconds above 0.\n";
                return exitcode::Usage;
            }
        } else {
            run.err << "Usage: tikora-cli poll [--all] [--purge] [--import] [--for SECONDS]\n";
            return exitcode::Usage;
        }
    }
    if (importAlways && !productOfDataSource(run.ctx.AppSettings.DataSource)) {
        run.err << "--import needs a time-and-attendance database: settings set Application \"Data Source\" "
                   "and \"Data File\".\n";
        return exitcode::Usage;
    }
    TerminalSink term(run.out);
    TerminalSink response(run.out);
    ProgressLine progress(run.out);
    PollEngine engine(run.session, term, response, &progress);
    engine.allReaders = all;
    if (purge) {
        if (const auto why = unavailable(ReaderCommand::Purge, run.session.commandState())) {
            run.err << *why << '\n';
            return exitcode::Usage;
        }
    }
    {
        StopWatch stop(run.ctx, seconds);
        if (purge)
            engine.PollAndPurge();
        else
            engine.Poll();
    }
    if (!engine.PollFilePath.isEmpty())
        run.out << "Poll file: " << QDir::toNativeSeparators(engine.PollFilePath) << '\n';
    run.out << "Records written: " << engine.recordsWritten() << '\n';
    printSummary(run.out, engine);
    run.out.flush();
    // Success only when every reader asked was polled whole (and erased when
    // asked), and the import that follows worked.
    int imported = exitcode::Ok;
    QString importText = QStringLiteral("no import");
    if (engine.importDue() && (importAlways || autoImports(run.ctx))) {
        imported = importPollFile(run, engine.PollFilePath);
        importText = imported == exitcode::Ok ? QStringLiteral("imported") : QStringLiteral("import FAILED");
    }
    const int status = engine.allReadersOk() && imported == exitcode::Ok ? exitcode::Ok : exitcode::Failed;
    logRun(run, engine, status, importText);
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
    const int errorsBefore = run.op.errorsShown();
    engine.Purge();
    return run.op.errorsShown() > errorsBefore || !engine.allReadersOk() ? exitcode::Failed : exitcode::Ok;
}

} // namespace tikora
