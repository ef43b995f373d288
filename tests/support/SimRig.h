#pragma once

#include "TestHome.h"
#include "readersim/SimulatorThread.h"

#include <memory>

namespace tikora {
class ReaderSession;
} // namespace tikora

namespace tikora::test {

// A program folder wired to simulated readers: one reader on an RS232 line,
// readers at addresses on an RS485 line, or one network reader on a loopback
// TCP port. The simulator runs on a thread of its own; the program side is
// one reader session, as in the program.
class SimRig final
{
    Q_DISABLE_COPY_MOVE(SimRig)
  public:
    enum class Line { RS232, RS485, Tcp };

    // `addresses`: the RS485 readers (named "R<address>"); otherwise one reader "R".
    explicit SimRig(Line line, readersim::ReaderMode mode = readersim::ReaderMode::STA,
                    const QList<int>& addresses = {1, 2});
    ~SimRig();

    readersim::Simulator& sim() const { return *m_thread.simulator(); }
    // The line or network reader whose traffic the tests read.
    QString trafficName() const { return m_line == Line::Tcp ? QStringLiteral("R") : QStringLiteral("line"); }
    // The reader that answers at `address` (RS485) or the only reader.
    static QString readerName(int address = -1);
    QString devicePath() const { return m_device; }
    quint16 tcpPort() const { return m_port; }
    Line line() const { return m_line; }

    // Writes the settings for the line (RS485: `address` as the default
    // reader, -2 for none), starts the context and builds the session; opens
    // the port, or on TCP/IP connects and logs in (unless `connect` is
    // false). Returns whether all of it worked.
    bool start(int address = -1, bool connect = true);
    // Only writes the settings (for a program run in another process).
    bool prepare(int address = -1);
    // Puts the readers at `addresses` into the RS485 reader list as "A",
    // "B", ... in the settings database (seen by a program run in another
    // process too).
    bool listReaders(const QList<int>& addresses = {1, 2});
    AppContext& ctx() const { return *home.ctx; }
    ReaderSession& session() const { return *m_session; }
    ScriptedOperator& op() { return home.op; }

    // What the readers received since the last clearTraffic().
    QByteArray received() const;
    void clearTraffic();

    TestHome home;

  private:
    Line m_line;
    readersim::SimulatorThread m_thread;
    QString m_device;
    quint16 m_port = 0;
    std::unique_ptr<ReaderSession> m_session;
};

// The application's mode number for a simulated reader's mode.
int appMode(readersim::ReaderMode mode);

} // namespace tikora::test
