#pragma once

#include "core/SettingsStore.h"

#include <QLockFile>
#include <QSqlDatabase>
#include <QString>
#include <memory>
#include <optional>

namespace tikora {

class AppContext;
class Operator;

// One import at a time per companion database. take() opens the transaction
// in which the whole import runs (read, pair, write, calculate) and holds the
// database's import lock until commit() or destruction (which rolls back):
// SQLite's write lock (BEGIN IMMEDIATE), on PostgreSQL a transaction-level
// advisory lock. A second import waits for the first one, telling the
// operator once whom it waits for, and then reads what the first one stored.
class ImportLock final
{
    Q_DISABLE_COPY_MOVE(ImportLock)
  public:
    // Longer than any import takes; a holder past it is stuck.
    static constexpr int DefaultWaitMs = 120000;

    ImportLock(QSqlDatabase db, Operator& op, int waitMs = DefaultWaitMs);
    ~ImportLock();

    std::optional<DbError> take();
    std::optional<DbError> commit();
    void rollback();

    // Who holds the lock now, as far as the database tells; empty when
    // nobody known does.
    QString holder() const;

  private:
    bool sqlite() const;
    bool tryTake(std::optional<DbError>* error);
    QString holderFile() const;
    void releaseHolderFile();

    QSqlDatabase m_db;
    Operator& m_op;
    int m_waitMs;
    bool m_held = false;
};

// Clock.txt in DataFolder hands a converted poll file to its import, one
// file per program folder: two imports there at once (a scheduled job beside
// the import after a poll) would convert over each other's file. Held from
// the conversion to the end of the import; a second one waits as ImportLock
// does. The lock file names its holder and is taken over when that process
// is gone.
class ClockFileLock final
{
    Q_DISABLE_COPY_MOVE(ClockFileLock)
  public:
    explicit ClockFileLock(AppContext& ctx, int waitMs = ImportLock::DefaultWaitMs);
    ~ClockFileLock();

    std::optional<DbError> take();

  private:
    // A holder writes its lock file right after creating it: one still
    // empty after this long was left by a holder that died in between.
    static constexpr qint64 UnwrittenLockGraceMs = 2000;
    qint64 lockFileAgeMs() const;

    AppContext& m_ctx;
    int m_waitMs;
    std::unique_ptr<QLockFile> m_lock;
};

} // namespace tikora
