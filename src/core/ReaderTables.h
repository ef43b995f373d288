#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace tikora {

class AppContext;

// The ID of the first Reader row with this address, "" when there is none.
QString ReaderIdByAddress(const AppContext& ctx, qint16 address);

// Fills CurrentNetReader's Name, User and Password from the [Internet Reader]
// row with this IP address; leaves them as they are when there is none.
void LoadNetReader(AppContext& ctx, const QString& ipAddress);

// One row of the [Internet Reader] directory, as a poll of network readers
// takes it.
struct NetReaderRow
{
    QString Name;
    QString IPAddress;
    QString User;
    QString Password;
};

// Every row of [Internet Reader] in table order; nothing when the table
// cannot be read.
std::optional<QList<NetReaderRow>> NetReaderRows(const AppContext& ctx);

// Adds an RS485 reader to table Reader. Refused, with the reason, when the
// ID is empty or longer than 50 characters, the address is not 0 to 126, or
// another reader has the same ID or the same address (both would answer the
// same frames). Nothing when it was added.
std::optional<QString> AddSerialReader(const AppContext& ctx, const QString& id, int address);

} // namespace tikora
