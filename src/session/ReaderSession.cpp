/*
 * Owns the serial link, the network link, the guard they share and one byte trace that both write
 * to. Readiness calls run before a LineLock is taken, and exchanges run after it. An exchange
 * drops stale input; then send checks the text, frames it for the target and writes it through the
 * target's link, and receive reads from that same link. Selection methods write the current reader
 * into the shared AppContext and emit stateChanged. The trace file is matched to the settings
 * whenever a link opens or bytes are written.
 */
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
#include "link/LineClaim.h"
#include "link/LineGuard.h"
#include "link/NetLink.h"
#include "link/PortMessages.h"
#include "link/PortSettings.h"
#include "link/SerialLink.h"

#include <QScopeGuard>

namespace tikora {

QString ReaderTarget::label() const
{
    // A network target is labelled before the address is looked at, because network targets carry
    // no address.
    if (isNet())
        return QStringLiteral("Network reader");
    if (addressed())
        return QStringLiteral("Reader at address %1").arg(address, 3, 10, QLatin1Char('0'));
    return QStringLiteral("Reader");
}

QString ReaderTarget::name() const
{
    QString text = label();
    // Only the first letter is lowered: "Reader at address 005" becomes "the reader at address
    // 005".
    text[0] = text[0].toLower();
    return QStringLiteral("the ") + text;
}

// The guard is built before the links because each link takes a reference to it. The trace is
// created here and handed to both links, so they write to one file.
ReaderSession::ReaderSession(AppContext& ctx, QObject* parent)
    : QObject(parent), m_ctx(ctx), m_guard(new LineGuard(ctx, this)),
      m_serial(new SerialLink(ctx, *m_guard, this)), m_net(new NetLink(ctx, *m_guard, this)),
      m_trace(std::make_unique<ByteTrace>(ctx.clock))
{
    setObjectName(QStringLiteral("ReaderSession"));
    m_serial->device().setTrace(m_trace.get());
    m_net->setTrace(m_trace.get());
    connect(m_serial, &SerialLink::portStateChanged, this, &ReaderSession::stateChanged);
    connect(m_serial, &SerialLink::lineStatusChanged, this, &ReaderSession::statusTextChanged);
    // The greeting of a network reader takes the guard too: one busy state for both links.
    connect(m_guard, &LineGuard::busyChanged, this, [this] { emit busyChanged(lineBusy()); });
    connect(m_net, &NetLink::statusTextChanged, this, &ReaderSession::statusTextChanged);
    connect(m_net, &NetLink::loginWindowRequested, this, &ReaderSession::loginWindowRequested);
    // A connection change also counts as a status change, so the status bar is refreshed.
    connect(m_net, &NetLink::connectedChanged, this, [this](bool up) {
        emit connectedChanged(up);
        emit stateChanged();
    });
}

ReaderSession::~ReaderSession()
{
    // The links go before the context they report to, and before their guard.
    delete m_net;
    delete m_serial;
    delete m_guard;
}

bool ReaderSession::lineBusy() const
{
    return m_guard->busy();
}

void ReaderSession::tellLineBusy()
{
    TellLineBusy(m_ctx);
}

// --- the line between programs ----------------------------------------------

void ReaderSession::setProcessPurpose(const QString& purpose)
{
    LineClaim::setProcessPurpose(purpose);
}

bool ReaderSession::holdLineForRun(int waitSeconds, const std::function<bool()>& stop)
{
    // Both link types are put into hold-for-run mode before any line is taken, and a wait is told
    // to the operator through notify.
    const auto tell = [this](const QString& text) { m_ctx.op.notify(text); };
    LinkClaims& serial = m_serial->device().claims();
    LinkClaims& net = m_net->claims();
    serial.holdForRun(waitSeconds, tell, stop);
    net.holdForRun(waitSeconds, tell, stop);
    // Taken as the link would take it at its opening, and kept for it.
    if (m_ctx.CommSettings.Interface == TcpIp) {
        // The line is derived from the current reader's IP address. With no line, true is returned
        // and the address problem is left for connecting to report.
        const QString line = NetLink::lineOf(m_ctx.CurrentNetReader.IPAddress);
        if (line.isEmpty())
            return true; // no line to hold: connecting reports the address
        // A refused take returns false and leaves the refusal in the claims, where lineRefusal
        // reads it.
        if (!net.take(line))
            return false;
        net.release();
        return true;
    }
    // On the serial interfaces the configured port's device is claimed, whether or not a reader
    // has been chosen.
    if (!serial.take(LineClaim::serialLine(portDevice(m_ctx, m_ctx.CommSettings.Port))))
        return false;
    serial.release();
    return true;
}

QString ReaderSession::lineRefusal() const
{
    const QString& serial = m_serial->device().claims().refusal();
    // When both links hold a refusal, the serial one is reported.
    return serial.isEmpty() ? m_net->claims().refusal() : serial;
}

// --- link readiness ---------------------------------------------------------

bool ReaderSession::EnsurePortOpen()
{
    const qint16 interface = m_ctx.CommSettings.Interface;
    if (interface == TcpIp)
        return false;
    // On RS485 with no reader chosen, the selection window is offered. If the address is still
    // below NoAddress afterwards, nothing was chosen, and the port is not opened.
    if (interface == RS485 && m_ctx.CurrentReader.Address == NoReaderChosen) {
        m_ctx.op.selectReader();
        if (m_ctx.CurrentReader.Address < NoAddress)
            return false;
    }
    if (OpenPort())
        return true;
    // Only a failed opening is reported here; a cancelled selection is not.
    m_ctx.op.inform(UnableToOpenPortText(m_ctx, *m_serial), Icon::Information);
    return false;
}

bool ReaderSession::EnsureConnected()
{
    if (m_ctx.NetConnected)
        return true;
    // Any path through here returns false, even when the selection window connects a reader, so
    // the caller has to try the command again.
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
    // The trace is matched to the setting before opening, so the bytes of the new link can be
    // traced.
    followTraceSetting();
    return m_serial->OpenPort();
}

ReaderSession::SecretSend::SecretSend(ReaderSession& session, bool secret) : m_trace(*session.m_trace)
{
    // The destructor always clears the flag, whatever it was before, so an inner SecretSend ends
    // secrecy for the outer one too.
    m_trace.setSecret(secret);
}

ReaderSession::SecretSend::~SecretSend()
{
    m_trace.setSecret(false);
}

void ReaderSession::followTraceSetting()
{
    const QString& wanted = m_ctx.AppSettings.TraceFile;
    // Nothing changes when the same file is already open, or when no file is wanted and none was
    // set.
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
    // A file that keeps failing is reported once per name. A successful opening clears the
    // remembered name, so a later failure of the same file is shown again.
    if (m_traceRefused != wanted)
        m_ctx.op.showError(QString(), QStringLiteral("Cannot write the byte trace %1: %2").arg(wanted, why));
    m_traceRefused = wanted;
}

bool ReaderSession::ClosePort()
{
    return m_serial->ClosePort();
}

bool ReaderSession::openSerialAt(int port, const QString& settings, QString* error)
{
    followTraceSetting();
    return m_serial->openAt(port, settings, error);
}

bool ReaderSession::changeSerialSettings(const QString& settings, QString* error)
{
    if (!m_serial->changeSettings(settings, error))
        return false;
    // The change of settings is noted in the trace only while a trace file is open.
    if (m_trace->isOpen())
        m_trace->note(QStringLiteral("settings %1").arg(settings));
    return true;
}

bool ReaderSession::portOpen() const
{
    return m_serial->isOpen();
}

ReaderSession::Toggle ReaderSession::TogglePort()
{
    // On TCP/IP the toggle disconnects a live connection or asks the caller to open the selection
    // window; the serial busy check below does not apply here.
    if (m_ctx.CommSettings.Interface == TcpIp) {
        if (!m_ctx.NetConnected)
            return Toggle::ChooseNetReader;
        m_net->Disconnect();
        return Toggle::Done;
    }
    // Opening or closing the port under a running exchange is refused, and the operator is told.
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
    // The login writes on the network link, so it waits for a free line like any exchange.
    if (lineBusy()) {
        tellLineBusy();
        return false;
    }
    // The primitives of the login count as the exchange that holds the line.
    return m_net->NetLogin(user, password);
}

ReaderSession::Connection ReaderSession::connectAndWait(const std::function<bool()>& giveUp)
{
    // With no address, the connection attempt is not started at all.
    if (m_ctx.CurrentNetReader.IPAddress.isEmpty())
        return Connection::NoReader;
    bool refused = false;
    bool missed = false;
    // Both lambdas capture locals by reference. The scope guard disconnects them before those
    // locals go out of scope on any return.
    const auto watch = connect(m_net, &NetLink::loginWindowRequested, this, [&refused] { refused = true; });
    const auto watchGreeting = connect(m_net, &NetLink::greetingMissed, this, [&missed] { missed = true; });
    const auto disconnectWatches = qScopeGuard([&] {
        disconnect(watch);
        disconnect(watchGreeting);
    });
    // With no `giveUp` given, the wait is never stopped early.
    const auto stopped = [&giveUp] { return giveUp && giveUp(); };
    Connect();
    // A reader switched off behind its network takes no connection: the
    // system would try for minutes.
    const int connectMs = m_ctx.timing.netAttemptMs * NetLink::ReceiveAttempts;
    const auto connecting = [this] {
        const auto state = m_net->state();
        return state == QAbstractSocket::HostLookupState || state == QAbstractSocket::ConnectingState;
    };
    pumpUntil([&] { return !connecting() || m_ctx.NetError || stopped(); }, connectMs);
    // A socket still looking up or connecting, with no error reported, is abandoned. A stop gives
    // Failed; otherwise the reader is Unreachable.
    if (connecting() && !m_ctx.NetError) {
        m_net->abandon();
        return stopped() ? Connection::Failed : Connection::Unreachable;
    }
    // With netAttemptMs 2000 and three attempts, the greeting and login get (3 + 1) × 2000 + 30000
    // = 38000 ms.
    const int limit = m_ctx.timing.netAttemptMs * (NetLink::ReceiveAttempts + 1) + 30000;
    pumpUntil([&] { return m_ctx.NetConnected || m_ctx.NetError || missed || stopped(); }, limit);
    // An error has already ended the attempt, so only a silent timeout or missed greeting is
    // abandoned here. That case gives NoGreeting unless a stop asked to give up.
    if (!m_ctx.NetConnected) {
        if (!m_ctx.NetError)
            m_net->abandon();
        return m_ctx.NetError || stopped() ? Connection::Failed : Connection::NoGreeting;
    }
    // The login runs after the greeting, in the same handler: it has ended
    // once the handler has returned (the status text goes back).
    return refused ? Connection::LoginRefused : Connection::Up;
}

// --- the current reader -------------------------------------------------------

bool ReaderSession::isAddressed() const
{
    // On RS485 an address outside the reader range, such as none chosen, still counts as
    // unaddressed.
    return m_ctx.CommSettings.Interface == RS485 && isReaderAddress(m_ctx.CurrentReader.Address);
}

std::optional<Problem> ReaderSession::selectReader(const QVariant& address, const QString& id, bool asDefault)
{
    // A null address maps to NoReaderChosen and is then tested like any other value.
    const int chosen = address.isNull() ? NoReaderChosen : address.toInt();
    if (!isReaderAddress(chosen)) {
        // Any other value would frame for another reader.
        return Problem::refused(QStringLiteral("The address of this reader is not between %1 and %2.")
                                    .arg(MinReaderAddress)
                                    .arg(MaxReaderAddress));
    }
    // The same address again returns at once, even when `id` differs or `asDefault` is set.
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
    // The setting is stored first. If storing fails, the current ID stays as it was.
    if (!ChangeSetting(m_ctx, setting::Reader, QStringLiteral("DefaultReader"), id))
        return false;
    m_ctx.CurrentReader.ID = id;
    emit stateChanged();
    return true;
}

bool ReaderSession::chooseNetReader(const QString& ipAddress, bool asDefault)
{
    // The address is set before LoadNetReader, and stateChanged is emitted even when storing the
    // default fails. The return value reports only that storing.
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

ReaderTarget ReaderSession::currentTarget() const
{
    // On RS485 the target takes whatever CurrentReader.Address holds; frameFor gives no frame when
    // that is no reader's address.
    switch (m_ctx.CommSettings.Interface) {
    case TcpIp:
        return ReaderTarget::network();
    case RS485:
        return ReaderTarget::at(m_ctx.CurrentReader.Address);
    default:
        return ReaderTarget::unaddressed();
    }
}

QByteArray ReaderSession::frame(const QByteArray& text, bool serialProgramming, NetLineEnd netLineEnd) const
{
    return frameFor(currentTarget(), text, serialProgramming, netLineEnd);
}

QByteArray ReaderSession::frameFor(const ReaderTarget& target, const QByteArray& text, bool serialProgramming,
                                   NetLineEnd netLineEnd) const
{
    // RS485 frames with an address and unaddressed alike; an address that is
    // no reader's (none chosen yet) gives no frame.
    return frameCommand(target.isNet() ? qint16(TcpIp) : qint16(RS485), target.address, text,
                        serialProgramming, netLineEnd);
}

bool ReaderSession::write(const ReaderTarget& target, const QByteArray& bytes)
{
    followTraceSetting();
    return target.isNet() ? m_net->SendNet(bytes) : m_serial->SendSerial(bytes);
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
    // The CR is added after the check, so the check does not refuse it as a control character.
    if (request.closingCr)
        bytes += '\r';
    return bytes;
}

bool ReaderSession::send(const ReaderTarget& target, const ReaderRequest& request)
{
    const std::optional<QByteArray> text = checkedText(request);
    if (!text)
        return false;
    const QByteArray framed = frameFor(target, *text, request.serialProgramming, request.netLineEnd);
    // RS485 with no reader chosen gives no frame: nothing may go out.
    if (framed.isEmpty())
        return false;
    return write(target, framed);
}

Answer ReaderSession::receive(const ReaderTarget& target, const AnswerShape& shape)
{
    return target.isNet() ? m_net->ReceiveNet(shape) : m_serial->ReceiveSerial(shape);
}

bool ReaderSession::acknowledge(const ReaderTarget& target)
{
    // The ACK byte is written raw: it is not checked or framed.
    return write(target, QByteArray(1, ctl::ACK));
}

void ReaderSession::discardInput(const ReaderTarget& target)
{
    if (target.isNet())
        m_net->DiscardInput();
    else
        m_serial->DiscardInput();
}

bool ReaderSession::hasPendingInput(const ReaderTarget& target) const
{
    return target.isNet() ? m_net->hasPendingInput() : m_serial->hasPendingInput();
}

std::optional<Answer> ReaderSession::exchange(const ReaderTarget& target, const ReaderRequest& request)
{
    // Input is dropped before sending, so a late answer to an earlier command is not read as this
    // one's answer.
    discardInput(target);
    if (!send(target, request))
        return std::nullopt;
    if (request.answerPauseMs > 0)
        pause(request.answerPauseMs);
    // An explicit shape wins. Otherwise an addressed serial reader is read as a frame, and any
    // other target ends as `answerEnd` says.
    const AnswerShape shape = request.answerShape  ? *request.answerShape
                              : target.addressed() ? AnswerShape::framed()
                                                   : AnswerShape{request.answerEnd, 0, {}};
    return receive(target, shape);
}

CommandState ReaderSession::commandState() const
{
    // The state is computed from the shared context each time it is asked for.
    return CommandState::of(m_ctx);
}

} // namespace tikora
