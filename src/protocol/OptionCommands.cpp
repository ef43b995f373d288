/*
 * Holds the single table of reader option rows that the option windows show and send, and builds a
 * row's command from the value the user typed. On the first call to OptionRows, the add* builders
 * fill the table in order: barcodes, magstripes, signals, stand-alone, network. Lookups by window
 * and tab or by name return pointers into that static list. BuildOptionCommand appends the value
 * in the row's form, or returns a refusal message when it does not fit. InitialOptionValue gives
 * each box its starting text. Further helpers check IPv4 and login texts, build the DC password
 * and clock commands, and read the reader's clock answer.
 */
#include "protocol/OptionCommands.h"

#include "core/ControlChars.h"
#include "core/ReaderText.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace tikora {

namespace {

// Lowercases letters and digits and turns each run of anything else into one hyphen, with none at
// either end. Example: "Don't Transmit Check Digit" becomes "don-t-transmit-check-digit".
QString slug(const QString& text)
{
    QString out;
    for (const QChar c : text) {
        if (c.isLetterOrNumber())
            out += c.toLower();
        else if (!out.isEmpty() && !out.endsWith(QLatin1Char('-')))
            out += QLatin1Char('-');
    }
    while (out.endsWith(QLatin1Char('-')))
        out.chop(1);
    return out;
}

// Only ASCII 0 to 9 count here, unlike QChar::isDigit. Empty text is not a number.
bool allDigits(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// A whole number typed into a number box: digits only (spaces around are
// forgiven), within [low, high].
std::optional<int> number(const QString& typed, int low, int high)
{
    const QString text = typed.trimmed();
    // Nine digits at most keep toInt inside int (999999999). Example: " 07 " is 7.
    if (!allDigits(text) || text.size() > 9)
        return std::nullopt;
    const int value = text.toInt();
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

QString twoDigits(int value)
{
    // Pads to at least two digits: 7 becomes "07", while 123 stays "123". The callers' ranges keep
    // values to two digits.
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// Letters, digits, space and punctuation: what a reader's display shows.
bool printableAscii(const QString& text)
{
    for (const QChar c : text) {
        // Codes 32 to 126 inclusive; an empty text passes.
        if (c.unicode() < 32 || c.unicode() > 126)
            return false;
    }
    return true;
}

// Collects rows in table order. `index` is the caller's position of the row under its button (-1
// where unused), and `withNul` defaults to true.
struct TableBuilder
{
    QList<OptionRow> rows;

    void add(const QString& window, const QString& tab, const QString& caption, const QString& button,
             int index, const QByteArray& command, OptionValue value = OptionValue::None,
             const QString& control = {}, bool withNul = true, const QString& name = {})
    {
        OptionRow row;
        row.window = window;
        row.tab = tab;
        row.caption = caption;
        row.button = button;
        row.index = index;
        row.control = control;
        row.command = command;
        row.value = value;
        row.withNul = withNul;
        // Example: tab "Track 1" and caption "Enable Track" give "track-1.enable-track". A row
        // with no tab uses the caption's slug alone.
        row.name = name.isEmpty()
                       ? (tab.isEmpty() ? slug(caption) : slug(tab) + QLatin1Char('.') + slug(caption))
                       : name;
        rows.append(row);
    }
};

// Each symbology's letter prefixes its codes: Code 128's "Enable Code" is "BO", and its length row
// is "BL" plus two digits. `i` restarts at 0 per symbology and counts rows in their listed order,
// so each row's index is its position under that tab's button.
void addBarcodes(TableBuilder& t)
{
    struct Symbology
    {
        const char* tab;
        char letter;
        const char* key; // the control names' middle part
        enum { Code39, Standard, EanUpc } layout;
    };
    static const Symbology symbologies[] = {
        {"Code 39", 'A', "Code39", Symbology::Code39},
        {"Code 128", 'B', "Code128", Symbology::Standard},
        {"EAN13", 'E', "EAN13", Symbology::EanUpc},
        {"Codabar", 'C', "Codabar", Symbology::Standard},
        {"Interleaved 2 of 5", 'H', "I25", Symbology::Standard},
        {"Industrial 2 of 5", 'F', "Ind25", Symbology::Standard},
        {"Standard 2 of 5", 'G', "S25", Symbology::Standard},
        {"UPCA", 'N', "UPCA", Symbology::EanUpc},
    };
    const QString window = QStringLiteral("frmBarcodesProp");
    for (const Symbology& s : symbologies) {
        const QString tab = QLatin1String(s.tab);
        const QString key = QLatin1String(s.key);
        const QString button = QStringLiteral("cmd") + key;
        const QString length = QStringLiteral("txt%1Len").arg(key);
        const QString maxBars = QStringLiteral("txt%1MaxBars").arg(key);
        const QString prefix = QStringLiteral("cbo%1Prefix").arg(key);
        const QByteArray x(1, s.letter);
        int i = 0;
        auto row = [&](const char* caption, const QByteArray& code, OptionValue value = OptionValue::None,
                       const QString& control = {}) {
            t.add(window, tab, QLatin1String(caption), button, i++, x + code, value, control);
        };
        // The three layouts differ in their rows. Code 39 adds stop/start rows; EAN/UPC lacks
        // check digit and length rows and takes a two-digit extra bars maximum.
        switch (s.layout) {
        case Symbology::Code39:
            row("Enable Code", "O");
            row("Disable Code", "F");
            row("Enable Check Digit", "CE");
            row("Disable Check Digit", "CD");
            row("Transmit Check Digit", "TE");
            row("Don't Transmit Check Digit", "TD");
            row("Set Barcode Length to", "L", OptionValue::Length, length);
            row("Enable Stop/Start Character Transmission", "SE");
            row("Disable Stop/Start Character Transmission", "SD");
            row("Enable Direction Indicator", "DE");
            row("Disable Direction Indicator", "DD");
            row("Enable Extra bars", "EE");
            row("Disable Extra bars", "ED");
            row("Set Extra Bars Maximum to", "E", OptionValue::MaxBarsDigit, maxBars);
            row("Set Code Prefix to", "P", OptionValue::Character, prefix);
            break;
        case Symbology::Standard:
            row("Enable Code", "O");
            row("Disable Code", "F");
            row("Enable Check Digit", "CE");
            row("Disable Check Digit", "CD");
            row("Transmit Check Character", "TE");
            row("Don't Transmit Check Character", "TD");
            row("Set Barcode Length to", "L", OptionValue::Length, length);
            row("Enable Direction Indicator", "DE");
            row("Disable Direction Indicator", "DD");
            row("Enable Extra Bars", "EE");
            row("Disable Extra Bars", "ED");
            row("Set Extra bars Max to", "E", OptionValue::MaxBarsDigit, maxBars);
            row("Set Prefix to", "P", OptionValue::Character, prefix);
            // Only Codabar, the symbology with letter C.
            if (s.letter == 'C') {
                // The CLSI rows carry the letter L, not the symbology's C.
                t.add(window, tab, QStringLiteral("Enable CLSI Interpretation"), button, i++, "LE");
                t.add(window, tab, QStringLiteral("Disable CLSI Interpretation"), button, i++, "LD");
            }
            break;
        case Symbology::EanUpc:
            row("Enable Code", "O");
            row("Disable Code", "F");
            row("Enable Direction Indicator", "DE");
            row("Disable Direction Indicator", "DD");
            row("Enable Extra Bars", "EE");
            row("Disable Extra Bars", "ED");
            row("Set Extra Bars Max to", "E", OptionValue::MaxBarsTwo, maxBars);
            row("Set Prefix to", "P", OptionValue::Character, prefix);
            break;
        }
    }
}

// Commands start with "M1" or "M2" per track; for example, a track 2 length of 7 gives "M2L07".
// The combined tab after the loop lists whole commands and restarts its index at 0.
void addMagstripes(TableBuilder& t)
{
    const QString window = QStringLiteral("frmMagstripeProp");
    for (const char track : {'1', '2'}) {
        const QString tab = QStringLiteral("Track %1").arg(QLatin1Char(track));
        const QString button = QStringLiteral("cmdTrack%1").arg(QLatin1Char(track));
        const QByteArray m = QByteArray("M") + track;
        int i = 0;
        auto row = [&](const QString& caption, const QByteArray& code, OptionValue value = OptionValue::None,
                       const QString& control = {}) {
            t.add(window, tab, caption, button, i++, m + code, value, control);
        };
        row(QStringLiteral("Enable Track"), "O");
        row(QStringLiteral("Disable Track"), "F");
        row(QStringLiteral("Transmit LRC Character"), "TE");
        row(QStringLiteral("Don't Transmit LRC Character"), "TD");
        row(QStringLiteral("Magstripe Length"), "L", OptionValue::Length,
            QStringLiteral("txtTrack%1Len").arg(QLatin1Char(track)));
        row(QStringLiteral("Transmit Stop/Start Character"), "SE");
        row(QStringLiteral("Don't Transmit Stop/Start Character"), "SD");
        row(QStringLiteral("Set Prefix to"), "P", OptionValue::Character,
            QStringLiteral("cboTrack%1Prefix").arg(QLatin1Char(track)));
        row(QStringLiteral("Set Delimiter to"), "D", OptionValue::Character,
            QStringLiteral("cboTrack%1Delimiter").arg(QLatin1Char(track)));
        row(QStringLiteral("Transmit Direction Indicator"), "DE");
        row(QStringLiteral("Don't Transmit Direction Indicator"), "DD");
        // Only track 2 has the "C" start rows, so its indexes run two further than track 1's.
        if (track == '2') {
            row(QStringLiteral("\"C\" Start On"), "CO");
            row(QStringLiteral("\"C\" Start Off"), "CF");
        }
    }
    const QString tab = QStringLiteral("Track 1&2");
    const QString button = QStringLiteral("cmdTrack12");
    int i = 0;
    auto row = [&](const char* caption, const QByteArray& command, OptionValue value = OptionValue::None,
                   const QString& control = {}) {
        t.add(window, tab, QLatin1String(caption), button, i++, command, value, control);
    };
    row("Require Track 1", "M1R");
    row("Don't Require Track 1", "M1N");
    row("Use Track 2 Character Set on Track1", "M1C2");
    row("Use Track1 Character Set On Track 1", "M1C1");
    row("Require Track 2", "M2R");
    row("Don't Require Track 2", "M2N");
    row("Use Track 1 Character Set on Track 2", "M2C1");
    row("Use Track 2 Character Set On Track 2", "M2C2");
    row("Transmit Track 1 First", "M11");
    row("Transmit Track 2 First", "M21");
    row("Set Intertrack Delimiter to", "MS", OptionValue::Character, QStringLiteral("cboTrack12Delimiter"));
}

// Every row here has an explicit name and index -1. The good-read LED, speaker and relay rows keep
// the NUL default. The test and display rows pass false, except "relay.test.seconds", which takes
// the default.
void addSignals(TableBuilder& t)
{
    const QString w = QStringLiteral("frmJProp");
    using V = OptionValue;
    auto add = [&](const char* name, const char* tab, const char* caption, const char* button,
                   const QByteArray& command, V value = V::None, const char* control = "", bool nul = true) {
        t.add(w, QLatin1String(tab), QLatin1String(caption), QLatin1String(button), -1, command, value,
              QLatin1String(control), nul, QLatin1String(name));
    };
    add("led.power-on.red-on", "LED/Power On", "Red LED On", "cmdSetLEDOpt1", "LRO");
    add("led.power-on.red-off", "LED/Power On", "Red LED Off", "cmdSetLEDOpt1", "LRF");
    add("led.power-on.green-on", "LED/Power On", "Green LED On", "cmdSetLEDOpt1", "LGO");
    add("led.power-on.green-off", "LED/Power On", "Green LED Off", "cmdSetLEDOpt1", "LGF");
    add("led.good-read.red-seconds", "LED/Good Read", "Turn Red LED On for ", "cmdSetLEDOpt2", "LRE",
        V::Seconds, "txtRedLedSec");
    add("led.good-read.red-off", "LED/Good Read", "Disable Red LED", "cmdSetLEDOpt2", "LRD");
    add("led.good-read.green-seconds", "LED/Good Read", "Turn Green LED On for ", "cmdSetLEDOpt2", "LGE",
        V::Seconds, "txtGreenLedSec");
    add("led.good-read.green-off", "LED/Good Read", "Disable Green LED", "cmdSetLEDOpt2", "LGD");
    add("speaker.good-read.seconds", "Speaker/Good Read", "Turn Speaker On for 0.", "cmdSpeaker", "STE",
        V::Seconds, "txtSpeakerSec");
    add("speaker.good-read.off", "Speaker/Good Read", "Turn Speaker Off", "cmdSpeaker", "STD");
    add("speaker.test", "Speaker/Test", "Turn beeper on for", "cmdSpeakerTest", "&", V::Seconds,
        "txtTestSpeakerSec", false);
    add("relay.good-read.seconds", "Relay/Good Read", "Turn Relay On for", "cmdRelay", "RTE", V::Seconds,
        "txtRelaySec");
    add("relay.good-read.off", "Relay/Good Read", "Turn Relay Off", "cmdRelay", "RTD");
    add("relay.test.seconds", "Relay/Test", "Turn Relay On for ", "cmdRelayTest", "!", V::Seconds,
        "txtRelayTestSec");
    add("relay.test.off", "Relay/Test", "Turn Relay Off", "cmdRelayTest", "*", V::None, "", false);
    add("display.kvt.time", "Display/Time Display", "Message:", "cmdDisplayTime", "T", V::TimeMessage,
        "txtDisplayTime", false);
    add("display.kvt.message", "Display/Alphanumeric Display", "Message:", "cmdDisplayMsg", "D",
        V::KvtMessage, "txtDisplayMsg", false);
    struct Mode
    {
        const char* name;
        const char* caption;
        const char* command;
    };
    static const Mode modes[] = {
        {"display.wlx.time-off", "Disable Time Display", "DT00"},
        {"display.wlx.time-line-1", "Enable Time Display on Line 1", "DT01"},
        {"display.wlx.time-line-2", "Enable Time Display on Line 2", "DT02"},
        {"display.wlx.time-12-hour", "Set Time Display to 12 Hour Format", "DT12"},
        {"display.wlx.time-24-hour", "Set Time Display to 24 Hour Format", "DT24"},
    };
    // These five rows are the only ones this file marks `crOnNetwork`; all carry no value.
    for (const Mode& m : modes) {
        add(m.name, "Display/Time Display", m.caption, "cmdSetTimeDisplay", m.command, V::None, "", false);
        t.rows.last().crOnNetwork = true;
    }
    const QStringList lines = WLXMessageLines();
    for (int i = 0; i < lines.size(); ++i)
        t.add(w, QStringLiteral("Display/Messages"), lines.at(i), QStringLiteral("cmdSetWLXMsg"), i,
              "DM" + QByteArray::number(i), V::LineMessage, QStringLiteral("txtWLXMsg"), false,
              QStringLiteral("display.wlx.") + slug(lines.at(i)));
}

// Every row here goes without NUL. The record size row takes two digits from 4 to 40 after the
// backslash, and is the only row this file marks `asks`.
void addStandAlone(TableBuilder& t)
{
    const QString w = QStringLiteral("frmSTAProgram");
    using V = OptionValue;
    auto add = [&](const char* name, const char* tab, const char* caption, const char* button,
                   const QByteArray& command, V value = V::None, const char* control = "") {
        t.add(w, QLatin1String(tab), QLatin1String(caption), QLatin1String(button), -1, command, value,
              QLatin1String(control), false, QLatin1String(name));
    };
    add("reader-mode.j", "Reader Mode", "J", "cmdSetMode", "|1");
    add("reader-mode.sa", "Reader Mode", "SA", "cmdSetMode", "|3");
    add("reader-mode.sta", "Reader Mode", "STA", "cmdSetMode", "|4");
    add("reader-mode.accumulate", "Reader Mode", "Accumulate", "cmdSetMode", "|5");
    add("relay-green-led-time", "Relay/Green Led Time", "Seconds:", "cmdSetRelayGreen", "\"", V::RelayGreen,
        "txtRelayGreenLedTime");
    add("bad-id-red-led-blinking", "Bad ID Red Led Blinking", "Seconds:", "cmdSetBadIDLen", "'",
        V::BlinkSeconds, "cboBadIDBlink");
    add("bad-id-logging.on", "Bad ID Logging (STA)", "On", "cmdSetBadIDLogging", ":1");
    add("bad-id-logging.off", "Bad ID Logging (STA)", "Off", "cmdSetBadIDLogging", ":0");
    add("rs232-logging.on", "RS232 Logging (SA)", "On", "cmdSetRS232Logg", "s1");
    add("rs232-logging.off", "RS232 Logging (SA)", "Off", "cmdSetRS232Logg", "s0");
    add("record-size", "Record Size", "ID Size:", "cmdSetRecSize", "\\", V::IdSize, "cboRecSize");
    t.rows.last().asks = true;
}

// Every row is marked `networkOnly`. The third argument is the tab, so both IP rows and login rows
// share a tab per window, while the timeout window has none.
void addNetwork(TableBuilder& t)
{
    using V = OptionValue;
    auto add = [&](const char* name, const char* window, const char* tab, const char* caption,
                   const char* button, const QByteArray& command, V value, const char* control) {
        t.add(QLatin1String(window), QLatin1String(tab), QLatin1String(caption), QLatin1String(button), -1,
              command, value, QLatin1String(control), false, QLatin1String(name));
        t.rows.last().networkOnly = true;
    };
    add("device-ip", "frmTcpIPSettings", "Set IP Address", "Device IP address:", "cmdSetDeviceIPAddr", "NA",
        V::IpAddress, "txtDeviceIP");
    add("gateway-ip", "frmTcpIPSettings", "Set IP Address", "Gateway IP address:", "cmdSetGatewayIP", "NG",
        V::IpAddress, "txtGatewayIP");
    add("name-server-1", "frmTcpIPSettings", "Set IP Address", "Name Server #1:", "cmdSetServer1IP", "NN1",
        V::IpAddress, "txtServer1IP");
    add("name-server-2", "frmTcpIPSettings", "Set IP Address", "Name Server #2:", "cmdSetServer2IP", "NN2",
        V::IpAddress, "txtServer2IP");
    add("login-user", "frmTCPSetPassword", "User", "Enter new user name:", "cmdSetuser", "NTU", V::Login,
        "txtNewUser");
    add("login-password", "frmTCPSetPassword", "Password", "Enter new password:", "cmdSetPSWD", "NTP",
        V::Login, "txtNewPassword");
    // `secret` also makes BuildOptionCommand word the login messages as "password" rather than
    // "user name".
    t.rows.last().secret = true;
    add("inactivity-timeout", "frmWLXSetInactivityTimeout", "", "Inactivity Timeout:", "cmdSet", "NTT",
        V::Timeout, "txtTime");
}

} // namespace

const QStringList& WLXMessageLines()
{
    // The list position is the number in each "DM" command, so reordering changes what the reader
    // receives.
    static const QStringList lines = {
        QStringLiteral("Access Granted Line 1"), QStringLiteral("Access Granted Line 2"),
        QStringLiteral("Access Denied Line 1"),  QStringLiteral("Access Denied Line 2"),
        QStringLiteral("Idle Message Line 1"),   QStringLiteral("Idle Message Line 2"),
    };
    return lines;
}

const QStringList& CharChoices()
{
    // Five named entries come first, then one entry per character from code 33 to 127.
    // CharCodeFromName maps each entry back to its code.
    static const QStringList choices = [] {
        QStringList list = {QStringLiteral("None"), QStringLiteral("Space"), QStringLiteral("Backspace"),
                            QStringLiteral("Tab"), QStringLiteral("Carriage Return")};
        for (int code = 33; code <= 127; ++code)
            list << QString(QChar(code));
        return list;
    }();
    return choices;
}

// Example: "Tab" gives 9, "A" gives 65 and "" gives -1. Longer text uses its first character only,
// so "Abc" also gives 65. The clamp keeps a large code positive in qint16; BuildOptionCommand then
// refuses anything above 127.
qint16 CharCodeFromName(const QString& text)
{
    if (text == QLatin1String("None"))
        return 0;
    if (text == QLatin1String("Backspace"))
        return 8;
    if (text == QLatin1String("Tab"))
        return 9;
    if (text == QLatin1String("Carriage Return"))
        return 13;
    if (text == QLatin1String("Space"))
        return 32;
    if (text.isEmpty())
        return -1;
    return qint16(qMin<uint>(text.at(0).unicode(), 32767));
}

const QList<OptionRow>& OptionRows()
{
    // Built once on the first call; the builder order fixes the row order that OptionRowsOf
    // returns.
    static const QList<OptionRow> rows = [] {
        TableBuilder t;
        addBarcodes(t);
        addMagstripes(t);
        addSignals(t);
        addStandAlone(t);
        addNetwork(t);
        return t.rows;
    }();
    return rows;
}

QList<const OptionRow*> OptionRowsOf(const QString& window, const QString& tab)
{
    QList<const OptionRow*> found;
    for (const OptionRow& row : OptionRows()) {
        // An empty tab matches every row of the window. The pointers stay valid because the list
        // is a function-local static.
        if (row.window == window && (tab.isEmpty() || row.tab == tab))
            found << &row;
    }
    return found;
}

const OptionRow* FindOptionRow(const QString& name)
{
    for (const OptionRow& row : OptionRows()) {
        // Case-insensitive; the first row in table order wins if two names match.
        if (row.name.compare(name, Qt::CaseInsensitive) == 0)
            return &row;
    }
    return nullptr;
}

bool isIPv4Address(const QString& text)
{
    static const QRegularExpression form(QStringLiteral(R"(^(0|[1-9]\d{0,2})(\.(0|[1-9]\d{0,2})){3}$)"));
    if (!form.match(text).hasMatch())
        return false;
    const QStringList parts = text.split(QLatin1Char('.'));
    return std::all_of(parts.begin(), parts.end(), [](const QString& p) { return p.toInt() <= 255; });
}

// Checks in order: empty, longer than LoginLength, then a character the reader cannot take. Only
// the first problem found is reported.
std::optional<QString> loginProblem(const QString& text, const QString& what)
{
    if (text.isEmpty())
        return QStringLiteral("Please enter the new %1: the reader would accept an empty one.").arg(what);
    if (text.size() > LoginLength)
        return QStringLiteral("The new %1 can hold at most %2 characters.").arg(what).arg(LoginLength);
    if (const auto fault = readerTextFault(text)) {
        // A password's character is not shown, only its position.
        return QStringLiteral("The new %1 holds a character the reader cannot take (a control character or "
                              "one outside Latin-1) at position %2: nothing is sent to the reader.")
            .arg(what)
            .arg(fault->position);
    }
    return std::nullopt;
}

OptionCommand BuildOptionCommand(const OptionRow& row, const QString& value)
{
    // ok() appends the formatted value to the row's command; refuse() leaves the command empty and
    // carries the message instead.
    const QString command = QString::fromLatin1(row.command);
    auto ok = [&](const QString& tail) { return OptionCommand{command + tail, {}}; };
    auto refuse = [](const QString& message) { return OptionCommand{{}, message}; };
    switch (row.value) {
    case OptionValue::None:
        return ok({});
    case OptionValue::Length:
        if (const auto n = number(value, 0, 99))
            return ok(twoDigits(*n));
        return refuse(QStringLiteral("Length should be a number between 0 and 99!"));
    case OptionValue::MaxBarsDigit:
        // Sent as typed: a single digit.
        if (value.size() == 1 && allDigits(value))
            return ok(value);
        return refuse(QStringLiteral("Extra bars maximum should be a digit between 0 and 9!"));
    case OptionValue::MaxBarsTwo:
        if (value.size() <= 2 && allDigits(value))
            return ok(value);
        return refuse(QStringLiteral("Extra bars maximum should be a number between 0 and 99!"));
    case OptionValue::Character: {
        // The reader takes the characters of the list: codes 0 to 127.
        const qint16 code = CharCodeFromName(value);
        // Example: "Tab" gives "009" and "None" gives "000"; a typed "é" gives 233 and is refused.
        if (code < 0 || code > 127)
            return refuse(InvalidCharacter);
        return ok(QStringLiteral("%1").arg(code, 3, 10, QLatin1Char('0')));
    }
    case OptionValue::Seconds:
        if (const auto n = number(value, 0, 99))
            return ok(twoDigits(*n));
        return refuse(QStringLiteral("Number of seconds should be between 0 and 99!"));
    case OptionValue::RelayGreen:
        if (const auto n = number(value, 1, 99))
            return ok(twoDigits(*n));
        return refuse(QStringLiteral("Number of seconds should be between 1 and 99!"));
    case OptionValue::TimeMessage:
        // Up to four digits and not zero. "0930" gives "T0930", while "0", "0000" and "" are
        // refused.
        if (value.size() <= 4 && allDigits(value) && value.toInt() != 0)
            return ok(value);
        return refuse(QStringLiteral("Invalid Time Message!"));
    case OptionValue::KvtMessage:
        if (value.size() <= 8 && printableAscii(value))
            return ok(value);
        return refuse(
            QStringLiteral("The display takes at most 8 letters, digits, spaces and punctuation marks."));
    case OptionValue::LineMessage:
        // An empty line passes; on the third message line it yields "DM2" followed by CR.
        if (printableAscii(value))
            return ok(value + QLatin1Char('\r'));
        return refuse(
            QStringLiteral("The display takes letters, digits, spaces and punctuation marks only."));
    case OptionValue::BlinkSeconds:
        if (const auto n = number(value, 1, 15))
            return ok(twoDigits(*n));
        return refuse(QStringLiteral("Number of seconds should be between 1 and 15!"));
    case OptionValue::IdSize:
        if (const auto n = number(value, 4, 40))
            return ok(twoDigits(*n));
        return refuse(QStringLiteral("ID size should be between 4 and 40!"));
    case OptionValue::IpAddress:
        if (isIPv4Address(value))
            return ok(value);
        return refuse(
            QStringLiteral("Please enter a valid IP address, four numbers from 0 to 255 separated by "
                           "dots (such as 192.168.1.100)."));
    case OptionValue::Login: {
        const QString what = row.secret ? QStringLiteral("password") : QStringLiteral("user name");
        if (const auto problem = loginProblem(value, what))
            return refuse(*problem);
        return ok(value);
    }
    case OptionValue::Timeout: {
        // "#####": the number rounded to a whole one, without leading zeros.
        static const QRegularExpression form(QStringLiteral(R"(^(\d+(\.\d*)?|\.\d+)$)"));
        const QString text = value.trimmed();
        if (!form.match(text).hasMatch() || text.size() > 12)
            return refuse(QStringLiteral("Invalid timeout"));
        const qint64 seconds = qint64(std::floor(text.toDouble() + 0.5));
        if (seconds < 1 || seconds > 99999)
            return refuse(QStringLiteral("Invalid timeout"));
        return ok(QString::number(seconds));
    }
    }
    // Reached only when `row.value` holds none of the values handled above.
    return refuse(QStringLiteral("Unknown option value"));
}

QString InitialOptionValue(const OptionRow& row)
{
    // Every starting value passes BuildOptionCommand's check for its kind. Kinds not listed start
    // empty.
    switch (row.value) {
    case OptionValue::Length:
    case OptionValue::Seconds:
    case OptionValue::MaxBarsTwo:
        return QStringLiteral("00");
    case OptionValue::MaxBarsDigit:
        return QStringLiteral("0");
    case OptionValue::Character:
        return QStringLiteral("None");
    case OptionValue::BlinkSeconds:
        return QStringLiteral("05");
    case OptionValue::IdSize:
        return QStringLiteral("18");
    case OptionValue::Timeout:
        return QStringLiteral("300");
    default:
        return {};
    }
}

std::optional<QString> dcPasswordProblem(const QString& password)
{
    // Exactly five characters, each from 33 to 126, so a space is refused.
    if (password.size() != 5)
        return PasswordLengthMessage;
    for (const QChar c : password) {
        if (c.unicode() <= 32 || c.unicode() > 126)
            return PasswordCharacterMessage;
    }
    return std::nullopt;
}

QByteArray DCSetPasswordText(const QString& existing, const QString& fresh)
{
    // The two passwords follow each other with no separator; two five-character passwords give "$"
    // and ten characters.
    return '$' + existing.toLatin1() + fresh.toLatin1();
}

QByteArray DCDisablePasswordText(const QString& existing)
{
    return '$' + existing.toLatin1();
}

QByteArray DCSetPasswordCommand(const QString& existing, const QString& fresh)
{
    // A NUL in front and a CR at the end of the password text.
    return QByteArray(1, ctl::NUL) + DCSetPasswordText(existing, fresh) + '\r';
}

QByteArray DCDisablePasswordCommand(const QString& existing)
{
    return QByteArray(1, ctl::NUL) + DCDisablePasswordText(existing) + '\r';
}

QByteArray DCClearPasswordCommand(const QString& existing, const QString& cleared)
{
    // The same command as setting a password, with `cleared` as the new one.
    return DCSetPasswordCommand(existing, cleared);
}

QByteArray DCCheckPasswordCommand()
{
    return QByteArrayLiteral("p");
}

std::optional<QString> DCCheckVerdict(const QString& answer)
{
    // "0" is tested first and may appear anywhere, so an answer holding both "1" and "0" reads as
    // OFF.
    if (answer.contains(QLatin1Char('0')))
        return QStringLiteral("Password protection is turned OFF.");
    if (answer.contains(QLatin1Char('1')))
        return QStringLiteral("Password protection is turned ON.");
    return std::nullopt;
}

QByteArray ReaderClockText(const QDate& date, const QTime& time, int weekday)
{
    // Two digits each for year, month, day, hour, minute and second, then the weekday as given.
    // With a one-digit weekday that is thirteen characters.
    return (date.toString(QStringLiteral("yyMMdd")) + time.toString(QStringLiteral("HHmmss")) +
            QString::number(weekday))
        .toLatin1();
}

QByteArray SetClockCommand(const QDate& date, const QTime& time, int weekday)
{
    return '+' + ReaderClockText(date, time, weekday);
}

std::optional<ReaderClock> parseReaderClock(const QString& answer)
{
    // The pattern is not anchored: it finds the first run of twelve digits followed by a weekday
    // digit from 1 to 7, anywhere in the answer.
    static const QRegularExpression form(
        QStringLiteral(R"((\d{2})(\d{2})(\d{2})(\d{2})(\d{2})(\d{2})([1-7]))"));
    const auto match = form.match(answer);
    if (!match.hasMatch())
        return std::nullopt;
    // Two-digit years are read as 2000 onward. An impossible value fails the validity check:
    // "991301120000" followed by "1" has month 13 and gives nothing.
    const QDate date(2000 + match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return ReaderClock{QDateTime(date, time), match.captured(7).toInt()};
}

} // namespace tikora
