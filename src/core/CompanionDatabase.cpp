/*
 * Opens, finds and closes the companion database connection, named after the AppContext that owns
 * it. parseCompanionLocation reads DataFile as a PostgreSQL URL or else an SQLite path;
 * openCompanionConnection closes any previous connection, configures the new one, opens it and
 * probes it with a query, mapping PostgreSQL message text to dberr codes. On failure the
 * connection is removed and CompanionOpen cleared; on success the password is kept and
 * CompanionOpen set. CompanionDb returns the handle only while CompanionOpen is set and the
 * connection is registered.
 */
#include "core/CompanionDatabase.h"

#include "core/AppContext.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>

namespace tikora {

namespace {

// One connection per context: the context's address names it. Opening again
// first removes whatever an earlier context at that address left behind.
QString connectionName(const AppContext& ctx)
{
    // Example: a context at address 0x1f00 gives "companion-1f00".
    return QStringLiteral("companion-%1").arg(quintptr(&ctx), 0, 16);
}

void removeConnection(const QString& name)
{
    if (!QSqlDatabase::contains(name))
        return;
    {
        // The inner scope ends this handle before removeDatabase, since Qt warns when a connection
        // still in use is removed.
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// PostgreSQL reports a refused password only in its message text when the
// connection itself fails (no SQLSTATE reaches the driver then).
bool isAuthenticationFailure(const QString& text)
{
    static const char* const markers[] = {
        "password authentication failed",
        "no password supplied",
        "authentication failed",
    };
    // Case-insensitive substring match; any one marker counts.
    for (const char* marker : markers) {
        if (text.contains(QLatin1String(marker), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool isMissingDatabase(const QString& text)
{
    // Both words must appear, so a message about some other missing object does not match.
    return text.contains(QLatin1String("does not exist"), Qt::CaseInsensitive) &&
           text.contains(QLatin1String("database"), Qt::CaseInsensitive);
}

DbError errorOf(const QSqlError& error)
{
    const QString text = error.text().trimmed();
    // A native code that is not a number becomes 0.
    return {error.nativeErrorCode().toInt(), text.isEmpty() ? QStringLiteral("Database error") : text};
}

} // namespace

CompanionLocation parseCompanionLocation(const QString& dataFile)
{
    CompanionLocation location;
    const QString text = dataFile.trimmed();
    // A blank DataFile returns the location unchanged, with no kind set here.
    if (text.isEmpty())
        return location;
    if (text.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
        text.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive)) {
        const QUrl url(text, QUrl::StrictMode);
        const QString database = url.path().mid(1);
        if (!url.isValid() || url.host().isEmpty() || database.isEmpty() ||
            database.contains(QLatin1Char('/')) || url.port(5432) < 1)
            return location;
        location.kind = CompanionLocation::Kind::PostgreSQL;
        location.user = url.userName();
        location.host = url.host();
        location.port = url.port(5432);
        location.database = database;
        return location;
    }
    // Any other text is taken as an SQLite file path without further checks here.
    location.kind = CompanionLocation::Kind::SQLiteFile;
    location.path = text;
    return location;
}

QSqlDatabase CompanionDb(const AppContext& ctx)
{
    const QString name = connectionName(ctx);
    if (!ctx.CompanionOpen || !QSqlDatabase::contains(name))
        return {};
    return QSqlDatabase::database(name, false);
}

std::optional<DbError> openCompanionConnection(AppContext& ctx, const QString& password)
{
    // Closing first means a failed open leaves no connection from an earlier call behind.
    CloseCompanionDatabase(ctx);
    const QString name = connectionName(ctx);
    const CompanionLocation location = parseCompanionLocation(ctx.DatabaseSettings.DataFile);
    std::optional<DbError> failure;
    {
        QSqlDatabase db;
        switch (location.kind) {
        case CompanionLocation::Kind::Invalid:
            // Returning here is before addDatabase, so there is nothing to remove, and
            // CompanionOpen is already false from the close above.
            return DbError{dberr::FileNotFound,
                           QStringLiteral("Could not find file '%1'.").arg(ctx.DatabaseSettings.DataFile)};
        case CompanionLocation::Kind::SQLiteFile:
            // SQLite would create a missing file: a missing companion database is an error.
            if (!QFileInfo(location.path).isFile())
                return DbError{dberr::FileNotFound,
                               QStringLiteral("Could not find file '%1'.").arg(location.path)};
            db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(location.path);
            break;
        case CompanionLocation::Kind::PostgreSQL:
            db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            db.setHostName(location.host);
            db.setPort(location.port);
            db.setDatabaseName(location.database);
            db.setUserName(location.user);
            db.setPassword(password);
            db.setConnectOptions(QStringLiteral("application_name='%1'").arg(companionClientName()));
            break;
        }
        // An invalid handle means the driver for that kind could not be loaded.
        if (!db.isValid()) {
            failure = DbError{0, QStringLiteral("The database driver for '%1' is not installed.")
                                     .arg(ctx.DatabaseSettings.DataFile)};
        } else if (!db.open()) {
            failure = errorOf(db.lastError());
            // Only PostgreSQL messages are remapped; SQLite failures keep their native code.
            if (location.kind == CompanionLocation::Kind::PostgreSQL) {
                if (isAuthenticationFailure(failure->text))
                    failure->number = dberr::PasswordRefused;
                else if (isMissingDatabase(failure->text))
                    failure->number = dberr::FileNotFound;
            }
        } else {
            // An SQLite file that is not a database opens fine: ask it something.
            QSqlQuery probe(db);
            // The sqlite_master count runs only for SQLite, where a file that is not a database
            // opens without error.
            if (!probe.exec(QStringLiteral("SELECT 1")) ||
                (location.kind == CompanionLocation::Kind::SQLiteFile &&
                 !probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))))
                failure = errorOf(probe.lastError());
        }
        if (failure)
            db.close();
    }
    if (failure) {
        QSqlDatabase::removeDatabase(name);
        ctx.CompanionOpen = false;
        return failure;
    }
    // The password is kept only when the connection opened and answered the probe.
    ctx.CompanionPassword = password;
    ctx.CompanionOpen = true;
    return std::nullopt;
}

QString companionClientName()
{
    // At most 63 characters (PostgreSQL cuts application names there); no
    // quotes, which the connection options would take for delimiters.
    QString host = QSysInfo::machineHostName().left(30);
    host.remove(QLatin1Char('\'')).remove(QLatin1Char('\\'));
    return QStringLiteral("Tikora on %1 (process %2)").arg(host).arg(QCoreApplication::applicationPid());
}

void CloseCompanionDatabase(AppContext& ctx)
{
    removeConnection(connectionName(ctx));
    // CompanionOpen is cleared even when no connection was registered.
    ctx.CompanionOpen = false;
}

} // namespace tikora
