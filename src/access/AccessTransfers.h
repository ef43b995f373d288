#pragma once

#include "session/LineLock.h"

#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace tikora {

class AccessLists;
class AppContext;
class ReaderSession;
class TextSink;
struct ReaderTarget;

// What the Cancel window shows while a transfer runs.
class TransferProgress
{
  public:
    virtual ~TransferProgress() = default;
    virtual void showProgress(const QString& label) = 0;
    virtual void linesDone(int count) = 0;
    virtual void hideProgress() = 0;
};

// How one reader's part of a transfer ended.
struct ReaderTransfer
{
    QString reader;        // "the reader", "the reader at address 005", "the network reader"
    int lines = 0;         // lines to send, or entries read back
    int reached = 0;       // lines the reader answered
    bool complete = false; // every line went, or the list came to its end
    QString problem;
};

// The access-list transfers of the access-control window and of tikora-cli:
// schedules and people written into the selected reader or every reader of
// the RS485 list, the list and one schedule read back, the lists erased.
//
// Every exchange takes the line and reads a whole answer. A transfer that is
// stopped or fails part-way says in the log how many lines reached each
// reader; the walk over all readers serves each reader from the file's
// first line and skips list rows without a reader address.
class AccessTransfers final
{
    Q_DISABLE_COPY_MOVE(AccessTransfers)
  public:
    // No reader holds a longer list; a read-out that goes on is broken.
    static constexpr int MaxListEntries = 100000;

    AccessTransfers(ReaderSession& session, AccessLists& lists, TextSink& txtTerm, TextSink& txtResponse,
                    TransferProgress* progress = nullptr);
    ~AccessTransfers();

    // The reader choice: "Selected Reader" or "All Readers" (RS485 only).
    bool allReaders = false;
    bool running() const { return m_running; }
    // The list read-out met the reader's end marker (true when none runs).
    bool EndOfList = true;

    // --- the window's commands ------------------------------------------
    // Schedule List under "Upload to Reader": the checked schedules.
    void uploadSchedules();
    // Employee (Member) List under "Upload to Reader": the checked people,
    // their schedules first when the operator agrees.
    void uploadPeople();
    // The same without the question (the command line).
    void uploadPeople(bool withSchedules);
    // Employee (Member) List under "Download from Reader".
    void downloadList();
    // Schedule List under "Download from Reader": asks for the number.
    void downloadSchedule();
    // Purge Reader: asks first.
    void purge();

    // --- the transfers ----------------------------------------------------
    void SendScheduleFile(const QString& path);
    void SendEmployeeFile(const QString& path);
    void ReadListsFromReaders(const QString& path);
    void ReadSchedule(int number, const QString& path);
    void PurgeLists();

    // One entry per reader the last transfer served (empty when it never
    // reached the line); whether each of them came out whole.
    const QList<ReaderTransfer>& outcomes() const { return m_outcomes; }
    // People of the last person upload whose ID no reader can take.
    int refusedPeople() const { return m_refused; }
    bool allOk() const;

  private:
    enum class Kind { Cards, Schedules };

    void sendFile(const QString& path, Kind kind);
    ReaderTransfer sendLines(const ReaderTarget& reader, const QStringList& lines, Kind kind);
    ReaderTransfer readList(const ReaderTarget& reader);
    void readScheduleFrom(const ReaderTarget& reader, const QString& number);
    // After an erase that the reader does not answer: the list's first entry is its end.
    bool listIsEmpty(const ReaderTarget& reader);
    // What the transfer's link needs: connected, or the port open.
    LineLock::Ready readiness() const;
    void WriteSchToTerm(int addr, const QString& schNo, const QByteArray& response);
    // The addresses of the RS485 list; nothing when it cannot be read.
    std::optional<QList<qint16>> listAddresses(TextSink& log);
    bool sendTo(const ReaderTarget& reader, const QByteArray& command);
    void reportPartial(const ReaderTransfer& t, const QString& what);
    bool openOutput(const QString& path);
    void writeOutput(const QString& line);
    void begin(const QString& label);
    void end();

    ReaderSession& m_session;
    AppContext& m_ctx;
    AccessLists& m_lists;
    TextSink& m_term;
    TextSink& m_response;
    TransferProgress* m_progress;
    std::unique_ptr<QFile> m_output;
    QList<ReaderTransfer> m_outcomes;
    bool m_running = false;
    int m_done = 0;
    int m_refused = 0;
};

} // namespace tikora
