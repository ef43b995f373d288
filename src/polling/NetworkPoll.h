#pragma once

#include "core/ReaderTables.h"
#include "core/Records.h"
#include "core/Timing.h"
#include "polling/PollEngine.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QThread;

namespace tikora {

class AppContext;
class PollFileWriter;
class TextSink;

// Polls network readers of the directory side by side: up to `NetParallel`
// at once, each on a thread of its own with its own connection, line claim
// and log-in, so that a reader that is switched off costs its wait once,
// beside the others. Each reader is polled by a PollEngine of its own (the
// one listing of the program: "lr", "l" until END, retries, erase only after
// the checks), on a context of its own that holds copies of the settings:
// the threads never touch the settings database, the companion database or
// the operator. Their records go to the run's one PollFileWriter; what they
// show goes, whole lines at a time, to the sinks on the caller's thread.
//
// The caller's thread keeps processing events while the readers are polled
// (wait() pumps, or the caller's own waits do, as when an RS485 chain is
// polled beside them): that is where the readers' lines are shown and Stop
// (StopRequested) is passed on to every reader. No thread outlives the poll.
class NetworkPoll final
{
    Q_DISABLE_COPY_MOVE(NetworkPoll)
  public:
    // Communication/NetParallel: readers polled at once (1: one by one).
    static constexpr int DefaultParallel = 8;
    static constexpr int MostParallel = 64;
    static int parallelSetting(const AppContext& ctx);
    // Communication/NetTimeOut: one wait for a network reader's answer in
    // milliseconds (the network wait is three of them); Timing's by default.
    static int netTimeOutSetting(const AppContext& ctx);

    // How one reader stands, for a window that lists them.
    struct ReaderState
    {
        enum class Stage { Waiting, Connecting, Polling, Done };
        Stage stage = Stage::Waiting;
        int records = 0;
        ReaderPollOutcome outcome; // once Done
    };
    using StateChanged = std::function<void(int index, const ReaderState& state)>;

    // `term` receives the records, `response` the progress and error lines,
    // each prefixed with nothing (records) or the reader (lines of its own).
    NetworkPoll(AppContext& ctx, TextSink& term, TextSink& response, PollProgress* progress = nullptr);
    ~NetworkPoll();

    // What tells the readers to stop, asked on the caller's thread; by
    // default StopRequested. A run that polls a chain beside them, whose poll
    // sets StopRequested when it ends, passes its own.
    void setStopCheck(std::function<bool()> stop) { m_stopCheck = std::move(stop); }
    // Called on the caller's thread whenever a reader's state changed.
    void onStateChanged(StateChanged handler) { m_stateChanged = std::move(handler); }

    // Starts polling `readers` into `file` (opened by the caller) and returns
    // at once. `purge` erases each reader whose whole listing is in the file.
    void start(const QList<NetReaderRow>& readers, bool purge, PollFileWriter& file);
    // Waits until every reader has been polled, processing events.
    void wait();
    bool finished() const;
    // One outcome per reader asked, in the order given (after wait()).
    QList<ReaderPollOutcome> outcomes() const;
    int recordsWritten() const;

    // What the threads and the caller's thread share (NetworkPoll.cpp).
    struct Shared;

  private:
    class Worker;
    void relay();
    void joinThreads();

    AppContext& m_ctx;
    TextSink& m_term;
    TextSink& m_response;
    PollProgress* m_progress;
    StateChanged m_stateChanged;
    std::function<bool()> m_stopCheck;
    std::shared_ptr<Shared> m_shared;
    std::vector<std::unique_ptr<QThread>> m_threads;
    QTimer m_relay; // on the caller's thread: lines shown, Stop passed on
    std::vector<ReaderState> m_shown;
    int m_recordsShown = 0;
};

// What a window shows of a poll of several network readers, reader by
// reader; called on the poll's caller's thread.
class NetPollObserver
{
  public:
    virtual ~NetPollObserver() = default;
    // The readers about to be polled, in order (their directory names).
    virtual void readersAsked(const QStringList& names) = 0;
    virtual void readerChanged(int index, const NetworkPoll::ReaderState& state) = 0;
};

// The summary of one reader as a JSON object on one line, for monitoring:
// {"reader":"Network reader gate","records":12,"complete":true,"erase":"erased","ok":true,"problem":""}
QString outcomeJson(const ReaderPollOutcome& outcome);

} // namespace tikora
