// The access-list answers: list entries, add-card and add-schedule answers,
// schedule read-outs. Properties: an entry the reader sends (its card ID
// right-aligned with spaces, then one byte that is the schedule, whatever its
// value) reads back as that ID and schedule on every line ending its END shows; any answer
// reads as an entry with a clean ID or as no entry; cleaning leaves no line
// end or backspace and takes a frame's own bytes off; a schedule read-out is
// seven day lines or none.
#include "FuzzSupport.h"
#include "core/ControlChars.h"
#include "protocol/AccessAnswers.h"
#include "protocol/CleanResponse.h"

using namespace tikora;
using tikora::fuzz::visible;

namespace {

// How a reader ends a whole answer: a frame with or without a line end inside
// it, CR (serial; the LF of a CR LF is dropped before an answer is read) or
// nothing. The second value is the line end the reader's END shows.
std::pair<QByteArray, QByteArray> wrapped(const QByteArray& body, uint8_t line)
{
    static const QByteArray ends[] = {QByteArray(), "\r", "\n", "\r\n"};
    switch (line % 6) {
    case 0:
    case 1:
    case 2:
    case 3:
        return {char(ctl::STX) + body + ends[line % 6] + char(ctl::ETX), ends[line % 6]};
    case 4:
        return {body + '\r', "\r"};
    default:
        return {body, {}};
    }
}

void checkEntryReadsBack(tikora::fuzz::Input& in)
{
    const uint8_t line = in.byte();
    const uint8_t pad = in.byte() % 8;
    const auto schedule = uint8_t(in.byte());
    // A card ID: no blank at either end (the blanks are padding), no line
    // end or backspace inside; other Latin-1 text inside may be card data.
    QByteArray id = in.rest().left(40);
    for (qsizetype i = 0; i < id.size(); ++i) {
        const auto u = uint8_t(id.at(i));
        const bool end = i == 0 || i == id.size() - 1;
        if (u < 0x21 || u == 0x7f || (end && u > 0x7e) || u == ctl::BS)
            id[i] = char(0x21 + u % 0x5e);
    }
    if (id.isEmpty())
        return;
    const QByteArray body = id.rightJustified(id.size() + pad, ' ') + char(schedule);
    // A body that is the end marker is the end, whatever else it could be.
    if (isEndMarker(QString::fromLatin1(body)))
        return;
    const auto [answer, lineEnd] = wrapped(body, line);
    const ListEntry e = readListEntry(answer, line % 6 < 4, lineEnd);
    FUZZ_CHECK(e.kind == ListEntry::Entry, "an entry not read as one", visible(body));
    FUZZ_CHECK(e.id == QString::fromLatin1(id), "an entry's ID changed",
               visible(body) + " -> " + visible(e.id));
    FUZZ_CHECK(e.schedule == schedule, "an entry's schedule changed", visible(body));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tikora::fuzz::Input in(data, size);
    const uint8_t choice = in.byte();
    if (choice % 4 == 0) {
        checkEntryReadsBack(in);
        return 0;
    }
    const bool framed = choice & 0x10;
    const QByteArray answer = in.rest();

    const ListEntry e = readListEntry(answer, framed, framed ? QByteArray() : QByteArray("\r"));
    if (e.kind == ListEntry::Entry) {
        FUZZ_CHECK(!e.id.isEmpty() && e.id == e.id.trimmed(), "an entry with a blank or padded ID",
                   visible(answer));
        FUZZ_CHECK(!e.id.contains(QChar(ctl::CR)) && !e.id.contains(QChar(ctl::LF)) &&
                       !e.id.contains(QChar(ctl::BS)),
                   "an entry's ID holds a line end or backspace", visible(answer));
        FUZZ_CHECK(e.schedule >= 0 && e.schedule <= 255, "a schedule outside a byte", visible(answer));
        FUZZ_CHECK(e.line() == e.id + QChar(',') + QString::number(e.schedule).rightJustified(3, QChar('0')),
                   "an entry's read-out line is not ID,schedule", visible(answer));
    }

    const QString clean = CleanListAnswer(answer, framed);
    for (const char c : {ctl::CR, ctl::LF, ctl::BS})
        FUZZ_CHECK(!clean.contains(QChar(c)), "a line end or backspace survived cleaning", visible(answer));
    // A clean frame loses its own STX and ETX; those inside are data.
    if (framed && answer.size() >= 2 && answer.front() == ctl::STX && answer.back() == ctl::ETX)
        FUZZ_CHECK(clean.size() <= answer.size() - 2, "a frame survived cleaning", visible(answer));
    GetEmployeeDldResponse(clean);
    GetScheduleDldResponse(clean);

    const QStringList days = scheduleDayLines(answer);
    FUZZ_CHECK(days.isEmpty() || days.size() == 7, "a schedule that is not seven days", visible(answer));
    const QString t = QString::fromLatin1(answer);
    for (qsizetype i = 0; i < days.size(); ++i) {
        const QString& d = days.at(i);
        FUZZ_CHECK(d.size() == 22, "a day line of the wrong width", visible(answer));
        FUZZ_CHECK(d.mid(10, 2) + d.mid(13, 2) + d.mid(17, 2) + d.mid(20, 2) == t.mid(8 * i, 8),
                   "a day line that is not its day's times", visible(answer));
    }
    return 0;
}
