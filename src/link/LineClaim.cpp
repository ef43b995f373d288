#include "link/LineClaim.h"

#include "core/Wait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QHostAddress>
#include <QHostInfo>
#include <QMutex>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tikora {

namespace {

QByteArray readAllFrom(int fd)
{
    QByteArray bytes;
    char buffer[512];
    if (::lseek(fd, 0, SEEK_SET) < 0)
        return bytes;
    for (int rounds = 0; rounds < 8; ++rounds) { // the file holds three short lines
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        bytes.append(buffer, n);
    }
    return bytes;
}

} // namespace

LineClaim::LineClaim(const QString& line) : m_line(line), m_path(lockFile(line)) {}

LineClaim::~LineClaim()
{
    release();
}

QString LineClaim::lockFolder()
{
    const QString chosen = qEnvironmentVariable("TIKORA_LOCK_DIR");
    if (!chosen.isEmpty())
        return chosen;
    const QFileInfo run(QStringLiteral("/run/lock"));
    if (run.isDir() && run.isWritable())
        return run.filePath();
    return QDir::tempPath();
}

QString LineClaim::lockFile(const QString& line)
{
    // Percent-encoding keeps the name readable ("tikora-line-%2Fdev%2FttyS0")
    // and two lines never share a file.
    const QString name = QString::fromLatin1(QUrl::toPercentEncoding(line));
    return lockFolder() + QStringLiteral("/tikora-line-") + name + QStringLiteral(".lock");
}

QString LineClaim::serialLine(const QString& device)
{
    const QString real = QFileInfo(device).canonicalFilePath();
    return real.isEmpty() ? device : real;
}

namespace {

// The lines this process holds: one open lock file each, shared by the
// claims on it.
struct HeldLine
{
    int fd = -1;
    int claims = 0;
};

QMutex heldMutex;
QHash<QString, HeldLine>& heldLines()
{
    static QHash<QString, HeldLine> lines;
    return lines;
}

QString& processPurpose()
{
    static QString purpose = QCoreApplication::applicationName();
    return purpose;
}

int lockFileOf(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    // Any user may take a line another user took before: the file is left
    // readable and writable for all (the lock folder is sticky).
    int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    const bool writable = fd >= 0;
    if (fd < 0)
        fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    struct stat info
    {
    };
    if (::fstat(fd, &info) == 0 && info.st_uid == ::geteuid())
        ::fchmod(fd, 0666);
    if (writable && ::ftruncate(fd, 0) == 0) {
        const QByteArray text = QByteArray::number(QCoreApplication::applicationPid()) + '\n' +
                                processPurpose().toUtf8().replace('\n', ' ') + '\n' +
                                QDateTime::currentDateTime().toString(Qt::ISODate).toLatin1() + '\n';
        // A failed write costs only the refusal text of another process: the lock holds.
        [[maybe_unused]] const ssize_t written = ::pwrite(fd, text.constData(), size_t(text.size()), 0);
    }
    return fd;
}

} // namespace

void LineClaim::setProcessPurpose(const QString& purpose)
{
    const QMutexLocker lock(&heldMutex);
    processPurpose() = purpose;
}

QString LineClaim::netLine(const QString& host, quint16 port)
{
    // One reader may be entered under two names (localhost and 127.0.0.1, a
    // name and its address): the line is the address the name resolves to.
    // IPv4 first, so that a name with both kinds of address gives one key.
    QString key = host.toLower();
    QHostAddress literal;
    if (literal.setAddress(host)) {
        key = literal.toString();
    } else {
        const QList<QHostAddress> addresses = QHostInfo::fromName(host).addresses();
        const auto v4 = std::find_if(addresses.begin(), addresses.end(), [](const QHostAddress& a) {
            return a.protocol() == QAbstractSocket::IPv4Protocol;
        });
        if (v4 != addresses.end())
            key = v4->toString();
        else if (!addresses.isEmpty())
            key = addresses.first().toString();
    }
    return QStringLiteral("%1:%2").arg(key).arg(port);
}

bool LineClaim::tryTake()
{
    if (m_held)
        return true;
    const QMutexLocker lock(&heldMutex);
    HeldLine& line = heldLines()[m_path];
    if (line.claims == 0) {
        line.fd = lockFileOf(m_path);
        if (line.fd < 0) {
            heldLines().remove(m_path);
            return false;
        }
    }
    ++line.claims;
    m_held = true;
    return true;
}

bool LineClaim::take(int waitMs, int stepMs, const std::function<bool()>& stop)
{
    if (tryTake())
        return true;
    QDeadlineTimer deadline(waitMs);
    while (!deadline.hasExpired()) {
        if (stop && stop())
            return false;
        pause(int(std::min<qint64>(stepMs, std::max<qint64>(1, deadline.remainingTime()))));
        if (tryTake())
            return true;
    }
    return false;
}

bool LineClaim::takeWaiting(int waitSeconds, const std::function<void(const QString&)>& tell,
                            const std::function<bool()>& stop)
{
    if (tryTake())
        return true;
    if (!tell)
        return false;
    tell(busyText() + QStringLiteral(" Waiting up to %1 seconds for it.").arg(waitSeconds));
    if (take(waitSeconds * 1000, 250, stop))
        return true;
    if (stop && stop())
        return false;
    tell(busyText() + QStringLiteral(" Gave up after %1 seconds.").arg(waitSeconds));
    return false;
}

void LineClaim::release()
{
    if (!m_held)
        return;
    m_held = false;
    const QMutexLocker lock(&heldMutex);
    auto it = heldLines().find(m_path);
    if (it == heldLines().end() || --it->claims > 0)
        return;
    // The file stays: removing it would let a waiting process lock a file
    // that a third one can no longer find.
    [[maybe_unused]] const int emptied = ::ftruncate(it->fd, 0);
    ::flock(it->fd, LOCK_UN);
    ::close(it->fd);
    heldLines().erase(it);
}

std::optional<LineClaim::Holder> LineClaim::holder() const
{
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    // A free line may still show its last holder's text when that one died:
    // only a line whose lock is taken has a holder.
    const bool free = ::flock(fd, LOCK_SH | LOCK_NB) == 0;
    const QByteArray bytes = free ? QByteArray() : readAllFrom(fd);
    ::close(fd);
    const QList<QByteArray> lines = bytes.split('\n');
    if (lines.size() < 3)
        return std::nullopt;
    Holder h;
    h.pid = lines.at(0).toLongLong();
    h.purpose = QString::fromUtf8(lines.at(1));
    h.since = QDateTime::fromString(QString::fromLatin1(lines.at(2)), Qt::ISODate);
    return h;
}

QString LineClaim::busyText() const
{
    const auto h = holder();
    if (!h)
        return QStringLiteral("The line %1 is in use by another Tikora program.").arg(m_line);
    return QStringLiteral("The line %1 is in use by %2 (process %3, since %4).")
        .arg(m_line, h->purpose, QString::number(h->pid),
             h->since.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

// --- the claims of a link ----------------------------------------------------

LinkClaims::~LinkClaims() = default;

void LinkClaims::holdForRun(int waitSeconds, std::function<void(const QString&)> tell,
                            std::function<bool()> stop)
{
    m_holdForRun = true;
    m_waitSeconds = waitSeconds;
    m_tell = std::move(tell);
    m_stop = std::move(stop);
}

bool LinkClaims::take(const QString& line)
{
    m_refusal.clear();
    if (m_current && m_current->line() == line)
        return true;
    release();
    const auto kept = std::find_if(m_kept.begin(), m_kept.end(),
                                   [&](const std::unique_ptr<LineClaim>& c) { return c->line() == line; });
    if (kept != m_kept.end()) {
        m_current = std::move(*kept);
        m_kept.erase(kept);
        return true;
    }
    auto claim = std::make_unique<LineClaim>(line);
    const bool taken = m_holdForRun ? claim->takeWaiting(m_waitSeconds, m_tell, m_stop) : claim->tryTake();
    if (!taken) {
        m_refusal = claim->busyText();
        return false;
    }
    m_current = std::move(claim);
    return true;
}

void LinkClaims::release()
{
    if (!m_current)
        return;
    if (m_holdForRun)
        m_kept.push_back(std::move(m_current));
    m_current.reset();
}

} // namespace tikora
