/*
 * Turns one raw reader answer into the text that is shown and logged. CleanResponse removes
 * backspaces and LFs, and on RS485 also the STX/ETX framing. It maps a bare ACK or NAK to the
 * shared verdict texts and keeps END and a bare NUL. Any other text is reshaped by AnswerKind:
 * records go through rearrangeRecord, J reads are stamped by stampJ, and clock answers become a
 * verdict or a date line. State comes only from the arguments and the system locale. Failures
 * return in CleanResult for the caller to report.
 */
#include "protocol/CleanResponse.h"

#include "core/ControlChars.h"

#include <QLocale>

namespace tikora {

namespace {

const QChar cNUL(ctl::NUL);
const QChar cSTX(ctl::STX);
const QChar cETX(ctl::ETX);
const QChar cACK(ctl::ACK);
const QChar cBS(ctl::BS);
const QChar cLF(ctl::LF);
const QChar cCR(ctl::CR);
const QChar cNAK(ctl::NAK);

void applyLineEnd(QString& text)
{
    // A text that already holds a CR counts as having its line end. Any other text gets CR LF
    // appended.
    if (!text.contains(cCR))
        text += QStringLiteral("\r\n");
}

void removeBackspaces(QString& text)
{
    for (qsizetype at = text.indexOf(cBS); at >= 0; at = text.indexOf(cBS)) {
        if (at == 0)
            text.remove(0, 1);
        else
            text.remove(at - 1, 2);
    }
}

bool allDigits(QStringView text)
{
    // An empty view counts as all digits, so callers check the length first.
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// The reader's clock text "yymmddhhmmssw" as date, time and weekday.
QString clockText(const QString& text, QStringList& errors)
{
    // The fields are yy at 0, mm at 2, dd at 4, hh at 6, mm at 8, ss at 10 and the weekday from
    // 12. "2403151430452\r" gives "03/15/24    14:30:45    " plus dayName(2), which is Tuesday
    // since Qt counts Monday as 1. The date is always month first, whatever dateFormat says.
    const QString weekdayField = text.mid(12, 2);
    // The weekday is the number the field starts with (a CR may follow the digit).
    qsizetype digits = 0;
    while (digits < weekdayField.size() && weekdayField.at(digits).isDigit())
        ++digits;
    const int weekday = digits > 0 ? weekdayField.left(digits).toInt() : 0;
    if (weekday < 1 || weekday > 7) {
        errors << QStringLiteral("Invalid day of the week in the reader's clock: \"%1\"")
                      .arg(weekdayField.trimmed());
        // On a weekday outside 1..7, the text comes back unchanged with one error added.
        return text;
    }
    const QString blanks(4, QLatin1Char(' '));
    return text.mid(2, 2) + QLatin1Char('/') + text.mid(4, 2) + QLatin1Char('/') + text.mid(0, 2) + blanks +
           text.mid(6, 2) + QLatin1Char(':') + text.mid(8, 2) + QLatin1Char(':') + text.mid(10, 2) + blanks +
           QLocale::system().dayName(weekday, QLocale::LongFormat);
}

QString stampJ(QString text, const CleanSettings& settings)
{
    // An answer that starts with NUL gets no stamp, but it still goes through the line-end and CR
    // steps.
    if (!text.startsWith(cNUL)) {
        const QString date = settings.now.date().toString(
            settings.dateFormat == 0 ? QStringLiteral("MM/dd/yyyy") : QStringLiteral("dd/MM/yyyy"));
        // With dateFormat 0, "ABC\r" becomes "ABC\r,03/15/2024,14:30:45". No line end is added
        // because a CR is present, and removing that CR gives "ABC,03/15/2024,14:30:45". Without a
        // CR, CR LF is appended, the CR is removed, and the text ends in LF alone.
        text += QLatin1Char(',') + date + QLatin1Char(',') +
                settings.now.time().toString(QStringLiteral("HH:mm:ss"));
    }
    applyLineEnd(text);
    // The CR that ended the reader's record now stands before the stamp.
    const qsizetype cr = text.indexOf(cCR);
    if (cr >= 0)
        text.remove(cr, 1);
    return text;
}

} // namespace

bool isEndMarker(const QString& text)
{
    QStringView t(text);
    // Trailing CRs and LFs in any number and order are ignored. "END\n\r" matches, but " END" and
    // "SENDAI7" do not.
    while (t.endsWith(cCR) || t.endsWith(cLF))
        t.chop(1);
    return t == QLatin1String("END");
}

std::optional<QString> rearrangeRecord(const QString& record, AnswerKind kind, qint16 dateFormat)
{
    QString r = record;
    // The record's own terminator is not card data.
    while (r.endsWith(cCR) || r.endsWith(cLF))
        r.chop(1);
    // A CR left inside the record after its terminator is chopped rejects the record.
    if (r.contains(cCR))
        return std::nullopt;

    const qsizetype start = kind == AnswerKind::STA ? 1 : 0; // STA records lead with a code that is not kept
    const qsizetype dataAt = start + 12;
    // Twelve digits and at least one data character are needed. DC "240315143045CARD9" gives
    // "CARD9,03/15/24,14:30:45" with dateFormat 0 and "CARD9,15/03/24,14:30:45" otherwise.
    if (r.size() <= dataAt || !allDigits(QStringView(r).mid(start, 12)))
        return std::nullopt;

    const QString year = r.mid(start, 2);
    const QString month = r.mid(start + 2, 2);
    const QString day = r.mid(start + 4, 2);
    const QString date = dateFormat == 0 ? month + QLatin1Char('/') + day + QLatin1Char('/') + year
                                         : day + QLatin1Char('/') + month + QLatin1Char('/') + year;
    const QString time = r.mid(start + 6, 2) + QLatin1Char(':') + r.mid(start + 8, 2) + QLatin1Char(':') +
                         r.mid(start + 10, 2);
    return r.mid(dataAt) + QLatin1Char(',') + date + QLatin1Char(',') + time;
}

CleanResult CleanResponse(const QString& answer, AnswerKind kind, const CleanSettings& settings)
{
    CleanResult result;
    QString text = answer;

    removeBackspaces(text);
    text.remove(cLF);
    // On RS485 the frame bytes are removed wherever they occur. An ACK is kept only when it is the
    // whole text, so the check below can turn it into the verdict.
    if (settings.interface == RS485) {
        text.remove(cETX);
        text.remove(cSTX);
        if (text != QString(cACK))
            text.remove(cACK);
    }
    // Nothing left: the result has empty text, no errors and no malformed flag.
    if (text.isEmpty())
        return result;

    if (text == QString(cACK)) {
        // The verdict texts get no line end.
        text = CommandAcknowledged;
    } else if (text == QString(cNAK)) {
        text = CommandNotAcknowledged;
    } else if (isEndMarker(text)) {
        applyLineEnd(text);
    } else if (text == QString(cNUL)) {
        // a bare NUL stands for "nothing more" and stays as it is
    } else {
        switch (kind) {
        case AnswerKind::STA:
        case AnswerKind::DC:
            // A malformed record keeps its cleaned text and still gets the line end. The flag
            // tells the caller.
            if (const auto line = rearrangeRecord(text, kind, settings.dateFormat))
                text = *line;
            else
                result.malformedRecord = true;
            applyLineEnd(text);
            break;
        case AnswerKind::SA:
            applyLineEnd(text);
            break;
        case AnswerKind::J:
            text = stampJ(text, settings);
            break;
        case AnswerKind::SetTime:
            // 'O' is tested before 'T', so an answer holding both counts as set. Any other answer
            // stays as cleaned.
            if (text.contains(QLatin1Char('O')))
                text = QStringLiteral("Time is set!");
            else if (text.contains(QLatin1Char('T')))
                text = QStringLiteral("Invalid Date/Time!");
            break;
        case AnswerKind::GetTime:
            // Answers of ten characters or fewer pass through unchanged.
            if (text.size() > 10)
                text = clockText(text, result.errors);
            break;
        // Raw and any other kind number leave the cleaned text as it is.
        default:
            break;
        }
    }
    result.text = text;
    return result;
}

QString RemoveChars(QChar ch, const QString& text)
{
    QString rest = text;
    rest.remove(ch);
    return rest;
}

QString RemoveChars(const QString& ch, const QString& text)
{
    // An empty `ch` returns the text as it is. Otherwise only the first character of `ch` is
    // removed.
    if (ch.isEmpty())
        return text;
    return RemoveChars(ch.at(0), text);
}

} // namespace tikora
