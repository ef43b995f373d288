// The text tables (people and schedules kept as CSV files). Properties: every
// row has as many fields as the header has columns; a table read from any
// text, written back with every field quoted, reads back the same; a table
// made of any fields, written that way, reads back as those fields.
#include "FuzzSupport.h"
#include "access/CsvTable.h"

#include <algorithm>

using namespace tikora;
using tikora::fuzz::visible;

namespace {

QByteArray quoted(const QString& field)
{
    QString f = field;
    f.replace(QChar('"'), QStringLiteral("\"\""));
    return '"' + f.toUtf8() + '"';
}

QByteArray written(const QStringList& columns, const QList<QStringList>& rows, const char* lineEnd)
{
    QByteArray out;
    for (const QStringList& line : QList<QStringList>{columns} + rows) {
        QByteArrayList fields;
        for (const QString& f : line)
            fields << quoted(f);
        out += fields.join(',') + lineEnd;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tikora::fuzz::Input in(data, size);
    const uint8_t choice = in.byte();
    const char* lineEnd = choice % 3 == 0 ? "\r\n" : choice % 3 == 1 ? "\n" : "\r";
    const QByteArray text = in.rest();

    if (choice & 0x80) {
        // Fields cut out of the text at the bytes 0xFF: the columns are the
        // first `n`, the rest fill rows of n.
        const int n = 1 + (choice & 0x07);
        const QStringList fields = QString::fromUtf8(text).split(QChar(0xFFFD));
        QStringList columns = fields.mid(0, n);
        while (columns.size() < n)
            columns << QString();
        for (QString& c : columns)
            c = c.trimmed(); // names are read without their blanks
        QList<QStringList> rows;
        for (qsizetype i = n; i < fields.size(); i += n) {
            QStringList row = fields.mid(i, n);
            row.resize(n);
            rows << row;
        }
        const QByteArray csv = written(columns, rows, lineEnd);
        const auto table = readCsv(csv);
        FUZZ_CHECK(table.has_value(), "a written table not read", visible(csv));
        FUZZ_CHECK(table->columns == columns, "the header changed", visible(csv));
        FUZZ_CHECK(table->rows == rows, "the rows changed", visible(csv));
        return 0;
    }

    QString error;
    const auto table = readCsv(text, &error);
    if (!table) {
        FUZZ_CHECK(!error.isEmpty(), "a table refused without a reason", visible(text));
        return 0;
    }
    for (const QStringList& row : table->rows)
        FUZZ_CHECK(row.size() == table->columns.size(), "a row with the wrong number of fields",
                   visible(text));
    // A header may be hundreds of commas: the first names are enough.
    for (qsizetype i = 0; i < std::min<qsizetype>(table->columns.size(), 8); ++i)
        FUZZ_CHECK(table->column(table->columns.at(i)) <= i, "a column not found by its name", visible(text));
    const QByteArray again = written(table->columns, table->rows, lineEnd);
    const auto reread = readCsv(again);
    FUZZ_CHECK(reread && reread->columns == table->columns && reread->rows == table->rows,
               "a table does not read back from its own text", visible(text) + " -> " + visible(again));
    return 0;
}
