/*
 * Checks texts bound for a reader and words the refusals. holdsControlCharacters and
 * readerTextFault share one definition of a control character: C0, DEL and C1. readerTextFault
 * also rejects anything above Latin-1 and reports the first fault with its position counted from
 * 1. readerTextRefusal and loginTextRefusal turn that fault into a message.
 */
#include "core/ReaderText.h"

namespace tikora {

bool holdsControlCharacters(const QString& text)
{
    for (const QChar c : text) {
        // Works on UTF-16 units: a surrogate unit is never a control character, so text outside
        // Latin-1 passes this looser check.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || (c.unicode() >= 0x80 && c.unicode() < 0xa0))
            return true;
    }
    return false;
}

QString controlCharactersRefusal(const QString& what)
{
    return QStringLiteral("%1 must not hold control characters such as a line end or a tab.").arg(what);
}

namespace {

bool isControl(char32_t c)
{
    return c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0);
}

} // namespace

std::optional<ReaderTextFault> readerTextFault(QStringView text)
{
    qsizetype position = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The position counts characters, not UTF-16 units: a surrogate pair advances it once, so
        // "a", then a pair, then CR faults at position 3.
        ++position;
        char32_t c = text[i].unicode();
        // A lone surrogate is not combined with anything; since its value is above 0xff, it is
        // reported as a non-Latin-1 character.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        // Control is tested first, so CR is reported as a control character, while U+0100 and
        // above are reported as outside Latin-1.
        if (isControl(c))
            return ReaderTextFault{c, position, true};
        if (c > 0xff)
            return ReaderTextFault{c, position, false};
    }
    return std::nullopt;
}

QString readerTextRefusal(const QString& what, const ReaderTextFault& fault)
{
    if (fault.control) {
        return QStringLiteral("%1 holds a control character (code %2) at position %3: nothing is sent to the "
                              "reader.")
            .arg(what)
            .arg(quint32(fault.character))
            .arg(fault.position);
    }
    return QStringLiteral("%1 holds the character \"%2\" at position %3, which the reader cannot take (it "
                          "takes Latin-1 characters only): nothing is sent to the reader.")
        .arg(what, QString::fromUcs4(&fault.character, 1))
        .arg(fault.position);
}

std::optional<QString> loginTextRefusal(const QString& user, const QString& password)
{
    if (const auto fault = readerTextFault(user))
        return readerTextRefusal(QStringLiteral("The user name"), *fault);
    // The password's offending character is left out of the message and only its position is
    // given, so it never appears on the screen.
    if (const auto fault = readerTextFault(password)) {
        return QStringLiteral("The password holds a character the reader cannot take (a control character or "
                              "one outside Latin-1) at position %1: nothing is sent to the reader.")
            .arg(fault->position);
    }
    return std::nullopt;
}

} // namespace tikora
