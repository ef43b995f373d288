#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace tikora {

// A network reader's address: "host", "host:port", "[v6]" or "[v6]:port".
// The link connects to it and the settings check what is stored by hand
// with it, so that an address the settings take is one the link can use.
struct NetAddress
{
    static constexpr quint16 DefaultPort = 23;

    QString host;
    quint16 port = DefaultPort;
};

// Nothing when no socket could use the text: a blank host, brackets or blanks
// inside it, colons that are not an IPv6 address, a port outside 1-65535.
std::optional<NetAddress> parseNetAddress(const QString& text);

} // namespace tikora
