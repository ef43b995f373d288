// A network reader's address as stored or typed: a name, an IPv4 or IPv6
// address, optionally with ":port" ("[v6]:port"). Properties: an accepted
// address has a host and a port from 1 to 65535 (23 when none is given), and
// reads back the same from its own text; an address the settings take for
// the network reader (settings set Reader DefaultIAddr) is one the link can use.
#include "FuzzSupport.h"
#include "core/SettingRules.h"
#include "link/NetLink.h"

using namespace tikora;
using tikora::fuzz::visible;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tikora::fuzz::Input in(data, size);
    const QString text = QString::fromUtf8(in.rest());
    const auto e = NetLink::parseAddress(text);
    if (!text.isEmpty() && !CheckSetting(QStringLiteral("Reader"), QStringLiteral("DefaultIAddr"), text))
        FUZZ_CHECK(e.has_value(), "an address the settings take but the link refuses", visible(text));
    if (!e)
        return 0;
    FUZZ_CHECK(!e->host.isEmpty(), "an address without a host", visible(text));
    FUZZ_CHECK(e->port >= 1, "an address without a port", visible(text));
    const QString own = (e->host.contains(QChar(':')) ? QChar('[') + e->host + QChar(']') : e->host) +
                        QChar(':') + QString::number(e->port);
    const auto again = NetLink::parseAddress(own);
    FUZZ_CHECK(again && again->host == e->host && again->port == e->port,
               "an address that does not read back", visible(text) + " -> " + visible(own));
    return 0;
}
