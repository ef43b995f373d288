#include "link/LineClaim.h"

#include "core/Wait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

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

bool LineClaim::lockOnce(const QString& purpose)
{
    const QByteArray path = QFile::encodeName(m_path);
    // Any user may take a line another user took before: the file is left
    // readable and writable for all (the lock folder is sticky).
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    bool writable = fd >= 0;
    if (fd < 0)
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    struct stat info
    {
    };
    if (::fstat(fd, &info) == 0 && info.st_uid == ::geteuid())
        ::fchmod(fd, 0666);
    if (writable && ::ftruncate(fd, 0) == 0) {
        const QByteArray text = QByteArray::number(QCoreApplication::applicationPid()) + '\n' +
                                purpose.toUtf8() + '\n' +
                                QDateTime::currentDateTime().toString(Qt::ISODate).toLatin1() + '\n';
        if (::pwrite(fd, text.constData(), size_t(text.size()), 0) != text.size()) {
            // Only the refusal text of another process suffers: the lock holds.
        }
    }
    m_fd = fd;
    return true;
}

bool LineClaim::tryTake(const QString& purpose)
{
    return held() || lockOnce(purpose);
}

bool LineClaim::take(const QString& purpose, int waitMs, int stepMs, const std::function<bool()>& stop)
{
    if (tryTake(purpose))
        return true;
    QDeadlineTimer deadline(waitMs);
    while (!deadline.hasExpired()) {
        if (stop && stop())
            return false;
        pause(int(std::min<qint64>(stepMs, std::max<qint64>(1, deadline.remainingTime()))));
        if (lockOnce(purpose))
            return true;
    }
    return false;
}

void LineClaim::release()
{
    if (m_fd < 0)
        return;
    // The file stays: removing it would let a waiting process lock a file
    // that a third one can no longer find.
    if (::ftruncate(m_fd, 0) != 0) {
        // A read-only file keeps the last holder's text; flock is what counts.
    }
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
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

} // namespace tikora
