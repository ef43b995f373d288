/*
 * Simulates one reader. dispatch parses each command text into queries, record and access-list
 * uploads, card and schedule edits, and settings changes, and returns a Reply. shapeAnswer frames
 * that Reply for its channel and runs it through the fault shaping of shapeBytes. execute wraps
 * dispatch with the fault switches, the command log and the tracking of framed answers awaiting
 * confirmation. hostAck later advances the cursor, or removes the record, that such an answer
 * carried. Every state change goes through change(), which logs it and calls the optional
 * callback. The clock runs on from a set point, and a weekday shift keeps whatever weekday the
 * host set.
 */
#include "readersim/Reader.h"

#include <algorithm>

namespace readersim {

namespace {

constexpr char kAck = 6;
constexpr char kNak = 21;

// Length is checked first, so an empty text passes only when minLength is 0.
bool isDigits(const QByteArray& text, int minLength, int maxLength)
{
    if (text.size() < minLength || text.size() > maxLength)
        return false;
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// For example, "2359" is accepted and "2400" or "1260" is refused.
bool isHhmm(const QByteArray& text)
{
    if (!isDigits(text, 4, 4))
        return false;
    return text.left(2).toInt() < 24 && text.mid(2, 2).toInt() < 60;
}

// Clamps to 0..99999 and zero-pads, so 42 gives "00042" and a negative value gives "00000".
QByteArray fiveDigits(qint64 value)
{
    return QByteArray::number(std::clamp<qint64>(value, 0, 99999)).rightJustified(5, '0');
}

// Indexed by the IB digit minus one: IB1 is 300 and IB7 is 19200.
constexpr std::array<int, 7> kBaudRates{300, 600, 1200, 2400, 4800, 9600, 19200};

} // namespace

// Ack and Nak are one control byte each, Nul is one zero byte, Text is its text and None is empty.
// The payload is what the command log records, before any framing or line end.
QByteArray Reply::payload() const
{
    switch (kind) {
    case Kind::None:
        return {};
    case Kind::Ack:
        return QByteArray(1, kAck);
    case Kind::Nak:
        return QByteArray(1, kNak);
    case Kind::Nul:
        return QByteArray(1, '\0');
    case Kind::Text:
        return text;
    }
    return {};
}

QString modeName(ReaderMode mode)
{
    switch (mode) {
    case ReaderMode::J:
        return QStringLiteral("J");
    case ReaderMode::DC:
        return QStringLiteral("DC");
    case ReaderMode::STA:
        return QStringLiteral("STA");
    case ReaderMode::SA:
        return QStringLiteral("SA");
    }
    return {};
}

QString typeName(ReaderType type)
{
    return type == ReaderType::Kvt ? QStringLiteral("KVT") : QStringLiteral("WLX 100");
}

// Trims and ignores case. *mode is written only on success.
bool parseMode(const QString& text, ReaderMode* mode)
{
    const QString t = text.trimmed().toUpper();
    if (t == QLatin1String("J"))
        *mode = ReaderMode::J;
    else if (t == QLatin1String("DC"))
        *mode = ReaderMode::DC;
    else if (t == QLatin1String("STA"))
        *mode = ReaderMode::STA;
    else if (t == QLatin1String("SA"))
        *mode = ReaderMode::SA;
    else
        return false;
    return true;
}

// Spaces are removed before comparing, so "wlx 100", "WLX100" and "wlx" all select Wlx100.
bool parseType(const QString& text, ReaderType* type)
{
    QString t = text.trimmed().toUpper();
    t.remove(QLatin1Char(' '));
    if (t == QLatin1String("KVT"))
        *type = ReaderType::Kvt;
    else if (t == QLatin1String("WLX") || t == QLatin1String("WLX100"))
        *type = ReaderType::Wlx100;
    else
        return false;
    return true;
}

QChar parityLetter(Parity parity)
{
    switch (parity) {
    case Parity::None:
        return QLatin1Char('n');
    case Parity::Even:
        return QLatin1Char('e');
    case Parity::Odd:
        return QLatin1Char('o');
    }
    return QLatin1Char('n');
}

// Usual returns the caller's default, so one dialect setting gives "\r" on the serial line and
// "\r\n" on the network.
QByteArray lineEndBytes(LineEnd end, const QByteArray& usual)
{
    switch (end) {
    case LineEnd::Usual:
        return usual;
    case LineEnd::None:
        return {};
    case LineEnd::CR:
        return "\r";
    case LineEnd::LF:
        return "\n";
    case LineEnd::CRLF:
        return "\r\n";
    }
    return usual;
}

// Matching ignores case but not surrounding spaces.
bool parseLineEnd(const QString& text, LineEnd* end)
{
    static const QMap<QString, LineEnd> names{{QStringLiteral("usual"), LineEnd::Usual},
                                              {QStringLiteral("none"), LineEnd::None},
                                              {QStringLiteral("cr"), LineEnd::CR},
                                              {QStringLiteral("lf"), LineEnd::LF},
                                              {QStringLiteral("crlf"), LineEnd::CRLF}};
    const auto it = names.find(text.toLower());
    if (it == names.end())
        return false;
    *end = *it;
    return true;
}

// An invalid starting clock is replaced with the host's current time. setClock then derives the
// weekday shift from the given weekday.
Reader::Reader(ReaderState initial, quint32 seed) : m_state(std::move(initial)), m_rng(seed)
{
    if (!m_state.clock.isValid())
        m_state.clock = QDateTime::currentDateTime();
    setClock(m_state.clock, m_state.weekday);
}

// The stored clock is only the last set point, so the copy gets the running time and weekday
// instead.
ReaderState Reader::snapshot() const
{
    ReaderState copy = m_state;
    copy.clock = clockNow();
    copy.weekday = weekdayNow();
    return copy;
}

void Reader::setClock(const QDateTime& time, int weekday)
{
    m_state.clock = time;
    // The shift keeps a weekday the host chose even when it disagrees with the date: a given
    // weekday 1 on a date whose real weekday is 3 stores -2. A weekday outside 1..7 gives shift 0,
    // so the real weekday is used.
    m_weekdayShift = weekday >= 1 && weekday <= 7 ? weekday - time.date().dayOfWeek() : 0;
    m_state.weekday = weekday;
    m_clockSince.start();
}

// The time elapsed so far is folded into the set point before switching. Stopping freezes the
// clock at its current reading, and restarting continues from there without a jump.
void Reader::setClockRunning(bool running)
{
    if (running == m_state.clockRunning)
        return;
    m_state.clock = clockNow();
    m_state.clockRunning = running;
    m_clockSince.start();
}

QDateTime Reader::clockNow() const
{
    if (!m_state.clockRunning)
        return m_state.clock;
    return m_state.clock.addMSecs(m_clockSince.elapsed());
}

int Reader::weekdayNow() const
{
    const int base = clockNow().date().dayOfWeek() - 1;
    // The double modulo keeps a negative shift in range. Base 1 with shift -2 gives (-1 % 7) = -1,
    // then (-1 + 7) % 7 = 6, so weekday 7.
    return ((base + m_weekdayShift) % 7 + 7) % 7 + 1;
}

void Reader::powerCycle()
{
    // A disabled password comes back into force when the reader is switched off and on.
    if (m_state.passwordSuspended) {
        m_state.passwordSuspended = false;
        change(QStringLiteral("password protection back in force"));
    }
    // A framed answer left unconfirmed across a power cycle neither counts as a missed ack nor
    // advances any cursor.
    m_awaitingAck = false;
    m_pending = Pending::None;
}

// Only the logs are cleared; m_commandCount keeps counting, so dropAfterCommands still sees
// earlier commands.
void Reader::clearLog()
{
    m_commands.clear();
    m_changes.clear();
}

QByteArray Reader::noise(int count)
{
    QByteArray bytes;
    bytes.reserve(count);
    // Each byte is drawn from '!' to '~', so noise never contains CR, LF or the framing bytes.
    for (int i = 0; i < count; ++i)
        bytes.append(char(0x21 + m_rng() % 0x5e));
    return bytes;
}

void Reader::change(const QString& what)
{
    m_changes.append(what);
    if (m_onChange)
        m_onChange(what);
}

bool Reader::isProtected() const
{
    return m_state.passwordProtection && !m_state.passwordSuspended;
}

// Either the memoryFull fault or a record count at capacity is enough; the access list has its own
// capacity check in addCard.
bool Reader::memoryFull() const
{
    return m_state.faults.memoryFull || m_state.records.size() >= m_state.recordCapacity;
}

// These are the commands a reader also applies when another reader on the line is addressed; see
// overhear.
bool Reader::isBroadcastCommand(const QByteArray& text)
{
    return text.startsWith('$') || text.startsWith('\\');
}

// Counts every command, including those swallowed by the silent and nakAll faults. If the previous
// answer still awaited confirmation, it is counted as missed here, so a framed answer confirmed
// only after the next command never advances its cursor.
Reply Reader::execute(const Command& command)
{
    ++m_commandCount;
    if (m_awaitingAck) {
        // The host went on without confirming the last framed answer: it counts as not delivered.
        ++m_missedAcks;
        m_awaitingAck = false;
    }
    Reply reply;
    // Both faults bypass dispatch, so no state changes and m_pending keeps its old value.
    if (m_state.faults.silent)
        reply = Reply::none();
    else if (m_state.faults.nakAll)
        reply = Reply::nak();
    else {
        // Cleared first so that only a command whose answer waits for confirmation leaves
        // something pending.
        m_pending = Pending::None;
        reply = dispatch(command);
    }
    m_awaitingAck = reply.awaitAck;
    m_commands.append(
        {command.text, command.serialProgramming, command.channel, command.address, reply.payload()});
    // A demo left running for days must not grow without end; tests never come near this.
    if (m_commands.size() > 400000)
        m_commands.remove(0, 200000);
    return reply;
}

// Applies another reader's broadcast ('$' password, backslash size commands) without answering.
// The command is forced to the serial channel and ackUnaddressed is switched off for the call, so
// settingsReply yields nothing. The reply is discarded and the log entry has an empty answer. The
// ack state is not touched.
void Reader::overhear(const Command& command)
{
    if (!isBroadcastCommand(command.text))
        return;
    ++m_commandCount;
    Command quiet = command;
    quiet.channel = Channel::Serial;
    const bool ack = m_state.ackUnaddressed;
    m_state.ackUnaddressed = false;
    dispatch(quiet);
    m_state.ackUnaddressed = ack;
    m_commands.append({command.text, command.serialProgramming, command.channel, command.address, {}});
}

// Every acknowledgement is counted, but only one that follows an answer still awaiting
// confirmation moves anything. JRead removes the record that jNext only looked at, and Record and
// Entry advance their cursors, so an answer never confirmed is sent again on the next request.
void Reader::hostAck()
{
    ++m_acks;
    if (!m_awaitingAck)
        return;
    m_awaitingAck = false;
    switch (m_pending) {
    case Pending::Record:
        ++m_listCursor;
        ++m_state.recordsUploaded;
        break;
    case Pending::Entry:
        ++m_entryCursor;
        break;
    case Pending::JRead:
        if (!m_state.records.isEmpty()) {
            m_state.records.removeFirst();
            ++m_state.recordsUploaded;
        }
        break;
    case Pending::None:
        break;
    }
    m_pending = Pending::None;
}

// Serial and network hosts get no answer to settings unless ackUnaddressed is set; then they see
// the same ACK or NAK as a framed host.
Reply Reader::settingsReply(const Command& command, bool ok) const
{
    // The host reads an answer to a settings command only when it framed the command.
    if (command.channel == Channel::Framed || m_state.ackUnaddressed)
        return ok ? Reply::ack() : Reply::nak();
    return Reply::none();
}

// Tests run in order and several prefixes overlap, so the order decides which handler a text
// reaches. For example, "AC001..." reaches addCard before the barcode options see the letter 'A',
// and "RTE5" skips card removal so it can reach the relay option.
Reply Reader::dispatch(const Command& command)
{
    const QByteArray& t = command.text;
    const bool framed = command.channel == Channel::Framed;

    // An empty command is refused only on the framed channel; elsewhere it is ignored.
    if (t.isEmpty())
        return framed ? Reply::nak() : Reply::none();
    if (t == "V")
        return Reply::data(versionText(), framed);
    if (t == "z")
        return Reply::data(counters(), framed);
    if (t == "t")
        return Reply::data(clockText(), framed);
    // Anything starting with '+' is a clock set, whatever follows.
    if (t.startsWith('+'))
        return setClockCommand(command, t.mid(1));
    if (t == "p")
        return Reply::data(isProtected() ? "1" : "0", framed);
    if (t == "?")
        return jNext(command);
    // Refused while protected; otherwise it rewinds the record listing without erasing anything.
    if (t == "lr") {
        if (isProtected())
            return framed ? Reply::nak() : Reply::none();
        m_listCursor = 0;
        return framed ? Reply::ack() : Reply::none();
    }
    if (t == "l")
        return listNext(command);
    if (t == "cl") {
        // Nobody reads an answer to the erase, so none is given.
        if (isProtected())
            return Reply::none();
        change(QStringLiteral("records erased (%1)").arg(m_state.records.size()));
        m_state.records.clear();
        m_listCursor = 0;
        return Reply::none();
    }
    // Rewinds the access-list listing read by "u". Unlike "lr", it is not blocked by password
    // protection.
    if (t == "ur") {
        m_entryCursor = 0;
        return framed ? Reply::ack() : Reply::none();
    }
    if (t == "u")
        return listEntryNext(command);
    if (t == "cd") {
        change(QStringLiteral("access list erased (%1 IDs, %2 schedules)")
                   .arg(m_state.accessList.size())
                   .arg(m_state.schedules.size()));
        m_state.accessList.clear();
        m_state.schedules.clear();
        m_entryCursor = 0;
        return framed ? Reply::ack() : Reply::none();
    }
    if (t == "U") {
        // Only with the serial programming marker: a stray "U" must not wipe a reader.
        if (!command.serialProgramming)
            return Reply::nak();
        if (isProtected())
            return Reply::none();
        factoryReset();
        return Reply::none();
    }
    // The password command is not blocked by protection, since it is how protection is lifted.
    if (t.startsWith('$'))
        return password(command, t.mid(1));
    if (t == "PC" || t == "PN") {
        if (m_state.type != ReaderType::Wlx100)
            return Reply::nak();
        return Reply::data(t == "PC" ? networkStatus() : networkSettings(), framed);
    }
    // "SA" must be followed by a digit; "SA" alone falls through and is refused.
    if (t.startsWith("SA") && t.size() > 2 && t.at(2) >= '0' && t.at(2) <= '9')
        return addScheduleDay(command, t.mid(2));
    if (t.startsWith("SR"))
        return readSchedule(command, t.mid(2));
    // Needs exactly three schedule digits after AC or AN. Shorter texts such as "ACE" go on to the
    // barcode options.
    if ((t.startsWith("AC") || t.startsWith("AN")) && t.size() >= 5 && isDigits(t.mid(2, 3), 3, 3))
        return addCard(command, t.mid(2, 3), t.mid(5));
    if (t.startsWith('R') && t.size() > 1 && t != "RTD" && !t.startsWith("RTE"))
        return removeCard(command, t.mid(1));
    // Baud, parity and addressing commands all share lineSetting.
    if (t.startsWith("IB") || t.startsWith("IT") || t.startsWith("IA"))
        return lineSetting(command, t);
    if (t.startsWith('\\'))
        return recordSizeCommand(command, t.mid(1));
    // Only Wlx100 readers take NA, NG, NN and NT as network settings. On other types these texts
    // fall through to the barcode options for letter N.
    if (m_state.type == ReaderType::Wlx100 && t.startsWith('N') && t.size() >= 2 &&
        (t.at(1) == 'A' || t.at(1) == 'G' || t.startsWith("NN") || t.startsWith("NT")))
        return networkCommand(command, t);
    if (t.startsWith('|')) {
        if (isProtected())
            return settingsReply(command, false);
        // "|4" and "|5" both select STA; "|5" also turns on accumulate. A change is logged only
        // when mode or accumulate actually differs.
        static const QMap<QByteArray, ReaderMode> modes{
            {"|1", ReaderMode::J}, {"|3", ReaderMode::SA}, {"|4", ReaderMode::STA}, {"|5", ReaderMode::STA}};
        if (!modes.contains(t))
            return settingsReply(command, false);
        const ReaderMode mode = modes.value(t);
        const bool accumulate = t == "|5";
        if (mode != m_state.mode || accumulate != m_state.accumulate)
            change(QStringLiteral("mode %1 -> %2%3")
                       .arg(modeName(m_state.mode), modeName(mode),
                            accumulate ? QStringLiteral(" (accumulate)") : QString()));
        m_state.mode = mode;
        m_state.accumulate = accumulate;
        return settingsReply(command, true);
    }
    // nullopt means an unknown command and ends in the NAK below. A value is an accepted or
    // refused setting, answered through settingsReply.
    if (const std::optional<bool> ok = optionCommand(t)) {
        if (isProtected())
            return settingsReply(command, false);
        return settingsReply(command, *ok);
    }
    // A command the reader does not know is refused wherever it came from.
    return Reply::nak();
}

// Works only in STA and DC modes and is refused while protected. Once the cursor passes the last
// record, every further "l" answers END until "lr", "cl" or a size change resets it.
Reply Reader::listNext(const Command& command)
{
    const bool framed = command.channel == Channel::Framed;
    if (m_state.mode != ReaderMode::STA && m_state.mode != ReaderMode::DC)
        return Reply::nak();
    if (isProtected())
        return Reply::nak();
    if (m_listCursor >= m_state.records.size())
        return Reply::listed("END", framed);
    QByteArray text = recordText(m_state.records.at(m_listCursor));
    // With recordsPerAnswer 3 and two records left at cursor 0, the text becomes r0, end, r1, end,
    // "END". The cursor reaches 2, and both records count as uploaded without any confirmation.
    if (!framed && m_state.faults.recordsPerAnswer > 1) {
        // Several records leave together, each with its line end (the last
        // one's is added with the answer); END follows the last record.
        const QByteArray usual = command.channel == Channel::Network ? "\r\n" : "\r";
        QByteArray end = lineEndBytes(m_state.dialect.recordEnd, usual);
        if (end.isEmpty())
            end = usual; // records without a line end cannot leave together
        ++m_listCursor;
        ++m_state.recordsUploaded;
        for (int i = 1; i < m_state.faults.recordsPerAnswer; ++i) {
            if (m_listCursor >= m_state.records.size()) {
                text += end + "END";
                break;
            }
            text += end + recordText(m_state.records.at(m_listCursor));
            ++m_listCursor;
            ++m_state.recordsUploaded;
        }
        return Reply::listed(text, false);
    }
    if (framed) {
        // The cursor moves on when the host confirms; an unconfirmed record is sent again.
        m_pending = Pending::Record;
    } else {
        // Without framing nothing confirms delivery, so the record counts as uploaded as soon as
        // it is sent.
        ++m_listCursor;
        ++m_state.recordsUploaded;
    }
    return Reply::listed(text, framed);
}

// Entries are listed without the protection and mode checks that apply to records.
Reply Reader::listEntryNext(const Command& command)
{
    const bool framed = command.channel == Channel::Framed;
    if (m_entryCursor >= m_state.accessList.size())
        return Reply::listed("END", framed);
    const AccessEntry& entry = m_state.accessList.at(m_entryCursor);
    // The card ID is padded on the left with spaces to the ID size, and one byte holding the low 8
    // bits of the schedule number follows. With ID size 6, card "1234" on schedule 5 gives "
    // 1234" and then the byte 5.
    QByteArray text = entry.cardId.toLatin1().rightJustified(m_state.idSize, ' ');
    text.append(char(entry.schedule & 0xff));
    if (framed)
        m_pending = Pending::Entry;
    else
        ++m_entryCursor;
    return Reply::listed(text, framed);
}

// Only in J mode. An empty memory answers a single zero byte, or the configured idle answer when
// framed. A framed read only looks at the first record; hostAck removes it.
Reply Reader::jNext(const Command& command)
{
    const bool framed = command.channel == Channel::Framed;
    if (m_state.mode != ReaderMode::J)
        return Reply::nak();
    if (m_state.records.isEmpty()) {
        if (framed && !m_state.jIdleAnswer.isEmpty())
            return {Reply::Kind::Text, m_state.jIdleAnswer, true, true};
        return Reply::nul(framed);
    }
    const QByteArray text = m_state.records.first().data.toLatin1();
    if (framed) {
        m_pending = Pending::JRead;
    } else {
        m_state.records.removeFirst();
        ++m_state.recordsUploaded;
    }
    return Reply::data(text, framed);
}

Reply Reader::addCard(const Command& command, const QByteArray& schedule, const QByteArray& id)
{
    const bool framed = command.channel == Channel::Framed;
    const int number = schedule.toInt();
    // Schedule 0 means no schedule. Any other number must already have been defined with SA, and a
    // number above 255 answers "S".
    if (number > 255 || (number != 0 && !m_state.schedules.contains(number)))
        return Reply::data("S", framed);
    const QString card = QString::fromLatin1(id);
    const bool exists = std::any_of(m_state.accessList.begin(), m_state.accessList.end(),
                                    [&](const AccessEntry& e) { return e.cardId == card; });
    // The answer is "N" for an empty ID, a duplicate ID, the memoryFull fault or a full access
    // list, and "A" on success. The ID length is not checked against the ID size.
    if (card.isEmpty() || exists || m_state.faults.memoryFull ||
        m_state.accessList.size() >= m_state.accessCapacity)
        return Reply::data("N", framed);
    m_state.accessList.append({card, number});
    change(QStringLiteral("card %1 added (schedule %2)").arg(card).arg(number, 3, 10, QLatin1Char('0')));
    return Reply::data("A", framed);
}

// Removes the first entry with exactly this ID and answers "D", or answers "N" when there is none.
Reply Reader::removeCard(const Command& command, const QByteArray& id)
{
    const bool framed = command.channel == Channel::Framed;
    const QString card = QString::fromLatin1(id);
    for (qsizetype i = 0; i < m_state.accessList.size(); ++i) {
        if (m_state.accessList.at(i).cardId == card) {
            m_state.accessList.removeAt(i);
            change(QStringLiteral("card %1 removed").arg(card));
            return Reply::data("D", framed);
        }
    }
    return Reply::data("N", framed);
}

// "SA001308001700" gives args "001308001700": schedule 1, day 3, 08:00 to 17:00, stored at index
// 2. A wrong length, number or day answers "S"; 12 characters with a non-digit among the first
// four, or an invalid time, answers "T".
Reply Reader::addScheduleDay(const Command& command, const QByteArray& args)
{
    const bool framed = command.channel == Channel::Framed;
    // number (3 digits), day (1 = Monday .. 7 = Sunday), start HHMM, end HHMM
    if (args.size() != 12 || !isDigits(args.left(4), 4, 4))
        return Reply::data(args.size() == 12 ? "T" : "S", framed);
    const int number = args.left(3).toInt();
    const int day = args.mid(3, 1).toInt();
    if (number < 1 || number > 255 || day < 1 || day > 7)
        return Reply::data("S", framed);
    const QByteArray start = args.mid(4, 4);
    const QByteArray end = args.mid(8, 4);
    if (!isHhmm(start) || !isHhmm(end))
        return Reply::data("T", framed);
    // operator[] creates the schedule on first use, so a new schedule's other days keep the
    // defaults of Schedule.
    Schedule& schedule = m_state.schedules[number];
    schedule[day - 1] = {QString::fromLatin1(start), QString::fromLatin1(end)};
    change(QStringLiteral("schedule %1 day %2 set %3-%4")
               .arg(number, 3, 10, QLatin1Char('0'))
               .arg(day)
               .arg(QString::fromLatin1(start), QString::fromLatin1(end)));
    return Reply::data("A", framed);
}

// Accepts 1 to 3 digits for a number from 1 to 255. A schedule never defined answers the times of
// a default Schedule, not a refusal. Each day contributes its start then its end.
Reply Reader::readSchedule(const Command& command, const QByteArray& args)
{
    const bool framed = command.channel == Channel::Framed;
    if (!isDigits(args, 1, 3) || args.toInt() < 1 || args.toInt() > 255)
        return Reply::nak();
    const Schedule schedule = m_state.schedules.value(args.toInt(), Schedule{});
    QByteArray text;
    for (const ScheduleDay& day : schedule)
        text += day.start.toLatin1() + day.end.toLatin1();
    return Reply::data(text, framed);
}

// Expects exactly 13 digits: yy MM dd HH mm ss and a weekday from 1 to 7, with the year taken as
// 2000 + yy. Any other input answers "T", and success answers "OK".
Reply Reader::setClockCommand(const Command& command, const QByteArray& args)
{
    const bool framed = command.channel == Channel::Framed;
    if (!isDigits(args, 13, 13))
        return Reply::data("T", framed);
    const QDate date(2000 + args.left(2).toInt(), args.mid(2, 2).toInt(), args.mid(4, 2).toInt());
    const QTime time(args.mid(6, 2).toInt(), args.mid(8, 2).toInt(), args.mid(10, 2).toInt());
    const int weekday = args.mid(12, 1).toInt();
    if (!date.isValid() || !time.isValid() || weekday < 1 || weekday > 7)
        return Reply::data("T", framed);
    // The reader keeps the weekday it is given, whatever weekday the date really is.
    setClock(QDateTime(date, time), weekday);
    change(QStringLiteral("clock set to %1 weekday %2")
               .arg(QDateTime(date, time).toString(Qt::ISODate))
               .arg(weekday));
    return Reply::data("OK", framed);
}

Reply Reader::password(const Command& command, const QByteArray& args)
{
    const QString given = QString::fromLatin1(args);
    bool ok = false;
    // With the current password "12345", "$12345" suspends protection until the next power cycle,
    // and "$1234567890" replaces the password with "67890".
    if (given.size() == 5 && given == m_state.password) {
        m_state.passwordSuspended = true;
        change(QStringLiteral("password protection disabled until power off"));
        ok = true;
    } else if (given.size() == 10 && given.left(5) == m_state.password) {
        const QString fresh = given.mid(5);
        m_state.password = fresh;
        m_state.passwordSuspended = false;
        // Setting the factory password is how the reader is told to clear it.
        m_state.passwordProtection = fresh != QLatin1String(kFactoryPassword);
        change(m_state.passwordProtection ? QStringLiteral("password set, protection on")
                                          : QStringLiteral("password cleared, protection off"));
        ok = true;
    }
    return settingsReply(command, ok);
}

Reply Reader::lineSetting(const Command& command, const QByteArray& t)
{
    if (isProtected())
        return settingsReply(command, false);
    // The checks work on copies, so a refused command leaves every setting as it was.
    LineSettings line = m_state.line;
    bool addressing = m_state.addressing;
    int address = m_state.address;
    // "IB6" picks kBaudRates[5], which is 9600. IBN keeps the baud rate with 8 data bits and no
    // parity, and IBE or IBO switch to 7 bits. IA accepts only 000 to 126.
    if (t.size() == 3 && t.startsWith("IB") && t.at(2) >= '1' && t.at(2) <= '7')
        line.baud = kBaudRates.at(t.at(2) - '1');
    else if (t == "IBN")
        line = {line.baud, Parity::None, 8};
    else if (t == "IBE")
        line = {line.baud, Parity::Even, 7};
    else if (t == "IBO")
        line = {line.baud, Parity::Odd, 7};
    else if (t == "ITN")
        addressing = false;
    else if (t == "ITP")
        addressing = true;
    else if (t.startsWith("IA") && isDigits(t.mid(2), 3, 3) && t.mid(2).toInt() <= 126)
        address = t.mid(2).toInt();
    else
        return settingsReply(command, false);
    // The answer still leaves with the old settings; the next command must come with the new ones.
    const Reply reply = settingsReply(command, true);
    // Only real differences are logged, so repeating the current setting changes nothing visible.
    if (line != m_state.line)
        change(QStringLiteral("line %1,%2,%3 -> %4,%5,%6")
                   .arg(m_state.line.baud)
                   .arg(parityLetter(m_state.line.parity))
                   .arg(m_state.line.dataBits)
                   .arg(line.baud)
                   .arg(parityLetter(line.parity))
                   .arg(line.dataBits));
    if (addressing != m_state.addressing)
        change(addressing ? QStringLiteral("addressing on") : QStringLiteral("addressing off"));
    if (address != m_state.address)
        change(QStringLiteral("address %1 -> %2").arg(m_state.address).arg(address));
    m_state.line = line;
    m_state.addressing = addressing;
    m_state.address = address;
    return reply;
}

// A backslash, three digits and a final '1' set the record size (4 to 150); a backslash and two
// digits set the ID size (4 to 40). For example, "0801" sets record size 80 and "12" sets ID size
// 12. Either success erases all records, and a refused command keeps them.
Reply Reader::recordSizeCommand(const Command& command, const QByteArray& args)
{
    if (isProtected())
        return settingsReply(command, false);
    if (args.size() == 4 && isDigits(args, 4, 4) && args.at(3) == '1') {
        const int size = args.left(3).toInt();
        if (size < 4 || size > 150)
            return settingsReply(command, false);
        m_state.recordSize = size;
        change(QStringLiteral("record size %1, records erased (%2)").arg(size).arg(m_state.records.size()));
    } else if (isDigits(args, 2, 2)) {
        const int size = args.toInt();
        if (size < 4 || size > 40)
            return settingsReply(command, false);
        m_state.idSize = size;
        change(QStringLiteral("ID size %1, records erased (%2)").arg(size).arg(m_state.records.size()));
    } else {
        return settingsReply(command, false);
    }
    // A new record size reorganises the memory: what was stored is gone.
    m_state.records.clear();
    m_listCursor = 0;
    return settingsReply(command, true);
}

// Apart from the timeout, each setting stores the rest of the text unchecked; an empty value is
// accepted too.
Reply Reader::networkCommand(const Command& command, const QByteArray& t)
{
    NetworkSettings& net = m_state.network;
    auto set = [&](QString* field, const QByteArray& value, const QString& label) {
        *field = QString::fromLatin1(value);
        change(QStringLiteral("%1 set").arg(label));
        return settingsReply(command, true);
    };
    if (t.startsWith("NN1"))
        return set(&net.nameServer1, t.mid(3), QStringLiteral("name server 1"));
    if (t.startsWith("NN2"))
        return set(&net.nameServer2, t.mid(3), QStringLiteral("name server 2"));
    if (t.startsWith("NTU"))
        return set(&net.user, t.mid(3), QStringLiteral("login user"));
    if (t.startsWith("NTP"))
        return set(&net.password, t.mid(3), QStringLiteral("login password"));
    // The timeout takes 1 to 5 digits and refuses 0, so the network timeout can be changed here
    // but not switched off.
    if (t.startsWith("NTT")) {
        if (!isDigits(t.mid(3), 1, 5) || t.mid(3).toInt() == 0)
            return settingsReply(command, false);
        net.inactivityTimeoutSec = t.mid(3).toInt();
        change(QStringLiteral("inactivity timeout %1 s").arg(net.inactivityTimeoutSec));
        return settingsReply(command, true);
    }
    if (t.startsWith("NA"))
        return set(&net.deviceIp, t.mid(2), QStringLiteral("device IP address"));
    if (t.startsWith("NG"))
        return set(&net.gateway, t.mid(2), QStringLiteral("gateway"));
    return Reply::nak();
}

// Two kinds of failure reach the caller. nullopt means an unrecognised text, which dispatch
// answers with NAK; refused means a known option with a bad value, answered through settingsReply.
std::optional<bool> Reader::optionCommand(const QByteArray& t)
{
    // Every store is refused while protected, so an option cannot change under protection even
    // when the caller does not check.
    auto store = [&](const QString& key, const QByteArray& value) {
        if (isProtected())
            return std::optional<bool>(false);
        m_state.options.insert(key, QString::fromLatin1(value));
        change(QStringLiteral("option %1 = %2").arg(key, QString::fromLatin1(value)));
        return std::optional<bool>(true);
    };
    const std::optional<bool> refused(false);

    // Barcode symbologies: a letter, then the option.
    static const QByteArray letters = "ABECHFGN";
    // Any text of two or more characters starting with one of these letters is settled inside this
    // block. The AC/AN card commands and, on Wlx100, the N network commands have already been
    // taken by dispatch.
    if (t.size() >= 2 && letters.contains(t.at(0))) {
        const char letter = t.at(0);
        const QString base = QStringLiteral("barcode.%1.").arg(QLatin1Char(letter));
        const QByteArray s = t.mid(1);
        const bool eanLayout = letter == 'E' || letter == 'N';
        static const QMap<QByteArray, std::pair<const char*, const char*>> pairs{
            {"O", {"code", "on"}},           {"F", {"code", "off"}},
            {"DE", {"direction", "on"}},     {"DD", {"direction", "off"}},
            {"EE", {"extraBars", "on"}},     {"ED", {"extraBars", "off"}},
            {"CE", {"checkDigit", "on"}},    {"CD", {"checkDigit", "off"}},
            {"TE", {"transmitCheck", "on"}}, {"TD", {"transmitCheck", "off"}},
            {"SE", {"startStop", "on"}},     {"SD", {"startStop", "off"}}};
        if (pairs.contains(s)) {
            // E and N accept only the on/off, direction and extra-bars pairs, and the start/stop
            // pair belongs to letter A alone. So "ECE" and "BSE" return nullopt and are refused
            // with NAK.
            const bool eanOnly = s == "O" || s == "F" || s == "DE" || s == "DD" || s == "EE" || s == "ED";
            const bool code39Only = s == "SE" || s == "SD";
            if ((eanLayout && !eanOnly) || (code39Only && letter != 'A'))
                return std::nullopt;
            return store(base + QLatin1String(pairs.value(s).first), pairs.value(s).second);
        }
        // Only the non-EAN letters take a length: "AL12" stores length "12", while "EL12" falls
        // through to nullopt.
        if (!eanLayout && s.startsWith('L'))
            return isDigits(s.mid(1), 1, 3) ? store(base + QLatin1String("length"), s.mid(1)) : refused;
        // Any letter takes an extra-bars maximum: "NE5" stores "5". The exact pairs "EE" and "ED"
        // were matched above.
        if (s.startsWith('E') && isDigits(s.mid(1), 1, 3))
            return store(base + QLatin1String("extraBarsMax"), s.mid(1));
        if (s.startsWith('P'))
            return isDigits(s.mid(1), 3, 3) && s.mid(1).toInt() <= 255
                       ? store(base + QLatin1String("prefix"), s.mid(1))
                       : refused;
        return std::nullopt;
    }
    if (t == "LE" || t == "LD")
        return store(QStringLiteral("barcode.C.clsi"), t == "LE" ? "on" : "off");

    // Magnetic stripe.
    if (t.startsWith("MS"))
        return isDigits(t.mid(2), 3, 3) ? store(QStringLiteral("magstripe.intertrackDelimiter"), t.mid(2))
                                        : refused;
    // Unlike the barcode block, an unknown track option here is refused rather than unknown, so it
    // takes the settings path.
    if (t.size() >= 3 && (t.startsWith("M1") || t.startsWith("M2"))) {
        const QString base = QStringLiteral("magstripe.track%1.").arg(QLatin1Char(t.at(1)));
        const QByteArray s = t.mid(2);
        static const QMap<QByteArray, std::pair<const char*, const char*>> pairs{
            {"O", {"enabled", "on"}},    {"F", {"enabled", "off"}},     {"TE", {"lrc", "on"}},
            {"TD", {"lrc", "off"}},      {"SE", {"startStop", "on"}},   {"SD", {"startStop", "off"}},
            {"DE", {"direction", "on"}}, {"DD", {"direction", "off"}},  {"R", {"required", "on"}},
            {"N", {"required", "off"}},  {"C1", {"characterSet", "1"}}, {"C2", {"characterSet", "2"}},
            {"CO", {"cStart", "on"}},    {"CF", {"cStart", "off"}}};
        // "M11" or "M21" names which track is read first; the stored value is the track digit.
        if (s == "1")
            return store(QStringLiteral("magstripe.firstTrack"), QByteArray(1, t.at(1)));
        if (pairs.contains(s)) {
            // CO and CF exist only for track 2.
            if ((s == "CO" || s == "CF") && t.at(1) != '2')
                return refused;
            return store(base + QLatin1String(pairs.value(s).first), pairs.value(s).second);
        }
        if (s.startsWith('L'))
            return isDigits(s.mid(1), 1, 3) ? store(base + QLatin1String("length"), s.mid(1)) : refused;
        if (s.startsWith('P'))
            return isDigits(s.mid(1), 3, 3) ? store(base + QLatin1String("prefix"), s.mid(1)) : refused;
        if (s.startsWith('D'))
            return isDigits(s.mid(1), 3, 3) ? store(base + QLatin1String("delimiter"), s.mid(1)) : refused;
        return refused;
    }

    // LEDs, speaker, relay.
    static const QMap<QByteArray, std::pair<const char*, const char*>> exact{
        {"LRO", {"led.powerOn.red", "on"}},   {"LRF", {"led.powerOn.red", "off"}},
        {"LGO", {"led.powerOn.green", "on"}}, {"LGF", {"led.powerOn.green", "off"}},
        {"LRD", {"led.goodRead.red", "off"}}, {"LGD", {"led.goodRead.green", "off"}},
        {"STD", {"speaker.goodRead", "off"}}, {"RTD", {"relay.goodRead", "off"}},
        {":1", {"sta.badIdLogging", "on"}},   {":0", {"sta.badIdLogging", "off"}},
        {"s1", {"sa.rs232Logging", "on"}},    {"s0", {"sa.rs232Logging", "off"}}};
    // The good-read switches have only an "off" form here; the forms that switch them on carry a
    // duration and are matched below.
    if (exact.contains(t))
        return store(QLatin1String(exact.value(t).first), exact.value(t).second);
    // Prefixes with 1 to 3 digits after them: "LRE5" stores "5" under led.goodRead.red. Only one
    // map key can match a given text, so the loop order does not matter.
    static const QMap<QByteArray, const char*> seconds{{"LRE", "led.goodRead.red"},
                                                       {"LGE", "led.goodRead.green"},
                                                       {"STE", "speaker.goodRead"},
                                                       {"RTE", "relay.goodRead"}};
    for (auto it = seconds.begin(); it != seconds.end(); ++it) {
        if (t.startsWith(it.key()))
            return isDigits(t.mid(3), 1, 3) ? store(QLatin1String(it.value()), t.mid(3)) : refused;
    }
    if (t.startsWith('&'))
        return isDigits(t.mid(1), 1, 3) ? store(QStringLiteral("speaker.test"), t.mid(1)) : refused;
    if (t.startsWith('!'))
        return isDigits(t.mid(1), 1, 3) ? store(QStringLiteral("relay.test"), t.mid(1)) : refused;
    if (t == "*")
        return store(QStringLiteral("relay.test"), "off");
    if (t.startsWith('"')) {
        const bool ok = isDigits(t.mid(1), 2, 2) && t.mid(1).toInt() >= 1;
        return ok ? store(QStringLiteral("sta.relayGreenLedTime"), t.mid(1)) : refused;
    }
    if (t.startsWith('\'')) {
        const bool ok = isDigits(t.mid(1), 2, 2) && t.mid(1).toInt() >= 1 && t.mid(1).toInt() <= 15;
        return ok ? store(QStringLiteral("sta.badIdBlink"), t.mid(1)) : refused;
    }

    // Display: KVT has a time field and an 8-character message, WLX time modes and six lines.
    if (m_state.type == ReaderType::Wlx100) {
        if (t.startsWith("DT")) {
            static const QList<QByteArray> modes{"00", "01", "02", "12", "24"};
            return modes.contains(t.mid(2)) ? store(QStringLiteral("display.time"), t.mid(2)) : refused;
        }
        if (t.startsWith("DM")) {
            QByteArray rest = t.mid(2);
            while (rest.endsWith('\r'))
                rest.chop(1);
            if (rest.isEmpty() || rest.at(0) < '0' || rest.at(0) > '5')
                return refused;
            return store(QStringLiteral("display.line%1").arg(QLatin1Char(rest.at(0))), rest.mid(1));
        }
        // On Wlx100, every other T or D text is a refused setting rather than an unknown command.
        if (t.startsWith('T') || t.startsWith('D'))
            return refused;
    } else {
        // The message limit of 9 includes the leading 'D', leaving at most 8 characters.
        if (t.startsWith('T'))
            return isDigits(t.mid(1), 1, 4) ? store(QStringLiteral("display.time"), t.mid(1)) : refused;
        if (t.startsWith('D'))
            return t.size() <= 9 ? store(QStringLiteral("display.message"), t.mid(1)) : refused;
    }
    // Anything not matched here is unknown to the reader.
    return std::nullopt;
}

// Each field is five digits. In DC mode the used and uploaded counts are split over two fields
// each: 120000 used gives "99999" then "20001". Other modes answer IDs stored, IDs free, records
// stored, records free and records uploaded, where 3 IDs out of 1000 give "00003" and "00997".
QByteArray Reader::counters() const
{
    const ReaderState& s = m_state;
    const qint64 used = s.records.size();
    if (s.mode == ReaderMode::DC) {
        const qint64 usedFirst = std::min<qint64>(used, 99999);
        const qint64 upFirst = std::min<qint64>(s.recordsUploaded, 99999);
        return fiveDigits(s.recordCapacity / 2) + fiveDigits(usedFirst) + fiveDigits(used - usedFirst) +
               fiveDigits(upFirst) + fiveDigits(s.recordsUploaded - upFirst);
    }
    // The memoryFull fault shows both free counts as zero, whatever the capacities are.
    const bool full = s.faults.memoryFull;
    return fiveDigits(s.accessList.size()) + fiveDigits(full ? 0 : s.accessCapacity - s.accessList.size()) +
           fiveDigits(used) + fiveDigits(full ? 0 : s.recordCapacity - used) + fiveDigits(s.recordsUploaded);
}

// Thirteen characters: the date and time as yyMMddHHmmss, then the weekday digit. This is the
// layout "+" accepts.
QByteArray Reader::clockText() const
{
    return clockNow().toString(QStringLiteral("yyMMddHHmmss")).toLatin1() + QByteArray::number(weekdayNow());
}

// A configured version text replaces the built-in one; the built-in text ends with the current
// mode name.
QByteArray Reader::versionText() const
{
    if (!m_state.version.isEmpty())
        return m_state.version.toLatin1();
    if (m_state.type == ReaderType::Wlx100)
        return "WLX 100 V2.05 " + modeName(m_state.mode).toLatin1();
    return "KVT V4.12 " + modeName(m_state.mode).toLatin1();
}

QByteArray Reader::networkStatus() const
{
    return QStringLiteral("LINK UP MODE %1 RECORDS %2 IDS %3")
        .arg(modeName(m_state.mode))
        .arg(m_state.records.size())
        .arg(m_state.accessList.size())
        .toLatin1();
}

QByteArray Reader::networkSettings() const
{
    const NetworkSettings& n = m_state.network;
    return QStringLiteral("IP %1 GW %2 NS1 %3 NS2 %4 TIMEOUT %5")
        .arg(n.deviceIp, n.gateway, n.nameServer1, n.nameServer2)
        .arg(n.inactivityTimeoutSec)
        .toLatin1();
}

// STA gives the code byte, the timestamp as yyMMddHHmmss and the data. DC drops the code, and J
// sends the data alone. SA gives comma-separated fields: code, MM/dd/yy date, HH:mm:ss time and
// data.
QByteArray Reader::recordText(const Record& record) const
{
    const QByteArray data = record.data.toLatin1();
    switch (m_state.mode) {
    case ReaderMode::STA:
        return QByteArray(1, record.code) + record.time.toString(QStringLiteral("yyMMddHHmmss")).toLatin1() +
               data;
    case ReaderMode::DC:
        return record.time.toString(QStringLiteral("yyMMddHHmmss")).toLatin1() + data;
    case ReaderMode::J:
        return data;
    case ReaderMode::SA:
        return QByteArray(1, record.code) + ',' +
               record.time.toString(QStringLiteral("MM/dd/yy")).toLatin1() + ',' +
               record.time.toString(QStringLiteral("HH:mm:ss")).toLatin1() + ',' + data;
    }
    return data;
}

// Nothing is pushed from an empty memory or while the reader is silent. SA pushes on any channel
// unless sa.rs232Logging has been set to something other than "on", which is also its default. J
// pushes only over the network.
bool Reader::wantsToPush(bool network) const
{
    if (m_state.records.isEmpty() || m_state.faults.silent)
        return false;
    if (m_state.mode == ReaderMode::SA)
        return m_state.options.value(QStringLiteral("sa.rs232Logging"), QStringLiteral("on")) ==
               QLatin1String("on");
    return network && m_state.mode == ReaderMode::J;
}

// Removes the record at once and counts it uploaded; pushed records are never confirmed.
std::optional<QByteArray> Reader::takePushRecord()
{
    if (m_state.records.isEmpty())
        return std::nullopt;
    const QByteArray text = recordText(m_state.records.takeFirst());
    ++m_state.recordsUploaded;
    return text;
}

// Each swipe stores one record with code 'I' and the running clock.
void Reader::swipe(const QString& data)
{
    // J mode stores even when memory is full; the other modes log the refusal and keep nothing.
    if (m_state.mode != ReaderMode::J && memoryFull()) {
        change(QStringLiteral("card %1 not stored: memory full").arg(data));
        return;
    }
    m_state.records.append({data, clockNow(), 'I'});
    change(QStringLiteral("card %1 read").arg(data));
}

// Mode, line settings, addressing, dialect, faults and the upload counter survive the reset.
void Reader::factoryReset()
{
    change(QStringLiteral("factory reset"));
    m_state.records.clear();
    m_state.accessList.clear();
    m_state.schedules.clear();
    m_state.options.clear();
    m_state.password = QString::fromLatin1(kFactoryPassword);
    m_state.passwordProtection = false;
    m_state.passwordSuspended = false;
    m_state.recordSize = 150;
    m_state.idSize = 6;
    // The greeting is kept while every other network setting returns to its default.
    const QString greeting = m_state.network.greeting;
    m_state.network = NetworkSettings{};
    m_state.network.greeting = greeting;
    m_listCursor = 0;
    m_entryCursor = 0;
}

// The steps run in a fixed order: flood replaces the bytes with noise, garbage noise is put in
// front, the cut truncates the result (garbage included), then the split. Five bytes "abcde" with
// delay 100 and gap 50 become "ab" at 100 ms and "cde" at 150 ms. A negative delay counts as 0.
QList<Piece> shapeBytes(Reader& reader, const QByteArray& bytes)
{
    const Faults& faults = reader.state().faults;
    QByteArray out = bytes;
    if (faults.floodBytes > 0)
        out = reader.noise(faults.floodBytes);
    if (faults.garbageBytes > 0)
        out.prepend(reader.noise(faults.garbageBytes));
    if (faults.cutAfterBytes > 0)
        out.truncate(faults.cutAfterBytes);
    const int delay = std::max(0, faults.delayMs);
    if (faults.splitGapMs > 0 && out.size() >= 2) {
        const qsizetype half = out.size() / 2;
        return {{out.left(half), delay}, {out.mid(half), delay + faults.splitGapMs}};
    }
    return {{out, delay}};
}

QList<Piece> shapeAnswer(Reader& reader, Channel channel, const Reply& reply)
{
    if (reply.isNone())
        return {};
    // A configured ack answer replaces the ACK completely and skips framing and line ends, though
    // the other faults still apply.
    if (reply.kind == Reply::Kind::Ack && !reader.state().faults.ackAnswer.isEmpty())
        return shapeBytes(reader, reader.state().faults.ackAnswer);
    QByteArray bytes = reply.payload();
    const bool text = reply.kind == Reply::Kind::Text;
    // Only the listings speak the reader's dialect.
    const Dialect dialect = reply.listing ? reader.state().dialect : Dialect{};
    switch (channel) {
    case Channel::Framed:
        // Unless the reply is bare, the framed channel wraps it between byte 2 and byte 3, with
        // the frame end before the closing byte. Non-listing answers use a default-constructed
        // Dialect, so only listings follow the reader's configured ends.
        if (!reply.bare)
            bytes = char(2) + bytes + lineEndBytes(dialect.frameEnd, {}) + char(3);
        break;
    case Channel::Serial:
        // Only text answers get a line end; ACK, NAK and the zero byte leave on their own.
        if (text)
            bytes += lineEndBytes(dialect.recordEnd, "\r");
        break;
    case Channel::Network:
        if (text)
            bytes += lineEndBytes(dialect.recordEnd, "\r\n");
        break;
    }
    return shapeBytes(reader, bytes);
}

} // namespace readersim
