/*
 * Implements ReaderLine on a SerialDevice. m_settings holds the last settings text the device
 * accepted, and receive parses it again to size its waits.
 */
#include "config/ReaderLine.h"

#include "core/AppContext.h"
#include "core/Wait.h"
#include "link/PortSettings.h"

namespace tikora {

namespace {

const QString NotOpenText = QStringLiteral("The communication port is not open.");

QString invalidSettings(const QString& settings)
{
    return QStringLiteral("Invalid communication settings: %1").arg(settings);
}

} // namespace

ReaderLine::ReaderLine(AppContext& ctx, QObject* parent) : QObject(parent), m_ctx(ctx) {}

ReaderLine::~ReaderLine() = default;

bool ReaderLine::applySettings(const QString& settings, QString* error)
{
    // A settings text that does not parse leaves the device and m_settings untouched.
    const auto parsed = PortSettings::parse(settings);
    if (!parsed) {
        if (error)
            *error = invalidSettings(settings);
        return false;
    }
    if (!m_device.apply(*parsed, error))
        return false;
    // m_settings changes only after the device has accepted the new settings.
    m_settings = settings;
    return true;
}

bool ReaderLine::open(int port, const QString& settings, QString* error)
{
    // Closing first means any failure below leaves the port closed.
    close();
    if (!isValidPortNumber(port)) {
        if (error)
            *error = QStringLiteral("Invalid port number: %1").arg(port);
        return false;
    }
    const auto parsed = PortSettings::parse(settings);
    if (!parsed) {
        if (error)
            *error = invalidSettings(settings);
        return false;
    }
    if (!m_device.open(portDevice(m_ctx, port), *parsed, error))
        return false;
    m_settings = settings;
    return true;
}

bool ReaderLine::send(const QByteArray& bytes, QString* error)
{
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    switch (m_device.write(bytes, m_ctx.timing.outputDrainLimitMs)) {
    case SerialDevice::Written::Done:
        // Each successful write is followed by a pause; MachineSpeed 5 gives 50 ms.
        pause(m_ctx.CommSettings.MachineSpeed * 10);
        return true;
    case SerialDevice::Written::NotOpen:
        // The reason the device recorded for losing the port is preferred over the plain not-open
        // text.
        return fail(m_device.lostReason().isEmpty() ? NotOpenText : m_device.lostReason());
    case SerialDevice::Written::Failed:
        return fail(m_device.errorString());
    case SerialDevice::Written::NotDrained:
        return fail(
            QStringLiteral("The data could not be sent: the output buffer of the port did not empty."));
    }
    // Reached only if write returns a value none of the cases covers.
    return false;
}

Answer ReaderLine::receive(const AnswerShape& shape)
{
    const auto parsed = PortSettings::parse(m_settings);
    // When m_settings does not parse, for example before any open, the waits assume 9600 baud and
    // 10 bits per character.
    return m_device.receive(shape, serialAnswerTiming(m_ctx.CommSettings.PollTimeOut, ReceiveAttempts,
                                                      parsed ? parsed->baudRate : 9600,
                                                      parsed ? parsed->bitsPerCharacter() : 10));
}

} // namespace tikora
