#pragma once

#include "core/NetAddress.h"
#include "link/AnswerReader.h"
#include "link/LineClaim.h"

#include <QByteArray>
#include <QObject>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

namespace tikora {

class ByteTrace;
class LineGuard;

class AppContext;

// The TCP connection to the network reader (Winsock1): connecting, greeting
// and login, disconnecting, socket errors, and the network exchange
// primitives. Owned by the reader session.
class NetLink final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NetLink)
  public:
    static constexpr quint16 DefaultPort = NetAddress::DefaultPort;
    static constexpr int ReceiveAttempts = 3;

    using Endpoint = NetAddress;
    // "host", "host:port", "[v6]" or "[v6]:port"; nothing when unusable.
    static std::optional<Endpoint> parseAddress(const QString& text) { return parseNetAddress(text); }
    // The line (LineClaim::netLine) a network reader's address stands for:
    // its host name resolved, so two names of one reader are one line.
    // Empty when the address is unusable.
    static QString lineOf(const QString& address);
    // A stable number for each socket error (the Winsock numbers where one exists).
    static int socketErrorNumber(QAbstractSocket::SocketError error);

    NetLink(AppContext& ctx, LineGuard& guard, QObject* parent = nullptr);
    ~NetLink() override;

    // Connects to CurrentNetReader.IPAddress. NetConnected becomes true when
    // the reader greets; then the stored login runs.
    void Connect();
    // "Disconnected from server", menu items back, socket closed,
    // NetConnected false. Allowed at any time, also during a wait.
    void Disconnect();
    // Gives up a connection that is being made (no greeting came, the reader
    // did not take it): closed without a message.
    void abandon() { closeSocket(); }
    // The login with CurrentNetReader.User and .Password.
    bool NetLogin();
    // The login with other credentials (the login window); nothing is stored.
    bool NetLogin(const QString& user, const QString& password);
    // After a refused login: what the reader answered instead ("" after a
    // login that went through or failed to send).
    const QString& loginRefusal() const { return m_loginRefusal; }

    // Sends the text as it is and pauses MachineSpeed x 10 ms; failures are
    // reported here (ShowError) and give false.
    bool SendNet(const QByteArray& text);
    // Waits for the whole answer of `shape`: up to 3 x Timing::netAttemptMs
    // for the first byte and after each byte. Reports nothing.
    Answer ReceiveNet(const AnswerShape& shape);
    bool hasPendingInput() { return m_reader.hasInput(); }
    // Drops input that waits (a late answer to an earlier command).
    void DiscardInput() { m_reader.discard(); }

    bool isOpen() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    QAbstractSocket::SocketState state() const { return m_socket.state(); }
    // Busy: the session holds the line or a primitive waits on it.
    bool isBusy() const;
    // Every byte sent and received is also written to `trace` (none: no
    // trace); the login password as its length only.
    void setTrace(ByteTrace* trace);
    // The claim of the reader's address, taken as the connection is made.
    LinkClaims& claims() { return m_claims; }

  signals:
    // The link went up (greeting received) or down (Disconnect, socket error):
    // "&Connect" enabled = !up, "&Disconnect" enabled = up, port image
    // imgConnected / imgNotConnected in front. Refresh the status bar too.
    void connectedChanged(bool up);
    // Panel 5 of the status bar: "Connecting to: <address>" while connecting,
    // "Status: " when that is over (the whole status bar is due a refresh).
    void statusTextChanged(const QString& text);
    // The stored login was refused: open frmWLXLogin (not modal).
    void loginWindowRequested();
    // The connection was made but the reader did not greet within the wait.
    void greetingMissed();

  private:
    void onConnected();
    void onPeerClosed();
    void onSocketError(QAbstractSocket::SocketError error, const QString& text);
    bool loginImpl(const QString& user, const QString& password);
    bool sendImpl(const QByteArray& text, bool secret = false);
    void refuse(const QString& text);
    Answer receiveImpl(const AnswerShape& shape);
    Answer receiveLoginText(const QByteArray& text);
    void closeSocket();

    AppContext& m_ctx;
    QTcpSocket m_socket;
    QTimer m_greetRetry; // the greeting waits while another exchange holds the line
    QString m_loginRefusal;
    bool m_lineEndMayFollow = false; // the last login text was taken before its line end
    AnswerReader m_reader;
    LinkClaims m_claims; // the reader's address, while a connection is up or being made
    ByteTrace* m_trace = nullptr;
    LineGuard& m_guard;
    bool m_closing = false;
};

} // namespace tikora
