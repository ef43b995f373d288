/*
 * Simulates one serial line over a pseudo-terminal: the program under test opens the slave device,
 * and this code reads and writes the master side. open() creates the terminal, and checkPresence()
 * polls until the program opens the slave. Once it has, onReadable() feeds bytes to handleBytes(),
 * which splits them into addressed frames (dispatchFrame), plain text lines (dispatchLine) and
 * ACKs (hostAck). Answers and pushed records go through m_out into emitBytes(). From there they
 * are written at once or paced at the line's speed, then pass writeRaw() and flushWrite(), which
 * waits on a write notifier when the slave side is full. Every entry point from a timer or
 * notifier locks the mutex shared with the simulator.
 */
#include "readersim/SerialLine.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace readersim {

namespace {

constexpr char kStx = 2;
constexpr char kEtx = 3;
constexpr char kAck = 6;
constexpr char kNak = 21;
// Upper bound for both a frame body and a typed line. A frame that grows past it is abandoned,
// while a line simply stops taking characters until the next CR.
constexpr int kMaxFrame = 1024;

// Pairs a termios speed constant with its numeric baud rate, so the program's setting can be
// compared with a reader's configured rate.
struct SpeedEntry
{
    speed_t speed;
    int baud;
};
constexpr SpeedEntry kSpeeds[] = {
    {B50, 50},     {B75, 75},       {B110, 110},     {B134, 134},     {B150, 150},      {B200, 200},
    {B300, 300},   {B600, 600},     {B1200, 1200},   {B1800, 1800},   {B2400, 2400},    {B4800, 4800},
    {B9600, 9600}, {B19200, 19200}, {B38400, 38400}, {B57600, 57600}, {B115200, 115200}};

// Gives 0 for any speed missing from the table; hostBaud() passes that on as "unknown".
int baudOf(speed_t speed)
{
    for (const SpeedEntry& e : kSpeeds) {
        if (e.speed == speed)
            return e.baud;
    }
    return 0;
}

// A rate missing from the table falls back to B9600, so a reader configured at 14400 opens the
// line at 9600.
speed_t speedOf(int baud)
{
    for (const SpeedEntry& e : kSpeeds) {
        if (e.baud == baud)
            return e.speed;
    }
    return B9600;
}

} // namespace

SerialLine::SerialLine(const QString& name, LineKind kind, QRecursiveMutex* mutex, QObject* parent)
    : QObject(parent), m_name(name), m_kind(kind), m_mutex(mutex), m_presenceTimer(this), m_pushTimer(this),
      m_paceTimer(this), m_out([this](const QByteArray& bytes) { emitBytes(bytes); }, this)
{
    // Time base for pushTick(), which stores when each reader last pushed.
    m_clock.start();
    // The program's opening and closing of the slave side shows only as a hang-up on the master
    // side, which a read notifier would report in a tight loop; while nobody has the slave open the
    // line looks for the program with a timer instead.
    m_presenceTimer.setInterval(10);
    connect(&m_presenceTimer, &QTimer::timeout, this, &SerialLine::checkPresence);
    // Pushes are only checked every 50 ms, so a reader's push interval is effectively rounded up
    // to that step.
    m_pushTimer.setInterval(50);
    connect(&m_pushTimer, &QTimer::timeout, this, &SerialLine::pushTick);
    m_paceTimer.setInterval(2);
    m_paceTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_paceTimer, &QTimer::timeout, this, &SerialLine::paceTick);
}

// The notifiers are deleted before the descriptor they watch is closed.
SerialLine::~SerialLine()
{
    m_out.clear();
    if (m_master >= 0) {
        delete m_readNotifier;
        delete m_writeNotifier;
        ::close(m_master);
        if (!m_linkPath.isEmpty())
            QFile::remove(m_linkPath);
    }
}

// Readers must already be added, because the first reader's speed is set on the slave here.
// Calling open() on an open line does nothing and succeeds.
bool SerialLine::open(QString* error)
{
    QMutexLocker lock(m_mutex);
    if (m_master >= 0)
        return true;
    // On any failure this records the step and errno text, closes a half-opened master and leaves
    // the line closed.
    auto fail = [&](const QString& what) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(strerror(errno)));
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
        return false;
    };
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_master < 0)
        return fail(QStringLiteral("posix_openpt"));
    if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
        return fail(QStringLiteral("grantpt/unlockpt"));
    char path[128] = {};
    if (::ptsname_r(m_master, path, sizeof path) != 0)
        return fail(QStringLiteral("ptsname"));
    m_devicePath = QString::fromLocal8Bit(path);

    // Raw mode before anyone else opens the slave, so that nothing is echoed back, and the first
    // reader's speed, so that a plain open of the device already talks to it.
    const int slave = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (slave < 0)
        return fail(QStringLiteral("open slave"));
    termios tio{};
    ::tcgetattr(slave, &tio);
    ::cfmakeraw(&tio);
    // With no readers, the slave starts at 9600.
    const int baud = m_readers.isEmpty() ? 9600 : m_readers.first()->state().line.baud;
    ::cfsetispeed(&tio, speedOf(baud));
    ::cfsetospeed(&tio, speedOf(baud));
    ::tcsetattr(slave, TCSANOW, &tio);
    ::close(slave);

    // Both notifiers start disabled: reading waits for the program to appear, and writing only
    // matters while output is blocked.
    m_readNotifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    m_readNotifier->setEnabled(false);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &SerialLine::onReadable);
    m_writeNotifier = new QSocketNotifier(m_master, QSocketNotifier::Write, this);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &SerialLine::onWritable);

    // An old file at the link path is removed first so symlink() can succeed; a failed link only
    // warns, and the line still opens.
    if (!m_linkPath.isEmpty()) {
        QFile::remove(m_linkPath);
        if (::symlink(path, QFile::encodeName(m_linkPath).constData()) != 0)
            qWarning("readersim: cannot link %s to %s", qPrintable(m_linkPath), path);
    }
    m_hostPresent = false;
    m_presenceTimer.start();
    m_pushTimer.start();
    return true;
}

// Pending output, the parser and any awaited ACK are reset here. The readers, the traffic log and
// the stray ACK count are kept.
void SerialLine::close()
{
    QMutexLocker lock(m_mutex);
    if (m_master < 0)
        return;
    m_presenceTimer.stop();
    m_pushTimer.stop();
    m_paceTimer.stop();
    m_out.clear();
    m_paceBuffer.clear();
    m_writeBuffer.clear();
    delete m_readNotifier;
    m_readNotifier = nullptr;
    delete m_writeNotifier;
    m_writeNotifier = nullptr;
    ::close(m_master);
    m_master = -1;
    if (!m_linkPath.isEmpty())
        QFile::remove(m_linkPath);
    m_hostPresent = false;
    m_parse = Parse::Idle;
    m_lineBuffer.clear();
    m_awaitingAck = nullptr;
    emit lineClosed(m_name);
}

void SerialLine::clearTraffic()
{
    QMutexLocker lock(m_mutex);
    m_received.clear();
    m_sent.clear();
    m_strayAcks = 0;
}

// The program sets the speed on the slave, and the master shares that setting, so reading it here
// shows what the program chose.
int SerialLine::hostBaud() const
{
    if (m_master < 0)
        return 0;
    termios tio{};
    if (::tcgetattr(m_master, &tio) != 0)
        return 0;
    return baudOf(::cfgetospeed(&tio));
}

bool SerialLine::hostOddParity() const
{
    if (m_master < 0)
        return false;
    termios tio{};
    return ::tcgetattr(m_master, &tio) == 0 && (tio.c_cflag & PARODD);
}

bool SerialLine::baudMatches(const Reader* reader) const
{
    // A pseudo-terminal forces 8 data bits and clears the parity enable bit, but it keeps the
    // odd-parity bit: speed and "odd or not" are what can be compared.
    const LineSettings& line = reader->state().line;
    // A reader whose speed or parity differs from the program's hears nothing and pushes nothing,
    // for example a 9600-baud reader while the program uses 19200.
    return hostBaud() == line.baud && hostOddParity() == (line.parity == Parity::Odd);
}

int SerialLine::bitsPerCharacter() const
{
    if (m_readers.isEmpty())
        return 10;
    const LineSettings& line = m_readers.first()->state().line;
    // Start and stop bit plus data bits, plus one bit unless parity is None: 8 data bits give 10
    // without parity and 11 with it. Only the first reader's settings count.
    return 2 + line.dataBits + (line.parity == Parity::None ? 0 : 1);
}

void SerialLine::checkPresence()
{
    QMutexLocker lock(m_mutex);
    if (m_master < 0)
        return;
    // A zero timeout keeps the check from blocking. POLLHUP on the master means the slave is not
    // open, so its absence means the program has opened it. A failed poll is simply tried again on
    // the next tick.
    pollfd pfd{m_master, POLLIN, 0};
    if (::poll(&pfd, 1, 0) < 0)
        return;
    if (!(pfd.revents & POLLHUP))
        setHostPresent(true);
}

void SerialLine::setHostPresent(bool present)
{
    if (present == m_hostPresent)
        return;
    m_hostPresent = present;
    // Presence switches between timer polling and the read notifier. Losing the program discards
    // everything queued, paced or half-written and resets the parser.
    if (present) {
        m_presenceTimer.stop();
        m_readNotifier->setEnabled(true);
    } else {
        m_readNotifier->setEnabled(false);
        m_writeNotifier->setEnabled(false);
        m_out.clear();
        m_paceBuffer.clear();
        m_paceTimer.stop();
        m_writeBuffer.clear();
        m_parse = Parse::Idle;
        m_lineBuffer.clear();
        m_awaitingAck = nullptr;
        m_presenceTimer.start();
    }
    emit hostPresenceChanged(present);
}

void SerialLine::onReadable()
{
    QMutexLocker lock(m_mutex);
    if (m_master < 0)
        return;
    char buffer[4096];
    // Reads until the master has nothing more. The check after handleBytes() matters because a
    // command can close the line through dropsNow().
    for (;;) {
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n > 0) {
            handleBytes(QByteArray(buffer, int(n)));
            if (m_master < 0)
                return;
            continue;
        }
        // A read of 0 or any other error also counts as the program having left.
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        // EIO: the program closed the slave side.
        setHostPresent(false);
        return;
    }
}

void SerialLine::handleBytes(const QByteArray& bytes)
{
    // Every byte is logged before parsing, including bytes that end up ignored.
    appendTraffic(m_received, bytes);
    for (const char c : bytes) {
        if (m_master < 0)
            return;
        const auto b = static_cast<unsigned char>(c);
        if (m_parse == Parse::InFrame) {
            // A byte of 0x7f or more inside a frame starts a new address. The partial frame is
            // thrown away once the next STX arrives.
            if (c == kEtx) {
                m_parse = Parse::Idle;
                dispatchFrame(m_frameAddress, m_frame);
            } else if (b >= 0x7f) {
                m_frameAddress = b - 0x80;
                m_parse = Parse::AfterAddress;
            } else if (m_frame.size() < kMaxFrame) {
                m_frame.append(c);
            } else {
                // After an overflow the rest of the frame's bytes are parsed as plain text.
                m_parse = Parse::Idle;
            }
            continue;
        }
        if (m_parse == Parse::AfterAddress) {
            if (c == kStx) {
                m_parse = Parse::InFrame;
                m_frame.clear();
                // A frame start also discards any half-typed text line.
                m_lineBuffer.clear();
                continue;
            }
            // Any other byte after an address byte cancels the frame. Only address -1 puts its
            // byte back as text; other address bytes are lost. The current byte is then handled as
            // in Idle.
            m_parse = Parse::Idle;
            // Not a frame after all: a DEL in typed text stays text.
            if (m_frameAddress == -1)
                m_lineBuffer.append(char(0x7f));
        }
        if (b >= 0x7f) {
            // 0x7f is the address byte of "no address" (address -1); any address byte opens a frame.
            m_frameAddress = b - 0x80;
            m_parse = Parse::AfterAddress;
        } else if (c == '\r') {
            const QByteArray text = m_lineBuffer;
            m_lineBuffer.clear();
            dispatchLine(text);
        } else if (c == '\n') {
            continue;
        } else if (c == kAck && m_lineBuffer.isEmpty()) {
            hostAck();
        } else if (c == kNak && m_lineBuffer.isEmpty()) {
            continue;
        } else if (m_lineBuffer.size() < kMaxFrame) {
            m_lineBuffer.append(c);
        }
    }
}

void SerialLine::hostAck()
{
    // The pending reader is consumed by any ACK. If no reader waits, or the reader no longer
    // awaits, the ACK is counted as stray.
    Reader* reader = m_awaitingAck;
    m_awaitingAck = nullptr;
    if (reader && reader->awaitingAck()) {
        reader->hostAck();
        return;
    }
    ++m_strayAcks;
}

bool SerialLine::dropsNow(Reader* reader)
{
    // A negative limit turns the fault off. Once commandCount() reaches the limit the line closes
    // instead of running the command, so a limit of 0 closes on the first command.
    const int limit = reader->state().faults.dropAfterCommands;
    if (limit < 0 || reader->commandCount() < limit)
        return false;
    close();
    return true;
}

void SerialLine::dispatchFrame(int address, QByteArray text)
{
    // A leading NUL is stripped and passed on as the command's marker flag; trailing CR and LF are
    // trimmed.
    const bool marker = text.startsWith('\0');
    if (marker)
        text.remove(0, 1);
    while (text.endsWith('\r') || text.endsWith('\n'))
        text.chop(1);
    // Address byte 127 (address -1) is the frame of a host that has no address for its reader.
    const bool noAddress = address == -1;
    const QList<Reader*> readers = m_readers;
    for (Reader* reader : readers) {
        const ReaderState& s = reader->state();
        const bool mine = noAddress ? !s.addressing : (s.addressing && s.address == address);
        // A reader with the answerForAddress fault also answers frames for that other address.
        // Several readers can answer one frame, in the order they were added.
        const bool posing = !noAddress && s.faults.answerForAddress == address;
        if ((!mine && !posing) || !baudMatches(reader))
            continue;
        // Closing the line also stops the loop, so later readers never see the frame.
        if (dropsNow(reader))
            return;
        const Reply reply = reader->execute({text, marker, Channel::Framed, noAddress ? -1 : address});
        // An ACK confirms the last answer on the line only: one that comes after another reader's
        // exchange is not credited to an earlier reader.
        m_awaitingAck = reply.awaitAck ? reader : nullptr;
        emit commandHandled(reader->name(), text);
        send(reader, shapeAnswer(*reader, Channel::Framed, reply));
    }
}

void SerialLine::dispatchLine(QByteArray text)
{
    const bool marker = text.startsWith('\0');
    if (marker)
        text.remove(0, 1);
    // A bare CR or CR LF does nothing, but a line holding only the marker is still dispatched.
    if (text.isEmpty() && !marker)
        return;
    const QList<Reader*> readers = m_readers;
    for (Reader* reader : readers) {
        if (!baudMatches(reader))
            continue;
        const Command command{text, marker, Channel::Serial, -1};
        if (reader->state().addressing) {
            // Every reader on the bus hears an unaddressed command; one with an address only
            // carries out the few that are meant for all of them, and answers none.
            reader->overhear(command);
            continue;
        }
        if (dropsNow(reader))
            return;
        const Reply reply = reader->execute(command);
        // Plain-line answers never leave an ACK pending, so an ACK after them is counted as stray.
        m_awaitingAck = nullptr;
        emit commandHandled(reader->name(), text);
        send(reader, shapeAnswer(*reader, Channel::Serial, reply));
    }
}

// Each piece keeps its own delay in the output queue; the reader argument plays no part.
void SerialLine::send(Reader* reader, const QList<Piece>& pieces)
{
    Q_UNUSED(reader)
    for (const Piece& piece : pieces)
        m_out.enqueue(piece.bytes, piece.delayMs);
}

void SerialLine::pushTick()
{
    QMutexLocker lock(m_mutex);
    // Pushes happen only while the program has the line open, so records stay with the reader
    // otherwise.
    if (m_master < 0 || !m_hostPresent)
        return;
    const qint64 now = m_clock.elapsed();
    for (Reader* reader : std::as_const(m_readers)) {
        if (!reader->wantsToPush(false) || !baudMatches(reader))
            continue;
        // The default far in the past lets a reader's first push happen on the first tick.
        const qint64 last = m_lastPush.value(reader, -1000000);
        if (now - last < reader->state().pushIntervalMs)
            continue;
        // The time is stored even when takePushRecord() gives nothing, so the next try waits a
        // full interval.
        m_lastPush.insert(reader, now);
        if (const std::optional<QByteArray> record = reader->takePushRecord())
            send(reader, shapeBytes(*reader, *record + '\r'));
    }
}

// Receives the bytes that the output queue releases.
void SerialLine::emitBytes(const QByteArray& bytes)
{
    QMutexLocker lock(m_mutex);
    // Bytes sent while nobody has the line open are lost, as on a real wire.
    if (m_master < 0 || !m_hostPresent)
        return;
    if (!m_pacing) {
        writeRaw(bytes);
        return;
    }
    // The pacing budget is counted from the start of each burst, so idle time does not build up
    // credit.
    if (m_paceBuffer.isEmpty() && !m_paceTimer.isActive()) {
        m_paceClock.start();
        m_paceSent = 0;
    }
    m_paceBuffer.append(bytes);
    if (!m_paceTimer.isActive())
        m_paceTimer.start();
}

void SerialLine::paceTick()
{
    QMutexLocker lock(m_mutex);
    if (m_paceBuffer.isEmpty()) {
        m_paceTimer.stop();
        return;
    }
    const int baud = hostBaud() > 0 ? hostBaud() : 9600;
    // Characters due so far minus those already written. At 9600 baud and 10 bits, 10 ms allows
    // 10*9600/10000 = 9 characters. An unknown speed is taken as 9600.
    const qint64 allowed = m_paceClock.elapsed() * baud / (qint64(bitsPerCharacter()) * 1000) - m_paceSent;
    if (allowed <= 0)
        return;
    const qsizetype count = std::min<qsizetype>(allowed, m_paceBuffer.size());
    writeRaw(m_paceBuffer.left(count));
    m_paceBuffer.remove(0, count);
    m_paceSent += count;
    if (m_paceBuffer.isEmpty())
        m_paceTimer.stop();
}

void SerialLine::writeRaw(const QByteArray& bytes)
{
    m_writeBuffer.append(bytes);
    flushWrite();
}

void SerialLine::flushWrite()
{
    // Only bytes the master accepted go into the sent log. An error other than EAGAIN or EINTR
    // discards everything still pending.
    while (!m_writeBuffer.isEmpty() && m_master >= 0) {
        const ssize_t n = ::write(m_master, m_writeBuffer.constData(), size_t(m_writeBuffer.size()));
        if (n > 0) {
            appendTraffic(m_sent, m_writeBuffer.left(qsizetype(n)));
            m_writeBuffer.remove(0, qsizetype(n));
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            // The program is not reading: wait until the slave side has room again.
            m_writeNotifier->setEnabled(true);
            return;
        }
        m_writeBuffer.clear();
        return;
    }
    // The notifier is null after close(), and it is turned off once nothing is left to write.
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(false);
}

// Called when the slave side has room again; it resumes the write that stopped on EAGAIN.
void SerialLine::onWritable()
{
    QMutexLocker lock(m_mutex);
    flushWrite();
}

} // namespace readersim
