/*
 * Validates hand-entered settings against one static table of rules. Each rule pairs a settings
 * key and field with a check that returns nothing when the value is accepted, or else a phrase
 * naming what the field takes. CheckSetting looks up the key, then the field, runs the check and
 * wraps the phrase into a full refusal. Unknown keys and fields are answered with the list of
 * valid ones. KnownSettingFields reads the same table, so a field is known exactly when a rule
 * exists for it.
 */
#include "core/SettingRules.h"

#include "core/NetAddress.h"
#include "core/ReaderAddress.h"
#include "core/ReaderText.h"
#include "core/Records.h"
#include "core/Settings.h"

#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <functional>

namespace tikora {

namespace {

// Room in the tables: RegValue holds 255 characters; names, addresses and
// logins 50.
constexpr int ValueLength = 255;
// Applies to DefaultReader, DefaultIAddr and both login fields.
constexpr int NameLength = 50;

using Check = std::function<std::optional<QString>(const QString&)>;

// One row of the table: key is the settings section, field is the setting's name, and check
// returns a phrase that completes "it takes ..." when it refuses.
struct Rule
{
    QString key;
    QString field;
    Check check;
};

// Accepts an optional sign and 1 to 9 digits after trimming, so the result always fits an int:
// "+007" gives 7, while "1e3" or "1234567890" give nothing.
std::optional<int> wholeNumber(const QString& text)
{
    static const QRegularExpression integer(QStringLiteral(R"(^[+-]?\d{1,9}$)"));
    if (!integer.match(text.trimmed()).hasMatch())
        return std::nullopt;
    return text.trimmed().toInt();
}

// Both limits are inclusive. number(0, 1, "0 American, 1 European") refuses "2" with "a whole
// number from 0 to 1 (0 American, 1 European)".
Check number(int low, int high, const QString& meaning = {})
{
    // The lambda captures by value, so the returned check keeps its limits after this call
    // returns.
    return [=](const QString& value) -> std::optional<QString> {
        const auto n = wholeNumber(value);
        if (n && *n >= low && *n <= high)
            return std::nullopt;
        QString text = QStringLiteral("a whole number from %1 to %2").arg(low).arg(high);
        if (!meaning.isEmpty())
            text += QStringLiteral(" (") + meaning + QLatin1Char(')');
        return text;
    };
}

Check text(int length)
{
    return [=](const QString& value) -> std::optional<QString> {
        if (value.size() <= length)
            return std::nullopt;
        return QStringLiteral("a text of at most %1 characters").arg(length);
    };
}

// A login the program sends to a network reader: no line ends inside.
Check login()
{
    return [](const QString& value) -> std::optional<QString> {
        // Up to 50 characters with no C0, DEL or C1 character; characters beyond Latin-1 are not
        // refused here.
        if (value.size() <= NameLength && !holdsControlCharacters(value))
            return std::nullopt;
        return QStringLiteral(
                   "a text of at most %1 characters without control characters (such as line ends)")
            .arg(NameLength);
    };
}

// A data-collector password: five letters, digits or punctuation marks.
std::optional<QString> dcPassword(const QString& value)
{
    // Only code points 33 to 126 count, so a blank, a tab or an accented letter makes the password
    // fail.
    const bool printable = std::all_of(value.begin(), value.end(),
                                       [](QChar c) { return c.unicode() > 32 && c.unicode() < 127; });
    if (value.size() == 5 && printable)
        return std::nullopt;
    return QStringLiteral("exactly 5 letters, digits or punctuation marks");
}

Check choice(const QStringList& values)
{
    return [=](const QString& value) -> std::optional<QString> {
        // The comparison is exact and case-sensitive, so "text files" is refused when "Text Files"
        // is listed.
        if (values.contains(value))
            return std::nullopt;
        // choice({"A", "B"}) refuses with: one of: "A", "B".
        return QStringLiteral("one of: \"%1\"").arg(values.join(QStringLiteral("\", \"")));
    };
}

// The serial line settings as the serial port takes them: baud rate, parity
// letter, data bits, stop bits.
std::optional<QString> lineSettings(const QString& value)
{
    // Expects the baud rate, a parity letter in either case, 5 to 8 data bits and 1, 1.5 or 2 stop
    // bits, with blanks allowed around the commas. A value that does not match leaves the baud at
    // 0, so it fails.
    static const QRegularExpression form(
        QStringLiteral(R"(^\s*(\d+)\s*,\s*[neoNEO]\s*,\s*[5-8]\s*,\s*(1|1\.5|2)\s*$)"));
    const auto match = form.match(value);
    // The baud is read as a 64-bit number so that long digit strings still compare:
    // "99999999999,n,8,1" is above 4000000 and fails.
    const qint64 baud = match.hasMatch() ? match.captured(1).toLongLong() : 0;
    if (baud >= 50 && baud <= 4000000)
        return std::nullopt;
    return QStringLiteral("the baud rate, parity (n, e or o), data bits (5-8) and stop bits (1, 1.5 or 2) "
                          "separated by commas, as in 9600,n,8,1");
}

// A network reader: a host name or IP address, optionally followed by
// :port. The reader lists split their entries at "-", so it holds none.
std::optional<QString> netAddress(const QString& value)
{
    // The host is a bracketed IPv6 form, an unbracketed form with colons, or letters, digits,
    // underscores and dots; no branch takes a hyphen. An optional :port of up to five digits
    // follows.
    static const QRegularExpression form(
        QStringLiteral(R"(^(\[[0-9A-Fa-f:.]+\]|[0-9A-Fa-f:]*:[0-9A-Fa-f:.]*|[A-Za-z0-9_.]+)(:(\d{1,5}))?$)"));
    const auto match = form.match(value);
    // An empty third capture means no port was given; otherwise the port must be 1 to 65535, so
    // "host:0" and "host:70000" fail.
    const bool portOk =
        match.captured(3).isEmpty() || (match.captured(3).toInt() >= 1 && match.captured(3).toInt() <= 65535);
    // The link must be able to use what is stored: the form alone lets
    // through colons that are no IPv6 address and a port without a host.
    if (value.isEmpty() ||
        (match.hasMatch() && portOk && value.size() <= NameLength && parseNetAddress(value)))
        return std::nullopt;
    return QStringLiteral("an IP address or host name, optionally followed by :port (such as 10.0.0.5 or "
                          "10.0.0.5:2300), or nothing");
}

std::optional<QString> webAddress(const QString& value)
{
    // StrictMode rejects malformed input. The scheme must compare equal to http or https, and
    // there must be a host, within 255 characters.
    const QUrl url(value, QUrl::StrictMode);
    if (url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) &&
        !url.host().isEmpty() && value.size() <= ValueLength)
        return std::nullopt;
    return QStringLiteral("a web address starting with http:// or https://");
}

std::optional<QString> device(const QString& value)
{
    // Any non-blank name of up to 255 characters is taken; whether the device exists is not
    // checked.
    if (!value.trimmed().isEmpty() && value.size() <= ValueLength)
        return std::nullopt;
    return QStringLiteral("the name of a serial device, such as /dev/ttyUSB0 or COM3");
}

const QList<Rule>& rules()
{
    // Built once on first use; C++ runs a function-local static's initialiser only once, even when
    // the first callers arrive concurrently.
    static const QList<Rule> table = [] {
        const QString app = setting::Application;
        const QString comm = setting::Communication;
        const QString reader = setting::Reader;
        QList<Rule> r = {
            {app, QStringLiteral("Data Source"), choice({DataSourceText, DataSourcePelto, DataSourceGardo})},
            {app, QStringLiteral("TextSourceFile1"), text(ValueLength)},
            {app, QStringLiteral("TextSourceFile2"), text(ValueLength)},
            {app, QStringLiteral("TextSourceFile3"), text(ValueLength)},
            {app, QStringLiteral("TextDestination"), text(ValueLength)},
            {app, QStringLiteral("DateFormat"), number(0, 1, QStringLiteral("0 American, 1 European"))},
            {app, QStringLiteral("Data File"), text(ValueLength)},
            {app, QStringLiteral("Auto Import"), number(-1, 1, QStringLiteral("0 off, 1 or -1 on"))},
            {app, QStringLiteral("Trace File"), text(ValueLength)},
            {app, QStringLiteral("Type"), number(0, 1, QStringLiteral("0 KVT, 1 WLX 100"))},
            {app, QStringLiteral("Mode"), number(0, 3, QStringLiteral("0 J, 1 DC, 2 STA, 3 SA"))},
            {app, setting::WebFAQ, webAddress},
            {app, setting::WebVarkel, webAddress},
            {app, setting::WebBrundle, webAddress},
            {comm, QStringLiteral("Interface"), number(0, 2, QStringLiteral("0 RS232, 1 RS485, 2 TCP/IP"))},
            {comm, QStringLiteral("Port"), number(1, 16, QStringLiteral("the serial port number"))},
            {comm, QStringLiteral("Settings"), lineSettings},
            {comm, QStringLiteral("PollDelay"), number(0, 32767, QStringLiteral("milliseconds"))},
            {comm, QStringLiteral("PollTimeOut"), number(0, 32767, QStringLiteral("milliseconds"))},
            {comm, QStringLiteral("MachineSpeed"),
             number(0, 50, QStringLiteral("times 10 ms after each send"))},
            {comm, QStringLiteral("NetParallel"),
             number(1, 64, QStringLiteral("network readers polled at once; 1 one by one"))},
            {comm, QStringLiteral("NetTimeOut"),
             number(100, 60000,
                    QStringLiteral("milliseconds of one wait for a network reader in a poll of "
                                   "network readers"))},
            {reader, QStringLiteral("DefaultReader"), text(NameLength)},
            {reader, QStringLiteral("DefaultAddr"),
             number(NoReaderChosen, MaxReaderAddress, QStringLiteral("-2 none chosen"))},
            {reader, QStringLiteral("DefaultIAddr"), netAddress},
            {reader, setting::LoginUser, login()},
            {reader, setting::LoginPassword, login()},
            {reader, setting::DCPassword, dcPassword},
            {reader, setting::DCClearedPassword, dcPassword},
        };
        // Sixteen PortDevice fields, one for each port number 1 to 16 that the Port rule allows,
        // all with the same device check.
        for (int port = 1; port <= 16; ++port)
            r.append({comm, setting::portDeviceField(port), device});
        return r;
    }();
    return table;
}

} // namespace

// The three sections that have rules, in a fixed order that also appears in the unknown-key
// refusal.
QStringList KnownSettingKeys()
{
    return {setting::Application, setting::Communication, setting::Reader};
}

QStringList KnownSettingFields(const QString& key)
{
    QStringList fields;
    // Fields come back in table order, with the port device fields last.
    for (const Rule& rule : rules()) {
        if (rule.key == key)
            fields << rule.field;
    }
    return fields;
}

std::optional<QString> CheckSetting(const QString& key, const QString& field, const QString& value)
{
    // An unknown key is refused before any rule is searched, and the refusal names the three known
    // keys.
    if (!KnownSettingKeys().contains(key))
        return QStringLiteral("There is no setting key %1; the keys are %2.")
            .arg(key, KnownSettingKeys().join(QStringLiteral(", ")));
    for (const Rule& rule : rules()) {
        if (rule.key != key || rule.field != field)
            continue;
        // The first rule with this key and field decides; when its check passes, nothing is
        // returned.
        if (const auto wanted = rule.check(value)) {
            // A password refused is not shown either.
            const bool secret = field.contains(QLatin1String("password"), Qt::CaseInsensitive);
            // For Port with the value "20", the message ends: cannot be "20": it takes a whole
            // number from 1 to 16 (the serial port number).
            return QStringLiteral("%1 %2 cannot be \"%3\": it takes %4.")
                .arg(key, field, secret ? QStringLiteral("********") : value, *wanted);
        }
        return std::nullopt;
    }
    // A known key with an unknown field falls through to here and is answered with that key's
    // fields.
    QStringList fields = KnownSettingFields(key);
    // The sixteen device fields read better as one.
    fields.erase(std::remove_if(fields.begin(), fields.end(),
                                [](const QString& f) { return f.startsWith(QLatin1String("PortDevice")); }),
                 fields.end());
    // The collapsed device range is named only for the communication key, the only key whose rules
    // include the device fields.
    if (key == setting::Communication)
        fields << QStringLiteral("PortDevice1 to PortDevice16");
    return QStringLiteral("There is no setting %1 %2; the %1 settings are: %3.")
        .arg(key, field, fields.join(QStringLiteral(", ")));
}

} // namespace tikora
