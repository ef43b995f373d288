#pragma once

#include <QString>
#include <optional>

namespace tikora {

// The addresses a reader on an RS485 line answers to. Any other value would
// go out as the address byte of another reader (-2 + 128 is 126 + 128), so
// every address is checked here before it is stored, chosen or framed.
inline constexpr int MinReaderAddress = 0;
inline constexpr int MaxReaderAddress = 126;

constexpr bool isReaderAddress(int address)
{
    return address >= MinReaderAddress && address <= MaxReaderAddress;
}

// "0 to 126", as messages name the range.
QString readerAddressRange();

// A typed address: decimal digits naming 0..126; nothing otherwise.
std::optional<int> parseReaderAddress(const QString& text);

} // namespace tikora
