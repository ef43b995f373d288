#include "link/NetLink.h"

#include "link/ByteTrace.h"
#include "link/LineClaim.h"

#include "core/AppContext.h"
#include "core/ControlChars.h"
#include "core/ReaderText.h"
#include "core/Wait.h"
#include "link/LineGuard.h"

#include <QScopeGuard>

namespace tikora {

namespace {

const QString NotConnectedText = QStringLiteral("The connection to the network reader is not open.");
const QByteArray Greeting = QByteArrayLiteral("Hello from WLX");
const QByteArray PasswordPrompt = QByteArrayLiteral("password:");
const QByteArray AccessGranted = QByteArrayLiteral("Access Granted");
const QString AccessGrantedText = QStringLiteral("Access Granted");
constexpr int GreetRetryMs = 20;

// What the reader answered instead of the next login step, for the operator.
// A reader that echoes what it is sent would echo the password: it is masked.
QString refusalText(const QString& step, const QByteArray& answer, const QString& password)
{
    QString text;
    for (const char c : answer)
        text += (uchar(c) < 0x20 || uchar(c) == 0x7f) ? QLatin1Char(' ') : QChar(QLatin1Char(c));
    if (!password.isEmpty())
        text.replace(password, QString(password.size(), QLatin1Char('*')));
    text = text.simplified();
    if (text.isEmpty())
        return QStringLiteral("The reader did not answer the %1.").arg(step);
    if (text.size() > 80)
        text = text.left(80) + QStringLiteral("...");
    return QStringLiteral("The reader answered the %1 with \"%2\".").arg(step, text);
}

} // namespace

int NetLink::socketErrorNumber(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return 10061;
    case QAbstractSocket::RemoteHostClosedError:
        return 10053;
    case QAbstractSocket::HostNotFoundError:
        return 11001;
    case QAbstractSocket::SocketAccessError:
        return 10013;
    case QAbstractSocket::SocketResourceError:
        return 10055;
    case QAbstractSocket::SocketTimeoutError:
        return 10060;
    case QAbstractSocket::DatagramTooLargeError:
        return 10040;
    case QAbstractSocket::NetworkError:
        return 10050;
    case QAbstractSocket::AddressInUseError:
        return 10048;
    case QAbstractSocket::SocketAddressNotAvailableError:
        return 10049;
    case QAbstractSocket::UnsupportedSocketOperationError:
        return 10045;
    case QAbstractSocket::UnknownSocketError:
        return 10000;
    default:
        return 10100 + int(error);
    }
}

NetLink::NetLink(AppContext& ctx, LineGuard& guard, QObject* parent)
    : QObject(parent), m_ctx(ctx), m_reader(m_socket, [this] { return isOpen(); }), m_guard(guard)
{
    setObjectName(QStringLiteral("Winsock1"));
    m_socket.setObjectName(QStringLiteral("Winsock1"));
    // A reader that floods the connection while nobody reads must not fill the memory.
    m_socket.setReadBufferSize(64 * 1024);
    m_greetRetry.setSingleShot(true);
    connect(&m_greetRetry, &QTimer::timeout, this, &NetLink::onConnected);
    // The handlers show modal boxes and wait: they run from the event loop,
    // never inside the socket's own notification.
    connect(&m_socket, &QTcpSocket::connected, this, &NetLink::onConnected, Qt::QueuedConnection);
    connect(&m_socket, &QTcpSocket::disconnected, this, [this] {
        if (m_closing)
            return;
        // Keep what the reader sent before it closed: a waiting receive gets it.
        m_reader.keep(m_socket.readAll());
        QMetaObject::invokeMethod(this, &NetLink::onPeerClosed, Qt::QueuedConnection);
    });
    connect(&m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (m_closing || error == QAbstractSocket::RemoteHostClosedError)
            return; // our own close, or the closed event that follows
        QMetaObject::invokeMethod(
            this, [this, error, text = m_socket.errorString()] { onSocketError(error, text); },
            Qt::QueuedConnection);
    });
}

NetLink::~NetLink()
{
    m_closing = true;
    m_socket.abort();
}

bool NetLink::isBusy() const
{
    return m_guard.busy();
}

void NetLink::closeSocket()
{
    if (m_trace && m_claims.holds())
        m_trace->note(QStringLiteral("disconnect"));
    m_closing = true;
    m_socket.abort();
    m_closing = false;
    m_greetRetry.stop();
    m_claims.release();
}

QString NetLink::lineOf(const QString& address)
{
    const auto endpoint = parseAddress(address);
    return endpoint ? LineClaim::netLine(endpoint->host, endpoint->port) : QString();
}

void NetLink::Connect()
{
    closeSocket();
    m_reader.discard();
    m_ctx.NetConnected = false;
    const QString address = m_ctx.CurrentNetReader.IPAddress;
    emit statusTextChanged(QStringLiteral("Connecting to: ") + address);
    const auto endpoint = parseAddress(address);
    if (!endpoint) {
        QMetaObject::invokeMethod(
            this,
            [this, address] {
                onSocketError(QAbstractSocket::HostNotFoundError,
                              QStringLiteral("The network reader address \"%1\" is not valid.").arg(address));
            },
            Qt::QueuedConnection);
        return;
    }
    // One program per reader: a reader that another Tikora program talks to
    // (a scheduled poll) is not connected to.
    if (!m_claims.take(LineClaim::netLine(endpoint->host, endpoint->port))) {
        const QString text =
            m_claims.refusal().chopped(1) + QStringLiteral("; try again when it has finished.");
        QMetaObject::invokeMethod(
            this, [this, text] { refuse(text); }, Qt::QueuedConnection);
        return;
    }
    if (m_trace)
        m_trace->note(QStringLiteral("connect %1:%2").arg(endpoint->host).arg(endpoint->port));
    m_socket.connectToHost(endpoint->host, endpoint->port);
}

void NetLink::refuse(const QString& text)
{
    m_ctx.op.setBusy(false);
    m_ctx.op.showError(QString(), text);
    m_ctx.NetError = true;
    emit connectedChanged(false);
    emit statusTextChanged(QStringLiteral("Status: "));
}

void NetLink::setTrace(ByteTrace* trace)
{
    m_trace = trace;
    m_reader.setTrace(trace);
}

void NetLink::onConnected()
{
    if (!isOpen() || m_ctx.NetConnected)
        return;
    if (m_guard.busy()) {
        // Another exchange waits on the line: greet when it has finished.
        m_greetRetry.start(GreetRetryMs);
        return;
    }
    // The greeting holds the line like any exchange.
    m_guard.setLocked(true);
    const auto released = qScopeGuard([this] { m_guard.setLocked(false); });
    const LineGuard::Primitive running(m_guard);
    m_ctx.op.setBusy(true);
    // The greeting is the reader's first data: whole once its text is there,
    // with or without a line end.
    const Answer greeting = receiveLoginText(Greeting);
    if (greeting.whole() && greeting.bytes.contains(Greeting)) {
        m_ctx.NetConnected = true;
        m_ctx.NetError = false;
        emit connectedChanged(true);
        // One box for the connection and its log-in; a refused log-in opens
        // the login window instead, which says what the reader answered.
        if (loginImpl(m_ctx.CurrentNetReader.User, m_ctx.CurrentNetReader.Password))
            m_ctx.op.inform(QStringLiteral("Connection to the server is successful\r\n") + AccessGrantedText);
        else if (!m_ctx.NetError)
            emit loginWindowRequested();
    } else {
        emit greetingMissed();
    }
    m_ctx.op.setBusy(false);
    emit statusTextChanged(QStringLiteral("Status: "));
}

bool NetLink::NetLogin()
{
    return NetLogin(m_ctx.CurrentNetReader.User, m_ctx.CurrentNetReader.Password);
}

bool NetLink::NetLogin(const QString& user, const QString& password)
{
    if (m_guard.refuseNested())
        return false;
    const LineGuard::Primitive running(m_guard);
    if (!loginImpl(user, password))
        return false;
    m_ctx.op.inform(AccessGrantedText);
    return true;
}

bool NetLink::loginImpl(const QString& user, const QString& password)
{
    // A line end or other control character inside a credential would reach
    // the reader as a command of its own; a character outside Latin-1 would
    // go out as '?'.
    if (const auto refusal = loginTextRefusal(user, password)) {
        m_ctx.op.showError(QString(), *refusal);
        return false;
    }
    m_loginRefusal.clear();
    if (!sendImpl(user.toLatin1() + "\r\n"))
        return false;
    const Answer prompt = receiveLoginText(PasswordPrompt);
    if (!prompt.whole() || !prompt.bytes.contains(PasswordPrompt)) {
        m_loginRefusal = refusalText(QStringLiteral("user name"), prompt.bytes, password);
        return false;
    }
    if (!sendImpl(password.toLatin1() + "\r\n", true))
        return false;
    const Answer granted = receiveLoginText(AccessGranted);
    if (!granted.whole() || !granted.bytes.contains(AccessGranted)) {
        m_loginRefusal = refusalText(QStringLiteral("password"), granted.bytes, password);
        return false;
    }
    return true;
}

Answer NetLink::receiveLoginText(const QByteArray& text)
{
    // A text of the login is whole once it holds `text`, line end or not.
    const Answer answer = receiveImpl(AnswerShape::lineUntil(text));
    // A line end may still follow it: it is no answer of its own.
    m_lineEndMayFollow = answer.whole() && !answer.bytes.endsWith(ctl::CR);
    return answer;
}

void NetLink::Disconnect()
{
    m_ctx.op.setBusy(false);
    // Down before the operator is told, so that the status bar behind the
    // box already says so.
    m_ctx.NetConnected = false;
    closeSocket();
    emit connectedChanged(false);
    m_ctx.op.inform(QStringLiteral("Disconnected from server\r\n"));
}

void NetLink::onPeerClosed()
{
    Disconnect();
}

void NetLink::onSocketError(QAbstractSocket::SocketError error, const QString& text)
{
    m_ctx.op.setBusy(false);
    m_ctx.NetError = true;
    closeSocket();
    emit connectedChanged(false);
    emit statusTextChanged(QStringLiteral("Status: "));
    m_ctx.op.showError(QString::number(socketErrorNumber(error)), text);
}

bool NetLink::SendNet(const QByteArray& text)
{
    if (m_guard.refuseNested())
        return false;
    const LineGuard::Primitive running(m_guard);
    return sendImpl(text);
}

bool NetLink::sendImpl(const QByteArray& text, bool secret)
{
    if (!isOpen()) {
        m_ctx.op.showError(QString(), NotConnectedText);
        return false;
    }
    if (m_trace) {
        if (secret)
            m_trace->sentSecret(int(text.size()));
        else
            m_trace->sent(text);
    }
    if (m_socket.write(text) != text.size()) {
        m_ctx.op.showError(QString(), m_socket.errorString());
        return false;
    }
    m_socket.flush();
    pause(m_ctx.CommSettings.MachineSpeed * 10);
    return true;
}

Answer NetLink::ReceiveNet(const AnswerShape& shape)
{
    if (m_guard.refuseNested())
        return {Answer::Status::LinkDown, {}};
    const LineGuard::Primitive running(m_guard);
    return receiveImpl(shape);
}

Answer NetLink::receiveImpl(const AnswerShape& shape)
{
    // Stop pressed during the wait ends it; what came is not a whole answer.
    const bool stopAtStart = m_ctx.StopRequested;
    for (;;) {
        const Answer answer = m_reader.receive(
            shape, netAnswerTiming(m_ctx.timing.netAttemptMs, ReceiveAttempts, m_ctx.timing.netQuietMs),
            [&] { return !stopAtStart && m_ctx.StopRequested; });
        const bool strayLineEnd =
            m_lineEndMayFollow && answer.whole() && answer.bytes == QByteArray(1, ctl::CR);
        m_lineEndMayFollow = false;
        if (!strayLineEnd)
            return answer;
    }
}

} // namespace tikora
