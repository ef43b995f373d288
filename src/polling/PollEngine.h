#pragma once

#include <QFile>
#include <QList>
#include <QString>
#include <memory>

#include "polling/PollFileWriter.h"
#include "protocol/CleanResponse.h"

#include <optional>

namespace tikora {

class AppContext;
class NetPollObserver;
class ReaderSession;
class TextSink;
struct Answer;
struct ReaderTarget;
enum class WithoutEnd;

// What the Cancel window shows while a poll runs.
class PollProgress
{
  public:
    virtual ~PollProgress() = default;
    virtual void showProgress(const QString& label) = 0;
    virtual void recordsArrived(int count) = 0;
    virtual void hideProgress() = 0;
};

// How the poll of one reader ended, for the summary at the end of a run.
struct ReaderPollOutcome
{
    enum class Erase { NotAsked, Erased, NotErased };
    QString reader;        // "Reader at address 002", "Reader", "Network reader"
    int records = 0;       // records written to the poll file
    bool complete = false; // the whole listing came (STA, DC), or the reader answered (J, SA)
    Erase erase = Erase::NotAsked;
    // Why the poll is not complete or the reader not erased, as a clause
    // without its full stop: "the reader is not responding".
    QString problem;
    bool ok() const { return complete && erase != Erase::NotErased; }
};

// One reader's line of a poll summary, the same in the window and on the
// command line: "Reader at address 002: 2 records, poll not complete, not
// erased: the reader is not responding."
QString outcomeLine(const ReaderPollOutcome& outcome);

// A reason as a clause of a longer sentence: one line, no full stop, and a
// capital only where a proper sentence began it ("the reader is not
// responding" from "The reader is not responding.").
QString asClause(QString text);

// The poll engine behind the poll window and `tikora-cli poll`: collects the
// transaction records of the selected reader or of all readers into the day's
// poll file, and erases reader memory.
//
// Nothing polled is lost: every record is in the poll file before the next
// command goes to the reader, and a reader is told to erase its records only
// when its whole listing, up to an answer that is the end marker, is in the
// file and the file is on the disk. An answer that is not a record (silence,
// a refusal, noise, a cut or overlong answer) is retried a few times, then
// ends that reader's listing as broken: it is never written as a punch.
class PollEngine final
{
    Q_DISABLE_COPY_MOVE(PollEngine)
  public:
    struct ReaderEntry
    {
        QString ID;
        qint16 Address = 0;
    };

    // Retries of a failed answer within one listing before it counts as broken.
    static constexpr int ListingRetries = 3;
    // No reader holds more records than this; a listing that goes on is broken.
    static constexpr int MaxListingRecords = 200000;

    // `txtTerm` receives the records, `txtResponse` progress and error lines.
    PollEngine(ReaderSession& session, TextSink& txtTerm, TextSink& txtResponse,
               PollProgress* progress = nullptr);
    ~PollEngine();

    // The reader choice of the window: "Selected Reader" or "All Readers"
    // (on TCP/IP: every network reader of the directory, side by side).
    bool allReaders = false;
    // Told how each network reader of an all-readers poll on TCP/IP stands.
    NetPollObserver* netObserver = nullptr;

    // Poll & Purge and Purge exist for the modes that store records (DC, STA).
    bool purgeAvailable() const;

    // The three buttons.
    void Poll();
    void PollAndPurge();
    void Purge();
    // Poll (`purge` false) or Poll & Purge once the operator has agreed
    // elsewhere: a run that polls the chain beside network readers asks once
    // for all of them.
    void PollAgreed(bool purge);

    // One network reader of a poll of several (NetworkPoll), on the
    // session's connected reader named `label` ("Network reader gate"): its
    // listing into the shared poll file and, with `purge`, its erase once its
    // records are safely in the file. How it went.
    ReaderPollOutcome pollNetworkReader(const QString& label, bool purge);

    // The Reader table by ascending address.
    bool GetRecordset();
    // The erase questions' line naming the reader(s) to be erased.
    QString eraseTargetLine() const;
    bool OpenPollFile();
    void PollSTA(bool PollAPurge);
    void PollReader(AnswerKind PollMsg, bool PollAPurge);
    void PollSingleAddr(qint16 Addr, bool PollAPurge);
    void PollJSingleAddress(qint16 Addr);
    void PollIReader(bool PollAPurge);
    // Every network reader of the directory, NetParallel at once (NetworkPoll).
    void PollNetworkReaders(bool PollAPurge);
    void PollJSerial();
    void PollJIReader();
    void PollSAIReader();
    void PollSASerial();

    QString PollFilePath;
    bool pollFileOpen() const { return m_file->isOpen(); }
    // Polls of a run that share one poll file (the network readers polled
    // side by side, and the chain beside them) write through `writer`, which
    // the run opens and closes; the engine writes no file of its own then.
    void shareFile(PollFileWriter& writer);
    // Records written to the poll file by the last poll.
    int recordsWritten() const { return m_written; }
    // Whether the last poll's file is to be imported into a companion
    // database (its caller converts and imports it): the poll wrote records,
    // or it was a Poll & Purge whose file is set.
    bool importDue() const { return m_importDue; }
    // Why the poll file can no longer be trusted to hold this poll's records
    // (another program changed it); empty while it can.
    const QString& pollFileProblem() const { return m_fileProblem; }
    // Whether a poll or purge runs now (the window must not close under it).
    bool running() const { return m_running; }
    const QList<ReaderEntry>& readers() const { return m_readers; }
    // One entry per reader the last poll or purge asked (empty when it never
    // reached the line).
    const QList<ReaderPollOutcome>& outcomes() const { return m_outcomes; }
    // Whether the last run reached every reader it was to ask and each of
    // them came out well.
    bool allReadersOk() const;

  private:
    enum class JResult { Done, SendFailed };
    enum class ListingEnd { Complete, Stopped, Broken, SendFailed };

    // Whether the run's readers are reached by a walk that opens its line
    // itself (then the buttons do not check the link first).
    bool walksOwnLine() const;
    void runPoll(bool purge);
    void runVariant(bool purge);
    void closePollFile();
    void importPollFile(bool requireRecords);
    // Reads one reader's listing ("lr", then "l" until END) into the poll
    // file. The target tells how it travels: unaddressed on the serial line,
    // in addressed frames (RS485), or over the network connection.
    ListingEnd readListing(const ReaderTarget& target, AnswerKind kind, QString* why);
    bool sendListCommand(const ReaderTarget& target, const QByteArray& command);
    Answer receiveListAnswer(const ReaderTarget& target, WithoutEnd withoutEnd);
    // Sends the erase after a listing when everything allows it; records the outcome.
    void finishListing(ListingEnd end, const QString& why, bool purge, const ReaderTarget& target);
    // One record received: shown and written.
    void takeRecord(const QByteArray& answer, AnswerKind kind);
    void takeListenedRecord(const QByteArray& answer, AnswerKind kind);
    // An answer that is not taken: shown in the response box and the log.
    void showRejected(const QString& who, const QString& why, const QByteArray& answer);
    bool writeRecord(const QString& text);
    // Whether the reader may be told to erase; otherwise says why.
    bool mayErase(QString* why);
    // Whether the day's poll file path still names the file this poll wrote,
    // holding everything written up to the last record; otherwise notes why
    // in m_fileProblem (once: the file stays untrusted for the run).
    bool pollFileIntact();
    JResult pollJOnce(qint16 Addr);
    // Takes what a reader that sends by itself (J, SA) sends, until Stop.
    void listen(const ReaderTarget& target, AnswerKind kind);
    void respond(const QString& line);
    void notRespondingLine(qint16 Addr, const QString& failure);
    // A reader left with its records, for the notice at the end of the run.
    void noteNotErased(const ReaderPollOutcome& outcome, const QString& why);
    ReaderPollOutcome& beginOutcome(const QString& reader);
    // How the summary and the response lines name the target's reader.
    QString labelOf(const ReaderTarget& target) const;

    ReaderSession& m_session;
    AppContext& m_ctx;
    TextSink& m_term;
    TextSink& m_response;
    PollProgress* m_progress;
    PollFileWriter m_ownFile;                      // PollFileNumber
    PollFileWriter* m_file = &m_ownFile;           // this one, or the run's shared one
    std::optional<PollFileWriter::Written> m_last; // the last record line this engine wrote
    QString m_fileProblem;
    QList<ReaderEntry> m_readers;
    QList<ReaderPollOutcome> m_outcomes;
    bool m_done = false;
    bool m_running = false;
    bool m_listingLost = false; // a record of the current listing is not in the poll file
    QStringList m_notErased;    // why readers were not erased, for the operator
    int m_written = 0;
    bool m_listingEnded = false; // a reader said END: its (empty) listing counts for the import
    int m_arrived = 0;
    int m_expectedReaders = 0; // readers the run was to ask
    bool m_importDue = false;
    QString m_netLabel; // the network reader's name in a poll of several
};

} // namespace tikora
