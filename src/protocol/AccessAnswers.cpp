/*
 * Parses the reader's answers to access-list transfers. It cleans add-card and add-schedule
 * replies into log text, splits list entries into a card ID and a schedule byte, finds END and the
 * line end after it, and lays out a schedule's seven day ranges. Frame and line-end stripping come
 * from frameBody and answerBody. A caller learns the reader's line end from listEndLineEnd,
 * because readListEntry takes an entry apart by position after that line end. Backspaces are
 * handled with the same rule CleanResponse uses.
 */
#include "protocol/AccessAnswers.h"

#include "core/ControlChars.h"
#include "protocol/CleanResponse.h"
#include "protocol/ListAnswer.h"

namespace tikora {

namespace {

// The answer without the framing its line used. A frame that is not clean
// (noise in front) loses its STX and ETX bytes wherever they are.
QByteArray withoutFraming(const QByteArray& answer, bool framed)
{
    // answerBody succeeds on a clean frame, or on any unframed line, and also drops a final CR, LF
    // or CR LF. Otherwise every STX and ETX is deleted wherever it stands.
    if (const auto body = answerBody(answer, framed))
        return *body;
    QByteArray text = answer;
    text.replace(ctl::STX, QByteArray());
    text.replace(ctl::ETX, QByteArray());
    return text;
}

// Each backspace goes with the character before it (one at the start goes alone).
QByteArray withoutBackspaces(QByteArray text)
{
    // The search restarts from the front after each removal, because the indexes shift. Example:
    // "AB\bC\b" becomes "AC\b" and then "A".
    for (qsizetype at = text.indexOf(ctl::BS); at >= 0; at = text.indexOf(ctl::BS)) {
        // A backspace at index 0 has no character before it, so it is removed alone.
        if (at == 0)
            text.remove(0, 1);
        else
            text.remove(at - 1, 2);
    }
    return text;
}

QByteArray cleanText(const QByteArray& text)
{
    // Backspaces go before the line ends. A backspace right after a CR therefore erases that CR,
    // not the character in front of it.
    QByteArray t = withoutBackspaces(text);
    t.replace(ctl::LF, QByteArray());
    t.replace(ctl::CR, QByteArray());
    return t;
}

} // namespace

QString CleanListAnswer(const QByteArray& answer, bool framed)
{
    // Latin-1 maps each byte to one character, so bytes above 0x7F stay in the text.
    return QString::fromLatin1(cleanText(withoutFraming(answer, framed)));
}

QString ListEntry::line() const
{
    // The schedule is zero-padded to width 3. ID "1234" with schedule 7 gives "1234,007". A byte
    // value never needs more than three digits.
    return id + QLatin1Char(',') + QStringLiteral("%1").arg(schedule, 3, 10, QLatin1Char('0'));
}

namespace {

// The answer's text with the line end on: a frame's inside, or the whole line.
std::optional<QByteArray> listAnswerText(const QByteArray& answer, bool framed)
{
    // On a framed line, an answer that is not exactly STX…ETX gives nothing. The line end inside
    // the frame is kept for the caller.
    if (framed)
        return frameBody(answer);
    return answer;
}

} // namespace

std::optional<QByteArray> listEndLineEnd(const QByteArray& answer, bool framed)
{
    const auto text = listAnswerText(answer, framed);
    if (!text || !text->startsWith("END"))
        return std::nullopt;
    // After the three letters, only nothing, CR, LF or CR LF may follow. "END\r\n" gives "\r\n",
    // while "ENDX" and "END\r\r" are no end.
    const QByteArray end = text->mid(3);
    if (end.isEmpty() || end == "\r" || end == "\n" || end == "\r\n")
        return end;
    return std::nullopt;
}

ListEntry readListEntry(const QByteArray& answer, bool framed, const QByteArray& lineEnd)
{
    ListEntry entry;
    // END is tested first, so "END" is never read as the ID "EN" with schedule 'D'.
    if (listEndLineEnd(answer, framed)) {
        entry.kind = ListEntry::End;
        return entry;
    }
    const auto text = listAnswerText(answer, framed);
    // The text must be longer than the line end, so at least the schedule byte is there. A text
    // that is only the schedule byte gives an empty ID and is rejected below.
    if (!text || !text->endsWith(lineEnd) || text->size() <= lineEnd.size())
        return entry;
    // With lineEnd "\r", the answer "  1234\x07\r" gives body "  1234\x07", ID "1234" and schedule
    // 7.
    const QByteArray body = text->chopped(lineEnd.size());
    const QString id = QString::fromLatin1(cleanText(body.chopped(1))).trimmed();
    if (id.isEmpty())
        return entry;
    entry.kind = ListEntry::Entry;
    entry.id = id;
    // Only the ID went through cleanText. The raw final byte is the schedule, so a value of 13
    // (CR) stays. The quint8 cast turns bytes above 127 into 128..255.
    entry.schedule = quint8(body.back());
    return entry;
}

QString GetEmployeeDldResponse(const QString& answer)
{
    // An empty answer maps to NUL, which falls to "No Response". Only the first character decides.
    switch (answer.isEmpty() ? u'\0' : answer.front().unicode()) {
    case 'A':
        return QStringLiteral("ID Added");
    case 'N':
        return QStringLiteral("ID Not Added");
    case 'S':
        return QStringLiteral("Invalid Schedule");
    default:
        return QStringLiteral("No Response");
    }
}

QString GetScheduleDldResponse(const QString& answer)
{
    switch (answer.isEmpty() ? u'\0' : answer.front().unicode()) {
    case 'A':
        return QStringLiteral("Schedule Added");
    case 'S':
        return QStringLiteral("Invalid Schedule");
    case 'T':
        return QStringLiteral("Invalid Time");
    default:
        return QStringLiteral("No Response");
    }
}

QStringList scheduleDayLines(const QByteArray& body)
{
    static const char* const days[] = {"Monday    ", "Tuesday   ", "Wednesday ", "Thursday  ",
                                       "Friday    ", "Saturday  ", "Sunday    "};
    QStringList lines;
    // Seven 8-digit hhmmhhmm fields fill positions 0..55, so at least 56 bytes are needed.
    if (body.size() <= 55)
        return lines;
    const QString t = QString::fromLatin1(body);
    for (int i = 0; i < 7; ++i) {
        // Day i starts at 8*i. The field "08001700" becomes "08:00--17:00".
        const qsizetype p = 8 * i;
        lines << QLatin1String(days[i]) + t.mid(p, 2) + QLatin1Char(':') + t.mid(p + 2, 2) +
                     QStringLiteral("--") + t.mid(p + 4, 2) + QLatin1Char(':') + t.mid(p + 6, 2);
    }
    return lines;
}

} // namespace tikora
