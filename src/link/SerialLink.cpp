#include "link/SerialLink.h"

#include "core/AppContext.h"
#include "core/ControlChars.h"
#include "core/Wait.h"
#include "link/LineLock.h"
#include "link/NetLink.h"
#include "link/PortSettings.h"

#include <QScopeGuard>
#include <algorithm>

namespace tikora {

namespace {

const QString NotOpenText = QStringLiteral("The communication port is not open.");
constexpr qint64 InputBufferBytes = 64 * 1024;
const QString LineErrorTitle = QStringLiteral("Click Cancel to close port, OK to ignore.");

// Counts the primitives running on a link, so that a second exchange started
// from inside one of their waits can be told apart and refused.
class Depth final
{
  public:
    explicit Depth(int& depth) : m_depth(depth) { ++m_depth; }
    ~Depth() { --m_depth; }
    Q_DISABLE_COPY_MOVE(Depth)

  private:
    int& m_depth;
};

QString drainFailedText(int ms)
{
    return QStringLiteral("The data could not be sent: the output buffer of the port did not empty "
                          "within %1 seconds.")
        .arg(std::max(1, (ms + 999) / 1000));
}

} // namespace

SerialLink::SerialLink(AppContext& ctx, QObject* parent)
    : QObject(parent), m_ctx(ctx), m_reader(m_port, [this] { return m_port.isOpen(); })
{
    setObjectName(QStringLiteral("MSComm1"));
    m_port.setObjectName(QStringLiteral("MSComm1"));
    m_portNumber = ctx.CommSettings.Port;
    m_settingsText = ctx.CommSettings.Settings;
    m_timer2.setObjectName(QStringLiteral("Timer2"));
    m_timer2.setSingleShot(true);
    connect(&m_timer2, &QTimer::timeout, this,
            [this] { emit lineStatusChanged(QStringLiteral("Status: ")); });
    connect(&m_port, &QSerialPort::errorOccurred, this, &SerialLink::onError);
    // A reader that floods the line while nobody reads must not fill the memory.
    m_port.setReadBufferSize(InputBufferBytes);
    m_ctx.serial = this;
}

SerialLink::~SerialLink()
{
    if (m_ctx.serial == this)
        m_ctx.serial = nullptr;
    m_port.close();
}

void SerialLink::setLocked(bool locked)
{
    if (m_locked == locked)
        return;
    m_locked = locked;
    emit busyChanged(locked);
}

bool SerialLink::refuseNested()
{
    if (m_depth == 0)
        return false;
    TellLineBusy(m_ctx);
    return true;
}

bool SerialLink::OpenPort()
{
    // From inside another exchange's wait the port is left as it is; the
    // send that follows tells the operator the line is busy.
    if (m_depth > 0)
        return m_port.isOpen();
    Depth depth(m_depth);
    return openImpl();
}

bool SerialLink::openImpl()
{
    const auto& comm = m_ctx.CommSettings;
    if (m_port.isOpen()) {
        if (m_requestedPort == comm.Port && m_requestedSettings == comm.Settings)
            return true;
        if (!closeImpl(true))
            return m_port.isOpen();
    }
    ApplyPortSettings();
    if (!m_port.open(QIODevice::ReadWrite))
        return false;
    m_lost = false;
    m_requestedPort = comm.Port;
    m_requestedSettings = comm.Settings;
    emit portStateChanged(true);
    if (comm.Interface == RS485) {
        const QByteArray ack(1, ctl::ACK);
        if (sendImpl(ack))
            sendImpl(ack);
    }
    return m_port.isOpen();
}

void SerialLink::ApplyPortSettings()
{
    int port = m_ctx.CommSettings.Port;
    QString text = m_ctx.CommSettings.Settings;
    auto parsed = PortSettings::parse(text);
    if (!isValidPortNumber(port) || !parsed) {
        port = FallbackPort;
        text = FallbackSettings;
        parsed = PortSettings::parse(text);
    }
    m_port.setPortName(portDevice(m_ctx, port));
    m_port.setBaudRate(parsed->baudRate);
    m_port.setParity(parsed->parity);
    m_port.setDataBits(parsed->dataBits);
    m_port.setStopBits(parsed->stopBits);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    m_portNumber = port;
    m_settingsText = text;
}

bool SerialLink::ClosePort()
{
    if (refuseNested())
        return false;
    Depth depth(m_depth);
    return closeImpl(true);
}

bool SerialLink::drainOutput(int ms)
{
    pumpUntil([this] { return !m_port.isOpen() || m_port.bytesToWrite() == 0; }, ms);
    return m_port.isOpen() && m_port.bytesToWrite() == 0;
}

bool SerialLink::closeImpl(bool drain)
{
    if (!m_port.isOpen())
        return false;
    if (drain && !drainOutput(m_ctx.timing.outputDrainLimitMs) && m_port.isOpen()) {
        // The data that cannot leave is dropped; the port is closed all the same.
        m_port.clear(QSerialPort::Output);
        m_ctx.op.showError(QString(), drainFailedText(m_ctx.timing.outputDrainLimitMs));
    }
    pause(m_ctx.timing.closePauseMs);
    if (!m_port.isOpen())
        return true; // a line error closed it during the pause
    m_port.close();
    emit portStateChanged(false);
    return true;
}

bool SerialLink::SendSerial(const QByteArray& text)
{
    if (refuseNested())
        return false;
    Depth depth(m_depth);
    return sendImpl(text);
}

bool SerialLink::sendImpl(const QByteArray& text)
{
    if (!m_port.isOpen()) {
        m_ctx.op.showError(QString(), NotOpenText);
        return false;
    }
    m_sending = true;
    const auto done = qScopeGuard([this] { m_sending = false; });
    const qint64 written = m_port.write(text);
    if (written != text.size()) {
        m_ctx.op.showError(QString(), m_port.errorString());
        return false;
    }
    m_port.flush();
    if (!drainOutput(m_ctx.timing.outputDrainLimitMs)) {
        if (!m_port.isOpen()) {
            m_ctx.op.showError(QString(), m_lostWhy.isEmpty() ? NotOpenText : lostText());
        } else {
            m_port.clear(QSerialPort::Output);
            m_ctx.op.showError(QString(), drainFailedText(m_ctx.timing.outputDrainLimitMs));
        }
        return false;
    }
    pause(m_ctx.CommSettings.MachineSpeed * 10);
    return true;
}

Answer SerialLink::ReceiveSerial(const AnswerShape& shape)
{
    if (refuseNested())
        return {Answer::Status::LinkDown, {}};
    Depth depth(m_depth);
    if (!m_port.isOpen())
        return {Answer::Status::LinkDown, {}};
    // Stop pressed during the wait ends it; what came is not a whole answer.
    const bool stopAtStart = m_ctx.StopRequested;
    return m_reader.receive(shape, answerTiming(), [&] { return !stopAtStart && m_ctx.StopRequested; });
}

void SerialLink::DiscardInput()
{
    if (m_port.isOpen())
        m_port.clear(QSerialPort::Input);
    m_reader.discard();
}

AnswerTiming SerialLink::answerTiming() const
{
    const auto parsed = PortSettings::parse(m_settingsText);
    const int baud = parsed ? parsed->baudRate : 9600;
    return serialAnswerTiming(m_ctx.CommSettings.PollTimeOut, ReceiveAttempts, baud,
                              parsed ? parsed->bitsPerCharacter() : 10);
}

QString SerialLink::lineEventText(int eventNumber)
{
    switch (eventNumber) {
    case EvBreak:
        return QStringLiteral("Break Received");
    case EvCTSTO:
        return QStringLiteral("CTS Timeout");
    case EvDSRTO:
        return QStringLiteral("DSR Timeout");
    case EvFrame:
        return QStringLiteral("Framing Error");
    case EvOverrun:
        return QStringLiteral("Overrun Error");
    case EvCDTO:
        return QStringLiteral("Carrier Detect Timeout");
    case EvRxOver:
        return QStringLiteral("Receive Buffer Overflow");
    case EvRxParity:
        return QStringLiteral("Parity Error");
    case EvTxFull:
        return QStringLiteral("Transmit Buffer Full");
    case EvDCB:
        return QStringLiteral("Error retrieving DCB");
    default:
        return QStringLiteral("Unknown error or event");
    }
}

void SerialLink::handleLineEvent(int eventNumber)
{
    switch (eventNumber) {
    case EvReceive:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
        return;
    case EvSend:
        pause(m_ctx.CommSettings.MachineSpeed * 10);
        return;
    default:
        reportLineError(lineEventText(eventNumber));
    }
}

void SerialLink::reportLineError(const QString& text)
{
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
    m_timer2.start(m_ctx.timing.statusResetMs);
}

void SerialLink::onError(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::ResourceError:
    case QSerialPort::ReadError:
    case QSerialPort::WriteError:
    case QSerialPort::UnknownError:
        // Qt 6.4 repeats these in a tight loop on a vanished device and keeps
        // the port open: close it at the next turn of the event loop (not
        // inside the port's own notification) and report it once.
        if (!m_port.isOpen() || m_lostPending)
            return;
        m_lostPending = true;
        QMetaObject::invokeMethod(
            this, [this, why = m_port.errorString()] { deviceLost(why); }, Qt::QueuedConnection);
        return;
    default:
        // Open failures are OpenPort's result; pseudo-terminals have no
        // modem lines (UnsupportedOperationError), which is harmless.
        return;
    }
}

QString SerialLink::lostText() const
{
    return QStringLiteral(
               "The communication device %1 is no longer available (%2). The port has been closed.")
        .arg(m_port.portName(), m_lostWhy);
}

void SerialLink::deviceLost(const QString& why)
{
    m_lostPending = false;
    if (!m_port.isOpen())
        return;
    m_lostWhy = why;
    m_port.close();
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
    if (!m_port.isOpen())
        return true;
    Depth depth(m_depth);
    for (;;) {
        if (drainOutput(m_ctx.timing.exitDrainMs) || !m_port.isOpen())
            break;
        const Button chosen = m_ctx.op.ask(QStringLiteral("Data cannot be sent"),
                                           Button::Abort | Button::Retry | Button::Ignore, Icon::Question);
        if (chosen == Button::Abort)
            return false;
        if (chosen != Button::Retry)
            break;
    }
    if (m_port.isOpen()) {
        m_port.clear(QSerialPort::Output);
        m_port.close();
        emit portStateChanged(false);
    }
    return true;
}

bool SendSerial(AppContext& ctx, const QByteArray& text)
{
    if (!ctx.serial) {
        ctx.op.showError(QString(), NotOpenText);
        return false;
    }
    return ctx.serial->SendSerial(text);
}

Answer ReceiveSerial(AppContext& ctx, const AnswerShape& shape)
{
    return ctx.serial ? ctx.serial->ReceiveSerial(shape) : Answer{Answer::Status::LinkDown, {}};
}

void DiscardSerialInput(AppContext& ctx)
{
    if (ctx.serial)
        ctx.serial->DiscardInput();
}

bool OpenPort(AppContext& ctx)
{
    return ctx.serial && ctx.serial->OpenPort();
}

bool ClosePort(AppContext& ctx)
{
    return ctx.serial && ctx.serial->ClosePort();
}

void TogglePort(AppContext& ctx)
{
    if (ctx.CommSettings.Interface == TcpIp) {
        if (ctx.NetConnected && ctx.net)
            ctx.net->Disconnect();
        else if (!ctx.NetConnected)
            ctx.op.selectNetReader();
        return;
    }
    if (!ctx.serial)
        return;
    if (LineBusy(ctx)) {
        TellLineBusy(ctx);
        return;
    }
    if (ctx.serial->isOpen())
        ctx.serial->ClosePort();
    else
        ctx.serial->OpenPort();
}

} // namespace tikora
