#include "link/SerialDevice.h"

#include "core/Wait.h"
#include "link/ByteTrace.h"
#include "link/LineClaim.h"

namespace tikora {

namespace {

constexpr qint64 InputBufferBytes = 64 * 1024;

} // namespace

std::optional<LineEvent> lineEventOf(const QString& systemText)
{
    const QString t = systemText.toLower();
    if (t.contains(QLatin1String("parity")))
        return LineEvent::Parity;
    if (t.contains(QLatin1String("framing")))
        return LineEvent::Framing;
    if (t.contains(QLatin1String("overrun")))
        return LineEvent::Overrun;
    if (t.contains(QLatin1String("overflow")))
        return LineEvent::RxOverflow;
    if (t.contains(QLatin1String("break")))
        return LineEvent::Break;
    return std::nullopt;
}

SerialDevice::SerialDevice(QObject* parent)
    : QObject(parent), m_reader(m_port, [this] { return m_port.isOpen(); })
{
    m_port.setObjectName(QStringLiteral("MSComm1"));
    // A reader that floods the line while nobody reads must not fill the memory.
    m_port.setReadBufferSize(InputBufferBytes);
    connect(&m_port, &QSerialPort::errorOccurred, this,
            [this](QSerialPort::SerialPortError error) { systemError(error, m_port.errorString()); });
}

SerialDevice::~SerialDevice()
{
    m_port.close();
}

void SerialDevice::setTrace(ByteTrace* trace)
{
    m_trace = trace;
    m_reader.setTrace(trace);
}

bool SerialDevice::apply(const PortSettings& settings, QString* error)
{
    if (!m_port.setBaudRate(settings.baudRate)) {
        if (error)
            *error = m_port.errorString();
        return false;
    }
    // Qt leaves the odd-parity flag behind when it switches parity off; going
    // through even parity first clears it, so the line carries no trace of an
    // earlier odd setting.
    if (settings.parity == QSerialPort::NoParity)
        m_port.setParity(QSerialPort::EvenParity);
    m_port.setParity(settings.parity);
    m_port.setDataBits(settings.dataBits);
    m_port.setStopBits(settings.stopBits);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    m_port.clearError();
    return true;
}

bool SerialDevice::open(const QString& device, const PortSettings& settings, QString* error)
{
    close();
    m_port.setPortName(device);
    if (!apply(settings, error))
        return false;
    m_openRefused.clear();
    if (!m_claims.take(LineClaim::serialLine(device))) {
        m_openRefused = m_claims.refusal().chopped(1) + QStringLiteral("; try again when it has finished");
        if (error)
            *error = QStringLiteral("%1: %2").arg(device, m_openRefused);
        return false;
    }
    if (!m_port.open(QIODevice::ReadWrite)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(m_port.portName(), m_port.errorString());
        m_claims.release();
        return false;
    }
    if (m_trace)
        m_trace->note(QStringLiteral("open %1 at %2 baud").arg(device).arg(settings.baudRate));
    // Settings given before opening are applied at the opening; apply them
    // again so that a refused value shows here and not at the first exchange.
    if (!apply(settings, error)) {
        close();
        return false;
    }
    m_lostWhy.clear();
    return true;
}

void SerialDevice::close()
{
    if (m_port.isOpen()) {
        m_port.close();
        if (m_trace)
            m_trace->note(QStringLiteral("close %1").arg(m_port.portName()));
    }
    m_claims.release();
}

bool SerialDevice::drain(int ms)
{
    pumpUntil([this] { return !m_port.isOpen() || m_port.bytesToWrite() == 0; }, ms);
    return m_port.isOpen() && m_port.bytesToWrite() == 0;
}

void SerialDevice::dropOutput()
{
    if (m_port.isOpen())
        m_port.clear(QSerialPort::Output);
}

SerialDevice::Written SerialDevice::write(const QByteArray& bytes, int drainLimitMs)
{
    if (!m_port.isOpen())
        return Written::NotOpen;
    if (m_trace)
        m_trace->sent(bytes);
    if (m_port.write(bytes) != bytes.size())
        return Written::Failed;
    m_port.flush();
    if (drain(drainLimitMs))
        return Written::Done;
    if (!m_port.isOpen())
        return Written::NotOpen;
    dropOutput();
    return Written::NotDrained;
}

Answer SerialDevice::receive(const AnswerShape& shape, const AnswerTiming& timing,
                             const std::function<bool()>& giveUp)
{
    if (!m_port.isOpen())
        return {Answer::Status::LinkDown, {}};
    return m_reader.receive(shape, timing, giveUp);
}

void SerialDevice::discardInput()
{
    m_reader.discard(); // what waits is read first, so that the trace shows it
    if (m_port.isOpen())
        m_port.clear(QSerialPort::Input);
}

void SerialDevice::systemError(QSerialPort::SerialPortError error, const QString& text)
{
    if (!m_port.isOpen())
        return; // open failures are the opener's result
    switch (error) {
    case QSerialPort::ResourceError:
    case QSerialPort::ReadError:
    case QSerialPort::WriteError:
    case QSerialPort::UnknownError:
        // Both are reported from the event loop, never inside the port's own
        // notification.
        if (const auto event = lineEventOf(text)) {
            QMetaObject::invokeMethod(
                this, [this, event = *event] { emit lineError(event); }, Qt::QueuedConnection);
            return;
        }
        if (m_lostPending)
            return;
        m_lostPending = true;
        QMetaObject::invokeMethod(
            this, [this, text] { deviceLost(text); }, Qt::QueuedConnection);
        return;
    default:
        // Pseudo-terminals have no modem lines (UnsupportedOperationError): harmless.
        return;
    }
}

void SerialDevice::deviceLost(const QString& why)
{
    m_lostPending = false;
    if (!m_port.isOpen())
        return;
    m_lostWhy = why;
    close();
    emit lost(why);
}

} // namespace tikora
