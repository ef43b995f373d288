#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace tikora {

// A comma-separated text file read as a table: the first line names the
// columns, every further line is a row.
struct CsvTable
{
    QStringList columns;
    QList<QStringList> rows; // each as many fields as there are columns

    // The column's position, -1 when the header does not name it (names
    // compare without regard to case, as the text tables' users type them).
    qsizetype column(const QString& name) const;
};

// Reads CSV text: fields separated by commas, lines ended by CR LF, LF or CR;
// a field in double quotes may hold commas, line ends and doubled quotes; a
// UTF-8 byte-order mark at the start is dropped. Text that is not UTF-8 is
// read as Latin-1. Blank lines are skipped; a row with fewer fields than the
// header gets empty ones, extra fields are dropped. Nothing, with `error`
// set, when there is no header or a quote is never closed.
std::optional<CsvTable> readCsv(const QByteArray& text, QString* error = nullptr);

} // namespace tikora
