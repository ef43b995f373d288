/*
 * Parses CSV bytes into a header and rows with a one-pass state machine over the decoded text. The
 * endField and endLine lambdas build up fields and lines, and the quoted and wasQuoted flags carry
 * state between characters. After the loop, an unclosed quote fails the parse and a last line with
 * no line end is closed. The first line becomes the trimmed column names, and every other row is
 * padded or cut to the header's width.
 */
#include "access/CsvTable.h"

#include <QStringDecoder>

namespace tikora {

namespace {

QString decode(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    // A single invalid UTF-8 sequence makes the whole text Latin-1.
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

} // namespace

qsizetype CsvTable::column(const QString& name) const
{
    for (qsizetype i = 0; i < columns.size(); ++i) {
        // When names repeat, the first match wins.
        if (columns.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

std::optional<CsvTable> readCsv(const QByteArray& bytes, QString* error)
{
    QByteArray data = bytes;
    // The byte-order mark is removed before decoding, so it never reaches the first column name.
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    const QString text = decode(data);

    QList<QStringList> lines;
    QStringList fields;
    QString field;
    bool quoted = false;    // inside a quoted field
    bool wasQuoted = false; // the current field was quoted (a blank line is not a row)
    const auto endField = [&] {
        fields << field;
        field.clear();
    };
    const auto endLine = [&] {
        endField();
        // A line holding one empty unquoted field is blank and dropped; a line of just "" stays as
        // a row with one empty field.
        if (!(fields.size() == 1 && fields.front().isEmpty() && !wasQuoted))
            lines << fields;
        fields.clear();
        wasQuoted = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // A doubled quote inside quotes gives one quote: "a""b" reads as a"b.
                if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"') && field.isEmpty()) {
            quoted = true;
            wasQuoted = true;
        } else if (c == QLatin1Char(',')) {
            endField();
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            // CR followed by LF counts as a single line end, not a blank line.
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            endLine();
        } else {
            field += c;
        }
    }
    if (quoted) {
        if (error)
            *error = QStringLiteral("A quoted field is not closed.");
        return std::nullopt;
    }
    // Text that ends with a line end leaves nothing pending here.
    if (!field.isEmpty() || !fields.isEmpty() || wasQuoted)
        endLine();
    if (lines.isEmpty()) {
        if (error)
            *error = QStringLiteral("The file has no header line.");
        return std::nullopt;
    }
    CsvTable table;
    for (const QString& name : lines.takeFirst())
        table.columns << name.trimmed();
    for (QStringList& row : lines) {
        // resize pads short rows with empty strings and drops extra fields.
        row.resize(table.columns.size());
        table.rows << row;
    }
    return table;
}

} // namespace tikora
