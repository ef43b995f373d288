/*
 * Reads the Reader table in address order and turns its rows into the addresses a walk over all
 * readers serves. Rows without a usable address are logged and skipped.
 */
#include "access/ReaderList.h"

#include "core/AppContext.h"
#include "link/TextSink.h"

#include <QSqlError>
#include <QSqlQuery>

namespace tikora {

std::optional<QList<ReaderListRow>> GetRecordset(AppContext& ctx)
{
    QSqlQuery q(ctx.SettingsDb.db());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT * FROM \"Reader\" ORDER BY \"Address\""))) {
        ctx.op.showError(QString(), q.lastError().text());
        return std::nullopt;
    }
    QList<ReaderListRow> rows;
    // The id and address are taken by column position, so the table's first two columns must hold
    // them.
    while (q.next())
        rows.append({q.value(0).toString(), q.value(1)});
    return rows;
}

QList<qint16> walkAddresses(const QList<ReaderListRow>& rows, TextSink& log)
{
    QList<qint16> addresses;
    for (const ReaderListRow& row : rows) {
        bool ok = false;
        // A null address becomes -1 and is skipped. " 12 " reads as 12, while "12a" fails.
        const int address = row.address.isNull() ? -1 : row.address.toString().trimmed().toInt(&ok);
        if (!ok || address < 0 || address > 126) {
            AppendToLog(
                log, QStringLiteral("Reader %1 skipped: its address \"%2\" is not a reader address (0-126)")
                             .arg(row.id, row.address.toString()) +
                         QStringLiteral("\r\n"));
            continue;
        }
        addresses << qint16(address);
    }
    return addresses;
}

} // namespace tikora
