#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QList>
#include <QString>

namespace tikora {

class Clock;

// A trace of every byte sent to and received from the readers, for support:
// one line per 16 bytes with the time, the direction ("->" sent, "<-"
// received), the bytes in hex and as printable text (others shown as "."):
//
//   2026-12-13 02:00:05.120 -> 02 30 30 31 6C 03                          |.001l.|
//
// Passwords never reach it: a secret is written as the count of its bytes.
class ByteTrace
{
  public:
    enum class Direction { Sent, Received };

    // One piece as written: masked pieces hold no bytes.
    struct Piece
    {
        QDateTime at;
        Direction direction = Direction::Sent;
        QByteArray bytes;
        int maskedBytes = 0;
    };

    explicit ByteTrace(const Clock& clock) : m_clock(clock) {}

    // Opens `path` for appending; "" when it worked, else the reason.
    QString open(const QString& path);
    bool isOpen() const { return m_file.isOpen(); }
    QString path() const { return m_file.fileName(); }
    void close();

    void sent(const QByteArray& bytes);
    void received(const QByteArray& bytes) { write(Direction::Received, bytes); }
    // A password or other secret that was sent: its length only.
    void sentSecret(int length);
    // While set, what is sent is a secret (a password command): written as its length.
    void setSecret(bool secret) { m_secret = secret; }
    // A line of its own, such as "connect 192.168.1.20:23" or "port /dev/ttyS0 9600,n,8,1".
    void note(const QString& text);

    // The text of one piece, as it appears in the file (lines end in LF).
    static QByteArray format(const QDateTime& at, Direction direction, const QByteArray& bytes);
    // Reads a trace back: consecutive lines of one piece are joined; notes are left out.
    static QList<Piece> parse(const QByteArray& text);
    // All the bytes of one direction, in order (masked pieces left out).
    static QByteArray stream(const QList<Piece>& pieces, Direction direction);

  private:
    void write(Direction direction, const QByteArray& bytes);
    void append(const QByteArray& text);

    const Clock& m_clock;
    QFile m_file;
    bool m_secret = false;
};

} // namespace tikora
