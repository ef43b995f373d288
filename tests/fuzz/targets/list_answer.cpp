// Judging whole answers to a listing request ("l"), and the way of a record
// from there into the poll file and Clock.txt. Properties: only an answer with
// the record form of the reader's mode is a record; every record cleans into a
// poll line without being called malformed; and the converter reads the same
// card data, date and time back out of that line.
#include "FuzzSupport.h"
#include "core/ControlChars.h"
#include "core/Records.h"
#include "protocol/CleanResponse.h"
#include "protocol/Framing.h"
#include "protocol/ListAnswer.h"
#include "protocol/PollLine.h"

using namespace tikora;
using tikora::fuzz::visible;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tikora::fuzz::Input in(data, size);
    const uint8_t choice = in.byte();
    const bool framed = choice & 1;
    const AnswerKind kind = (choice & 2) ? AnswerKind::DC : AnswerKind::STA;
    const qint16 dateFormat = (choice & 4) ? 1 : 0;
    const QByteArray answer = in.rest();

    const ListAnswer judged = judgeListAnswer(answer, framed, kind);
    const auto body = answerBody(answer, framed);
    if (judged == ListAnswer::End)
        FUZZ_CHECK(body && *body == "END", "END judged from something else", visible(answer));
    if (judged != ListAnswer::Record)
        return 0;
    FUZZ_CHECK(body && fitsRecordForm(*body, kind), "a record without the record form", visible(answer));

    // As the poll engine takes it: cleaned, then written as one line.
    CleanSettings settings;
    settings.interface = framed ? RS485 : RS232;
    settings.dateFormat = dateFormat;
    const CleanResult cleaned = CleanResponse(answerText(answer), kind, settings);
    FUZZ_CHECK(!cleaned.malformedRecord, "a judged record the cleaning cannot rearrange", visible(answer));
    QString line = cleaned.text;
    if (line.endsWith(QChar('\n')))
        line.chop(1);
    if (line.endsWith(QChar('\r')))
        line.chop(1);
    FUZZ_CHECK(!line.contains(QChar('\r')) && !line.contains(QChar('\n')), "a record line holds a line end",
               visible(answer));

    const qsizetype at = kind == AnswerKind::STA ? 1 : 0;
    const QByteArray year = body->mid(at, 2), month = body->mid(at + 2, 2), day = body->mid(at + 4, 2);
    const QByteArray time = body->mid(at + 6, 2) + ':' + body->mid(at + 8, 2) + ':' + body->mid(at + 10, 2);
    const QByteArray date = dateFormat == 0 ? month + '/' + day + '/' + year : day + '/' + month + '/' + year;
    QByteArray id = body->mid(at + 12);
    while (id.endsWith(' '))
        id.chop(1);

    const auto punch = parsePollLine(line);
    if (id.isEmpty() || !isValidPollDate(QString::fromLatin1(date))) {
        FUZZ_CHECK(!punch, "a punch from a record without an ID or a date", visible(answer));
        return 0;
    }
    FUZZ_CHECK(punch.has_value(), "a record the converter cannot read", visible(line));
    FUZZ_CHECK(punch->id == QString::fromLatin1(id) && punch->date == QString::fromLatin1(date) &&
                   punch->time == QString::fromLatin1(time),
               "the converter read other fields than the record holds",
               visible(line) + " -> " + visible(clockLine(*punch)));
    return 0;
}
