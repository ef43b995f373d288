/*
 * Drives the program's one serial port through a SerialDevice, under a LineGuard that keeps
 * exchanges from nesting. The public calls take a LineGuard::Primitive and delegate to the Impl
 * methods, which the link also calls on itself so that its own nested uses do not trip the guard.
 * openImpl opens the configured port or the fallback. openAt opens what a tool asks for and sets
 * m_trying, which silences line errors until the next configured opening. Device loss and line
 * errors arrive as device signals and are shown to the operator, with the status panel reset by
 * m_timer2.
 */
#include "link/SerialLink.h"

#include "core/AppContext.h"
#include "core/ControlChars.h"
#include "core/Wait.h"
#include "link/LineGuard.h"
#include "link/PortSettings.h"

#include <QScopeGuard>
#include <algorithm>

namespace tikora {

namespace {

const QString NotOpenText = QStringLiteral("The communication port is not open.");
const QString LineErrorTitle = QStringLiteral("Click Cancel to close port, OK to ignore.");

QString drainFailedText(int ms)
{
    // Rounds the limit up to whole seconds, at least 1: 2500 ms shows 3 seconds, and 0 or 200 ms
    // shows 1.
    return QStringLiteral("The data could not be sent: the output buffer of the port did not empty "
                          "within %1 seconds.")
        .arg(std::max(1, (ms + 999) / 1000));
}

} // namespace

SerialLink::SerialLink(AppContext& ctx, LineGuard& guard, QObject* parent)
    : QObject(parent), m_ctx(ctx), m_guard(guard)
{
    setObjectName(QStringLiteral("MSComm1"));
    m_portNumber = ctx.CommSettings.Port;
    m_settingsText = ctx.CommSettings.Settings;
    m_timer2.setObjectName(QStringLiteral("Timer2"));
    m_timer2.setSingleShot(true);
    connect(&m_timer2, &QTimer::timeout, this,
            [this] { emit lineStatusChanged(QStringLiteral("Status: ")); });
    connect(&m_device, &SerialDevice::lost, this, &SerialLink::onLost);
    connect(&m_device, &SerialDevice::lineError, this,
            [this](LineEvent event) { handleLineEvent(int(event)); });
}

SerialLink::~SerialLink() = default;

bool SerialLink::isBusy() const
{
    return m_guard.busy();
}

bool SerialLink::OpenPort()
{
    // From inside another exchange's wait the port is left as it is; the
    // send that follows tells the operator the line is busy.
    if (m_guard.inPrimitive())
        return isOpen();
    const LineGuard::Primitive running(m_guard);
    return openImpl();
}

bool SerialLink::openImpl()
{
    const auto& comm = m_ctx.CommSettings;
    if (isOpen()) {
        // An open port is kept only when no tool opened it (m_trying) and CommSettings still equal
        // the requested values of its opening; these are compared, not the fallback values
        // actually in use.
        if (!m_trying && m_requestedPort == comm.Port && m_requestedSettings == comm.Settings)
            return true;
        // closeImpl gives false only when the port is no longer open, so this returns false.
        if (!closeImpl(true))
            return isOpen();
    }
    takePortSettings();
    // takePortSettings leaves only a text that parses, or the fallback text, so this parse yields
    // a value; the refusal reason is not collected here but is available from errorText().
    if (!m_device.open(portDevice(m_ctx, m_portNumber), *PortSettings::parse(m_settingsText), nullptr))
        return false;
    m_lost = false;
    m_trying = false;
    m_requestedPort = comm.Port;
    m_requestedSettings = comm.Settings;
    emit portStateChanged(true);
    // On RS485 two ACK bytes go out, the second only when the first was sent; each successful send
    // also pauses MachineSpeed x 10 ms.
    if (comm.Interface == RS485) {
        const QByteArray ack(1, ctl::ACK);
        if (sendImpl(ack))
            sendImpl(ack);
    }
    // A failed ACK send or a loss during it can leave the port closed, hence isOpen() rather than
    // true.
    return isOpen();
}

void SerialLink::takePortSettings()
{
    int port = m_ctx.CommSettings.Port;
    QString text = m_ctx.CommSettings.Settings;
    // Either fault replaces both values: port 0 with a good text still opens port 2 at 9600,n,8,1.
    if (!isValidPortNumber(port) || !PortSettings::parse(text)) {
        port = FallbackPort;
        text = FallbackSettings;
    }
    m_portNumber = port;
    m_settingsText = text;
}

bool SerialLink::ClosePort()
{
    if (m_guard.refuseNested())
        return false;
    const LineGuard::Primitive running(m_guard);
    return closeImpl(true);
}

bool SerialLink::openAt(int port, const QString& settings, QString* error)
{
    if (m_guard.refuseNested())
        return false;
    const LineGuard::Primitive running(m_guard);
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!isValidPortNumber(port))
        return fail(QStringLiteral("Invalid port number: %1").arg(port));
    const auto parsed = PortSettings::parse(settings);
    if (!parsed)
        return fail(QStringLiteral("Invalid communication settings: %1").arg(settings));
    // An open port is drained and closed first; if that fails, the device's last error becomes the
    // reason.
    if (isOpen() && !closeImpl(true))
        return fail(errorText());
    // m_trying stays set even when the open below fails; only openImpl clears it, at its next
    // successful opening.
    m_trying = true;
    if (!m_device.open(portDevice(m_ctx, port), *parsed, error))
        return false;
    m_lost = false;
    m_portNumber = port;
    m_settingsText = settings;
    emit portStateChanged(true);
    return true;
}

bool SerialLink::changeSettings(const QString& settings, QString* error)
{
    const auto parsed = PortSettings::parse(settings);
    if (!parsed) {
        if (error)
            *error = QStringLiteral("Invalid communication settings: %1").arg(settings);
        return false;
    }
    // m_settingsText changes only after the device takes the values, so answerTiming keeps the
    // previous speed after a refusal.
    if (!m_device.apply(*parsed, error))
        return false;
    m_settingsText = settings;
    return true;
}

bool SerialLink::closeImpl(bool drain)
{
    if (!isOpen())
        return false;
    // A failed drain with the port still open drops the leftover bytes and tells the operator; a
    // port that closed during the drain skips the message.
    if (drain && !m_device.drain(m_ctx.timing.outputDrainLimitMs) && isOpen()) {
        // The data that cannot leave is dropped; the port is closed all the same.
        m_device.dropOutput();
        m_ctx.op.showError(QString(), drainFailedText(m_ctx.timing.outputDrainLimitMs));
    }
    pause(m_ctx.timing.closePauseMs);
    if (!isOpen())
        return true; // a line error closed it during the pause
    m_device.close();
    // portStateChanged(false) is emitted only when this call did the closing.
    emit portStateChanged(false);
    return true;
}

bool SerialLink::SendSerial(const QByteArray& text)
{
    if (m_guard.refuseNested())
        return false;
    const LineGuard::Primitive running(m_guard);
    return sendImpl(text);
}

bool SerialLink::sendImpl(const QByteArray& text)
{
    if (!isOpen()) {
        m_ctx.op.showError(QString(), NotOpenText);
        return false;
    }
    // m_sending tells onLost that this send reports a loss itself; the scope guard clears it on
    // every return path.
    m_sending = true;
    const auto done = qScopeGuard([this] { m_sending = false; });
    switch (m_device.write(text, m_ctx.timing.outputDrainLimitMs)) {
    case SerialDevice::Written::Done:
        // A MachineSpeed of 5 gives a 50 ms pause after each successful send.
        pause(m_ctx.CommSettings.MachineSpeed * 10);
        return true;
    case SerialDevice::Written::NotOpen:
        // With a loss reason recorded, the message names the device and the reason; otherwise it
        // is the plain not-open text.
        m_ctx.op.showError(QString(), m_device.lostReason().isEmpty() ? NotOpenText : lostText());
        return false;
    case SerialDevice::Written::Failed:
        m_ctx.op.showError(QString(), m_device.errorString());
        return false;
    case SerialDevice::Written::NotDrained:
        m_ctx.op.showError(QString(), drainFailedText(m_ctx.timing.outputDrainLimitMs));
        return false;
    }
    // Reached only for a value outside the four Written cases.
    return false;
}

Answer SerialLink::ReceiveSerial(const AnswerShape& shape)
{
    if (m_guard.refuseNested())
        return {Answer::Status::LinkDown, {}};
    const LineGuard::Primitive running(m_guard);
    // Stop pressed during the wait ends it; what came is not a whole answer.
    const bool stopAtStart = m_ctx.StopRequested;
    // A Stop already set when the wait begins does not end it, because giveUp compares against the
    // value captured at the start.
    return m_device.receive(shape, answerTiming(), [&] { return !stopAtStart && m_ctx.StopRequested; });
}

AnswerTiming SerialLink::answerTiming() const
{
    const auto parsed = PortSettings::parse(m_settingsText);
    // An unparsable text falls back to 9600 baud and 10 bits per character, the same as
    // 9600,n,8,1: 1 start + 8 data + 0 parity + 1 stop.
    const int baud = parsed ? parsed->baudRate : 9600;
    return serialAnswerTiming(m_ctx.CommSettings.PollTimeOut, ReceiveAttempts, baud,
                              parsed ? parsed->bitsPerCharacter() : 10);
}

QString SerialLink::lineEventText(int eventNumber)
{
    // Any int converts to LineEvent since its underlying type is int; numbers with no case land in
    // default.
    switch (LineEvent(eventNumber)) {
    case LineEvent::Break:
        return QStringLiteral("Break Received");
    case LineEvent::CTSTimeout:
        return QStringLiteral("CTS Timeout");
    case LineEvent::DSRTimeout:
        return QStringLiteral("DSR Timeout");
    case LineEvent::Framing:
        return QStringLiteral("Framing Error");
    case LineEvent::Overrun:
        return QStringLiteral("Overrun Error");
    case LineEvent::CDTimeout:
        return QStringLiteral("Carrier Detect Timeout");
    case LineEvent::RxOverflow:
        return QStringLiteral("Receive Buffer Overflow");
    case LineEvent::Parity:
        return QStringLiteral("Parity Error");
    case LineEvent::TxFull:
        return QStringLiteral("Transmit Buffer Full");
    case LineEvent::DCB:
        return QStringLiteral("Error retrieving DCB");
    default:
        return QStringLiteral("Unknown error or event");
    }
}

void SerialLink::handleLineEvent(int eventNumber)
{
    // Events 1 and 3 to 7 are ignored, and 2 (Send) pauses like a send; every other number, 1001
    // to 1011 included, is treated as a line error.
    switch (eventNumber) {
    case int(LineEvent::Receive):
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
        return;
    case int(LineEvent::Send):
        pause(m_ctx.CommSettings.MachineSpeed * 10);
        return;
    default:
        // Wrong settings garble what comes while a tool tries them.
        if (!m_trying)
            reportLineError(lineEventText(eventNumber));
    }
}

void SerialLink::reportLineError(const QString& text)
{
    // A line error arriving while the box is shown is dropped, not queued.
    if (m_reporting)
        return; // one box at a time; the line keeps its first complaint
    m_reporting = true;
    const auto done = qScopeGuard([this] { m_reporting = false; });
    emit lineStatusChanged(QStringLiteral("Status: ") + text);
    m_ctx.op.beep();
    const Button chosen = m_ctx.op.show({LineErrorTitle, text, Icon::None, Button::Ok | Button::Cancel});
    // A Cancel closes the port under any exchange that waits; its next port
    // access fails and that exchange reports it.
    if (chosen == Button::Cancel)
        closeImpl(true);
    // The timer starts only after the box closes, so the status text stays statusResetMs beyond
    // the operator's answer.
    m_timer2.start(m_ctx.timing.statusResetMs);
}

QString SerialLink::lostText() const
{
    return QStringLiteral(
               "The communication device %1 is no longer available (%2). The port has been closed.")
        .arg(m_device.deviceName(), m_device.lostReason());
}

void SerialLink::onLost()
{
    // The port state is signalled on every loss; the message appears only on the first loss since
    // the last successful opening.
    emit portStateChanged(false);
    if (m_lost)
        return;
    m_lost = true;
    if (m_sending)
        return; // the send that was running reports it
    emit lineStatusChanged(QStringLiteral("Status: Port Closed"));
    m_ctx.op.showError(QString(), lostText());
    m_timer2.start(m_ctx.timing.statusResetMs);
}

bool SerialLink::drainForExit()
{
    // A closed port has nothing to drain, so exit may go ahead.
    if (!isOpen())
        return true;
    const LineGuard::Primitive running(m_guard);
    // Loops while the operator picks Retry; Abort returns with the port and its output kept, and
    // any other answer goes on to close.
    for (;;) {
        if (m_device.drain(m_ctx.timing.exitDrainMs) || !isOpen())
            break;
        const Button chosen = m_ctx.op.ask(QStringLiteral("Data cannot be sent"),
                                           Button::Abort | Button::Retry | Button::Ignore, Icon::Question);
        if (chosen == Button::Abort)
            return false;
        if (chosen != Button::Retry)
            break;
    }
    // Reached after a full drain, Ignore or a port that stayed open; leftover output is dropped
    // and the port closed without closeImpl's pause.
    if (isOpen()) {
        m_device.dropOutput();
        m_device.close();
        emit portStateChanged(false);
    }
    return true;
}

} // namespace tikora
