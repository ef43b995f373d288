#pragma once

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>

namespace tikora {

class AppContext;

// A serial port of the configuration tools' own, beside the main window's:
// detection and the line-change commands borrow the line with it after the
// main port has been closed. Its exchange primitives behave like SendSerial
// and ReceiveSerial but report nothing themselves; the caller decides what a
// failure means (the detection stops, Set reports it).
class ReaderLine final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReaderLine)
  public:
    explicit ReaderLine(AppContext& ctx, QObject* parent = nullptr);
    ~ReaderLine() override;

    // Opens port number `port` (its device, see portDevice) with a settings
    // text such as "9600,n,8,1". False with the reason in `error`.
    bool open(int port, const QString& settings, QString* error);
    // Changes the line settings of the open port.
    bool applySettings(const QString& settings, QString* error);
    void close();
    bool isOpen() const { return m_port.isOpen(); }
    QString settings() const { return m_settings; }
    QString deviceName() const { return m_port.portName(); }

    // Writes the bytes as they are, waits (bounded) until they have left the
    // output buffer and pauses MachineSpeed x 10 ms.
    bool send(const QByteArray& bytes, QString* error);
    // Up to 6 waits of PollTimeOut ms for the first bytes; returns what the
    // input buffer holds then, "" when nothing came. The waits are measured
    // from one start, so six of them never take longer than 6 x PollTimeOut.
    QByteArray receive();
    // Drops whatever is waiting in the input buffer (a late answer to an
    // earlier probe must not be taken for the answer to the next one).
    void clearInput();
    // Pauses MachineSpeed x 10 ms at every arrival of input while a wait runs,
    // so that an answer arriving in pieces is read whole (the line-change
    // commands of the setup window).
    void setPauseOnReceive(bool on) { m_pauseOnReceive = on; }

    static constexpr int ReceiveAttempts = 6;

  private:
    void onError(QSerialPort::SerialPortError error);

    AppContext& m_ctx;
    QSerialPort m_port;
    QString m_settings;
    QString m_lostWhy;
    bool m_closePending = false;
    bool m_pauseOnReceive = false;
    bool m_pausing = false;
};

} // namespace tikora
