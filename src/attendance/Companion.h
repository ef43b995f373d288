#pragma once

#include "core/SettingsStore.h"

#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace tikora {

class AppContext;

// The two companion products whose databases the program writes punches into.
enum class Product { Pelto, Gardo };

// The product of a data source; nothing for "Text Files".
std::optional<Product> productOfDataSource(const QString& dataSource);
QString productName(Product product); // "pelto", "gardo"
std::optional<Product> productFromName(const QString& name);

// Opens DatabaseSettings.DataFile as CompanionDb with the password last
// accepted. A missing database says "Database file is not found!", a refused
// password opens the logon window (the operator's logonCompanion), any other
// error is shown with its text. Returns CompanionOpen.
bool OpenCompanionDatabase(AppContext& ctx);

// The schema of a product's companion database for a driver ("QSQLITE",
// "QPSQL"): the statements, in order.
QStringList companionSchema(Product product, const QString& driver);

// Creates the tables of an empty companion database in `db` (in one
// transaction). Refused when it already has them.
std::optional<DbError> createCompanionTables(QSqlDatabase db, Product product);

// The people of the reader simulator's demo scenario, with schedules,
// departments (Pelto) or groups (Gardo).
std::optional<DbError> fillDemoCompanion(QSqlDatabase db, Product product);

// Creates a companion database at `target` (an SQLite file that must not
// exist yet, or an existing, empty PostgreSQL database named by its URL,
// opened with CompanionPassword), with the product's tables and, when `demo`,
// the demo people. Leaves CompanionDb closed and DataFile as it was.
std::optional<DbError> createCompanionDatabase(AppContext& ctx, const QString& target, Product product,
                                               bool demo);

// The card numbers of the simulator's demo readers, each once.
QStringList demoCardIds();

// Runs `insertHead` ("INSERT INTO \"T\" (\"A\", \"B\")") for `rows` (each as
// many values as the head names columns), many rows per statement: a round
// trip per hundred rows instead of one per row.
std::optional<DbError> insertRows(QSqlDatabase db, const QString& insertHead,
                                  const QList<QVariantList>& rows);

// A database error's text, never empty.
DbError dbErrorOf(const class QSqlError& error);

} // namespace tikora
