// Answer cleaning of every kind on any answer a reader or a line can deliver.
// Properties: cleaning never leaves an LF, the framing of an RS485 answer or a
// backspace behind; record kinds end in one line end; a record that was
// rearranged is the poll line "data,date,time" with the fields of the record.
#include "FuzzSupport.h"
#include "core/Records.h"
#include "protocol/CleanResponse.h"

#include <QRegularExpression>

using namespace tikora;
using tikora::fuzz::visible;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tikora::fuzz::Input in(data, size);
    // The last is no kind at all: cleaning must still leave the answer sound.
    static const AnswerKind kinds[] = {AnswerKind::STA,     AnswerKind::SA,  AnswerKind::DC,
                                       AnswerKind::J,       AnswerKind::Raw, AnswerKind::SetTime,
                                       AnswerKind::GetTime, AnswerKind(0)};
    const uint8_t choice = in.byte();
    const AnswerKind kind = kinds[choice % 8];
    CleanSettings settings;
    settings.interface = qint16(choice / 8 % 3);
    settings.dateFormat = qint16(choice / 24 % 2);
    settings.now = QDateTime(QDate(2026, 3, 7), QTime(7, 58, 12));
    const QString answer = QString::fromLatin1(in.rest());

    const CleanResult r = CleanResponse(answer, kind, settings);
    const QString& t = r.text;
    FUZZ_CHECK(!t.contains(QChar('\b')), "a backspace survived", visible(answer));
    if (settings.interface == RS485)
        FUZZ_CHECK(!t.contains(QChar(2)) && !t.contains(QChar(3)), "RS485 framing survived", visible(answer));
    FUZZ_CHECK(r.errors.isEmpty() || kind == AnswerKind::GetTime, "an error reported by a kind that has none",
               visible(answer));
    if (t.isEmpty() || t == CommandAcknowledged || t == CommandNotAcknowledged || isEndMarker(t) ||
        t == QString(QChar(0)))
        return 0;
    // Only the line end the cleaning adds to a record is an LF.
    if (kind != AnswerKind::STA && kind != AnswerKind::DC && kind != AnswerKind::SA && kind != AnswerKind::J)
        FUZZ_CHECK(!t.contains(QChar('\n')), "an LF survived", visible(answer));

    if (kind == AnswerKind::STA || kind == AnswerKind::DC || kind == AnswerKind::SA)
        FUZZ_CHECK(t.contains(QChar('\r')), "a record without a line end", visible(answer));
    if ((kind == AnswerKind::STA || kind == AnswerKind::DC) && !r.malformedRecord) {
        FUZZ_CHECK(t.endsWith(QStringLiteral("\r\n")) && t.count(QChar('\r')) == 1,
                   "a record line ends badly", visible(answer));
        static const QRegularExpression line(
            QStringLiteral("^(.+),(\\d\\d)/(\\d\\d)/(\\d\\d),(\\d\\d):(\\d\\d):(\\d\\d)\r\n$"),
            QRegularExpression::DotMatchesEverythingOption);
        const auto m = line.match(t);
        FUZZ_CHECK(m.hasMatch(), "a rearranged record is not data,date,time", visible(t));
        // The digits come from the record: its date, time and data, in order.
        QString body = answer;
        body.remove(QChar('\n'));
        if (settings.interface == RS485) {
            body.remove(QChar(2));
            body.remove(QChar(3));
            body.remove(QChar(6));
        }
        const QString month = settings.dateFormat == 0 ? m.captured(2) : m.captured(3);
        const QString day = settings.dateFormat == 0 ? m.captured(3) : m.captured(2);
        const QString digits = m.captured(4) + month + day + m.captured(5) + m.captured(6) + m.captured(7);
        FUZZ_CHECK(answer.contains(QChar('\b')) || body.contains(digits + m.captured(1)),
                   "record fields not taken from the record", visible(answer) + " -> " + visible(t));
    }
    if (kind == AnswerKind::J && !t.startsWith(QChar(0)))
        FUZZ_CHECK(t.contains(QStringLiteral(",03/07/2026,07:58:12")) ||
                       t.contains(QStringLiteral(",07/03/2026,07:58:12")),
                   "a J read without the computer's stamp", visible(t));
    return 0;
}
