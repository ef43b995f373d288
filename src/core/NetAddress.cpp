#include "core/NetAddress.h"

#include <QHostAddress>

namespace tikora {

namespace {

// A host the socket can look up: an IP address, or a name without blanks,
// brackets or colons (a text with colons is an IPv6 address or nothing).
bool isUsableHost(const QString& host)
{
    if (host.isEmpty())
        return false;
    for (QChar c : host) {
        if (c.isSpace() || c == QLatin1Char('[') || c == QLatin1Char(']') ||
            c.category() == QChar::Other_Control)
            return false;
    }
    return !host.contains(QLatin1Char(':')) || QHostAddress(host).protocol() == QAbstractSocket::IPv6Protocol;
}

} // namespace

std::optional<NetAddress> parseNetAddress(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    NetAddress e;
    QString portText;
    if (t.startsWith(QLatin1Char('['))) {
        const qsizetype close = t.indexOf(QLatin1Char(']'));
        if (close < 2)
            return std::nullopt;
        e.host = t.mid(1, close - 1);
        const QString rest = t.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':')))
                return std::nullopt;
            portText = rest.mid(1);
        }
    } else if (t.count(QLatin1Char(':')) == 1) {
        const qsizetype colon = t.indexOf(QLatin1Char(':'));
        e.host = t.left(colon);
        portText = t.mid(colon + 1);
    } else {
        e.host = t; // a name, an IPv4 address or a bare IPv6 address
    }
    if (!isUsableHost(e.host))
        return std::nullopt;
    if (!portText.isNull()) {
        bool ok = false;
        const uint port = portText.toUInt(&ok);
        if (!ok || port == 0 || port > 65535)
            return std::nullopt;
        e.port = quint16(port);
    }
    return e;
}

} // namespace tikora
