/*
 * Builds simulated readers and the matching settings for one line kind, then starts the program
 * context and a reader session against them. The constructor starts the simulator thread and
 * registers the readers; prepare writes the communication settings; start adds home.start, the
 * session and, when asked, the connection; received and clearTraffic read and reset what the
 * simulator saw.
 */
#include "SimRig.h"

#include "core/Settings.h"
#include "core/SettingsStore.h"
#include "core/Wait.h"
#include "session/ReaderSession.h"

#include <QSqlQuery>

namespace tikora::test {

int appMode(readersim::ReaderMode mode)
{
    switch (mode) {
    case readersim::ReaderMode::J:
        return ModeJ;
    case readersim::ReaderMode::DC:
        return ModeDC;
    case readersim::ReaderMode::STA:
        return ModeSTA;
    case readersim::ReaderMode::SA:
        return ModeSA;
    }
    return ModeSTA;
}

QString SimRig::readerName(int address)
{
    // -1 gives "R"; address 3 gives "R3", the same names the constructor gives the RS485 readers.
    return address < 0 ? QStringLiteral("R") : QStringLiteral("R%1").arg(address);
}

SimRig::SimRig(Line line, readersim::ReaderMode mode, const QList<int>& addresses) : m_line(line)
{
    m_thread.start();
    // Every reader starts from these settings: the clock held still and the type following the
    // line, the network type for TCP and the serial type otherwise.
    readersim::ReaderState base;
    base.mode = mode;
    base.type = line == Line::Tcp ? readersim::ReaderType::Wlx100 : readersim::ReaderType::Kvt;
    base.clockRunning = false;
    QString error;
    if (line == Line::Tcp) {
        readersim::NetworkConfig config;
        config.name = readerName();
        config.reader = base;
        m_port = sim().addNetworkReader(config, &error);
        if (m_port == 0)
            qFatal("simulator: %s", qPrintable(error));
    } else {
        readersim::LineConfig config;
        config.name = QStringLiteral("line");
        config.kind = line == Line::RS485 ? readersim::LineKind::RS485 : readersim::LineKind::RS232;
        if (line == Line::RS485) {
            // Each address gets its own addressed reader, so {1, 2} gives R1 and R2.
            for (int address : addresses) {
                readersim::ReaderState reader = base;
                reader.name = readerName(address);
                reader.addressing = true;
                reader.address = address;
                config.readers << reader;
            }
        } else {
            readersim::ReaderState reader = base;
            reader.name = readerName();
            config.readers << reader;
        }
        m_device = sim().addSerialLine(config, &error);
        if (m_device.isEmpty())
            qFatal("simulator: %s", qPrintable(error));
    }
    // Written now, before any start(): the mode number from appMode, and Type 1 for TCP or 0 for
    // serial.
    home.put(setting::Application, QStringLiteral("Mode"), QString::number(appMode(mode)));
    home.put(setting::Application, QStringLiteral("Type"),
             line == Line::Tcp ? QStringLiteral("1") : QStringLiteral("0"));
}

SimRig::~SimRig()
{
    // The session is released while the simulator thread still runs, so it never outlives the
    // other end of its line.
    m_session.reset();
    m_thread.stop();
}

bool SimRig::prepare(int address)
{
    const QString interface = QString::number(m_line == Line::RS232   ? RS232
                                              : m_line == Line::RS485 ? RS485
                                                                      : TcpIp);
    home.put(setting::Communication, QStringLiteral("Interface"), interface);
    home.put(setting::Communication, QStringLiteral("PollTimeOut"), QStringLiteral("100"));
    home.put(setting::Communication, QStringLiteral("PollDelay"), QStringLiteral("50"));
    home.put(setting::Communication, QStringLiteral("MachineSpeed"), QStringLiteral("1"));
    if (m_line == Line::Tcp) {
        const QString ip = QStringLiteral("127.0.0.1:%1").arg(m_port);
        home.put(setting::Reader, QStringLiteral("DefaultIAddr"), ip);
        SettingsStore store;
        // A non-empty result from open is an error, the same test TestHome::put makes.
        if (store.open(home.databasePath()))
            return false;
        QSqlQuery insert(store.db());
        insert.prepare(QStringLiteral("INSERT INTO \"Internet Reader\" (\"Name\", \"IP Address\", \"User\", "
                                      "\"password\") VALUES (?, ?, ?, ?)"));
        insert.addBindValue(QStringLiteral("Front door"));
        insert.addBindValue(ip);
        insert.addBindValue(QStringLiteral("wlx"));
        insert.addBindValue(QStringLiteral("tulipbay"));
        if (!insert.exec())
            return false;
    } else {
        // Serial lines always use port 1, whose device field is set to the simulator's device
        // path.
        home.put(setting::Communication, QStringLiteral("Port"), QStringLiteral("1"));
        home.put(setting::Communication, setting::portDeviceField(1), m_device);
        if (m_line == Line::RS485)
            home.put(setting::Reader, QStringLiteral("DefaultAddr"), QString::number(address));
    }
    return true;
}

bool SimRig::start(int address, bool connect)
{
    // The settings must be in place before home.start(), so prepare runs first and any failure
    // stops here.
    if (!prepare(address) || !home.start())
        return false;
    m_session = std::make_unique<ReaderSession>(*home.ctx);
    if (connect) {
        if (m_line == Line::Tcp) {
            if (m_session->connectAndWait() != ReaderSession::Connection::Up)
                return false;
            // Up alone is not enough: the loop waits, with a limit of 10000, until the simulator
            // reports the reader logged in.
            if (!pumpUntil([this] { return sim().loggedIn(readerName()); }, 10000))
                return false;
            // Drops the boxes shown while connecting, so tests see only their own.
            home.op.clear();
        } else {
            // Opening an RS485 line greets the readers with ACKs; the tests look at what follows.
            if (!m_session->OpenPort())
                return false;
            // Waiting for at least two received bytes lets the greeting finish before clearTraffic
            // below wipes it.
            if (m_line == Line::RS485 && !pumpUntil([this] { return received().size() >= 2; }, 5000))
                return false;
        }
    }
    // Clearing also runs when connect is false, so received() starts empty either way.
    clearTraffic();
    return true;
}

bool SimRig::listReaders(const QList<int>& addresses)
{
    SettingsStore store;
    if (store.open(home.databasePath()))
        return false;
    QSqlQuery insert(store.db());
    insert.prepare(QStringLiteral("INSERT INTO Reader (ID, Address) VALUES (?, ?)"));
    for (qsizetype i = 0; i < addresses.size(); ++i) {
        // IDs follow position: {1, 2} inserts ("A", 1) and ("B", 2).
        insert.addBindValue(QString(QChar(char16_t(u'A' + i))));
        insert.addBindValue(addresses.at(i));
        if (!insert.exec())
            return false;
    }
    return true;
}

QByteArray SimRig::received() const
{
    return sim().bytesReceived(trafficName());
}

void SimRig::clearTraffic()
{
    sim().clearTraffic(trafficName());
    // Each reader's own log is cleared too, not only the traffic of the line or network reader.
    for (const QString& reader : sim().readerNames())
        sim().clearLog(reader);
}

} // namespace tikora::test
