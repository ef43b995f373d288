#include "core/ReaderTables.h"

#include "core/AppContext.h"

#include <QSqlQuery>

namespace tikora {

QString ReaderIdByAddress(const AppContext& ctx, qint16 address)
{
    QSqlQuery query(ctx.SettingsDb.db());
    query.prepare(QStringLiteral("SELECT \"ID\" FROM \"Reader\" WHERE \"Address\" = ? ORDER BY rowid"));
    query.addBindValue(address);
    if (query.exec() && query.next())
        return query.value(0).toString();
    return {};
}

void LoadNetReader(AppContext& ctx, const QString& ipAddress)
{
    QSqlQuery query(ctx.SettingsDb.db());
    query.prepare(QStringLiteral("SELECT \"Name\", \"User\", \"password\" FROM \"Internet Reader\" WHERE "
                                 "\"IP Address\" = ? ORDER BY rowid"));
    query.addBindValue(ipAddress);
    if (!query.exec() || !query.next())
        return;
    // Null values read as "".
    ctx.CurrentNetReader.Name = query.value(0).toString();
    ctx.CurrentNetReader.User = query.value(1).toString();
    ctx.CurrentNetReader.Password = query.value(2).toString();
}

} // namespace tikora
