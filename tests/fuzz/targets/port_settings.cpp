// The serial settings text ("9600,n,8,1") as it stands in the settings or is
// typed. Properties: what is accepted is a usable line setting, and it reads
// back the same from its own text.
#include "FuzzSupport.h"
#include "link/PortSettings.h"

using namespace tikora;
using tikora::fuzz::visible;

namespace {

QString textOf(const PortSettings& s)
{
    const char parity = s.parity == QSerialPort::EvenParity  ? 'e'
                        : s.parity == QSerialPort::OddParity ? 'o'
                                                             : 'n';
    const QString stop = s.stopBits == QSerialPort::OneStop          ? QStringLiteral("1")
                         : s.stopBits == QSerialPort::OneAndHalfStop ? QStringLiteral("1.5")
                                                                     : QStringLiteral("2");
    return QStringLiteral("%1,%2,%3,%4").arg(s.baudRate).arg(QChar(parity)).arg(int(s.dataBits)).arg(stop);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tikora::fuzz::Input in(data, size);
    const QString text = QString::fromUtf8(in.rest());
    const auto s = PortSettings::parse(text);
    if (!s)
        return 0;
    FUZZ_CHECK(s->baudRate >= 50 && s->baudRate <= 4000000, "a baud rate out of range", visible(text));
    FUZZ_CHECK(s->dataBits >= QSerialPort::Data5 && s->dataBits <= QSerialPort::Data8,
               "data bits out of range", visible(text));
    FUZZ_CHECK(s->bitsPerCharacter() >= 7 && s->bitsPerCharacter() <= 12, "a character of impossible length",
               visible(text));
    const auto again = PortSettings::parse(textOf(*s));
    FUZZ_CHECK(again && again->baudRate == s->baudRate && again->parity == s->parity &&
                   again->dataBits == s->dataBits && again->stopBits == s->stopBits,
               "settings that do not read back from their own text", visible(text));
    return 0;
}
