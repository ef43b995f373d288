/*
 * Names and parses the RS485 reader address range, whose limits come from MinReaderAddress and
 * MaxReaderAddress.
 */
#include "core/ReaderAddress.h"

namespace tikora {

QString readerAddressRange()
{
    return QStringLiteral("%1 to %2").arg(MinReaderAddress).arg(MaxReaderAddress);
}

std::optional<int> parseReaderAddress(const QString& text)
{
    bool ok = false;
    // Surrounding blanks are dropped: " 12 " gives 12, while "12a" or "127" give nothing.
    const int address = text.trimmed().toInt(&ok);
    if (!ok || !isReaderAddress(address))
        return std::nullopt;
    return address;
}

} // namespace tikora
