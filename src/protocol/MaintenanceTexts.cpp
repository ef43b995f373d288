#include "protocol/MaintenanceTexts.h"

#include "core/ControlChars.h"
#include "core/Records.h"
#include "protocol/CleanResponse.h"

#include <cmath>

namespace tikora {

bool isValidRecordSize(int size)
{
    return size >= MinRecordSize && size <= MaxRecordSize;
}

QByteArray recordSizeCommand(int size)
{
    return '\\' + QByteArray::number(size).rightJustified(3, '0') + '1' + ctl::CR;
}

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
    return QString::number(std::llround(n));
}

} // namespace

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
    result.text.remove(QChar(ctl::ETX));
    result.text.remove(QChar(ctl::STX));
    if (result.text != QString(QChar(ctl::ACK))) {
        result.text.remove(QChar(ctl::ACK));
        result.confirm = true;
    }
    return result;
}

QString judgeOptionAnswer(const QString& answer)
{
    if (answer.contains(QChar(ctl::ACK)))
        return CommandAcknowledged;
    if (answer.contains(QChar(ctl::NAK)))
        return CommandNotAcknowledged;
    return answer;
}

} // namespace tikora
