#include "config/ReaderLine.h"

#include "core/AppContext.h"
#include "core/Wait.h"
#include "link/PortSettings.h"

#include <algorithm>

namespace tikora {

ReaderLine::ReaderLine(AppContext& ctx, QObject* parent)
    : QObject(parent), m_ctx(ctx), m_reader(m_port, [this] { return m_port.isOpen(); })
{
    m_port.setObjectName(QStringLiteral("MSComm1"));
    m_port.setReadBufferSize(64 * 1024);
    connect(&m_port, &QSerialPort::errorOccurred, this, &ReaderLine::onError);
}

ReaderLine::~ReaderLine()
{
    m_port.close();
}

void ReaderLine::onError(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::ResourceError:
    case QSerialPort::ReadError:
    case QSerialPort::WriteError:
    case QSerialPort::UnknownError:
        // A vanished device makes Qt repeat these in a tight loop with the
        // port still open: close it at the next turn of the event loop; the
        // next send or receive sees the port closed.
        if (!m_port.isOpen() || m_closePending)
            return;
        m_closePending = true;
        m_lostWhy = m_port.errorString();
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_closePending = false;
                m_port.close();
            },
            Qt::QueuedConnection);
        return;
    default:
        return; // pseudo-terminals have no modem lines; harmless
    }
}

bool ReaderLine::applySettings(const QString& settings, QString* error)
{
    const auto parsed = PortSettings::parse(settings);
    if (!parsed) {
        if (error)
            *error = QStringLiteral("Invalid communication settings: %1").arg(settings);
        return false;
    }
    if (!m_port.setBaudRate(parsed->baudRate)) {
        if (error)
            *error = m_port.errorString();
        return false;
    }
    // A device that cannot carry the data bits or parity asked for (a
    // pseudo-terminal always runs 8 bits without parity) keeps its own, as
    // the main port does; the baud rate is what a reader is told apart by.
    // Qt leaves the odd-parity flag behind when it switches parity off; going
    // through even parity first clears it, so the line carries no trace of an
    // earlier odd setting.
    if (parsed->parity == QSerialPort::NoParity)
        m_port.setParity(QSerialPort::EvenParity);
    m_port.setParity(parsed->parity);
    m_port.setDataBits(parsed->dataBits);
    m_port.setStopBits(parsed->stopBits);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    m_port.clearError();
    m_settings = settings;
    return true;
}

bool ReaderLine::open(int port, const QString& settings, QString* error)
{
    close();
    if (!isValidPortNumber(port)) {
        if (error)
            *error = QStringLiteral("Invalid port number: %1").arg(port);
        return false;
    }
    m_port.setPortName(portDevice(m_ctx, port));
    if (!applySettings(settings, error))
        return false;
    if (!m_port.open(QIODevice::ReadWrite)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(m_port.portName(), m_port.errorString());
        return false;
    }
    // Settings given before opening are applied at the opening; apply them
    // again so that a refused value shows here and not at the first probe.
    if (!applySettings(settings, error)) {
        m_port.close();
        return false;
    }
    m_lostWhy.clear();
    return true;
}

void ReaderLine::close()
{
    if (m_port.isOpen())
        m_port.close();
}

bool ReaderLine::send(const QByteArray& bytes, QString* error)
{
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!m_port.isOpen())
        return fail(m_lostWhy.isEmpty() ? QStringLiteral("The communication port is not open.") : m_lostWhy);
    if (m_port.write(bytes) != bytes.size())
        return fail(m_port.errorString());
    m_port.flush();
    pumpUntil([this] { return !m_port.isOpen() || m_port.bytesToWrite() == 0; },
              m_ctx.timing.outputDrainLimitMs);
    if (!m_port.isOpen())
        return fail(m_lostWhy.isEmpty() ? QStringLiteral("The communication port is not open.") : m_lostWhy);
    if (m_port.bytesToWrite() > 0) {
        m_port.clear(QSerialPort::Output);
        return fail(
            QStringLiteral("The data could not be sent: the output buffer of the port did not empty."));
    }
    pause(m_ctx.CommSettings.MachineSpeed * 10);
    return true;
}

Answer ReaderLine::receive(const AnswerShape& shape)
{
    if (!m_port.isOpen())
        return {Answer::Status::LinkDown, {}};
    const auto parsed = PortSettings::parse(m_settings);
    return m_reader.receive(shape, serialAnswerTiming(m_ctx.CommSettings.PollTimeOut, ReceiveAttempts,
                                                      parsed ? parsed->baudRate : 9600,
                                                      parsed ? parsed->bitsPerCharacter() : 10));
}

void ReaderLine::clearInput()
{
    if (!m_port.isOpen())
        return;
    m_port.clear(QSerialPort::Input);
    m_reader.discard();
}

} // namespace tikora
