#include "attendance/ImportLock.h"

#include "attendance/Companion.h"
#include "core/AppContext.h"
#include "core/CompanionDatabase.h"
#include "core/Operator.h"
#include "core/Wait.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>

namespace tikora {

namespace {

// The advisory lock's key on PostgreSQL ("TIKO"): below 2^31, so that
// pg_locks shows it as classid 0, objid the key.
constexpr qint64 ImportLockKey = 0x54494B4F;

// SQLite answers SQLITE_BUSY (5) or SQLITE_LOCKED (6) while another
// connection holds the write lock.
bool isBusy(const QSqlError& error)
{
    const int code = error.nativeErrorCode().toInt();
    return code == 5 || code == 6;
}

} // namespace

ImportLock::ImportLock(QSqlDatabase db, Operator& op, int waitMs)
    : m_db(std::move(db)), m_op(op), m_waitMs(waitMs)
{
}

ImportLock::~ImportLock()
{
    rollback();
}

bool ImportLock::sqlite() const
{
    return m_db.driverName() == QLatin1String("QSQLITE");
}

QString ImportLock::holderFile() const
{
    return m_db.databaseName() + QStringLiteral("-import");
}

bool ImportLock::tryTake(std::optional<DbError>* error)
{
    QSqlQuery q(m_db);
    if (sqlite()) {
        // A short busy wait here: the waiting is done below, with the
        // window repainting; the longer one is back for the commit, which
        // waits for readers to finish.
        int busyMs = 5000;
        if (q.exec(QStringLiteral("PRAGMA busy_timeout")) && q.next())
            busyMs = q.value(0).toInt();
        q.exec(QStringLiteral("PRAGMA busy_timeout = 50"));
        const bool taken = q.exec(QStringLiteral("BEGIN IMMEDIATE"));
        const QSqlError failure = q.lastError();
        q.exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(busyMs));
        if (!taken) {
            if (!isBusy(failure))
                *error = dbErrorOf(failure);
            return false;
        }
        // Others waiting read here whom they wait for.
        QSaveFile file(holderFile());
        if (file.open(QIODevice::WriteOnly)) {
            file.write(companionClientName().toUtf8());
            file.commit();
        }
        return true;
    }
    // Waiting inside the transaction: each statement of the import then
    // sees what the previous holder committed.
    if (!m_db.transaction()) {
        *error = dbErrorOf(m_db.lastError());
        return false;
    }
    q.prepare(QStringLiteral("SELECT pg_try_advisory_xact_lock(?)"));
    q.addBindValue(ImportLockKey);
    const bool ok = q.exec() && q.next();
    if (!ok)
        *error = dbErrorOf(q.lastError());
    const bool taken = ok && q.value(0).toBool();
    q.finish();
    if (!taken)
        m_db.rollback();
    return taken;
}

std::optional<DbError> ImportLock::take()
{
    QElapsedTimer waited;
    waited.start();
    bool told = false;
    for (;;) {
        std::optional<DbError> error;
        if (tryTake(&error)) {
            m_held = true;
            return std::nullopt;
        }
        if (error)
            return error;
        QString who = holder();
        if (who.isEmpty())
            who = QStringLiteral("another program");
        if (waited.elapsed() >= m_waitMs) {
            return DbError{0, QStringLiteral("Another import into the companion database did not end "
                                             "within %1 seconds (held by %2).")
                                  .arg((m_waitMs + 999) / 1000)
                                  .arg(who)};
        }
        if (!told) {
            m_op.notify(QStringLiteral("Waiting for another import into the companion database to end "
                                       "(held by %1)...")
                            .arg(who));
            told = true;
        }
        pause(100);
    }
}

QString ImportLock::holder() const
{
    if (sqlite()) {
        QFile file(holderFile());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.read(200)).trimmed();
    }
    QSqlQuery q(m_db);
    q.prepare(
        QStringLiteral("SELECT a.application_name, host(a.client_addr), a.pid FROM pg_locks l "
                       "JOIN pg_stat_activity a ON a.pid = l.pid WHERE l.locktype = 'advisory' AND l.granted "
                       "AND l.database = (SELECT oid FROM pg_database WHERE datname = current_database()) "
                       "AND l.classid = 0 AND l.objid::text = ? AND l.objsubid = 1"));
    q.addBindValue(QString::number(ImportLockKey));
    if (!q.exec() || !q.next())
        return {};
    QString name = q.value(0).toString();
    if (name.isEmpty())
        name = QStringLiteral("server process %1").arg(q.value(2).toInt());
    const QString address = q.value(1).toString();
    return address.isEmpty() ? name : name + QStringLiteral(" from ") + address;
}

void ImportLock::releaseHolderFile()
{
    if (sqlite())
        QFile::remove(holderFile());
}

std::optional<DbError> ImportLock::commit()
{
    if (!m_held)
        return DbError{0, QStringLiteral("The import lock is not held.")};
    // Removed while the lock is still held: the file names its holder only.
    releaseHolderFile();
    std::optional<DbError> error;
    if (sqlite()) {
        QSqlQuery q(m_db);
        if (!q.exec(QStringLiteral("COMMIT")))
            error = dbErrorOf(q.lastError());
    } else if (!m_db.commit()) {
        error = dbErrorOf(m_db.lastError());
    }
    if (error) {
        rollback();
        return error;
    }
    m_held = false;
    return std::nullopt;
}

void ImportLock::rollback()
{
    if (!m_held)
        return;
    releaseHolderFile();
    if (sqlite()) {
        QSqlQuery q(m_db);
        q.exec(QStringLiteral("ROLLBACK"));
    } else {
        m_db.rollback();
    }
    m_held = false;
}

ClockFileLock::ClockFileLock(AppContext& ctx, int waitMs)
    : m_ctx(ctx), m_waitMs(waitMs),
      m_lock(std::make_unique<QLockFile>(ctx.DataFolder + QStringLiteral("Clock.txt.lock")))
{
    // Never stale by age: an import may take long; a dead holder is found
    // by its process id.
    m_lock->setStaleLockTime(0);
}

ClockFileLock::~ClockFileLock() = default;

qint64 ClockFileLock::lockFileAgeMs() const
{
    const QFileInfo file(m_lock->fileName());
    return file.exists() ? file.lastModified().msecsTo(QDateTime::currentDateTime()) : 0;
}

std::optional<DbError> ClockFileLock::take()
{
    QDir().mkpath(m_ctx.DataFolder);
    QElapsedTimer waited;
    waited.start();
    bool told = false;
    for (;;) {
        if (m_lock->tryLock(0))
            return std::nullopt;
        if (m_lock->error() != QLockFile::LockFailedError)
            return DbError{
                0, QStringLiteral("Cannot lock %1.").arg(m_ctx.DataFolder + QStringLiteral("Clock.txt"))};
        qint64 pid = 0;
        QString host;
        QString application;
        QString who = QStringLiteral("another program");
        if (m_lock->getLockInfo(&pid, &host, &application)) {
            who = QStringLiteral("%1 on %2 (process %3)").arg(application, host).arg(pid);
        } else if (lockFileAgeMs() > UnwrittenLockGraceMs && m_lock->removeStaleLockFile()) {
            // A lock file that names nobody was left by a holder killed
            // between creating and writing it: its lock on the file died with
            // it (removeStaleLockFile takes that lock first, so a holder
            // still alive keeps its file).
            continue;
        }
        if (waited.elapsed() >= m_waitMs) {
            return DbError{0, QStringLiteral("Another import in this program folder did not end within %1 "
                                             "seconds (held by %2).")
                                  .arg((m_waitMs + 999) / 1000)
                                  .arg(who)};
        }
        if (!told) {
            m_ctx.op.notify(
                QStringLiteral("Waiting for another import in this program folder to end (held by %1)...")
                    .arg(who));
            told = true;
        }
        pause(100);
    }
}

} // namespace tikora
