#pragma once

#include "link/AnswerReader.h"

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QTimer>

namespace tikora {

class AppContext;

// The program's one serial port (MSComm1): opening with the configured port
// and settings, closing, line events, and the serial exchange primitives.
// Created by the main window (or a test, or the command line); registers
// itself as ctx.serial for its lifetime.
class SerialLink final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SerialLink)
  public:
    explicit SerialLink(AppContext& ctx, QObject* parent = nullptr);
    ~SerialLink() override;

    // Makes sure the port is open with CommSettings.Port and .Settings
    // (reopening when they changed); on RS485 sends ACK twice at an actual
    // opening. Shows nothing; returns whether the port is open.
    bool OpenPort();
    // Drains (bounded), pauses Timing::closePauseMs and closes. False when the
    // port was not open.
    bool ClosePort();
    // Copies CommSettings into the port; port 2 and "9600,n,8,1" when they
    // are not usable.
    void ApplyPortSettings();

    // The exchange primitives. SendSerial writes the framed text as it is,
    // waits for the output buffer to empty (bounded) and pauses MachineSpeed x
    // 10 ms; failures are reported here (ShowError) and give false.
    bool SendSerial(const QByteArray& text);
    // Waits for the whole answer of `shape`: up to 6 x PollTimeOut ms for the
    // first byte and after each byte, never longer than an answer can take
    // at the line's speed. Reports nothing; the caller judges the result.
    Answer ReceiveSerial(const AnswerShape& shape);
    // Whether input waits that no exchange has taken yet.
    bool hasPendingInput() const { return m_reader.hasInput(); }
    // Drops input that waits (a late answer to an earlier command).
    void DiscardInput();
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

    bool isOpen() const { return m_port.isOpen(); }
    // The port number and settings text in effect (after any fallback).
    int portNumber() const { return m_portNumber; }
    QString settingsText() const { return m_settingsText; }
    QString deviceName() const { return m_port.portName(); }
    // Why the port last failed (after an OpenPort that returned false).
    QString errorText() const { return m_port.errorString(); }

    // Busy: a LineLock holds the line or a primitive waits on it.
    bool isBusy() const { return m_locked || m_depth > 0; }
    void setLocked(bool locked);

    static constexpr int ReceiveAttempts = 6;

    // Line event numbers with a report (the rest are quiet).
    enum LineEvent {
        EvReceive = 1,
        EvSend = 2,
        EvBreak = 1001,
        EvCTSTO = 1002,
        EvDSRTO = 1003,
        EvFrame = 1004,
        EvOverrun = 1006,
        EvCDTO = 1007,
        EvRxOver = 1008,
        EvRxParity = 1009,
        EvTxFull = 1010,
        EvDCB = 1011,
    };

  signals:
    // The port opened or closed: the status bar and port image need a refresh
    // (UpdateStatusBar).
    void portStateChanged(bool open);
    // Panel 5 ("Status") text while a line error is reported, and "Status: "
    // again when Timer2 fires.
    void lineStatusChanged(const QString& text);
    // A LineLock took or released the line.
    void busyChanged(bool busy);

  private:
    bool openImpl();
    bool closeImpl(bool drain);
    bool sendImpl(const QByteArray& text);
    bool drainOutput(int ms);
    bool refuseNested();
    void onError(QSerialPort::SerialPortError error);
    void deviceLost(const QString& why);
    QString lostText() const;
    void reportLineError(const QString& text);

    AppContext& m_ctx;
    QSerialPort m_port;
    AnswerReader m_reader;
    QTimer m_timer2; // resets the status panel after a line error
    int m_portNumber = 0;
    QString m_settingsText;
    // What CommSettings held when the port was opened (the port may be on
    // the fallback values); the next OpenPort compares with these.
    int m_requestedPort = 0;
    QString m_requestedSettings;
    bool m_locked = false;
    int m_depth = 0;        // primitives running (nested waits see > 0)
    bool m_sending = false; // a write error is reported by the send itself
    bool m_reporting = false;
    bool m_lost = false; // the device vanished; reported once until reopened
    bool m_lostPending = false;
    QString m_lostWhy;
};

// The primitives on the context's links. Without a link: ShowError and
// false / "".
bool SendSerial(AppContext& ctx, const QByteArray& text);
// Without a serial link: LinkDown.
Answer ReceiveSerial(AppContext& ctx, const AnswerShape& shape);
void DiscardSerialInput(AppContext& ctx);
bool OpenPort(AppContext& ctx);
bool ClosePort(AppContext& ctx);
// Click on the port image: serial: close when open, else open (silently);
// TCP/IP: Disconnect when connected, else the network reader selection.
void TogglePort(AppContext& ctx);

} // namespace tikora
