#include "polling/NetworkPoll.h"

#include "core/AppContext.h"
#include "core/Operator.h"
#include "core/Settings.h"
#include "core/Wait.h"
#include "link/LogFiles.h"
#include "link/NetLink.h"
#include "link/TextSink.h"
#include "polling/PollFileWriter.h"
#include "session/ReaderSession.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

namespace tikora {

namespace {

// How often the threads and the caller's thread look at Stop and at the
// lines waiting to be shown.
constexpr int StopCheckMs = 20;
constexpr int RelayMs = 50;

// The operator of a reader's thread: nobody can be asked from there. What it
// is told is kept as the reader's problem; a question gets its safe answer
// (Cancel, No), so a poll file that cannot be written is given up, never
// retried without the operator.
class ThreadOperator final : public Operator
{
  public:
    Button show(const Message& message) override
    {
        if (message.icon == Icon::Critical || message.icon == Icon::Warning)
            lastProblem = message.text;
        if (message.buttons.testFlag(Button::Cancel))
            return Button::Cancel;
        if (message.buttons.testFlag(Button::No))
            return Button::No;
        return Button::Ok;
    }
    std::optional<QString> askText(const TextRequest&) override { return std::nullopt; }
    QString chooseFile(const FileRequest&) override { return {}; }

    QString lastProblem;
};

} // namespace

struct NetworkPoll::Shared
{
    // Set before the threads start; read only afterwards.
    QList<NetReaderRow> readers;
    bool purge = false;
    PollFileWriter* file = nullptr;
    const Clock* clock = nullptr;
    Timing timing;
    CommSettingsRecord comm;
    AppSettingsRecord app;
    TextFileSettingsRecord text;
    QString programFolder;
    QString dataFolder;

    std::atomic<int> next{0};
    std::atomic<bool> stop{false};
    std::atomic<int> running{0};

    QMutex mutex; // guards what follows
    // The line of each reader taken so far (its resolved address and port)
    // and the reader polled on it.
    QHash<QString, QString> lines;
    QStringList termLines;
    QStringList responseLines;
    std::vector<ReaderState> states;
    int records = 0;

    void setStage(int index, ReaderState::Stage stage)
    {
        const QMutexLocker lock(&mutex);
        states[size_t(index)].stage = stage;
    }
};

// What a reader's engine shows: whole lines, handed to the caller's thread.
class LineSink final : public TextSink
{
  public:
    LineSink(NetworkPoll::Shared& shared, bool records, QString reader)
        : m_shared(shared), m_records(records), m_reader(std::move(reader))
    {
    }
    ~LineSink() override { flush(); }
    Q_DISABLE_COPY_MOVE(LineSink)

    QString text() const override { return m_pending; }
    qsizetype length() const override { return m_pending.size(); }
    void append(const QString& text) override
    {
        m_pending += text;
        const qsizetype end = m_pending.lastIndexOf(QLatin1Char('\n'));
        if (end < 0)
            return;
        const QStringList lines = m_pending.left(end).split(QLatin1Char('\n'));
        m_pending.remove(0, end + 1);
        hand(lines);
    }
    void removeFirst(qsizetype count) override { m_pending.remove(0, count); }
    void clear() override { m_pending.clear(); }
    void flush()
    {
        if (!m_pending.isEmpty())
            hand({m_pending});
        m_pending.clear();
    }

  private:
    void hand(const QStringList& lines)
    {
        QStringList whole;
        for (QString line : lines) {
            while (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            if (line.isEmpty())
                continue;
            // Lines of several readers mix: each says whose it is.
            if (!m_records && !line.startsWith(m_reader))
                line = m_reader + QStringLiteral(": ") + line;
            whole << line;
        }
        const QMutexLocker lock(&m_shared.mutex);
        (m_records ? m_shared.termLines : m_shared.responseLines) << whole;
    }

    NetworkPoll::Shared& m_shared;
    bool m_records;
    QString m_reader;
    QString m_pending;
};

// Counts a reader's records as they arrive.
class RecordCount final : public PollProgress
{
  public:
    RecordCount(NetworkPoll::Shared& shared, int index) : m_shared(shared), m_index(index) {}
    void showProgress(const QString&) override {}
    void hideProgress() override {}
    void recordsArrived(int count) override
    {
        const QMutexLocker lock(&m_shared.mutex);
        m_shared.records += count - m_shared.states[size_t(m_index)].records;
        m_shared.states[size_t(m_index)].records = count;
    }

  private:
    NetworkPoll::Shared& m_shared;
    int m_index;
};

class NetworkPoll::Worker
{
  public:
    // The thread's loop: the next reader nobody has taken, until none is
    // left or the poll is stopped.
    static void run(Shared& shared)
    {
        for (;;) {
            if (shared.stop)
                break;
            const int index = shared.next.fetch_add(1);
            if (index >= shared.readers.size())
                break;
            pollOne(shared, index);
        }
        --shared.running;
    }

  private:
    static void pollOne(Shared& shared, int index)
    {
        const NetReaderRow& row = shared.readers.at(index);
        const QString label = QStringLiteral("Network reader ") + row.Name;
        shared.setStage(index, ReaderState::Stage::Connecting);

        // A context of the thread's own: the settings as copies, no
        // databases, an operator that asks nobody.
        ThreadOperator op;
        AppContext ctx(op, *shared.clock, shared.timing);
        ctx.CommSettings = shared.comm;
        ctx.CommSettings.Interface = TcpIp;
        // The byte trace, when one is asked for, is the run's one file: each
        // piece is appended whole, and each connection starts with its note.
        ctx.AppSettings = shared.app;
        ctx.TextFileSettings = shared.text;
        ctx.ProgramFolder = shared.programFolder;
        ctx.DataFolder = shared.dataFolder;
        ctx.CurrentNetReader = {row.Name, row.IPAddress, row.User, row.Password};
        ctx.StopRequested = false;
        // Stop reaches the thread's waits through its own events.
        QTimer stopWatch;
        QObject::connect(&stopWatch, &QTimer::timeout, [&] {
            if (shared.stop)
                ctx.StopRequested = true;
        });
        stopWatch.start(StopCheckMs);

        LineSink term(shared, true, label);
        LineSink response(shared, false, label);
        RecordCount count(shared, index);
        ReaderPollOutcome outcome;
        if (const QString first = sameReaderAs(shared, row, label); !first.isEmpty()) {
            // One reader under two names (a host name and its address, two
            // host names): polled once. Two polls of it at once would read
            // and erase one listing twice over.
            outcome.reader = label;
            outcome.problem =
                QStringLiteral("the same reader as ") + first + QStringLiteral(", polled under that name");
            response.append(label + QStringLiteral(" was not polled: ") + outcome.problem +
                            QStringLiteral(".\r\n"));
        } else {
            ReaderSession session(ctx);
            const auto connection = session.connectAndWait([&ctx] { return ctx.StopRequested; });
            if (connection == ReaderSession::Connection::Up) {
                shared.setStage(index, ReaderState::Stage::Polling);
                PollEngine engine(session, term, response, &count);
                engine.shareFile(*shared.file);
                outcome = engine.pollNetworkReader(label, shared.purge);
            } else {
                outcome.reader = label;
                outcome.problem = connectionProblem(connection, op, session, ctx.StopRequested);
                response.append(label + QStringLiteral(" was not polled: ") + outcome.problem +
                                QStringLiteral(".\r\n"));
                if (shared.purge)
                    outcome.erase = ReaderPollOutcome::Erase::NotErased;
            }
        }
        term.flush();
        response.flush();
        const QMutexLocker lock(&shared.mutex);
        ReaderState& state = shared.states[size_t(index)];
        state.stage = ReaderState::Stage::Done;
        state.outcome = outcome;
    }

    // The reader already polled on the line `row` reaches, by its label;
    // empty when `row` is the first on it (it takes the line).
    static QString sameReaderAs(Shared& shared, const NetReaderRow& row, const QString& label)
    {
        const QString line = NetLink::lineOf(row.IPAddress); // resolves the name: outside the lock
        if (line.isEmpty())
            return {};
        const QMutexLocker lock(&shared.mutex);
        const auto taken = shared.lines.constFind(line);
        if (taken != shared.lines.cend())
            return *taken;
        shared.lines.insert(line, label);
        return {};
    }

    static QString connectionProblem(ReaderSession::Connection connection, const ThreadOperator& op,
                                     ReaderSession& session, bool stopped)
    {
        switch (connection) {
        case ReaderSession::Connection::Up:
            break;
        case ReaderSession::Connection::NoReader:
            return QStringLiteral("the directory gives no IP address for it");
        case ReaderSession::Connection::Failed:
            if (stopped)
                return QStringLiteral("the poll was stopped before the reader was reached");
            return op.lastProblem.isEmpty()
                       ? QStringLiteral("the connection failed")
                       : QStringLiteral("the connection failed: ") + asClause(op.lastProblem);
        case ReaderSession::Connection::NoGreeting:
            return QStringLiteral("the reader took the connection but did not greet");
        case ReaderSession::Connection::LoginRefused: {
            const QString refusal = asClause(session.net().loginRefusal());
            return refusal.isEmpty()
                       ? QStringLiteral("the reader refused the login")
                       : QStringLiteral("the reader refused the login (") + refusal + QLatin1Char(')');
        }
        case ReaderSession::Connection::Unreachable:
            return QStringLiteral("the reader did not take the connection");
        }
        return {};
    }
};

int NetworkPoll::parallelSetting(const AppContext& ctx)
{
    bool ok = false;
    const int n = ctx.setting(setting::Communication, QStringLiteral("NetParallel"), QString()).toInt(&ok);
    return ok ? std::clamp(n, 1, MostParallel) : DefaultParallel;
}

int NetworkPoll::netTimeOutSetting(const AppContext& ctx)
{
    bool ok = false;
    const int ms = ctx.setting(setting::Communication, QStringLiteral("NetTimeOut"), QString()).toInt(&ok);
    return ok && ms > 0 ? ms : ctx.timing.netAttemptMs;
}

NetworkPoll::NetworkPoll(AppContext& ctx, TextSink& term, TextSink& response, PollProgress* progress)
    : m_ctx(ctx), m_term(term), m_response(response), m_progress(progress),
      m_shared(std::make_shared<Shared>())
{
    QObject::connect(&m_relay, &QTimer::timeout, [this] { relay(); });
}

NetworkPoll::~NetworkPoll()
{
    // No thread outlives the poll, also when its caller leaves early.
    m_shared->stop = true;
    joinThreads();
}

void NetworkPoll::start(const QList<NetReaderRow>& readers, bool purge, PollFileWriter& file)
{
    joinThreads();
    m_shared = std::make_shared<Shared>();
    Shared& s = *m_shared;
    s.readers = readers;
    s.purge = purge;
    s.file = &file;
    s.clock = &m_ctx.clock;
    s.timing = m_ctx.timing;
    s.timing.netAttemptMs = netTimeOutSetting(m_ctx);
    s.comm = m_ctx.CommSettings;
    s.app = m_ctx.AppSettings;
    s.text = m_ctx.TextFileSettings;
    s.programFolder = m_ctx.ProgramFolder;
    s.dataFolder = m_ctx.DataFolder;
    s.states.assign(size_t(readers.size()), {});
    m_shown.assign(size_t(readers.size()), {});
    m_recordsShown = 0;
    const int threads = int(std::min<qsizetype>(parallelSetting(m_ctx), readers.size()));
    s.running = threads;
    for (int i = 0; i < threads; ++i) {
        std::unique_ptr<QThread> thread(QThread::create([shared = m_shared] { Worker::run(*shared); }));
        thread->setObjectName(QStringLiteral("netpoll-%1").arg(i + 1));
        thread->start();
        m_threads.push_back(std::move(thread));
    }
    m_relay.start(RelayMs);
}

bool NetworkPoll::finished() const
{
    return m_shared->running.load() == 0;
}

void NetworkPoll::wait()
{
    while (!finished())
        pumpUntil([this] { return finished(); }, 1000);
    joinThreads();
    relay(); // the last lines
}

void NetworkPoll::joinThreads()
{
    for (auto& thread : m_threads)
        thread->wait();
    m_threads.clear();
    m_relay.stop();
}

void NetworkPoll::relay()
{
    if (m_stopCheck ? m_stopCheck() : m_ctx.StopRequested)
        m_shared->stop = true;
    QStringList term;
    QStringList response;
    std::vector<std::pair<int, ReaderState>> changed;
    int records = 0;
    {
        const QMutexLocker lock(&m_shared->mutex);
        term.swap(m_shared->termLines);
        response.swap(m_shared->responseLines);
        records = m_shared->records;
        for (size_t i = 0; i < m_shared->states.size() && i < m_shown.size(); ++i) {
            const ReaderState& now = m_shared->states[i];
            if (now.stage != m_shown[i].stage || now.records != m_shown[i].records) {
                m_shown[i] = now;
                changed.emplace_back(int(i), now);
            }
        }
    }
    for (const QString& line : std::as_const(term)) {
        AppendToLog(m_term, line + QStringLiteral("\r\n"));
        // The readers' threads have no communications log: their records go
        // to the caller's, as they are shown.
        LogAnswer(m_ctx, line.toLatin1());
    }
    for (const QString& line : std::as_const(response))
        AppendToLog(m_response, line + QStringLiteral("\r\n"));
    if (m_progress && records != m_recordsShown)
        m_progress->recordsArrived(records);
    m_recordsShown = records;
    if (m_stateChanged) {
        for (const auto& [index, state] : changed)
            m_stateChanged(index, state);
    }
}

QList<ReaderPollOutcome> NetworkPoll::outcomes() const
{
    QList<ReaderPollOutcome> list;
    const QMutexLocker lock(&m_shared->mutex);
    for (size_t i = 0; i < m_shared->states.size(); ++i) {
        const ReaderState& state = m_shared->states[i];
        if (state.stage == ReaderState::Stage::Done) {
            list << state.outcome;
            continue;
        }
        // Stopped before its turn came.
        ReaderPollOutcome skipped;
        skipped.reader = QStringLiteral("Network reader ") + m_shared->readers.at(qsizetype(i)).Name;
        skipped.problem = QStringLiteral("the poll was stopped before this reader");
        if (m_shared->purge)
            skipped.erase = ReaderPollOutcome::Erase::NotErased;
        list << skipped;
    }
    return list;
}

int NetworkPoll::recordsWritten() const
{
    int written = 0;
    for (const ReaderPollOutcome& o : outcomes())
        written += o.records;
    return written;
}

QString outcomeJson(const ReaderPollOutcome& outcome)
{
    QJsonObject o;
    o.insert(QStringLiteral("reader"), outcome.reader);
    o.insert(QStringLiteral("records"), outcome.records);
    o.insert(QStringLiteral("complete"), outcome.complete);
    o.insert(QStringLiteral("erase"), outcome.erase == ReaderPollOutcome::Erase::Erased      ? "erased"
                                      : outcome.erase == ReaderPollOutcome::Erase::NotErased ? "not erased"
                                                                                             : "not asked");
    o.insert(QStringLiteral("ok"), outcome.ok());
    o.insert(QStringLiteral("problem"), outcome.ok() ? QString() : outcome.problem);
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

} // namespace tikora
