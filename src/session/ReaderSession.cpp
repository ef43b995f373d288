#include "session/ReaderSession.h"

#include "core/AppContext.h"
#include "core/ControlChars.h"
#include "core/ReaderAddress.h"
#include "core/ReaderTables.h"
#include "core/ReaderText.h"
#include "core/Settings.h"
#include "core/Wait.h"
#include "link/ByteTrace.h"
#include "link/LineBusy.h"
#include "link/NetLink.h"
#include "link/PortMessages.h"
#include "link/SerialLink.h"

namespace tikora {

ReaderSession::ReaderSession(AppContext& ctx, QObject* parent)
    : QObject(parent), m_ctx(ctx), m_serial(new SerialLink(ctx, this)), m_net(new NetLink(ctx, this)),
      m_trace(std::make_unique<ByteTrace>(ctx.clock))
{
    setObjectName(QStringLiteral("ReaderSession"));
    m_serial->device().setTrace(m_trace.get());
    m_net->setTrace(m_trace.get());
    // The greeting of a network reader waits while the serial line is in use.
    m_net->setLineBusyCheck([this] { return m_serial->isBusy(); });
    connect(m_serial, &SerialLink::portStateChanged, this, &ReaderSession::stateChanged);
    connect(m_serial, &SerialLink::lineStatusChanged, this, &ReaderSession::statusTextChanged);
    connect(m_serial, &SerialLink::busyChanged, this, [this] { emit busyChanged(lineBusy()); });
    connect(m_net, &NetLink::busyChanged, this, [this] { emit busyChanged(lineBusy()); });
    connect(m_net, &NetLink::statusTextChanged, this, &ReaderSession::statusTextChanged);
    connect(m_net, &NetLink::loginWindowRequested, this, &ReaderSession::loginWindowRequested);
    connect(m_net, &NetLink::connectedChanged, this, [this](bool up) {
        emit connectedChanged(up);
        emit stateChanged();
    });
}

ReaderSession::~ReaderSession()
{
    // The links go before the context they report to.
    delete m_net;
    delete m_serial;
}

bool ReaderSession::lineBusy() const
{
    return m_serial->isBusy() || m_net->isBusy();
}

void ReaderSession::tellLineBusy()
{
    TellLineBusy(m_ctx);
}

// --- link readiness ---------------------------------------------------------

bool ReaderSession::EnsurePortOpen()
{
    const qint16 interface = m_ctx.CommSettings.Interface;
    if (interface == TcpIp)
        return false;
    if (interface == RS485 && m_ctx.CurrentReader.Address == NoReaderChosen) {
        m_ctx.op.selectReader();
        if (m_ctx.CurrentReader.Address < NoAddress)
            return false;
    }
    if (OpenPort())
        return true;
    m_ctx.op.inform(UnableToOpenPortText(m_ctx, *m_serial), Icon::Information);
    return false;
}

bool ReaderSession::EnsureConnected()
{
    if (m_ctx.NetConnected)
        return true;
    m_ctx.op.inform(QStringLiteral("Please connect to the reader! Then try again."));
    m_ctx.op.selectNetReader();
    return false;
}

bool ReaderSession::EnsureLinkReady()
{
    return m_ctx.CommSettings.Interface == TcpIp ? EnsureConnected() : EnsurePortOpen();
}

bool ReaderSession::OpenPort()
{
    followTraceSetting();
    return m_serial->OpenPort();
}

ReaderSession::SecretSend::SecretSend(ReaderSession& session, bool secret) : m_trace(*session.m_trace)
{
    m_trace.setSecret(secret);
}

ReaderSession::SecretSend::~SecretSend()
{
    m_trace.setSecret(false);
}

void ReaderSession::followTraceSetting()
{
    const QString& wanted = m_ctx.AppSettings.TraceFile;
    if (wanted == m_trace->path() && (m_trace->isOpen() || wanted.isEmpty()))
        return;
    if (wanted.isEmpty()) {
        m_trace->close();
        return;
    }
    const QString why = m_trace->open(wanted);
    if (why.isEmpty()) {
        m_traceRefused.clear();
        return;
    }
    if (m_traceRefused != wanted)
        m_ctx.op.showError(QString(), QStringLiteral("Cannot write the byte trace %1: %2").arg(wanted, why));
    m_traceRefused = wanted;
}

bool ReaderSession::ClosePort()
{
    return m_serial->ClosePort();
}

bool ReaderSession::portOpen() const
{
    return m_serial->isOpen();
}

ReaderSession::Toggle ReaderSession::TogglePort()
{
    if (m_ctx.CommSettings.Interface == TcpIp) {
        if (!m_ctx.NetConnected)
            return Toggle::ChooseNetReader;
        m_net->Disconnect();
        return Toggle::Done;
    }
    if (lineBusy()) {
        tellLineBusy();
        return Toggle::Busy;
    }
    if (m_serial->isOpen())
        m_serial->ClosePort();
    else
        OpenPort();
    return Toggle::Done;
}

void ReaderSession::Connect()
{
    followTraceSetting();
    m_net->Connect();
}

void ReaderSession::Disconnect()
{
    m_net->Disconnect();
}

bool ReaderSession::NetLogin(const QString& user, const QString& password)
{
    if (lineBusy()) {
        tellLineBusy();
        return false;
    }
    // The primitives of the login count as the exchange that holds the line.
    return m_net->NetLogin(user, password);
}

ReaderSession::Connection ReaderSession::connectAndWait()
{
    if (m_ctx.CurrentNetReader.IPAddress.isEmpty())
        return Connection::NoReader;
    bool refused = false;
    const auto watch = connect(m_net, &NetLink::loginWindowRequested, this, [&refused] { refused = true; });
    Connect();
    const int limit = m_ctx.timing.netAttemptMs * (NetLink::ReceiveAttempts + 1) + 30000;
    pumpUntil([this] { return m_ctx.NetConnected || m_ctx.NetError; }, limit);
    disconnect(watch);
    if (!m_ctx.NetConnected)
        return m_ctx.NetError ? Connection::Failed : Connection::NoGreeting;
    return refused ? Connection::LoginRefused : Connection::Up;
}

// --- the current reader -------------------------------------------------------

bool ReaderSession::isAddressed() const
{
    return m_ctx.CommSettings.Interface == RS485 && isReaderAddress(m_ctx.CurrentReader.Address);
}

std::optional<Problem> ReaderSession::selectReader(const QVariant& address, const QString& id, bool asDefault)
{
    const int chosen = address.isNull() ? NoReaderChosen : address.toInt();
    if (!isReaderAddress(chosen)) {
        // Any other value would frame for another reader.
        return Problem::refused(QStringLiteral("The address of this reader is not between %1 and %2.")
                                    .arg(MinReaderAddress)
                                    .arg(MaxReaderAddress));
    }
    if (chosen == m_ctx.CurrentReader.Address)
        return std::nullopt;
    m_ctx.CurrentReader.ID = id;
    m_ctx.CurrentReader.Address = qint16(chosen);
    if (asDefault)
        ChangeSetting(m_ctx, setting::Reader, QStringLiteral("DefaultAddr"), chosen);
    emit stateChanged();
    return std::nullopt;
}

void ReaderSession::clearReaderSelection()
{
    m_ctx.CurrentReader.ID.clear();
    m_ctx.CurrentReader.Address = NoReaderChosen;
    emit stateChanged();
}

bool ReaderSession::setSerialReaderId(const QString& id)
{
    if (!ChangeSetting(m_ctx, setting::Reader, QStringLiteral("DefaultReader"), id))
        return false;
    m_ctx.CurrentReader.ID = id;
    emit stateChanged();
    return true;
}

bool ReaderSession::chooseNetReader(const QString& ipAddress, bool asDefault)
{
    m_ctx.CurrentNetReader.IPAddress = ipAddress;
    LoadNetReader(m_ctx, ipAddress);
    const bool stored =
        !asDefault || ChangeSetting(m_ctx, setting::Reader, QStringLiteral("DefaultIAddr"), ipAddress);
    emit stateChanged();
    return stored;
}

void ReaderSession::clearNetReader()
{
    // The login stays: only the choice is cleared.
    m_ctx.CurrentNetReader.Name.clear();
    m_ctx.CurrentNetReader.IPAddress.clear();
    emit stateChanged();
}

// --- exchanges ------------------------------------------------------------------

QByteArray ReaderSession::frame(const QByteArray& text, bool serialProgramming, NetLineEnd netLineEnd) const
{
    return frameCommand(m_ctx.CommSettings.Interface, m_ctx.CurrentReader.Address, text, serialProgramming,
                        netLineEnd);
}

AnswerShape ReaderSession::answerShape(AnswerEnd unframed) const
{
    return isAddressed() ? AnswerShape::framed() : AnswerShape{unframed, 0, {}};
}

bool ReaderSession::sendBytes(const QByteArray& bytes)
{
    followTraceSetting();
    if (m_ctx.CommSettings.Interface == TcpIp)
        return m_net->SendNet(bytes);
    return m_serial->SendSerial(bytes);
}

std::optional<QByteArray> ReaderSession::checkedText(const ReaderRequest& request) const
{
    // A command built here may lead with the NUL marker of its own (reset);
    // a typed one declares it through serialProgramming only.
    const bool ownMarker = request.typed.isEmpty() && request.text.startsWith(ctl::NUL);
    const QString text =
        request.typed.isEmpty() ? QString::fromLatin1(request.text.mid(ownMarker ? 1 : 0)) : request.typed;
    if (const auto fault = readerTextFault(text)) {
        m_ctx.op.inform(readerTextRefusal(QStringLiteral("The command"), *fault), Icon::Information);
        return std::nullopt;
    }
    QByteArray bytes = ownMarker ? QByteArray(1, ctl::NUL) + text.toLatin1() : text.toLatin1();
    if (request.closingCr)
        bytes += '\r';
    return bytes;
}

bool ReaderSession::send(const ReaderRequest& request)
{
    const std::optional<QByteArray> text = checkedText(request);
    if (!text)
        return false;
    const QByteArray framed = frame(*text, request.serialProgramming, request.netLineEnd);
    // RS485 with no reader chosen gives no frame: nothing may go out.
    if (framed.isEmpty())
        return false;
    return sendBytes(framed);
}

void ReaderSession::discardInput()
{
    if (m_ctx.CommSettings.Interface == TcpIp)
        m_net->DiscardInput();
    else
        m_serial->DiscardInput();
}

std::optional<Answer> ReaderSession::exchange(const ReaderRequest& request)
{
    const bool net = m_ctx.CommSettings.Interface == TcpIp;
    discardInput();
    if (!send(request))
        return std::nullopt;
    if (request.answerPauseMs > 0)
        pause(request.answerPauseMs);
    const AnswerShape shape = net ? AnswerShape{request.answerEnd, 0, {}} : answerShape(request.answerEnd);
    return net ? m_net->ReceiveNet(shape) : m_serial->ReceiveSerial(shape);
}

CommandState ReaderSession::commandState() const
{
    return CommandState::of(m_ctx);
}

} // namespace tikora
