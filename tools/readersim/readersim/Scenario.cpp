/*
 * Turns a scenario JSON document into a Scenario made of serial lines with their readers plus
 * network readers, building each reader with readerFromJson from ReaderState defaults that are
 * overwritten only by keys present. parseScenario resets the scenario, picks the seed (the
 * override, then "seed", then 1) and reads the root clock as the default for readers. It then
 * walks "lines" and "network", requiring every line, reader and network name to be unique across
 * both. The first problem stops parsing with false and a message through the optional error
 * pointer, leaving the scenario partly filled.
 */
#include "readersim/Scenario.h"

#include "readersim/RecordGenerator.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>

namespace readersim {

namespace {

// Stores the message only when error is non-null and always returns false, so callers can write
// return fail(...).
bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// A non-string value or text that is not ISO gives an invalid QDateTime, which callers check or
// pass on.
QDateTime parseTime(const QJsonValue& value)
{
    return QDateTime::fromString(value.toString(), Qt::ISODate);
}

// Only the shape is checked: each day must be two four-character halves around a dash, as
// "0800-1700", without checking for digits. Days beyond those listed keep whatever the caller's
// schedule held.
bool scheduleFromJson(const QJsonObject& object, int* number, Schedule* schedule, QString* error)
{
    *number = object.value(QLatin1String("number")).toInt();
    if (*number < 1 || *number > 255)
        return fail(error, QStringLiteral("schedule number must be 1..255"));
    const QJsonArray days = object.value(QLatin1String("days")).toArray();
    if (days.size() > 7)
        return fail(error, QStringLiteral("schedule %1: more than seven days").arg(*number));
    for (qsizetype i = 0; i < days.size(); ++i) {
        const QStringList parts = days.at(i).toString().split(QLatin1Char('-'));
        if (parts.size() != 2 || parts.at(0).size() != 4 || parts.at(1).size() != 4)
            return fail(error,
                        QStringLiteral("schedule %1: day %2 is not HHMM-HHMM").arg(*number).arg(i + 1));
        (*schedule)[size_t(i)] = {parts.at(0), parts.at(1)};
    }
    return true;
}

} // namespace

// Each absent key leaves the field as it was, so nothing here fails and error is unused;
// recordsPerAnswer is forced to at least 1.
bool faultsFromJson(const QJsonObject& o, Faults* f, QString* error)
{
    Q_UNUSED(error)
    f->silent = o.value(QLatin1String("silent")).toBool(f->silent);
    f->nakAll = o.value(QLatin1String("nakAll")).toBool(f->nakAll);
    f->switchedOff = o.value(QLatin1String("switchedOff")).toBool(f->switchedOff);
    f->delayMs = o.value(QLatin1String("delayMs")).toInt(f->delayMs);
    f->splitGapMs = o.value(QLatin1String("splitGapMs")).toInt(f->splitGapMs);
    f->garbageBytes = o.value(QLatin1String("garbageBytes")).toInt(f->garbageBytes);
    f->answerForAddress = o.value(QLatin1String("answerForAddress")).toInt(f->answerForAddress);
    f->dropAfterCommands = o.value(QLatin1String("dropAfterCommands")).toInt(f->dropAfterCommands);
    f->memoryFull = o.value(QLatin1String("memoryFull")).toBool(f->memoryFull);
    f->cutAfterBytes = o.value(QLatin1String("cutAfterBytes")).toInt(f->cutAfterBytes);
    f->floodBytes = o.value(QLatin1String("floodBytes")).toInt(f->floodBytes);
    f->recordsPerAnswer = std::max(1, o.value(QLatin1String("recordsPerAnswer")).toInt(f->recordsPerAnswer));
    return true;
}

// Starts from the fields already in r, so absent keys keep their defaults; name, type, mode,
// address and the dialect line ends are the only values rejected.
bool readerFromJson(const QJsonObject& o, quint32 seed, const QDateTime& defaultClock, ReaderState* r,
                    QString* error)
{
    r->name = o.value(QLatin1String("name")).toString(r->name);
    if (r->name.isEmpty())
        return fail(error, QStringLiteral("a reader has no name"));
    const QString where = QStringLiteral("reader %1: ").arg(r->name);
    if (o.contains(QLatin1String("type")) && !parseType(o.value(QLatin1String("type")).toString(), &r->type))
        return fail(error, where + QStringLiteral("unknown type"));
    if (o.contains(QLatin1String("mode")) && !parseMode(o.value(QLatin1String("mode")).toString(), &r->mode))
        return fail(error, where + QStringLiteral("unknown mode"));
    r->line.baud = o.value(QLatin1String("baud")).toInt(r->line.baud);
    // Only the first letter counts: "even" or "E" gives Even, "odd" gives Odd, anything else or no
    // key gives None. dataBits then defaults to 8 without parity and to 7 with it.
    const QString parity = o.value(QLatin1String("parity")).toString(QStringLiteral("n")).toLower();
    r->line.parity = parity.startsWith(QLatin1Char('e'))   ? Parity::Even
                     : parity.startsWith(QLatin1Char('o')) ? Parity::Odd
                                                           : Parity::None;
    r->line.dataBits = o.value(QLatin1String("dataBits")).toInt(r->line.parity == Parity::None ? 8 : 7);
    // Giving an "address" turns addressing on unless "addressing" is set to false explicitly.
    r->addressing = o.value(QLatin1String("addressing")).toBool(o.contains(QLatin1String("address")));
    r->address = o.value(QLatin1String("address")).toInt(r->address);
    if (r->address < 0 || r->address > 126)
        return fail(error, where + QStringLiteral("address must be 0..126"));
    r->version = o.value(QLatin1String("version")).toString(r->version);
    r->recordCapacity = o.value(QLatin1String("recordCapacity")).toInt(r->recordCapacity);
    r->accessCapacity = o.value(QLatin1String("accessCapacity")).toInt(r->accessCapacity);
    r->idSize = o.value(QLatin1String("idSize")).toInt(r->idSize);
    r->recordSize = o.value(QLatin1String("recordSize")).toInt(r->recordSize);
    r->password = o.value(QLatin1String("password")).toString(r->password);
    r->passwordProtection = o.value(QLatin1String("protected")).toBool(r->passwordProtection);
    r->ackUnaddressed = o.value(QLatin1String("ackUnaddressed")).toBool(r->ackUnaddressed);
    r->pushIntervalMs = o.value(QLatin1String("pushIntervalMs")).toInt(r->pushIntervalMs);
    r->clockRunning = o.value(QLatin1String("clockRunning")).toBool(r->clockRunning);
    r->weekday = o.value(QLatin1String("weekday")).toInt(r->weekday);
    // A "clock" key that does not parse leaves the clock invalid instead of falling back to the
    // scenario clock.
    r->clock = o.contains(QLatin1String("clock")) ? parseTime(o.value(QLatin1String("clock"))) : defaultClock;

    // Generated punches come before listed ones, and their seed depends only on the scenario seed
    // and the reader name, not on the reader's position. A missing "records" count reads as 0 and
    // adds nothing; without "until", the reader clock is the limit, and when that clock is invalid
    // the generator's own default applies.
    const QJsonObject generate = o.value(QLatin1String("generate")).toObject();
    if (!generate.isEmpty()) {
        GeneratorOptions options;
        options.cards = generate.value(QLatin1String("cards")).toInt(options.cards);
        options.idDigits = generate.value(QLatin1String("idDigits")).toInt(options.idDigits);
        options.firstCard = generate.value(QLatin1String("firstCard")).toString();
        options.until = generate.contains(QLatin1String("until"))
                            ? parseTime(generate.value(QLatin1String("until")))
                            : r->clock;
        r->records += generateRecords(readerSeed(seed, r->name),
                                      generate.value(QLatin1String("records")).toInt(), options);
    }
    // Listed records follow generated ones unsorted; a missing or empty code becomes 'I' and only
    // the first character of a longer code is kept. A missing or unparseable time takes the reader
    // clock, or a fixed fallback when that is invalid.
    for (const QJsonValue& value : o.value(QLatin1String("records")).toArray()) {
        const QJsonObject rec = value.toObject();
        const QString code = rec.value(QLatin1String("code")).toString(QStringLiteral("I"));
        QDateTime time = parseTime(rec.value(QLatin1String("time")));
        if (!time.isValid())
            time = r->clock.isValid() ? r->clock : QDateTime(QDate(2026, 3, 2), QTime(8, 0));
        r->records.append({rec.value(QLatin1String("data")).toString(), time,
                           code.isEmpty() ? 'I' : code.at(0).toLatin1()});
    }
    for (const QJsonValue& value : o.value(QLatin1String("schedules")).toArray()) {
        int number = 0;
        Schedule schedule{};
        if (!scheduleFromJson(value.toObject(), &number, &schedule, error))
            return false;
        r->schedules.insert(number, schedule);
    }
    // Access entries are taken as they stand, with no check of the card or of whether the schedule
    // number exists.
    for (const QJsonValue& value : o.value(QLatin1String("access")).toArray()) {
        const QJsonObject entry = value.toObject();
        r->accessList.append(
            {entry.value(QLatin1String("card")).toString(), entry.value(QLatin1String("schedule")).toInt()});
    }
    // Only string values come through; a number or boolean converts to an empty string.
    const QJsonObject options = o.value(QLatin1String("options")).toObject();
    for (auto it = options.begin(); it != options.end(); ++it)
        r->options.insert(it.key(), it.value().toString());
    const QJsonObject net = o.value(QLatin1String("network")).toObject();
    NetworkSettings& n = r->network;
    n.user = net.value(QLatin1String("user")).toString(n.user);
    n.password = net.value(QLatin1String("password")).toString(n.password);
    n.deviceIp = net.value(QLatin1String("deviceIp")).toString(n.deviceIp);
    n.gateway = net.value(QLatin1String("gateway")).toString(n.gateway);
    n.nameServer1 = net.value(QLatin1String("nameServer1")).toString(n.nameServer1);
    n.nameServer2 = net.value(QLatin1String("nameServer2")).toString(n.nameServer2);
    n.inactivityTimeoutSec = net.value(QLatin1String("inactivityTimeoutSec")).toInt(n.inactivityTimeoutSec);
    n.greeting = net.value(QLatin1String("greeting")).toString(n.greeting);
    const QJsonObject dialect = o.value(QLatin1String("dialect")).toObject();
    if (dialect.contains(QLatin1String("recordEnd")) &&
        !parseLineEnd(dialect.value(QLatin1String("recordEnd")).toString(), &r->dialect.recordEnd))
        return fail(error, where + QStringLiteral("recordEnd must be usual, none, cr, lf or crlf"));
    if (dialect.contains(QLatin1String("frameEnd")) &&
        !parseLineEnd(dialect.value(QLatin1String("frameEnd")).toString(), &r->dialect.frameEnd))
        return fail(error, where + QStringLiteral("frameEnd must be usual, none, cr, lf or crlf"));
    // Faults are read last; since faultsFromJson always returns true, the result is decided by the
    // checks above.
    return faultsFromJson(o.value(QLatin1String("faults")).toObject(), &r->faults, error);
}

bool parseScenario(const QByteArray& json, Scenario* scenario, QString* error,
                   std::optional<quint32> seedOverride)
{
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (!doc.isObject())
        return fail(error, QStringLiteral("not a JSON object: %1").arg(parseError.errorString()));
    const QJsonObject root = doc.object();
    *scenario = {};
    // The seed defaults to 1, and a value wider than 32 bits is truncated by the cast.
    scenario->seed = seedOverride ? *seedOverride : quint32(root.value(QLatin1String("seed")).toInteger(1));
    // Without a root clock this is invalid, and readers without their own "clock" key inherit it.
    const QDateTime clock =
        root.contains(QLatin1String("clock")) ? parseTime(root.value(QLatin1String("clock"))) : QDateTime();
    QSet<QString> names;
    // One set serves lines, serial readers and network readers alike, so a line may not share a
    // name with a reader.
    auto unique = [&](const QString& name) {
        if (names.contains(name))
            return fail(error, QStringLiteral("name used twice: %1").arg(name));
        names.insert(name);
        return true;
    };
    for (const QJsonValue& value : root.value(QLatin1String("lines")).toArray()) {
        const QJsonObject o = value.toObject();
        LineConfig line;
        line.name = o.value(QLatin1String("name")).toString();
        // When unique failed, its message is already in error and is kept; otherwise the name was
        // empty.
        if (line.name.isEmpty() || !unique(line.name))
            return fail(error, error && !error->isEmpty() ? *error : QStringLiteral("a line has no name"));
        const QString kind = o.value(QLatin1String("kind")).toString(QStringLiteral("rs232")).toLower();
        if (kind != QLatin1String("rs232") && kind != QLatin1String("rs485"))
            return fail(error, QStringLiteral("line %1: kind must be rs232 or rs485").arg(line.name));
        line.kind = kind == QLatin1String("rs485") ? LineKind::RS485 : LineKind::RS232;
        line.link = o.value(QLatin1String("link")).toString();
        line.pacing = o.value(QLatin1String("pacing")).toBool(false);
        for (const QJsonValue& readerValue : o.value(QLatin1String("readers")).toArray()) {
            ReaderState reader;
            if (!readerFromJson(readerValue.toObject(), scenario->seed, clock, &reader, error) ||
                !unique(reader.name))
                return false;
            line.readers.append(reader);
        }
        // Checked only after all readers of the line were read, so a reader error is reported
        // before this one.
        if (line.kind == LineKind::RS232 && line.readers.size() > 1)
            return fail(error, QStringLiteral("line %1: an RS232 line holds one reader").arg(line.name));
        scenario->lines.append(line);
    }
    for (const QJsonValue& value : root.value(QLatin1String("network")).toArray()) {
        QJsonObject o = value.toObject();
        // "count": N stands for N alike readers, NAME-01 .. NAME-N, each on its own port.
        const int count = o.value(QLatin1String("count")).toInt(1);
        if (count < 1 || count > 1000)
            return fail(error, QStringLiteral("network reader %1: count must be 1 to 1000")
                                   .arg(o.value(QLatin1String("name")).toString()));
        const QString base = o.value(QLatin1String("name")).toString();
        const int firstPort = o.value(QLatin1String("port")).toInt(0);
        const int digits = int(QString::number(count).size()) < 2 ? 2 : int(QString::number(count).size());
        for (int i = 0; i < count; ++i) {
            NetworkConfig net;
            net.name = count == 1
                           ? base
                           : QStringLiteral("%1-%2").arg(base).arg(i + 1, digits, 10, QLatin1Char('0'));
            net.port = quint16(firstPort == 0 ? 0 : firstPort + i);
            // Set before parsing, so a "type" key in the object still overrides it.
            net.reader.type = ReaderType::Wlx100;
            // Writing the numbered name into the copied object makes readerFromJson use it, so
            // each copy also gets its own readerSeed and different generated punches.
            o.insert(QLatin1String("name"), net.name);
            if (!readerFromJson(o, scenario->seed, clock, &net.reader, error) || !unique(net.name))
                return false;
            scenario->network.append(net);
        }
    }
    return true;
}

} // namespace readersim
