/*
 * Serves one simulated reader over TCP on the local host. NetworkReader owns a QTcpServer and one
 * NetworkSession per accepted socket. Each session walks a user and password login, then hands
 * CR-ended lines to Reader::execute and queues the shaped answers in its own OutputQueue. Reader
 * access, session bookkeeping and the traffic logs all run under the owner's recursive mutex,
 * which anything else driving the same Reader shares. A 50 ms push timer gives waiting records to
 * the first logged-in session at the reader's push interval. A session leaves through sessionGone,
 * which removes it and deletes it later.
 */
#include "readersim/NetworkReader.h"

#include "readersim/OutputQueue.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace readersim {

// One TCP connection to a network reader.
class NetworkSession final : public QObject
{
  public:
    // The session is a child of its owner, and the socket becomes a child of the session, so
    // deleting the session also deletes the socket. The queue's sink is write(), so every byte,
    // delayed or not, goes out under the mutex and is logged.
    NetworkSession(NetworkReader* owner, QTcpSocket* socket)
        : QObject(owner), m_owner(owner), m_socket(socket),
          m_out([this](const QByteArray& bytes) { write(bytes); }, this), m_idle(this)
    {
        m_socket->setParent(this);
        m_idle.setSingleShot(true);
        // An idle timeout only asks the socket to disconnect; the disconnected signal then reaches
        // sessionGone like any other close.
        connect(&m_idle, &QTimer::timeout, this, [this] {
            QMutexLocker lock(m_owner->m_mutex);
            m_socket->disconnectFromHost();
        });
        connect(m_socket, &QTcpSocket::readyRead, this, &NetworkSession::onReadyRead);
        connect(m_socket, &QTcpSocket::disconnected, this, [this] { m_owner->sessionGone(this); });
        // The greeting goes out at once with the current fault shaping applied. A switched-off
        // reader, or an empty greeting, sends nothing and waits silently for the first line.
        restartIdle();
        const QString greeting = reader()->state().network.greeting;
        if (!greeting.isEmpty() && !switchedOff())
            sendShaped(greeting.toLatin1() + lineEnd());
    }
    Q_DISABLE_COPY_MOVE(NetworkSession)

    bool loggedIn() const { return m_stage == Stage::Commands; }
    // Pending delayed output is thrown away first, so nothing queued earlier can follow the
    // disconnect request. The session stays listed until its disconnected signal arrives.
    void drop()
    {
        m_out.clear();
        m_socket->disconnectFromHost();
    }
    // Pushed records always end with CRLF, whatever loginLineEnds or the dialect say.
    void push(const QByteArray& record) { sendShaped(record + "\r\n"); }

  private:
    // Login cycles User to Password to Commands. A failed password goes back to User, so any
    // number of attempts is allowed.
    enum class Stage { User, Password, Commands };

    Reader* reader() const { return m_owner->m_reader; }
    // The network stack takes the connection; the reader behind it is dead.
    bool switchedOff() const { return reader()->state().faults.switchedOff; }
    // Only the greeting and "Access Granted" follow this setting. "password:" never carries a line
    // end and "Access Denied" always carries CRLF.
    QByteArray lineEnd() const { return reader()->state().network.loginLineEnds ? "\r\n" : ""; }

    // Called on construction and on every received chunk while the reader is on. For example, 30
    // seconds arms a 30000 ms single shot. Zero or a negative value stops the timer, so the
    // connection never idles out.
    void restartIdle()
    {
        const int seconds = reader()->state().network.inactivityTimeoutSec;
        if (seconds > 0)
            m_idle.start(seconds * 1000);
        else
            m_idle.stop();
    }

    // All fault shaping (flood, garbage, cut, delay, split) comes from shapeBytes. The pieces
    // enter the queue in order, so a split answer cannot be overtaken.
    void sendShaped(const QByteArray& bytes)
    {
        for (const Piece& piece : shapeBytes(*reader(), bytes))
            m_out.enqueue(piece.bytes, piece.delayMs);
    }

    // Bytes whose due time comes after the socket has left the connected state are dropped and are
    // not logged as sent.
    void write(const QByteArray& bytes)
    {
        QMutexLocker lock(m_owner->m_mutex);
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            return;
        m_socket->write(bytes);
        appendTraffic(m_owner->m_sent, bytes);
    }

    // Everything received is logged, even while the reader is switched off. A switched-off reader
    // ignores the content and does not restart the idle timer. CR ends a line and LF is dropped
    // wherever it appears, so "u\r\npw\r" yields the lines "u" and "pw". A line stops growing at
    // 4096 bytes, and the rest up to the next CR is discarded.
    void onReadyRead()
    {
        QMutexLocker lock(m_owner->m_mutex);
        const QByteArray data = m_socket->readAll();
        appendTraffic(m_owner->m_received, data);
        if (switchedOff())
            return;
        restartIdle();
        for (const char c : data) {
            if (c == '\r') {
                QByteArray line = m_buffer;
                m_buffer.clear();
                handleLine(line);
                // The line may have ended the connection (the dropAfterCommands fault), so the
                // rest of this chunk is not processed.
                if (m_socket->state() != QAbstractSocket::ConnectedState)
                    return;
            } else if (c != '\n' && m_buffer.size() < 4096) {
                m_buffer.append(c);
            }
        }
    }

    // A leading NUL byte is stripped and passed on as the serial-programming marker of the
    // command. The two login stages ignore it and take the rest as user name or password.
    void handleLine(QByteArray line)
    {
        const bool marker = line.startsWith('\0');
        if (marker)
            line.remove(0, 1);
        const NetworkSettings& net = reader()->state().network;
        switch (m_stage) {
        case Stage::User:
            m_user = QString::fromLatin1(line);
            m_stage = Stage::Password;
            sendShaped("password:");
            return;
        case Stage::Password:
            // The credentials are read fresh from the reader on each attempt, so NTU and NTP
            // commands take effect at the next login.
            if (m_user == net.user && QString::fromLatin1(line) == net.password) {
                m_stage = Stage::Commands;
                sendShaped("Access Granted" + lineEnd());
            } else {
                m_stage = Stage::User;
                sendShaped("Access Denied\r\n");
            }
            return;
        case Stage::Commands:
            break;
        }
        // Bare empty lines are skipped, but a line holding only the NUL marker still reaches
        // execute with empty text.
        if (line.isEmpty() && !marker)
            return;
        // A negative limit disables the fault. The count is the reader's total, which includes
        // commands from other channels. With a limit of 3, the fourth command line drops the
        // connection without being executed, and so does every later one.
        const int limit = reader()->state().faults.dropAfterCommands;
        if (limit >= 0 && reader()->commandCount() >= limit) {
            drop();
            return;
        }
        // Network commands carry no bus address, hence -1.
        const Reply reply = reader()->execute({line, marker, Channel::Network, -1});
        emit m_owner->commandHandled(reader()->name(), line);
        for (const Piece& piece : shapeAnswer(*reader(), Channel::Network, reply))
            m_out.enqueue(piece.bytes, piece.delayMs);
    }

    NetworkReader* m_owner;
    QTcpSocket* m_socket;
    // Serves only this session; the owner's push and the command answers share it, so they leave
    // in the order they were queued.
    OutputQueue m_out;
    QTimer m_idle;
    Stage m_stage = Stage::User;
    QString m_user;
    // Holds a partial line across readyRead calls until its CR arrives.
    QByteArray m_buffer;
};

// The push timer is configured here but only listen starts it. m_clock measures the push
// intervals.
NetworkReader::NetworkReader(const QString& name, Reader* reader, QRecursiveMutex* mutex, QObject* parent)
    : QObject(parent), m_name(name), m_reader(reader), m_mutex(mutex), m_server(new QTcpServer(this)),
      m_pushTimer(this)
{
    m_clock.start();
    connect(m_server, &QTcpServer::newConnection, this, &NetworkReader::onNewConnection);
    m_pushTimer.setInterval(50);
    connect(&m_pushTimer, &QTimer::timeout, this, &NetworkReader::pushTick);
}

NetworkReader::~NetworkReader()
{
    stop();
}

// Binds to the loopback address only. On failure it fills *error when given, and the push timer
// stays stopped.
bool NetworkReader::listen(quint16 port, QString* error)
{
    if (!m_server->listen(QHostAddress::LocalHost, port)) {
        if (error)
            *error = m_server->errorString();
        return false;
    }
    m_pushTimer.start();
    return true;
}

// The list is copied and cleared before the sessions are dropped. Any later sessionGone then finds
// nothing to remove and emits no connectionClosed, and the deleteLater here is the only one for
// these sessions.
void NetworkReader::stop()
{
    m_pushTimer.stop();
    m_server->close();
    const QList<NetworkSession*> sessions = m_sessions;
    m_sessions.clear();
    for (NetworkSession* session : sessions) {
        session->drop();
        session->deleteLater();
    }
}

// QTcpServer reports 0 while not listening; after listen(0) this gives the port actually chosen.
quint16 NetworkReader::port() const
{
    return m_server->serverPort();
}

// Iterates over a copy because a drop can reach sessionGone, which edits m_sessions. The sessions
// stay listed until their disconnected signals are handled.
void NetworkReader::dropConnections()
{
    QMutexLocker lock(m_mutex);
    const QList<NetworkSession*> sessions = m_sessions;
    for (NetworkSession* session : sessions)
        session->drop();
}

int NetworkReader::connectionCount() const
{
    QMutexLocker lock(m_mutex);
    return int(m_sessions.size());
}

// True as soon as any one connection has passed the login.
bool NetworkReader::loggedIn() const
{
    QMutexLocker lock(m_mutex);
    return std::any_of(m_sessions.begin(), m_sessions.end(), [](NetworkSession* s) { return s->loggedIn(); });
}

void NetworkReader::clearTraffic()
{
    QMutexLocker lock(m_mutex);
    m_received.clear();
    m_sent.clear();
}

// Drains every pending connection, since one newConnection signal can stand for several.
void NetworkReader::onNewConnection()
{
    QMutexLocker lock(m_mutex);
    while (QTcpSocket* socket = m_server->nextPendingConnection())
        m_sessions.append(new NetworkSession(this, socket));
}

// removeOne makes a repeated or late call harmless: only the first call for a listed session
// deletes it and emits connectionClosed.
void NetworkReader::sessionGone(NetworkSession* session)
{
    QMutexLocker lock(m_mutex);
    if (m_sessions.removeOne(session)) {
        session->deleteLater();
        emit connectionClosed(m_name);
    }
}

// Runs every 50 ms, so a push interval of 1000 ms means at most one record per second, rounded up
// to the tick. m_lastPush is updated only when a logged-in session exists, and that first session
// alone gets the record.
void NetworkReader::pushTick()
{
    QMutexLocker lock(m_mutex);
    if (!m_reader->wantsToPush(true))
        return;
    const qint64 now = m_clock.elapsed();
    if (now - m_lastPush < m_reader->state().pushIntervalMs)
        return;
    for (NetworkSession* session : std::as_const(m_sessions)) {
        if (!session->loggedIn())
            continue;
        m_lastPush = now;
        if (const std::optional<QByteArray> record = m_reader->takePushRecord())
            session->push(*record);
        return;
    }
}

} // namespace readersim
