#pragma once

// Test side of the simulator: the program's end of a pseudo-terminal or TCP connection, driven the
// way the program drives it (events pumped while waiting), with generous deadlines.

#include "readersim/Simulator.h"

#include <QDeadlineTimer>
#include <QSerialPort>
#include <QTcpSocket>
#include <QTest>

#include <functional>

namespace simtest {

inline constexpr char kStx = 2;
inline constexpr char kEtx = 3;
inline constexpr char kAck = 6;
inline constexpr char kNak = 21;
inline constexpr int kDeadlineMs = 5000;

inline QByteArray frame(int address, const QByteArray& text, bool marker = false)
{
    QByteArray bytes;
    bytes.append(char(address + 128));
    bytes.append(kStx);
    if (marker)
        bytes.append('\0');
    bytes.append(text);
    bytes.append(kEtx);
    return bytes;
}

inline QByteArray framed(const QByteArray& payload)
{
    return kStx + payload + kEtx;
}

// True when bytes hold one whole answer: a frame to its ETX, a text line to its CR, or a lone ACK,
// NAK or NUL.
inline bool wholeAnswer(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return false;
    if (bytes.contains(kStx))
        return bytes.indexOf(kEtx, bytes.indexOf(kStx)) >= 0;
    if (bytes.size() == 1 && (bytes.at(0) == kAck || bytes.at(0) == kNak || bytes.at(0) == '\0'))
        return true;
    return bytes.contains('\r');
}

class SerialHost final
{
  public:
    explicit SerialHost(const QString& path, int baud = 9600)
    {
        m_port.setPortName(path);
        m_port.setBaudRate(baud);
        // A vanished pseudo-terminal makes QSerialPort report errors in a loop: close on the first.
        QObject::connect(&m_port, &QSerialPort::errorOccurred, &m_port,
                         [this](QSerialPort::SerialPortError e) {
                             if (e == QSerialPort::ResourceError || e == QSerialPort::ReadError ||
                                 e == QSerialPort::WriteError)
                                 m_port.close();
                         });
        m_open = m_port.open(QIODevice::ReadWrite);
    }
    Q_DISABLE_COPY_MOVE(SerialHost)

    bool isOpen() const { return m_open; }
    QSerialPort& port() { return m_port; }
    void setBaud(int baud) { m_port.setBaudRate(baud); }

    void send(const QByteArray& bytes)
    {
        m_port.write(bytes);
        m_port.flush();
    }

    // Pumps events until done(bytes so far) or the deadline; returns what arrived.
    QByteArray readUntil(const std::function<bool(const QByteArray&)>& done, int ms = kDeadlineMs)
    {
        QByteArray bytes;
        QDeadlineTimer deadline(ms);
        while (!done(bytes) && !deadline.hasExpired()) {
            QTest::qWait(2);
            bytes += m_port.readAll();
        }
        return bytes;
    }

    QByteArray readAnswer(int ms = kDeadlineMs) { return readUntil(wholeAnswer, ms); }

    // Sends an addressed frame and reads its answer; confirms a data answer with ACK as the host does.
    QByteArray exchangeFramed(int address, const QByteArray& text, bool marker = false, bool confirm = true)
    {
        send(frame(address, text, marker));
        const QByteArray answer = readAnswer();
        if (confirm && answer.size() > 3)
            send(QByteArray(1, kAck));
        return answer;
    }

    QByteArray exchangeLine(const QByteArray& text, bool marker = false)
    {
        send((marker ? QByteArray(1, '\0') : QByteArray()) + text + '\r');
        return readAnswer();
    }

  private:
    QSerialPort m_port;
    bool m_open = false;
};

class NetHost final
{
  public:
    explicit NetHost(quint16 port) { m_socket.connectToHost(QStringLiteral("127.0.0.1"), port); }
    Q_DISABLE_COPY_MOVE(NetHost)

    QTcpSocket& socket() { return m_socket; }

    QByteArray readUntil(const std::function<bool(const QByteArray&)>& done, int ms = kDeadlineMs)
    {
        QDeadlineTimer deadline(ms);
        while (!done(m_pending) && !deadline.hasExpired()) {
            QTest::qWait(2);
            m_pending += m_socket.readAll();
        }
        const QByteArray bytes = m_pending;
        m_pending.clear();
        return bytes;
    }

    QByteArray readLine()
    {
        return readUntil([](const QByteArray& b) { return b.endsWith('\n') || b == "password:"; });
    }

    // Greeting, user name, password: what the program's login does.
    bool login(const QByteArray& user = "wlx", const QByteArray& password = "tulipbay")
    {
        if (!readLine().contains("Hello from WLX"))
            return false;
        m_socket.write(user + "\r\n");
        if (!readLine().contains("password:"))
            return false;
        m_socket.write(password + "\r\n");
        return readLine().contains("Access Granted");
    }

    QByteArray command(const QByteArray& text, const QByteArray& end = "\r")
    {
        m_socket.write(text + end);
        return readUntil(wholeAnswer);
    }

    bool waitForClose(int ms = kDeadlineMs)
    {
        QDeadlineTimer deadline(ms);
        while (m_socket.state() != QAbstractSocket::UnconnectedState && !deadline.hasExpired())
            QTest::qWait(5);
        return m_socket.state() == QAbstractSocket::UnconnectedState;
    }

  private:
    QTcpSocket m_socket;
    QByteArray m_pending;
};

inline readersim::ReaderState sta(const QString& name, int address = -1)
{
    readersim::ReaderState s;
    s.name = name;
    s.mode = readersim::ReaderMode::STA;
    s.addressing = address >= 0;
    s.address = address < 0 ? 0 : address;
    s.clock = QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9));
    s.clockRunning = false;
    return s;
}

} // namespace simtest
