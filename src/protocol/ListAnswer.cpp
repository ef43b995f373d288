/*
 * Judges one answer in a record listing. It takes off the frame and line end, recognizes ACK, NAK
 * and END, and otherwise checks that the body has the record layout of its kind. That layout is a
 * printable lead byte on STA, then twelve digits, then printable data. frameBody and answerBody
 * are also used by the access-list answers.
 */
#include "protocol/ListAnswer.h"

#include "core/ControlChars.h"
#include "protocol/CleanResponse.h"

namespace tikora {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Card data: printable ASCII and the printable half of Latin-1.
bool isPrintable(char c)
{
    const auto u = quint8(c);
    // Control bytes, 0x7F and the range 0x80..0x9F are not printable. That covers CR, LF, STX and
    // ETX.
    return (u >= 0x20 && u < 0x7f) || u >= 0xa0;
}

} // namespace

std::optional<QByteArray> frameBody(const QByteArray& answer)
{
    // The first byte must be STX and the last ETX, so noise before the STX fails. "\x02\x03" gives
    // an empty body.
    if (answer.size() < 2 || answer.front() != ctl::STX || answer.back() != ctl::ETX)
        return std::nullopt;
    return answer.mid(1, answer.size() - 2);
}

QByteArray withoutLineEnd(const QByteArray& text)
{
    QByteArray body = text;
    // At most one LF and then one CR are removed. CR LF, CR and LF all go, but "text\n\r" keeps
    // its LF.
    if (body.endsWith('\n'))
        body.chop(1);
    if (body.endsWith('\r'))
        body.chop(1);
    return body;
}

std::optional<QByteArray> answerBody(const QByteArray& answer, bool framed)
{
    if (framed) {
        const auto body = frameBody(answer);
        if (!body)
            return std::nullopt;
        return withoutLineEnd(*body);
    }
    return withoutLineEnd(answer);
}

bool fitsRecordForm(const QByteArray& body, AnswerKind kind)
{
    const qsizetype digitsAt = kind == AnswerKind::STA ? 1 : 0;
    const qsizetype dataAt = digitsAt + 12;
    // At least one data byte must follow the digits. STA "A240315143045CARD9" fits, while
    // "A24031514304" is too short.
    if (body.size() <= dataAt)
        return false;
    if (kind == AnswerKind::STA && !isPrintable(body.at(0)))
        return false;
    for (qsizetype i = digitsAt; i < dataAt; ++i) {
        if (!isDigit(body.at(i)))
            return false;
    }
    for (qsizetype i = dataAt; i < body.size(); ++i) {
        if (!isPrintable(body.at(i)))
            return false;
    }
    return true;
}

ListAnswer judgeListAnswer(const QByteArray& answer, bool framed, AnswerKind kind)
{
    // A bare ACK or NAK comes without a frame on any line.
    if (answer == QByteArray(1, ctl::ACK))
        return ListAnswer::Ack;
    if (answer == QByteArray(1, ctl::NAK))
        return ListAnswer::Nak;
    const auto body = answerBody(answer, framed);
    if (!body)
        return ListAnswer::NotRecord;
    if (*body == QByteArray(1, ctl::ACK))
        return ListAnswer::Ack;
    if (*body == QByteArray(1, ctl::NAK))
        return ListAnswer::Nak;
    // END is compared after the line end is off, so "END\r\n" also counts.
    if (*body == "END")
        return ListAnswer::End;
    return fitsRecordForm(*body, kind) ? ListAnswer::Record : ListAnswer::NotRecord;
}

} // namespace tikora
