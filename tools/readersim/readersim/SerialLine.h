#pragma once

#include "readersim/OutputQueue.h"
#include "readersim/Reader.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QRecursiveMutex>
#include <QSocketNotifier>
#include <QTimer>

namespace readersim {

// A serial line on a pseudo-terminal: one reader (RS232) or a chain of addressed readers (RS485).
// The program opens the slave side; the line reads and writes the master side. Event-driven only:
// it runs on the thread it lives in and needs that thread's event loop.
class SerialLine final : public QObject
{
    Q_OBJECT
  public:
    SerialLine(const QString& name, LineKind kind, QRecursiveMutex* mutex, QObject* parent = nullptr);
    ~SerialLine() override;
    Q_DISABLE_COPY_MOVE(SerialLine)

    bool open(QString* error = nullptr);
    void close();
    bool isOpen() const { return m_master >= 0; }

    QString name() const { return m_name; }
    LineKind kind() const { return m_kind; }
    QString devicePath() const { return m_devicePath; }
    QString linkPath() const { return m_linkPath; }
    void setLinkPath(const QString& path) { m_linkPath = path; }

    void addReader(Reader* reader) { m_readers.append(reader); }
    const QList<Reader*>& readers() const { return m_readers; }

    // Sends answers at the line's speed (10 or 11 bits per character) instead of at once.
    void setPacing(bool on) { m_pacing = on; }
    bool pacing() const { return m_pacing; }

    bool hostPresent() const { return m_hostPresent; }
    int hostBaud() const;       // the baud rate the program set, as the master side shows it; 0 unknown
    bool hostOddParity() const; // the program asked for odd parity (even and none look the same)

    QByteArray received() const { return m_received; }
    QByteArray sent() const { return m_sent; }
    int strayAcks() const { return m_strayAcks; }
    void clearTraffic();

  signals:
    void commandHandled(const QString& reader, const QByteArray& text);
    void hostPresenceChanged(bool present);
    void lineClosed(const QString& line);

  private:
    void onReadable();
    void checkPresence();
    void onWritable();
    void paceTick();
    void pushTick();
    void setHostPresent(bool present);
    void handleBytes(const QByteArray& bytes);
    void dispatchFrame(int address, QByteArray text);
    void dispatchLine(QByteArray text);
    void hostAck();
    bool dropsNow(Reader* reader);
    void send(Reader* reader, const QList<Piece>& pieces);
    void emitBytes(const QByteArray& bytes);
    void writeRaw(const QByteArray& bytes);
    void flushWrite();
    bool baudMatches(const Reader* reader) const;
    int bitsPerCharacter() const;

    QString m_name;
    LineKind m_kind;
    QRecursiveMutex* m_mutex;
    QList<Reader*> m_readers;
    int m_master = -1;
    QString m_devicePath;
    QString m_linkPath;
    QSocketNotifier* m_readNotifier = nullptr;
    QSocketNotifier* m_writeNotifier = nullptr;
    QTimer m_presenceTimer;
    QTimer m_pushTimer;
    QTimer m_paceTimer;
    QElapsedTimer m_clock;
    QElapsedTimer m_paceClock;
    qint64 m_paceSent = 0;
    QByteArray m_paceBuffer;
    QByteArray m_writeBuffer;
    OutputQueue m_out;
    bool m_hostPresent = false;
    bool m_pacing = false;

    enum class Parse { Idle, AfterAddress, InFrame };
    Parse m_parse = Parse::Idle;
    int m_frameAddress = 0;
    QByteArray m_frame;
    QByteArray m_lineBuffer;
    Reader* m_awaitingAck = nullptr;
    QHash<Reader*, qint64> m_lastPush;

    QByteArray m_received;
    QByteArray m_sent;
    int m_strayAcks = 0;
};

} // namespace readersim
