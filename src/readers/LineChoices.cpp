/*
 * Supplies the fixed choices of the line-setting windows and converts between a settings text such
 * as "9600,e,7,1" and its baud rate and data-bits/parity index. tailOf and dataParityIndexOf share
 * the three tails, so the order of dataBitsParity must stay the same as theirs.
 */
#include "readers/LineChoices.h"

#include "core/ReaderAddress.h"

namespace tikora::linechoice {

QStringList baudRates()
{
    return {QStringLiteral("300"),  QStringLiteral("600"),  QStringLiteral("1200"), QStringLiteral("2400"),
            QStringLiteral("4800"), QStringLiteral("9600"), QStringLiteral("19200")};
}

QStringList dataBitsParity()
{
    return {QStringLiteral("8 Data Bits and No Parity"), QStringLiteral("7 Data Bits and Even Parity"),
            QStringLiteral("7 Data Bits and Odd Parity")};
}

QString tailOf(int dataParityIndex)
{
    switch (dataParityIndex) {
    case 0:
        return QStringLiteral("n,8,1");
    case 1:
        return QStringLiteral("e,7,1");
    case 2:
        return QStringLiteral("o,7,1");
    default:
        return {};
    }
}

int dataParityIndexOf(const QString& settings)
{
    const int comma = settings.indexOf(QLatin1Char(','));
    if (comma < 0)
        return -1;
    // The tail is everything after the first comma: "9600,e,7,1" gives "e,7,1" and index 1, while
    // "9600,e,7,2" or a text with spaces matches no tail and gives -1.
    const QString tail = settings.mid(comma + 1);
    for (int i = 0; i < 3; ++i) {
        if (tail == tailOf(i))
            return i;
    }
    return -1;
}

QString baudOf(const QString& settings)
{
    const int comma = settings.indexOf(QLatin1Char(','));
    // Without a comma the whole text counts as the rate.
    return comma < 0 ? settings : settings.left(comma);
}

QString addressText(int address)
{
    // Zero-padded to three digits: 5 gives "005". Wider numbers are not cut.
    return QStringLiteral("%1").arg(address, 3, 10, QLatin1Char('0'));
}

QStringList addressTexts()
{
    QStringList list;
    for (int a = MinReaderAddress; a <= MaxReaderAddress; ++a)
        list << addressText(a);
    return list;
}

} // namespace tikora::linechoice
