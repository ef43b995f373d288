#pragma once

#include "link/SerialDevice.h"

#include <QByteArray>
#include <QObject>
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
    void close() { m_device.close(); }
    bool isOpen() const { return m_device.isOpen(); }
    QString settings() const { return m_settings; }
    QString deviceName() const { return m_device.deviceName(); }

    // Writes the bytes as they are, waits (bounded) until they have left the
    // output buffer and pauses MachineSpeed x 10 ms.
    bool send(const QByteArray& bytes, QString* error);
    // The whole answer of `shape`, with the waits of the main port (6 x
    // PollTimeOut for the first byte and after each byte); what came of it
    // when it did not complete.
    Answer receive(const AnswerShape& shape);
    // Drops whatever is waiting in the input buffer (a late answer to an
    // earlier probe must not be taken for the answer to the next one).
    void clearInput() { m_device.discardInput(); }

    static constexpr int ReceiveAttempts = 6;

  private:
    AppContext& m_ctx;
    SerialDevice m_device;
    QString m_settings;
};

} // namespace tikora
