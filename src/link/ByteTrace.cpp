/*
 * Writes a readable hex trace of the bytes sent and received to a file opened for appending, and
 * reads such a trace back. format splits each piece into rows of 16 bytes that share one time
 * stamp and arrow; parse matches those rows and joins the rows of one piece again. While the
 * secret flag is set, sent bytes are written only as their count. Each write is flushed, and
 * nothing is written while no file is open.
 */
#include "link/ByteTrace.h"

#include "core/Clock.h"

#include <QRegularExpression>

namespace tikora {

namespace {

constexpr int BytesPerLine = 16;
// stamp and parse share this format, and the pattern in parse must match it.
const QString TimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");

QByteArray arrow(ByteTrace::Direction direction)
{
    return direction == ByteTrace::Direction::Sent ? QByteArrayLiteral("->") : QByteArrayLiteral("<-");
}

QByteArray stamp(const QDateTime& at)
{
    return at.toString(TimeFormat).toLatin1();
}

} // namespace

QString ByteTrace::open(const QString& path)
{
    // Opening again first closes the previous file.
    close();
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append))
        return m_file.errorString();
    return {};
}

void ByteTrace::close()
{
    if (m_file.isOpen())
        m_file.close();
}

QByteArray ByteTrace::format(const QDateTime& at, Direction direction, const QByteArray& bytes)
{
    QByteArray text;
    const QByteArray head = stamp(at) + ' ' + arrow(direction);
    for (qsizetype start = 0; start < bytes.size(); start += BytesPerLine) {
        const QByteArray part = bytes.mid(start, BytesPerLine);
        QByteArray hex = part.toHex(' ').toUpper();
        // Pads the hex column to 47 characters, so 6 bytes (17 characters) get 30 spaces and the
        // text column lines up.
        hex = hex.leftJustified(BytesPerLine * 3 - 1, ' ');
        QByteArray shown = part;
        for (char& c : shown) {
            // Control and non-ASCII bytes show as "." so each row stays on one line.
            if (uchar(c) < 0x20 || uchar(c) > 0x7E)
                c = '.';
        }
        text += head + ' ' + hex + "  |" + shown + "|\n";
    }
    return text;
}

void ByteTrace::write(Direction direction, const QByteArray& bytes)
{
    // An empty piece writes nothing, not even a stamp.
    if (!bytes.isEmpty())
        append(format(m_clock.now(), direction, bytes));
}

void ByteTrace::sent(const QByteArray& bytes)
{
    if (m_secret)
        sentSecret(int(bytes.size()));
    else
        write(Direction::Sent, bytes);
}

void ByteTrace::sentSecret(int length)
{
    append(stamp(m_clock.now()) + ' ' + arrow(Direction::Sent) + " (" + QByteArray::number(length) +
           " bytes of a password, not shown)\n");
}

void ByteTrace::note(const QString& text)
{
    // Newlines become spaces so a note stays one line, and having no arrow, parse skips it.
    append(stamp(m_clock.now()) + " -- " + text.toUtf8().replace('\n', ' ') + '\n');
}

void ByteTrace::append(const QByteArray& text)
{
    if (!m_file.isOpen())
        return;
    // Flushed line by line: the trace is read after a failure, often a crash.
    m_file.write(text);
    m_file.flush();
}

QList<ByteTrace::Piece> ByteTrace::parse(const QByteArray& text)
{
    // Group 3 is the count of a masked row, group 4 the hex; the text between the bars is ignored.
    static const QRegularExpression row(
        QStringLiteral("^(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}) (->|<-) "
                       "(?:\\((\\d+) bytes of a password, not shown\\)|((?:[0-9A-F]{2} ?)+)\\s+\\|.*\\|)$"));
    QList<Piece> pieces;
    bool continues = false; // the last line was full: the next of the same time and direction joins it
    for (const QByteArray& line : text.split('\n')) {
        const auto m = row.match(QString::fromLatin1(line));
        // Notes and stray lines end any piece being joined.
        if (!m.hasMatch()) {
            continues = false;
            continue;
        }
        const QDateTime at = QDateTime::fromString(m.captured(1), TimeFormat);
        const Direction direction =
            m.captured(2) == QLatin1String("->") ? Direction::Sent : Direction::Received;
        if (!m.captured(3).isEmpty()) {
            pieces.append({at, direction, {}, m.captured(3).toInt()});
            continues = false;
            continue;
        }
        const QByteArray bytes = QByteArray::fromHex(m.captured(4).toLatin1());
        // A row joins the previous piece only when that row was full and has the same time and
        // direction.
        if (continues && pieces.last().at == at && pieces.last().direction == direction)
            pieces.last().bytes += bytes;
        else
            pieces.append({at, direction, bytes, 0});
        continues = bytes.size() == BytesPerLine;
    }
    return pieces;
}

QByteArray ByteTrace::stream(const QList<Piece>& pieces, Direction direction)
{
    QByteArray bytes;
    for (const Piece& piece : pieces) {
        if (piece.direction == direction)
            bytes += piece.bytes;
    }
    return bytes;
}

} // namespace tikora
