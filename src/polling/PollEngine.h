#pragma once

#include <QFile>
#include <QList>
#include <QString>
#include <memory>

namespace tikora {

class AppContext;
class TextSink;

// What the Cancel window shows while a poll runs.
class PollProgress
{
  public:
    virtual ~PollProgress() = default;
    virtual void showProgress(const QString& label) = 0;
    virtual void recordsArrived(int count) = 0;
    virtual void hideProgress() = 0;
};

// The poll engine behind the poll window and `tikora-cli poll`: collects the
// transaction records of the selected reader or of all readers into the day's
// poll file, and erases reader memory.
//
// Nothing polled is lost: every record is in the poll file before the next
// command goes to the reader, and a reader is told to erase its records only
// when all of its listing is in the file and the file is on the disk.
class PollEngine final
{
    Q_DISABLE_COPY_MOVE(PollEngine)
  public:
    struct ReaderEntry
    {
        QString ID;
        qint16 Address = 0;
    };

    // `txtTerm` receives the records, `txtResponse` progress and error lines.
    PollEngine(AppContext& ctx, TextSink& txtTerm, TextSink& txtResponse, PollProgress* progress = nullptr);
    ~PollEngine();

    // The reader choice of the window: "Selected Reader" or "All Readers".
    bool allReaders = false;

    // Poll & Purge and Purge exist for the modes that store records (DC, STA).
    bool purgeAvailable() const;

    // The three buttons.
    void Poll();
    void PollAndPurge();
    void Purge();

    // The Reader table by ascending address.
    bool GetRecordset();
    bool OpenPollFile();
    void PollSTA(bool PollAPurge);
    void PollReader(int PollMsg, bool PollAPurge);
    void PollSingleAddr(qint16 Addr, bool PollAPurge);
    void PollJSingleAddress(qint16 Addr);
    void PollIReader(bool PollAPurge);
    void PollJSerial();
    void PollJIReader();
    void PollSAIReader();
    void PollSASerial();

    QString PollFilePath;
    bool pollFileOpen() const { return m_pollFile != nullptr; }
    // Records written to the poll file by the last poll.
    int recordsWritten() const { return m_written; }
    // Whether a poll or purge runs now (the window must not close under it).
    bool running() const { return m_running; }
    const QList<ReaderEntry>& readers() const { return m_readers; }

  private:
    enum class JResult { Done, SendFailed };

    void runPoll(bool purge);
    void runVariant(bool purge);
    void closePollFile();
    void importPollFile(bool requireRecords);
    // One record received: shown, and written unless it is the end marker.
    // Returns whether it was the end marker.
    bool takeRecord(const QByteArray& answer, int kind);
    void takeListenedRecord(const QByteArray& answer, int kind);
    bool writeRecord(const QString& text);
    // Whether the reader may be told to erase; otherwise says why.
    bool mayErase(const QString& reader);
    JResult pollJOnce(qint16 Addr);
    void respond(const QString& line);
    void notRespondingLine(qint16 Addr, const QString& failure);

    AppContext& m_ctx;
    TextSink& m_term;
    TextSink& m_response;
    PollProgress* m_progress;
    std::unique_ptr<QFile> m_pollFile; // PollFileNumber
    QList<ReaderEntry> m_readers;
    bool m_done = false;
    bool m_running = false;
    bool m_listingLost = false; // a record of the current listing is not in the poll file
    QString m_notErased;        // why a reader was not erased, for the operator
    int m_written = 0;
    int m_arrived = 0;
};

} // namespace tikora
