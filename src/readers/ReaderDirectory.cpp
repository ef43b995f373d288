/*
 * Reads and edits the two reader lists kept in the settings database, the serial "Reader" table
 * and the "Internet Reader" table. ReaderTableModel wraps a table for editing: it shows password
 * values only as Mask, and it refuses control characters and unparsable serial addresses by
 * emitting valueRefused instead of storing them. ReaderDirectory hands out those models and a
 * fully fetched read-only query of the serial readers, lists rows for callers, and adds or removes
 * readers after checking lengths, characters and duplicates. Each method reports through
 * std::optional<Problem>: refused for unusable input, failed for database errors or duplicates,
 * and nullopt on success.
 */
#include "readers/ReaderDirectory.h"

#include "core/AppContext.h"
#include "core/ReaderAddress.h"
#include "core/ReaderTables.h"
#include "core/ReaderText.h"
#include "link/NetLink.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>

namespace tikora {

namespace {

// The longest ID, name, IP address, user or password text the add methods accept.
constexpr int MaxText = 50;

// Wraps the driver's error text of the query that failed.
Problem failedWith(const QSqlQuery& query)
{
    return Problem::failed(query.lastError().text());
}

} // namespace

ReaderTableModel::ReaderTableModel(QObject* parent, const QSqlDatabase& db) : QSqlTableModel(parent, db) {}

bool ReaderTableModel::isMasked(int column) const
{
    // The masked column is found by field name in any letter case, so "Password" is masked too.
    return record().fieldName(column).compare(QLatin1String("password"), Qt::CaseInsensitive) == 0;
}

QVariant ReaderTableModel::data(const QModelIndex& index, int role) const
{
    if (index.isValid() && isMasked(index.column()) &&
        (role == Qt::DisplayRole || role == Qt::ToolTipRole || role == Qt::AccessibleTextRole ||
         role == Qt::StatusTipRole || role == Qt::WhatsThisRole)) {
        // The stored value is read through the edit role. Tooltip, status, accessibility and
        // what's-this roles get nothing, and the display shows Mask only when a value exists, so
        // an empty password still looks empty. The edit role itself is not masked, so editors
        // receive the real value.
        const QVariant value = QSqlTableModel::data(index, Qt::EditRole);
        if (role != Qt::DisplayRole)
            return {};
        return value.isNull() || value.toString().isEmpty() ? QString() : Mask;
    }
    return QSqlTableModel::data(index, role);
}

bool ReaderTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Only edit-role writes are checked. Other roles pass straight through.
    if (role != Qt::EditRole)
        return QSqlTableModel::setData(index, value, role);
    const QString field = record().fieldName(index.column());
    // Only string values are scanned for control characters.
    if (value.typeId() == QMetaType::QString && holdsControlCharacters(value.toString())) {
        emit valueRefused(controlCharactersRefusal(field));
        return false;
    }
    // In the serial table the Address column stores the parsed number rather than the text as
    // typed, and text that does not parse is refused.
    if (tableName() == ReaderDirectory::tableName(ReaderDirectory::Table::Serial) &&
        field == QLatin1String("Address")) {
        const std::optional<int> address = parseReaderAddress(value.toString());
        if (!address) {
            emit valueRefused(QStringLiteral("Address \"%1\" is refused: a reader's address is a number "
                                             "from %2.")
                                  .arg(value.toString(), readerAddressRange()));
            return false;
        }
        return QSqlTableModel::setData(index, *address, role);
    }
    return QSqlTableModel::setData(index, value, role);
}

QString ReaderDirectory::tableName(Table table)
{
    return table == Table::Serial ? QStringLiteral("Reader") : QStringLiteral("Internet Reader");
}

ReaderTableModel* ReaderDirectory::editableModel(Table table, QObject* parent) const
{
    auto* model = new ReaderTableModel(parent, m_ctx.SettingsDb.db());
    model->setObjectName(QStringLiteral("Data1"));
    // Edits stay in the model until the caller submits them.
    model->setEditStrategy(QSqlTableModel::OnManualSubmit);
    model->setTable(tableName(table));
    model->select();
    return model;
}

QSqlQueryModel* ReaderDirectory::selectionModel(QObject* parent) const
{
    auto* model = new QSqlQueryModel(parent);
    model->setObjectName(QStringLiteral("Data1"));
    model->setQuery(QSqlQuery(QStringLiteral("SELECT * FROM \"Reader\""), m_ctx.SettingsDb.db()));
    // The query model may fetch rows in batches, so everything is fetched here to make rowCount
    // complete for the caller.
    while (model->canFetchMore())
        model->fetchMore();
    return model;
}

QStringList ReaderDirectory::netReaderEntries() const
{
    QStringList entries;
    QSqlQuery query(m_ctx.SettingsDb.db());
    // Each entry is "address-name". A failing query gives an empty list. Because addNetReader
    // refuses a '-' in the address, ipOfEntry can split at the first dash even when names contain
    // dashes.
    if (query.exec(QStringLiteral("SELECT \"IP Address\", \"Name\" FROM \"Internet Reader\""))) {
        while (query.next())
            entries << query.value(0).toString() + QLatin1Char('-') + query.value(1).toString();
    }
    return entries;
}

QString ReaderDirectory::ipOfEntry(const QString& entry)
{
    const qsizetype dash = entry.indexOf(QLatin1Char('-'));
    return dash < 0 ? entry : entry.left(dash);
}

std::optional<Problem> ReaderDirectory::serialReaders(QList<SerialReader>& rows) const
{
    QSqlQuery query(m_ctx.SettingsDb.db());
    // Ordered by address, with rows of the same address in insertion order. Rows are appended to
    // what the list already holds.
    if (!query.exec(QStringLiteral("SELECT \"ID\", \"Address\" FROM \"Reader\" ORDER BY \"Address\", rowid")))
        return failedWith(query);
    while (query.next())
        rows.append({query.value(0).toString(), query.value(1).toString()});
    return std::nullopt;
}

std::optional<Problem> ReaderDirectory::netReaders(QList<NetReader>& rows) const
{
    QSqlQuery query(m_ctx.SettingsDb.db());
    if (!query.exec(QStringLiteral(
            "SELECT \"Name\", \"IP Address\", \"User\" FROM \"Internet Reader\" ORDER BY rowid")))
        return failedWith(query);
    while (query.next())
        rows.append({query.value(0).toString(), query.value(1).toString(), query.value(2).toString()});
    return std::nullopt;
}

std::optional<Problem> ReaderDirectory::addSerialReader(const QString& id, int address)
{
    // The address is checked before the ID. An ID of only whitespace is refused, but its length is
    // counted on the untrimmed text.
    if (!isReaderAddress(address))
        return Problem::refused(QStringLiteral("The address is a number from %1.").arg(readerAddressRange()));
    if (id.trimmed().isEmpty() || id.size() > MaxText)
        return Problem::refused(QStringLiteral("The reader ID has 1 to %1 characters.").arg(MaxText));
    // A duplicate ID or address: tried against the list, and the list said no.
    if (const auto refused = AddSerialReader(m_ctx, id, address))
        return Problem::failed(*refused);
    return std::nullopt;
}

std::optional<Problem> ReaderDirectory::removeSerialReader(const QString& id)
{
    QSqlQuery remove(m_ctx.SettingsDb.db());
    remove.prepare(QStringLiteral("DELETE FROM \"Reader\" WHERE \"ID\" = ?"));
    remove.addBindValue(id);
    if (!remove.exec())
        return failedWith(remove);
    // A delete that touched no row means no reader has that ID, which is reported as failed.
    if (remove.numRowsAffected() < 1)
        return Problem::failed(QStringLiteral("No reader with the ID %1.").arg(id));
    return std::nullopt;
}

std::optional<Problem> ReaderDirectory::addNetReader(const QString& name, const QString& ipAddress,
                                                     const QString& user, const QString& password)
{
    if (name.isEmpty() || name.size() > MaxText)
        return Problem::refused(QStringLiteral("The name has 1 to %1 characters.").arg(MaxText));
    // The list shows "address-name" and takes the address back from before the first "-".
    if (!NetLink::parseAddress(ipAddress) || ipAddress.contains(QLatin1Char('-')) ||
        ipAddress.size() > MaxText)
        return Problem::refused(
            QStringLiteral("The IP address is a host or address, optionally followed by :port."));
    if (user.size() > MaxText || password.size() > MaxText)
        return Problem::refused(QStringLiteral("User and password have at most %1 characters.").arg(MaxText));
    // The first field that holds control characters is the one named in the refusal.
    for (const auto& [field, value] : {std::pair{QStringLiteral("The name"), name},
                                       {QStringLiteral("The user"), user},
                                       {QStringLiteral("The password"), password}}) {
        if (holdsControlCharacters(value))
            return Problem::refused(controlCharactersRefusal(field));
    }
    QSqlQuery exists(m_ctx.SettingsDb.db());
    // Only the IP address must be unique, compared as exact text, so "host" and "host:port" count
    // as different readers and names may repeat.
    exists.prepare(QStringLiteral("SELECT COUNT(*) FROM \"Internet Reader\" WHERE \"IP Address\" = ?"));
    exists.addBindValue(ipAddress);
    // A query that does not run or returns no row is a failure, not a free slot.
    if (!exists.exec() || !exists.next())
        return failedWith(exists);
    if (exists.value(0).toInt() > 0)
        return Problem::failed(QStringLiteral("A network reader at %1 is already listed.").arg(ipAddress));
    QSqlQuery insert(m_ctx.SettingsDb.db());
    // The column is written "password" in lower case, which the model's masking also matches.
    insert.prepare(QStringLiteral("INSERT INTO \"Internet Reader\" (\"Name\", \"IP Address\", \"User\", "
                                  "\"password\") VALUES (?, ?, ?, ?)"));
    insert.addBindValue(name);
    insert.addBindValue(ipAddress);
    insert.addBindValue(user);
    insert.addBindValue(password);
    if (!insert.exec())
        return failedWith(insert);
    return std::nullopt;
}

} // namespace tikora
