/*
 * Builds the plain command bytes for the record size and card commands and turns reader answers
 * into operator text: network settings lines, card verdicts, counter reports, unframed addressed
 * answers and option verdicts. Nothing here touches the line; Maintenance.cpp sends the bytes and
 * passes the answer text in. Counter answers are read as fixed five-character fields from the
 * first character, so position alone carries their meaning.
 */
#include "protocol/MaintenanceTexts.h"

#include "core/ControlChars.h"
#include "core/Records.h"
#include "protocol/CleanResponse.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace tikora {

bool isValidRecordSize(int size)
{
    return size >= MinRecordSize && size <= MaxRecordSize;
}

QByteArray recordSizeText(int size)
{
    // Example: 40 gives backslash, "040", "1"; 150 gives backslash, "150", "1". rightJustified
    // does not cut, so a size over 999 would keep all four digits; callers check the range first.
    return '\\' + QByteArray::number(size).rightJustified(3, '0') + '1';
}

QByteArray recordSizeCommand(int size)
{
    return recordSizeText(size) + ctl::CR;
}

// Example: "  42abc" gives 42, "+7" gives 7, and "-" or "abc" give 0 because the numeric part
// fails to convert. A typed "0" also gives 0, which callers treat as a cancel. The clamp keeps
// huge inputs inside int: "99999999999" becomes 1000000, which the range check then refuses.
int recordSizeFromAnswer(const QString& typed)
{
    // The leading number, as a user reads it: blanks before it are ignored,
    // anything after it is not part of it.
    const QString t = typed.trimmed();
    qsizetype end = 0;
    if (end < t.size() && (t.at(end) == QLatin1Char('-') || t.at(end) == QLatin1Char('+')))
        ++end;
    while (end < t.size() && t.at(end).isDigit())
        ++end;
    bool ok = false;
    const qlonglong n = t.left(end).toLongLong(&ok);
    if (!ok)
        return 0;
    return int(std::clamp<qlonglong>(n, -1000000, 1000000));
}

QByteArray addCardCommand(qint16 interface, const QString& id)
{
    return (interface == RS485 ? QByteArrayLiteral("AN000") : QByteArrayLiteral("AC000")) + id.toLatin1();
}

QByteArray removeCardCommand(const QString& id)
{
    return 'R' + id.toLatin1();
}

QString readableNetworkSettings(const QString& answer)
{
    struct Field
    {
        const char* key;
        const char* label;
        const char* unit;
    };
    static constexpr Field fields[] = {
        {"IP", "IP address", ""},
        {"GW", "Gateway", ""},
        {"NS1", "Name server 1", ""},
        {"NS2", "Name server 2", ""},
        {"TIMEOUT", "Inactivity timeout", " seconds"},
    };
    // simplified() turns CR, LF and runs of blanks into single spaces before the split.
    const QStringList words = answer.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty() || words.size() % 2 != 0)
        return answer;
    QStringList lines;
    for (qsizetype i = 0; i < words.size(); i += 2) {
        const QString& key = words.at(i);
        const auto known = std::find_if(std::begin(fields), std::end(fields),
                                        [&](const Field& f) { return key == QLatin1String(f.key); });
        // A reader of another firmware may add fields: shown by their own name.
        if (known == std::end(fields))
            lines << key + QStringLiteral(": ") + words.at(i + 1);
        else
            lines << QLatin1String(known->label) + QStringLiteral(": ") + words.at(i + 1) +
                         QLatin1String(known->unit);
    }
    // Two fields known by name at least, or it was no settings answer.
    const qsizetype named = std::count_if(std::begin(fields), std::end(fields), [&](const Field& f) {
        // Counts distinct known keys appearing anywhere among the words, values included.
        return words.contains(QLatin1String(f.key));
    });
    return named >= 2 ? lines.join(QStringLiteral("\r\n")) : answer;
}

// "A" is tested before "N", so an answer holding both reads as added; the test is case-sensitive.
std::optional<Verdict> judgeAddCard(const QString& answer)
{
    if (answer.contains(QLatin1Char('A')))
        return Verdict{QStringLiteral("ID was added successfully!"), Icon::Information};
    if (answer.contains(QLatin1Char('N')))
        return Verdict{QStringLiteral("ID already exists!"), Icon::Information};
    return std::nullopt;
}

std::optional<Verdict> judgeRemoveCard(const QString& answer, qint16 interface)
{
    // "D" is tested before "N", as in judgeAddCard.
    if (answer.contains(QLatin1Char('D'))) {
        // The RS485 variant has always spelt it this way; the text is kept.
        return Verdict{interface == RS485 ? QStringLiteral("ID was deleted successfuly!")
                                          : QStringLiteral("ID was deleted successfully!"),
                       Icon::None};
    }
    if (answer.contains(QLatin1Char('N')))
        return Verdict{QStringLiteral("ID Not found"), Icon::None};
    return std::nullopt;
}

namespace {

std::optional<double> fieldNumber(const QString& counters, qsizetype at)
{
    const QString field = counters.mid(at, 5).trimmed();
    if (field.isEmpty())
        return std::nullopt;
    for (QChar c : field) {
        if (!c.isDigit() && c != QLatin1Char('.'))
            return std::nullopt;
    }
    bool ok = false;
    const double n = field.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return n;
}

QString integerText(double n)
{
    // llround rounds halves away from zero, so 2.5 becomes "3".
    return QString::number(std::llround(n));
}

} // namespace

// Under 20 characters gives Nothing; otherwise it reads five fields at 0, 5, 10, 15 and 20. A
// 20-character answer therefore has an empty fifth field and is Invalid. Example: five fields 100,
// 20, 30, 40, 50 report 200 slots, 50 used and 90 uploaded.
TotalsReport traxTotals(const QString& counters)
{
    if (counters.size() < 20)
        return {};
    std::optional<double> f[5];
    for (int i = 0; i < 5; ++i) {
        f[i] = fieldNumber(counters, i * 5);
        if (!f[i])
            return {TotalsReport::Kind::Invalid, InvalidResponse};
    }
    return {TotalsReport::Kind::Report,
            QStringLiteral("Total number of slots: ") + integerText(*f[0] * 2) + QLatin1Char('\r') +
                QStringLiteral("Total number of slots used: ") + integerText(*f[1] + *f[2]) +
                QLatin1Char('\r') + QStringLiteral("Total number of records uploaded: ") +
                integerText(*f[3] + *f[4])};
}

// The four fields are shown exactly as received, unchecked and untrimmed. Only on RS485 are STX,
// ETX and ACK removed, and a framed answer of 20 or more characters can fall below 20 after that,
// giving Invalid.
TotalsReport accessTotals(const QString& counters, qint16 interface)
{
    if (counters.size() < 20)
        return {};
    QString text = counters;
    if (interface == RS485) {
        text.remove(QChar(ctl::STX));
        text.remove(QChar(ctl::ETX));
        text.remove(QChar(ctl::ACK));
    }
    // Without the framing the four fields must still be there.
    if (text.size() < 20)
        return {TotalsReport::Kind::Invalid, InvalidResponse};
    return {TotalsReport::Kind::Report,
            QStringLiteral("Access List Used IDs : ") + text.mid(0, 5) + QLatin1Char('\r') +
                QStringLiteral("Access List Available IDs : ") + text.mid(5, 5) + QLatin1Char('\r') +
                QStringLiteral("Transaction Log Used IDs : ") + text.mid(10, 5) + QLatin1Char('\r') +
                QStringLiteral("Transaction Log Available IDs : ") + text.mid(15, 5)};
}

AddressedAnswer unframeAddressedAnswer(const QString& answer)
{
    AddressedAnswer result;
    result.text = answer;
    // The frame characters go first, so a framed bare ACK is recognised below as a bare ACK and
    // asks for no confirmation.
    result.text.remove(QChar(ctl::ETX));
    result.text.remove(QChar(ctl::STX));
    if (result.text != QString(QChar(ctl::ACK))) {
        result.text.remove(QChar(ctl::ACK));
        result.confirm = true;
    }
    return result;
}

// An ACK is tested first, so an answer holding both ACK and NAK counts as acknowledged.
QString judgeOptionAnswer(const QString& answer)
{
    if (answer.contains(QChar(ctl::ACK)))
        return CommandAcknowledged;
    if (answer.contains(QChar(ctl::NAK)))
        return CommandNotAcknowledged;
    return answer;
}

} // namespace tikora
