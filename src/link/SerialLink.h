#pragma once

#include "link/AnswerReader.h"
#include "link/SerialDevice.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

namespace tikora {

class AppContext;
class LineGuard;

// The program's one serial port (MSComm1): opening with the configured port
// and settings, closing, line events, and the serial exchange primitives.
// Owned by the reader session.
class SerialLink final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SerialLink)
  public:
    SerialLink(AppContext& ctx, LineGuard& guard, QObject* parent = nullptr);
    ~SerialLink() override;

    // Makes sure the port is open with CommSettings.Port and .Settings
    // (reopening when they changed); on RS485 sends ACK twice at an actual
    // opening. Shows nothing; returns whether the port is open.
    bool OpenPort();
    // Drains (bounded), pauses Timing::closePauseMs and closes. False when the
    // port was not open.
    bool ClosePort();
    // Opens port number `port` with `settings` for a tool that tries line
    // settings other than the configured ones (detection, the line-change
    // commands): no ACKs at the opening, and line errors are expected while
    // settings are tried, so they are not reported. The next OpenPort opens
    // the configured line again. False with the reason in `error`.
    bool openAt(int port, const QString& settings, QString* error);
    // The tool's next settings on the port it opened.
    bool changeSettings(const QString& settings, QString* error);

    // The exchange primitives. SendSerial writes the framed text as it is,
    // waits for the output buffer to empty (bounded) and pauses MachineSpeed x
    // 10 ms; failures are reported here (ShowError) and give false.
    bool SendSerial(const QByteArray& text);
    // Waits for the whole answer of `shape`: up to 6 x PollTimeOut ms for the
    // first byte and after each byte, never longer than an answer can take
    // at the line's speed. Reports nothing; the caller judges the result.
    Answer ReceiveSerial(const AnswerShape& shape);
    // Whether input waits that no exchange has taken yet.
    bool hasPendingInput() { return m_device.hasInput(); }
    // Drops input that waits (a late answer to an earlier command).
    void DiscardInput() { m_device.discardInput(); }
    // The waits of a receive at the port's current speed.
    AnswerTiming answerTiming() const;

    // The line-event handler of the event table (1..7, 1001..1011, other).
    void handleLineEvent(int eventNumber);
    static QString lineEventText(int eventNumber);

    // Main window exit duty: waits up to Timing::exitDrainMs for the output
    // to drain, asking "Data cannot be sent" (Abort/Retry/Ignore) when it does
    // not; then closes the port. False when the operator chose Abort (the
    // window stays open, the port too).
    bool drainForExit();

    bool isOpen() const { return m_device.isOpen(); }
    // The port number and settings text in effect (after any fallback).
    int portNumber() const { return m_portNumber; }
    QString settingsText() const { return m_settingsText; }
    QString deviceName() const { return m_device.deviceName(); }
    // Why the port last failed (after an OpenPort that returned false).
    QString errorText() const { return m_device.errorString(); }
    // The port itself (its system errors arrive there).
    SerialDevice& device() { return m_device; }

    // Busy: the session holds the line or a primitive waits on it.
    bool isBusy() const;

    static constexpr int ReceiveAttempts = 6;

  signals:
    // The port opened or closed: the status bar and port image need a refresh
    // (UpdateStatusBar).
    void portStateChanged(bool open);
    // Panel 5 ("Status") text while a line error is reported, and "Status: "
    // again when Timer2 fires.
    void lineStatusChanged(const QString& text);

  private:
    bool openImpl();
    bool closeImpl(bool drain);
    bool sendImpl(const QByteArray& text);
    // The port settings CommSettings asks for; port 2 and "9600,n,8,1" when
    // they are not usable.
    void takePortSettings();
    void onLost();
    QString lostText() const;
    void reportLineError(const QString& text);

    AppContext& m_ctx;
    SerialDevice m_device;
    QTimer m_timer2; // resets the status panel after a line error
    int m_portNumber = 0;
    QString m_settingsText;
    // What CommSettings held when the port was opened (the port may be on
    // the fallback values); the next OpenPort compares with these.
    int m_requestedPort = 0;
    QString m_requestedSettings;
    LineGuard& m_guard;
    bool m_trying = false;  // opened by openAt: settings are being tried
    bool m_sending = false; // a write error is reported by the send itself
    bool m_reporting = false;
    bool m_lost = false; // the device vanished; reported once until reopened
};

} // namespace tikora
