/*
 * Reads the Reader table into the list of RS485 readers, which is ordered by address. A row whose
 * address is not a whole number in the reader range goes to `skipped`, never to `readers`. It also
 * builds the texts that name the current reader, or the listed readers, in warnings.
 */
#include "session/ReaderList.h"

#include "core/AppContext.h"
#include "core/ReaderAddress.h"
#include "link/TextSink.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace tikora {

QString SkippedReader::why() const
{
    // The range bounds come from MinReaderAddress and MaxReaderAddress, so the text follows any
    // change to them.
    return QStringLiteral("its address \"%1\" is not a reader address (%2-%3)")
        .arg(address)
        .arg(MinReaderAddress)
        .arg(MaxReaderAddress);
}

QString SkippedReader::line() const
{
    return QStringLiteral("Reader %1 skipped: %2").arg(id, why());
}

QList<qint16> ReaderList::addresses() const
{
    QList<qint16> list;
    for (const ListedReader& reader : readers)
        list << reader.address;
    return list;
}

void ReaderList::logSkipped(TextSink& log) const
{
    for (const SkippedReader& row : skipped)
        AppendToLog(log, row.line() + QStringLiteral("\r\n"));
}

std::optional<ReaderList> GetRecordset(AppContext& ctx)
{
    QSqlQuery q(ctx.SettingsDb.db());
    q.setForwardOnly(true);
    // `rowid` breaks ties, so rows with the same address keep their table order. A query error is
    // shown and gives nothing instead of an empty list.
    if (!q.exec(QStringLiteral("SELECT \"ID\", \"Address\" FROM \"Reader\" ORDER BY \"Address\", rowid"))) {
        ctx.op.showError(QString(), q.lastError().text());
        return std::nullopt;
    }
    ReaderList list;
    while (q.next()) {
        const QString id = q.value(0).toString();
        const QVariant stored = q.value(1);
        bool ok = false;
        // Whole numbers only: "5.5" or "5x" names no reader.
        const int address = stored.isNull() ? -1 : stored.toString().trimmed().toInt(&ok);
        if (!ok || !isReaderAddress(address)) {
            list.skipped.append({id, stored.toString()});
            continue;
        }
        // The narrowing to qint16 is done only after isReaderAddress has passed.
        list.readers.append({id, qint16(address)});
    }
    return list;
}

QString CurrentReaderText(const AppContext& ctx)
{
    switch (ctx.CommSettings.Interface) {
    case RS485:
        return QStringLiteral("%1 at address %2")
            .arg(ctx.CurrentReader.ID.isEmpty() ? QStringLiteral("the reader") : ctx.CurrentReader.ID)
            .arg(ctx.CurrentReader.Address, 3, 10, QLatin1Char('0'));
    case TcpIp:
        return QStringLiteral("%1 (%2)").arg(ctx.CurrentNetReader.Name, ctx.CurrentNetReader.IPAddress);
    default:
        // Any other interface is named by the configured port, with or without a reader ID.
        return ctx.CurrentReader.ID.isEmpty()
                   ? QStringLiteral("the reader on port %1").arg(ctx.CommSettings.Port)
                   : QStringLiteral("%1 on port %2").arg(ctx.CurrentReader.ID).arg(ctx.CommSettings.Port);
    }
}

QString ReaderListText(AppContext& ctx)
{
    QStringList names;
    const std::optional<ReaderList> list = GetRecordset(ctx);
    // An unreadable table counts as zero readers, so the text then names nobody.
    const qsizetype count = list ? list->readers.size() : 0;
    for (qsizetype i = 0; i < count && i < 10; ++i) {
        const ListedReader& reader = list->readers.at(i);
        names << QStringLiteral("%1 (%2)").arg(reader.id).arg(reader.address, 3, 10, QLatin1Char('0'));
    }
    QString text = QStringLiteral("every reader of the reader list: ") + names.join(QStringLiteral(", "));
    // With 13 readers, the first ten are named, followed by " and 3 more".
    if (count > 10)
        text += QStringLiteral(" and %1 more").arg(count - 10);
    return text;
}

} // namespace tikora
