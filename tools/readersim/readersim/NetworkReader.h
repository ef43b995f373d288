/*
 * Declares the TCP front end of one Reader: it binds a local port, keeps the sessions, logs the
 * raw bytes in both directions and signals each handled command and each closed connection. The
 * Reader and the mutex come from the caller and this class never deletes them. NetworkSession is a
 * friend so it can use the mutex, the traffic buffers and sessionGone.
 */
#pragma once

#include "readersim/Reader.h"

#include <QElapsedTimer>
#include <QObject>
#include <QRecursiveMutex>
#include <QTimer>

class QTcpServer;

namespace readersim {

class NetworkSession;

// A network reader (WLX 100) on a TCP port of 127.0.0.1: greeting, login, then commands ended by CR.
class NetworkReader final : public QObject
{
    Q_OBJECT
  public:
    NetworkReader(const QString& name, Reader* reader, QRecursiveMutex* mutex, QObject* parent = nullptr);
    ~NetworkReader() override;
    Q_DISABLE_COPY_MOVE(NetworkReader)

    bool listen(quint16 port, QString* error = nullptr); // port 0: any free port
    void stop();
    quint16 port() const;
    QString name() const { return m_name; }
    Reader* reader() const { return m_reader; }

    void dropConnections();
    int connectionCount() const;
    bool loggedIn() const;

    // Both logs grow with every byte until clearTraffic is called.
    QByteArray received() const { return m_received; }
    QByteArray sent() const { return m_sent; }
    void clearTraffic();

  signals:
    void commandHandled(const QString& reader, const QByteArray& text);
    void connectionClosed(const QString& name);

  private:
    friend class NetworkSession;
    void onNewConnection();
    void pushTick();
    void sessionGone(NetworkSession* session);

    QString m_name;
    Reader* m_reader;
    QRecursiveMutex* m_mutex;
    QTcpServer* m_server;
    // Holds only sessions not yet removed by sessionGone or stop.
    QList<NetworkSession*> m_sessions;
    QTimer m_pushTimer;
    QElapsedTimer m_clock;
    // Starts far in the past so the first push is not held back by the interval.
    qint64 m_lastPush = -1000000;
    QByteArray m_received;
    QByteArray m_sent;
};

} // namespace readersim
