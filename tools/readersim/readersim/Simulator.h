#pragma once

#include "readersim/Reader.h"
#include "readersim/Scenario.h"

#include <QObject>
#include <QRecursiveMutex>

#include <functional>
#include <memory>
#include <vector>

namespace readersim {

class NetworkReader;
class SerialLine;

// All readers of a test or of the demo: serial lines on pseudo-terminals and network readers on
// TCP ports of 127.0.0.1.
//
// Event-driven: it answers while the thread it lives on processes events. Use it on the test's own
// thread (the test pumps events while the program under test waits), or on a thread of its own
// through SimulatorThread. Every public function may be called from any thread: the inspection
// functions copy under a lock; the ones that open or close lines and ports run on the simulator's
// thread and block until done. A simulator moved to a thread with moveToThread() works too; delete it
// on that thread (connect QThread::finished to deleteLater).
class Simulator final : public QObject
{
    Q_OBJECT
  public:
    explicit Simulator(QObject* parent = nullptr);
    ~Simulator() override;
    Q_DISABLE_COPY_MOVE(Simulator)

    // --- Starting -------------------------------------------------------------------------------
    // Opens every line and port of the scenario. False (with the reason) when one cannot be opened.
    bool start(const Scenario& scenario, QString* error = nullptr);
    bool loadScenarioFile(const QString& path, QString* error = nullptr,
                          std::optional<quint32> seedOverride = std::nullopt);
    // Returns the slave device path ("" on failure).
    QString addSerialLine(const LineConfig& line, QString* error = nullptr);
    // Returns the TCP port (0 on failure).
    quint16 addNetworkReader(const NetworkConfig& reader, QString* error = nullptr);
    quint32 seed() const { return m_seed; }
    void setSeed(quint32 seed) { m_seed = seed; }

    QStringList lineNames() const;
    QStringList networkNames() const;
    QStringList readerNames() const;
    QString devicePath(const QString& line) const;
    quint16 port(const QString& networkReader) const;

    // --- Driving --------------------------------------------------------------------------------
    // Changes a reader under the lock, on any thread. False when there is no such reader.
    bool modifyReader(const QString& reader, const std::function<void(ReaderState&)>& change);
    bool setFaults(const QString& reader, const Faults& faults);
    bool addRecords(const QString& reader, const QList<Record>& records);
    bool generateRecords(const QString& reader, int count, int cards = 25);
    bool swipe(const QString& reader, const QString& cardData); // a card read now, by the reader's clock
    bool setClock(const QString& reader, const QDateTime& time, bool running = true, int weekday = 0);
    bool powerCycle(const QString& reader);
    void setPacing(const QString& line, bool on);
    void closeLine(const QString& line);
    QString reopenLine(const QString& line); // a fresh pseudo-terminal (new path); "" on failure
    void dropConnections(const QString& networkReader);

    // --- Inspection ----------------------------------------------------------------------------
    QByteArray bytesReceived(const QString& lineOrNetworkReader) const;
    QByteArray bytesSent(const QString& lineOrNetworkReader) const;
    void clearTraffic(const QString& lineOrNetworkReader);
    QList<CommandRecord> commands(const QString& reader) const;
    QList<QByteArray> commandTexts(const QString& reader) const;
    QStringList changes(const QString& reader) const;
    void clearLog(const QString& reader);
    ReaderState readerState(const QString& reader) const;
    int recordsLeft(const QString& reader) const;
    int acksReceived(const QString& reader) const;
    int missedAcks(const QString& reader) const;
    int strayAcks(const QString& line) const; // ACKs on a line that no reader waited for
    bool lineOpen(const QString& line) const;
    bool hostPresent(const QString& line) const;   // the program has the slave side open
    int hostBaud(const QString& line) const;       // the speed the program set on the line
    bool hostOddParity(const QString& line) const; // the program set odd parity (even looks like none)
    int connectionCount(const QString& networkReader) const;
    bool loggedIn(const QString& networkReader) const;

  signals:
    void commandHandled(const QString& reader, const QByteArray& text);
    // A change of a reader's state, in the words of changes().
    void readerChanged(const QString& reader, const QString& what);
    void lineClosed(const QString& line);
    void connectionClosed(const QString& networkReader);

  private:
    void runHere(const std::function<void()>& work);
    Reader* reader(const QString& name) const;
    SerialLine* line(const QString& name) const;
    NetworkReader* network(const QString& name) const;
    Reader* createReader(const ReaderState& state);

    mutable QRecursiveMutex m_mutex;
    quint32 m_seed = 1;
    std::vector<std::unique_ptr<Reader>> m_readers;
    QList<SerialLine*> m_lines;
    QList<NetworkReader*> m_network;
};

} // namespace readersim
