#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

namespace tikora {

class AppContext;
class TextSink;

// One row of the RS485 reader directory, as stored.
struct ReaderListRow
{
    QString id;
    QVariant address; // the row's second column
};

// The reader list of the transfers to all readers (GetRecordset): the Reader
// table by ascending address. Nothing when it cannot be read (the error has
// been shown).
std::optional<QList<ReaderListRow>> GetRecordset(AppContext& ctx);

// The addresses of the list that a walk serves, in order. A row whose address
// cannot be read, or is no reader address (0 to 126), is skipped with a line
// in `log`: nothing goes to an address the list does not name.
QList<qint16> walkAddresses(const QList<ReaderListRow>& rows, TextSink& log);

} // namespace tikora
