#pragma once

#include "link/AnswerReader.h"
#include "link/LineClaim.h"
#include "link/PortSettings.h"

#include <QObject>
#include <QSerialPort>
#include <memory>
#include <optional>

namespace tikora {

class ByteTrace;

// The line events of a serial port, by the numbers the program reports them
// under (the rest are quiet).
enum class LineEvent : int {
    Receive = 1,
    Send = 2,
    Break = 1001,
    CTSTimeout = 1002,
    DSRTimeout = 1003,
    Framing = 1004,
    Overrun = 1006,
    CDTimeout = 1007,
    RxOverflow = 1008,
    Parity = 1009,
    TxFull = 1010,
    DCB = 1011,
};

// The line error a system error of the port stands for (parity, framing,
// overrun, break), judged by what the system says; nothing for any other error.
std::optional<LineEvent> lineEventOf(const QString& systemText);

// One serial port, as the main link and the configuration tools' own line
// both use it: opening with a settings text, writing with a bounded wait for
// the output to leave, whole answers, and a device that vanishes.
//
// Qt 6.4 repeats read and resource errors in a tight loop on a vanished
// device and keeps the port open: on the first one the port is closed at the
// next turn of the event loop and lost() is emitted once.
class SerialDevice final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SerialDevice)
  public:
    explicit SerialDevice(QObject* parent = nullptr);
    ~SerialDevice() override;

    // Opens `device` with `settings`; false with the reason in `error`. The
    // device is claimed for this process while it is open: a device that
    // another Tikora program holds is refused, saying who holds it.
    bool open(const QString& device, const PortSettings& settings, QString* error);
    // Changes the line settings of the open port. A device that cannot carry
    // the data bits or parity asked for (a pseudo-terminal always runs 8 bits
    // without parity) keeps its own; the baud rate must be taken.
    bool apply(const PortSettings& settings, QString* error);
    void close();
    bool isOpen() const { return m_port.isOpen(); }
    QString deviceName() const { return m_port.portName(); }

    enum class Written { Done, NotOpen, Failed, NotDrained };
    // Writes the bytes and waits, processing events, until they have left the
    // output buffer (at most `drainLimitMs`). NotDrained drops what is left.
    Written write(const QByteArray& bytes, int drainLimitMs);
    // Waits until the output buffer is empty; false when it did not empty or
    // the port closed.
    bool drain(int ms);
    void dropOutput();
    // Why the last opening failed, or the last error of the port as the
    // system put it.
    QString errorString() const { return m_openRefused.isEmpty() ? m_port.errorString() : m_openRefused; }

    Answer receive(const AnswerShape& shape, const AnswerTiming& timing,
                   const std::function<bool()>& giveUp = {});
    bool hasInput() { return m_reader.hasInput(); }
    // Drops what waits: a late answer must not be taken for the next one.
    void discardInput();

    // Every byte written and read is also written to `trace` (none: no trace).
    void setTrace(ByteTrace* trace);
    // The claim of the device's line, taken as it opens.
    LinkClaims& claims() { return m_claims; }

    // Why the device closed by itself; "" while it has not since opening.
    QString lostReason() const { return m_lostWhy; }

    // A system error of the port: a read, write, resource or unknown error
    // that names a line error is reported as lineError(), any other as the
    // loss of the device. The port's own errors arrive here; tests hand in
    // what a real line would report.
    void systemError(QSerialPort::SerialPortError error, const QString& text);

  signals:
    // The device went away; the port is closed now.
    void lost(const QString& why);
    // The system reported a line error on the open port.
    void lineError(tikora::LineEvent event);

  private:
    void deviceLost(const QString& why);

    QSerialPort m_port;
    AnswerReader m_reader;
    LinkClaims m_claims;
    QString m_openRefused; // the line was in use by another program at the last opening
    ByteTrace* m_trace = nullptr;
    QString m_lostWhy;
    bool m_lostPending = false;
};

} // namespace tikora
