#pragma once

#include <QString>
#include <QStringList>

namespace tikora {

// The choices the configuration windows offer for a serial line, and the
// settings texts they stand for.
namespace linechoice {

inline constexpr int PortCount = 16;
// "300" .. "19200": the rates a reader can be set to, in the order of its
// "IB" digits (300 is digit 1).
QStringList baudRates();
// "8 Data Bits and No Parity", "7 Data Bits and Even Parity", "7 Data Bits
// and Odd Parity" (index 0, 1, 2).
QStringList dataBitsParity();
// The settings tail of a data-bits/parity index: "n,8,1", "e,7,1", "o,7,1";
// "" for any other index.
QString tailOf(int dataParityIndex);
// The index of a settings text's tail ("9600,e,7,1" gives 1); -1 when the
// text has none of the three.
int dataParityIndexOf(const QString& settings);
// The baud rate of a settings text: the text before its first comma.
QString baudOf(const QString& settings);
// The address texts "000" .. "126".
QString addressText(int address);
QStringList addressTexts();

} // namespace linechoice

} // namespace tikora
