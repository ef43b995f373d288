#pragma once

#include "core/SettingsStore.h"

#include <QSqlDatabase>
#include <QString>
#include <QUrl>
#include <optional>

namespace tikora {

class AppContext;

// Where the companion time-and-attendance or access-control database lives:
// DatabaseSettings.DataFile names an SQLite file or a server URL
// "postgresql://user@host:port/dbname" (the password comes from the logon
// window, never from the setting).
struct CompanionLocation
{
    enum class Kind { SQLiteFile, PostgreSQL, Invalid };
    Kind kind = Kind::Invalid;
    QString path; // SQLiteFile
    QString user; // PostgreSQL
    QString host;
    int port = 5432;
    QString database;
};

CompanionLocation parseCompanionLocation(const QString& dataFile);

// The companion database of this context (CompanionDb); invalid while closed.
QSqlDatabase CompanionDb(const AppContext& ctx);

// The opening step of OpenCompanionDatabase and of the logon window: opens
// DatabaseSettings.DataFile with `password`. On success the connection is
// CompanionDb, CompanionPassword = password and CompanionOpen = true. On
// failure CompanionOpen is cleared and the error is returned unreported:
// 3024 when the file (or the URL) names nothing, 3031 when the server refused
// the password, else the driver's number and text. The password is never
// written anywhere.
std::optional<DbError> openCompanionConnection(AppContext& ctx, const QString& password);

// This program on this machine as others see it holding the companion
// database (the PostgreSQL application name, the SQLite import holder).
QString companionClientName();

// Closes CompanionDb and clears CompanionOpen (CompanionPassword is kept: it
// is the password last accepted).
void CloseCompanionDatabase(AppContext& ctx);

} // namespace tikora
