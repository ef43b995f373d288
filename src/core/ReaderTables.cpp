/*
 * Reads and writes the reader directories in the settings database through ctx.SettingsDb: table
 * Reader for RS485 readers and table Internet Reader for network readers. Every value is passed as
 * a bound parameter. When several rows match, a lookup takes the first by rowid. A query that
 * fails yields an empty or absent result rather than an error.
 */
#include "core/ReaderTables.h"

#include "core/AppContext.h"
#include "core/ReaderAddress.h"

#include <QSqlError>
#include <QSqlQuery>

namespace tikora {

QString ReaderIdByAddress(const AppContext& ctx, qint16 address)
{
    QSqlQuery query(ctx.SettingsDb.db());
    // ORDER BY rowid makes the oldest row win when an address appears more than once in the table.
    query.prepare(QStringLiteral("SELECT \"ID\" FROM \"Reader\" WHERE \"Address\" = ? ORDER BY rowid"));
    query.addBindValue(address);
    if (query.exec() && query.next())
        return query.value(0).toString();
    // A failed query and a missing row both give "", so a caller cannot tell them apart.
    return {};
}

void LoadNetReader(AppContext& ctx, const QString& ipAddress)
{
    QSqlQuery query(ctx.SettingsDb.db());
    query.prepare(QStringLiteral("SELECT \"Name\", \"User\", \"password\" FROM \"Internet Reader\" WHERE "
                                 "\"IP Address\" = ? ORDER BY rowid"));
    query.addBindValue(ipAddress);
    // On a failed query or when there is no row, CurrentNetReader is left untouched. IPAddress is
    // never set here in any case.
    if (!query.exec() || !query.next())
        return;
    // Null values read as "".
    ctx.CurrentNetReader.Name = query.value(0).toString();
    ctx.CurrentNetReader.User = query.value(1).toString();
    ctx.CurrentNetReader.Password = query.value(2).toString();
}

std::optional<QList<NetReaderRow>> NetReaderRows(const AppContext& ctx)
{
    QSqlQuery query(ctx.SettingsDb.db());
    // A failed query gives nothing, while an empty table gives an empty list.
    if (!query.exec(QStringLiteral("SELECT \"Name\", \"IP Address\", \"User\", \"password\" FROM "
                                   "\"Internet Reader\" ORDER BY rowid")))
        return std::nullopt;
    QList<NetReaderRow> rows;
    while (query.next()) {
        rows.append({query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                     query.value(3).toString()});
    }
    return rows;
}

std::optional<QString> AddSerialReader(const AppContext& ctx, const QString& id, int address)
{
    // The ID needs at least one non-blank character and at most 50 characters, surrounding blanks
    // included; it is stored as given, not trimmed.
    if (id.trimmed().isEmpty() || id.size() > 50)
        return QStringLiteral("The reader ID has 1 to 50 characters.");
    if (!isReaderAddress(address))
        return QStringLiteral("The address is a number from %1.").arg(readerAddressRange());
    QSqlQuery taken(ctx.SettingsDb.db());
    // One query finds either clash, and the oldest matching row decides which message is given.
    taken.prepare(
        QStringLiteral("SELECT \"ID\", \"Address\" FROM \"Reader\" WHERE \"ID\" = ? OR \"Address\" = ? "
                       "ORDER BY rowid"));
    taken.addBindValue(id);
    taken.addBindValue(address);
    if (!taken.exec())
        return taken.lastError().text();
    if (taken.next()) {
        // When that row has the same ID, the duplicate ID is reported even if another row also
        // holds the address.
        if (taken.value(0).toString() == id)
            return QStringLiteral("A reader with the ID %1 is already listed.").arg(id);
        return QStringLiteral(
                   "The reader %1 already has the address %2: two readers on one line cannot share "
                   "an address.")
            .arg(taken.value(0).toString())
            .arg(address);
    }
    QSqlQuery insert(ctx.SettingsDb.db());
    insert.prepare(QStringLiteral("INSERT INTO \"Reader\" (\"ID\", \"Address\") VALUES (?, ?)"));
    insert.addBindValue(id);
    insert.addBindValue(address);
    // A driver error is returned as its text, the same way as the refusals above.
    if (!insert.exec())
        return insert.lastError().text();
    return std::nullopt;
}

} // namespace tikora
