#include "core/ReaderText.h"

namespace tikora {

bool holdsControlCharacters(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || (c.unicode() >= 0x80 && c.unicode() < 0xa0))
            return true;
    }
    return false;
}

QString controlCharactersRefusal(const QString& what)
{
    return QStringLiteral("%1 must not hold control characters such as a line end or a tab.").arg(what);
}

} // namespace tikora
