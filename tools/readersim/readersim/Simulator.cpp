/*
 * Holds every simulated reader together with the serial lines and network ports that serve them,
 * all sharing one recursive mutex. Readers are owned through unique pointers; lines and ports are
 * children that keep raw Reader pointers. Methods that create, open or close lines and ports go
 * through runHere(), so sockets and notifiers belong to the simulator's thread. Query and change
 * methods lock the mutex, look the target up by name and return a neutral value such as -1, 0,
 * false or empty for unknown names. start() builds everything from a parsed Scenario, and
 * loadScenarioFile() reads and parses a file first.
 */
#include "readersim/Simulator.h"

#include "readersim/NetworkReader.h"
#include "readersim/RecordGenerator.h"
#include "readersim/SerialLine.h"

#include <QFile>
#include <QThread>

namespace readersim {

Simulator::Simulator(QObject* parent) : QObject(parent) {}

// The readers are destroyed only after this body ends, so no line or port is left holding a
// pointer to a deleted reader.
Simulator::~Simulator()
{
    // Lines and ports refer to the readers: they go first.
    qDeleteAll(m_lines);
    m_lines.clear();
    qDeleteAll(m_network);
    m_network.clear();
}

// A call from another thread blocks until the work has run on the simulator's thread, so that
// thread's event loop must be running.
void Simulator::runHere(const std::function<void()>& work)
{
    if (QThread::currentThread() == thread())
        work();
    else
        QMetaObject::invokeMethod(this, work, Qt::BlockingQueuedConnection);
}

// A linear search by name that returns the first match; callers hold the mutex or run on the owner
// thread.
Reader* Simulator::reader(const QString& name) const
{
    for (const auto& r : m_readers) {
        if (r->name() == name)
            return r.get();
    }
    return nullptr;
}

SerialLine* Simulator::line(const QString& name) const
{
    for (SerialLine* l : m_lines) {
        if (l->name() == name)
            return l;
    }
    return nullptr;
}

NetworkReader* Simulator::network(const QString& name) const
{
    for (NetworkReader* n : m_network) {
        if (n->name() == name)
            return n;
    }
    return nullptr;
}

Reader* Simulator::createReader(const ReaderState& state)
{
    // Each reader's seed comes from the scenario seed and the reader's name, so every reader has
    // its own repeatable stream.
    m_readers.push_back(std::make_unique<Reader>(state, readerSeed(m_seed, state.name)));
    Reader* created = m_readers.back().get();
    const QString name = state.name;
    // The name is captured by value, so change notifications stay tagged even if the state is
    // edited later.
    created->setChangeListener([this, name](const QString& what) { emit readerChanged(name, what); });
    return created;
}

bool Simulator::start(const Scenario& scenario, QString* error)
{
    // The seed must be set before readers are created, because createReader() reads it.
    m_seed = scenario.seed;
    for (const LineConfig& config : scenario.lines) {
        // The first failure stops the start. Lines and ports added before it stay in place, and a
        // failed line, already listed, stays closed.
        if (addSerialLine(config, error).isEmpty())
            return false;
    }
    for (const NetworkConfig& config : scenario.network) {
        if (addNetworkReader(config, error) == 0)
            return false;
    }
    return true;
}

bool Simulator::loadScenarioFile(const QString& path, QString* error, std::optional<quint32> seedOverride)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    Scenario scenario;
    if (!parseScenario(file.readAll(), &scenario, error, seedOverride))
        return false;
    return start(scenario, error);
}

QString Simulator::addSerialLine(const LineConfig& config, QString* error)
{
    QString path;
    runHere([&] {
        QMutexLocker lock(&m_mutex);
        // Names are checked against readers that already exist before anything is created, so a
        // clash adds nothing.
        for (const ReaderState& state : config.readers) {
            if (reader(state.name)) {
                if (error)
                    *error = QStringLiteral("reader name used twice: %1").arg(state.name);
                return;
            }
        }
        auto* serial = new SerialLine(config.name, config.kind, &m_mutex, this);
        for (const ReaderState& state : config.readers)
            serial->addReader(createReader(state));
        serial->setLinkPath(config.link);
        serial->setPacing(config.pacing);
        connect(serial, &SerialLine::commandHandled, this, &Simulator::commandHandled);
        connect(serial, &SerialLine::lineClosed, this, &Simulator::lineClosed);
        // The line is listed even if open() fails. It then exists but stays closed, and the empty
        // path reports the failure.
        m_lines.append(serial);
        if (serial->open(error))
            path = serial->devicePath();
    });
    return path;
}

quint16 Simulator::addNetworkReader(const NetworkConfig& config, QString* error)
{
    quint16 port = 0;
    runHere([&] {
        QMutexLocker lock(&m_mutex);
        ReaderState state = config.reader;
        // The configured name replaces any name inside the reader state.
        state.name = config.name;
        if (reader(state.name)) {
            if (error)
                *error = QStringLiteral("reader name used twice: %1").arg(state.name);
            return;
        }
        auto* net = new NetworkReader(config.name, createReader(state), &m_mutex, this);
        connect(net, &NetworkReader::commandHandled, this, &Simulator::commandHandled);
        connect(net, &NetworkReader::connectionClosed, this, &Simulator::connectionClosed);
        m_network.append(net);
        // The port actually bound is returned; 0 means listen() failed or the name clashed.
        if (net->listen(config.port, error))
            port = net->port();
    });
    return port;
}

QStringList Simulator::lineNames() const
{
    QMutexLocker lock(&m_mutex);
    QStringList names;
    for (SerialLine* l : m_lines)
        names.append(l->name());
    return names;
}

QStringList Simulator::networkNames() const
{
    QMutexLocker lock(&m_mutex);
    QStringList names;
    for (NetworkReader* n : m_network)
        names.append(n->name());
    return names;
}

QStringList Simulator::readerNames() const
{
    QMutexLocker lock(&m_mutex);
    QStringList names;
    for (const auto& r : m_readers)
        names.append(r->name());
    return names;
}

QString Simulator::devicePath(const QString& name) const
{
    QMutexLocker lock(&m_mutex);
    SerialLine* l = line(name);
    return l && l->isOpen() ? l->devicePath() : QString();
}

quint16 Simulator::port(const QString& name) const
{
    QMutexLocker lock(&m_mutex);
    NetworkReader* n = network(name);
    return n ? n->port() : 0;
}

bool Simulator::modifyReader(const QString& name, const std::function<void(ReaderState&)>& change)
{
    QMutexLocker lock(&m_mutex);
    Reader* r = reader(name);
    if (!r)
        return false;
    // The change is applied under the lock to the reader's live state, not to a copy.
    change(r->mutableState());
    return true;
}

bool Simulator::setFaults(const QString& name, const Faults& faults)
{
    return modifyReader(name, [&](ReaderState& s) { s.faults = faults; });
}

bool Simulator::addRecords(const QString& name, const QList<Record>& records)
{
    return modifyReader(name, [&](ReaderState& s) { s.records += records; });
}

bool Simulator::generateRecords(const QString& name, int count, int cards)
{
    QMutexLocker lock(&m_mutex);
    Reader* r = reader(name);
    if (!r)
        return false;
    GeneratorOptions options;
    options.cards = cards;
    options.until = r->clockNow();
    // New records end at the reader's current clock. The generator gets the same per-reader seed
    // on every call, and the results are appended to the existing records.
    r->mutableState().records += readersim::generateRecords(readerSeed(m_seed, name), count, options);
    return true;
}

bool Simulator::swipe(const QString& name, const QString& cardData)
{
    QMutexLocker lock(&m_mutex);
    Reader* r = reader(name);
    if (!r)
        return false;
    r->swipe(cardData);
    return true;
}

bool Simulator::setClock(const QString& name, const QDateTime& time, bool running, int weekday)
{
    QMutexLocker lock(&m_mutex);
    Reader* r = reader(name);
    if (!r)
        return false;
    // The running flag is set before setClock() so the new time is applied with it in force.
    r->mutableState().clockRunning = running;
    r->setClock(time, weekday);
    return true;
}

bool Simulator::powerCycle(const QString& name)
{
    QMutexLocker lock(&m_mutex);
    Reader* r = reader(name);
    if (!r)
        return false;
    r->powerCycle();
    return true;
}

void Simulator::setPacing(const QString& name, bool on)
{
    QMutexLocker lock(&m_mutex);
    if (SerialLine* l = line(name))
        l->setPacing(on);
}

void Simulator::closeLine(const QString& name)
{
    // No lock is taken here; close() locks the shared mutex itself.
    runHere([&] {
        if (SerialLine* l = line(name))
            l->close();
    });
}

QString Simulator::reopenLine(const QString& name)
{
    QString path;
    runHere([&] {
        SerialLine* l = line(name);
        if (!l)
            return;
        // Reopening creates a new pseudo-terminal, so the device path can change and is returned.
        // An unknown name or a failed open returns an empty path.
        l->close();
        if (l->open())
            path = l->devicePath();
    });
    return path;
}

void Simulator::dropConnections(const QString& name)
{
    runHere([&] {
        if (NetworkReader* n = network(name))
            n->dropConnections();
    });
}

// Serial lines are searched before network readers.
QByteArray Simulator::bytesReceived(const QString& name) const
{
    QMutexLocker lock(&m_mutex);
    if (SerialLine* l = line(name))
        return l->received();
    if (NetworkReader* n = network(name))
        return n->received();
    return {};
}

QByteArray Simulator::bytesSent(const QString& name) const
{
    QMutexLocker lock(&m_mutex);
    if (SerialLine* l = line(name))
        return l->sent();
    if (NetworkReader* n = network(name))
        return n->sent();
    return {};
}

void Simulator::clearTraffic(const QString& name)
{
    QMutexLocker lock(&m_mutex);
    if (SerialLine* l = line(name))
        l->clearTraffic();
    // Both are cleared when a line and a network reader share the name.
    if (NetworkReader* n = network(name))
        n->clearTraffic();
}

QList<CommandRecord> Simulator::commands(const QString& name) const
{
    QMutexLocker lock(&m_mutex);
    Reader* r = reader(name);
    return r ? r->commands() : QList<CommandRecord>{};
}

QList<QByteArray> Simulator::commandTexts(const QString& name) const
{
    QList<QByteArray> texts;
    // Locking happens inside commands().
    for (const CommandRecord& c : commands(name))
        texts.append(c.text);
    return texts;
}

QStringList Simulator::changes(const QString& name) const
{
    QMutexLocker lock(&m_mutex);
    Reader* r = reader(name);
    return r ? r->changes() : QStringList{};
}

void Simulator::clearLog(const QString& name)
{
    QMutexLocker lock(&m_mutex);
    if (Reader* r = reader(name))
        r->clearLog();
}

ReaderState Simulator::readerState(const QString& name) const
{
    QMutexLocker lock(&m_mutex);
    Reader* r = reader(name);
    return r ? r->snapshot() : ReaderState{};
}

int Simulator::recordsLeft(const QString& name) const
{
    QMutexLocker lock(&m_mutex);
    Reader* r = reader(name);
    // -1 marks an unknown reader, so it cannot be confused with a reader that has no records left.
    return r ? int(r->state().records.size()) : -1;
}

int Simulator::acksReceived(const QString& name) const
{
    QMutexLocker lock(&m_mutex);
    Reader* r = reader(name);
    return r ? r->acksReceived() : -1;
}

int Simulator::missedAcks(const QString& name) const
{
    QMutexLocker lock(&m_mutex);
    Reader* r = reader(name);
    return r ? r->missedAcks() : -1;
}

int Simulator::strayAcks(const QString& name) const
{
    QMutexLocker lock(&m_mutex);
    SerialLine* l = line(name);
    return l ? l->strayAcks() : -1;
}

bool Simulator::lineOpen(const QString& name) const
{
    QMutexLocker lock(&m_mutex);
    SerialLine* l = line(name);
    return l && l->isOpen();
}

bool Simulator::hostPresent(const QString& name) const
{
    QMutexLocker lock(&m_mutex);
    SerialLine* l = line(name);
    return l && l->hostPresent();
}

int Simulator::hostBaud(const QString& name) const
{
    QMutexLocker lock(&m_mutex);
    SerialLine* l = line(name);
    // 0 means either an unknown line or a speed that cannot be read.
    return l ? l->hostBaud() : 0;
}

bool Simulator::hostOddParity(const QString& name) const
{
    QMutexLocker lock(&m_mutex);
    SerialLine* l = line(name);
    return l && l->hostOddParity();
}

int Simulator::connectionCount(const QString& name) const
{
    QMutexLocker lock(&m_mutex);
    NetworkReader* n = network(name);
    return n ? n->connectionCount() : 0;
}

bool Simulator::loggedIn(const QString& name) const
{
    QMutexLocker lock(&m_mutex);
    NetworkReader* n = network(name);
    return n && n->loggedIn();
}

} // namespace readersim
