/*
 * Carries the access-control window's transfers to and from the readers: the schedule and person
 * files are sent line by line, a reader's list or one schedule is read back, and the list is
 * erased. Each command picks its readers from the interface: the network target for TCP/IP, the
 * unaddressed target for RS232, and for RS485 the current reader or every address of the reader
 * list. A transfer holds a LineLock and runs between begin() and end(), which set m_running, the
 * stop flag and the progress display. Each reader served leaves one ReaderTransfer in m_outcomes,
 * which allOk() judges afterwards. Addressed readers answer framed and get each data answer
 * acknowledged; unaddressed readers answer in plain lines.
 */
#include "access/AccessTransfers.h"

#include "access/AccessLists.h"
#include "core/AppContext.h"
#include "core/ControlChars.h"
#include "link/AnswerReader.h"
#include "link/LogFiles.h"
#include "link/TextSink.h"
#include "protocol/AccessAnswers.h"
#include "protocol/Framing.h"
#include "protocol/ListAnswer.h"
#include "session/LineLock.h"
#include "session/ReaderList.h"
#include "session/ReaderSession.h"

#include <algorithm>

namespace tikora {

namespace {

const QString CRLF = QStringLiteral("\r\n");
// A lone ACK, compared whole: an unaddressed reader may send it to confirm the rewind before its
// first entry.
const QByteArray AckByte(1, ctl::ACK);
// The shortest ID of a list entry: the smallest ID size a reader takes.
constexpr int MinEntryId = 4;

// A schedule as "SR" returns it: hhmmHHMM for Monday to Sunday.
bool isScheduleBody(const QByteArray& body)
{
    // Seven days of eight digits (hhmm start, HHMM end) give 56; a single non-digit, such as a
    // line end left in the body, makes it no schedule.
    return body.size() == 56 &&
           std::all_of(body.begin(), body.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Zero-pads an address to three digits: 5 gives "005" and 123 stays "123"; wider values are not
// cut.
QString address3(qint16 address)
{
    return QStringLiteral("%1").arg(address, 3, 10, QLatin1Char('0'));
}

// Reads the whole file as Latin-1 lines with their line ends stripped; blank lines are dropped, so
// they count neither in a transfer's lines nor in the progress.
QStringList linesOf(QFile& file)
{
    QStringList lines;
    while (!file.atEnd()) {
        QByteArray line = file.readLine();
        // Any mix of trailing CR and LF is removed, so files with CRLF, LF or CR endings give the
        // same lines.
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            lines << QString::fromLatin1(line);
    }
    return lines;
}

} // namespace

// `progress` may be null; every use below checks it first.
AccessTransfers::AccessTransfers(ReaderSession& session, AccessLists& lists, TextSink& txtTerm,
                                 TextSink& txtResponse, TransferProgress* progress)
    : m_session(session), m_ctx(session.ctx()), m_lists(lists), m_term(txtTerm), m_response(txtResponse),
      m_progress(progress)
{
}

AccessTransfers::~AccessTransfers() = default;

// With no outcomes at all, as after a command that returned before serving any reader, the result
// is false; otherwise each reader's transfer must be complete.
bool AccessTransfers::allOk() const
{
    if (m_outcomes.isEmpty())
        return false;
    for (const ReaderTransfer& t : m_outcomes) {
        if (!t.complete)
            return false;
    }
    return true;
}

// --- the window's commands ---------------------------------------------------

void AccessTransfers::uploadSchedules()
{
    // Cleared before the early returns, so a command that does nothing leaves no outcomes of an
    // earlier one and allOk() reports false.
    m_outcomes.clear();
    if (m_running || !m_lists.scheduleSourceReady())
        return;
    // A database error is shown; the lines written before it still go.
    m_lists.WriteScheduleFile();
    // WriteScheduleFile's result is not checked: whatever the file holds is sent.
    SendScheduleFile(m_lists.scheduleFilePath());
}

void AccessTransfers::uploadPeople()
{
    if (m_running)
        return;
    // Ok means the schedules of the checked people go up before the people.
    const bool withSchedules =
        m_ctx.op.ask(QStringLiteral("It is recommended to upload the schedule for each employee\r\n"
                                    "before you will upload the employee list! \r\n"
                                    "would you like to upload the schedules now? "),
                     Button::Ok | Button::Cancel, Icon::Question) == Button::Ok;
    uploadPeople(withSchedules);
}

void AccessTransfers::uploadPeople(bool withSchedules)
{
    m_outcomes.clear();
    if (m_running)
        return;
    // With `withSchedules`, writing the file also checks the schedules of the people written.
    const AccessLists::EmployeeFile file = m_lists.WriteEmployeeFile(withSchedules);
    // The count of refused IDs is kept even when the file was not written.
    m_refused = file.refused;
    if (!file.written)
        return;
    QList<ReaderTransfer> scheduleOutcomes;
    // sendFile clears m_outcomes, so the schedule outcomes are copied out before the person file
    // goes.
    if (withSchedules && file.schedulesChecked) {
        uploadSchedules();
        scheduleOutcomes = m_outcomes;
    }
    // Only the schedule transfers that failed are put back, at the front; a complete one adds
    // nothing, so allOk() then judges the person upload plus any failed schedule part.
    SendEmployeeFile(m_lists.employeeFilePath());
    // Either part failing makes the whole upload fail.
    for (const ReaderTransfer& t : scheduleOutcomes) {
        if (!t.complete)
            m_outcomes.prepend(t);
    }
}

void AccessTransfers::downloadList()
{
    if (m_running)
        return;
    // The output path may be empty; openOutput then opens nothing and the entries only reach the
    // log.
    ReadListsFromReaders(ChooseOutputFile(m_ctx, QStringLiteral("Data File")));
}

void AccessTransfers::downloadSchedule()
{
    if (m_running)
        return;
    const QString path = ChooseOutputFile(m_ctx, QStringLiteral("Data File"));
    const std::optional<QString> typed =
        m_ctx.op.askText({QStringLiteral("Enter Schedule#:"), QString(), {}});
    bool ok = false;
    // A cancelled prompt (no text) or text that is no number leaves `ok` false, so both end at
    // "Invalid Schedule#."; the number must be 1 to 100.
    const int number = typed ? typed->trimmed().toInt(&ok) : 0;
    if (!ok || number < 1 || number > 100) {
        m_ctx.op.inform(QStringLiteral("Invalid Schedule#."));
        return;
    }
    ReadSchedule(number, path);
}

void AccessTransfers::purge()
{
    if (m_running)
        return;
    // Only an RS485 walk over all readers names the reader list in the warning; every other case
    // names the current reader.
    const bool chain = allReaders && m_ctx.CommSettings.Interface == RS485;
    // Cancel is the default button, and anything but Ok leaves the list alone.
    if (m_ctx.op.ask(
            QStringLiteral("WARNING: This command will erase exiting control list in the reader. Continue?") +
                QStringLiteral("\r\nErased: ") + (chain ? ReaderListText(m_ctx) : CurrentReaderText(m_ctx)),
            Button::Ok | Button::Cancel, Icon::Warning, {}, Button::Cancel) != Button::Ok)
        return;
    PurgeLists();
}

// --- the line ------------------------------------------------------------------

bool AccessTransfers::sendTo(const ReaderTarget& reader, const QByteArray& command)
{
    // The session takes a list of commands; this sends the single one.
    return m_session.send(reader, {command});
}

void AccessTransfers::reportPartial(const ReaderTransfer& t, const QString& what)
{
    AppendToLog(
        m_term,
        QStringLiteral("%1 of %2 %3 reached %4%5.")
                .arg(t.reached)
                .arg(t.lines)
                .arg(what, t.reader,
                     t.problem.isEmpty() ? QString() : QStringLiteral(" (") + t.problem + QLatin1Char(')')) +
            CRLF);
}

void AccessTransfers::begin(const QString& label)
{
    m_running = true;
    // m_done counts lines or entries over all readers of one command, feeding the progress
    // display.
    m_done = 0;
    m_ctx.StopRequested = false;
    if (m_progress)
        m_progress->showProgress(label);
}

void AccessTransfers::end()
{
    // The stop flag is set again when a transfer ends, so outside a transfer it reads as stopped
    // until the next begin().
    m_ctx.StopRequested = true;
    if (m_progress)
        m_progress->hideProgress();
    m_running = false;
}

// Nothing when the reader list cannot be read; entries the list skipped are logged to `log` before
// the addresses are returned.
std::optional<QList<qint16>> AccessTransfers::listAddresses(TextSink& log)
{
    const std::optional<ReaderList> list = GetRecordset(m_ctx);
    if (!list)
        return std::nullopt;
    list->logSkipped(log);
    return list->addresses();
}

// --- uploads ---------------------------------------------------------------------

void AccessTransfers::SendScheduleFile(const QString& path)
{
    sendFile(path, Kind::Schedules);
}

void AccessTransfers::SendEmployeeFile(const QString& path)
{
    sendFile(path, Kind::Cards);
}

// Reads the file, takes the line, then serves each target reader with sendLines, logging a partial
// transfer and recording every outcome.
void AccessTransfers::sendFile(const QString& path, Kind kind)
{
    m_outcomes.clear();
    QFile file(path);
    // A file that cannot be opened shows the error and leaves m_outcomes empty.
    if (!file.open(QIODevice::ReadOnly)) {
        m_ctx.op.showError(QString(), file.errorString());
        return;
    }
    const QStringList lines = linesOf(file);
    file.close();
    // Without the line nothing is sent and begin() is never called, so m_running stays false.
    const LineLock lock(m_session, readiness());
    if (!lock)
        return;
    const qint16 interface = m_ctx.CommSettings.Interface;
    begin(QStringLiteral("Transmitting File - ") + path);
    {
        const QString what = kind == Kind::Cards ? QStringLiteral("lines of the person list")
                                                 : QStringLiteral("lines of the schedule list");
        const auto serve = [&](const ReaderTarget& reader) {
            ReaderTransfer t = sendLines(reader, lines, kind);
            if (!t.complete)
                reportPartial(t, what);
            m_outcomes << t;
        };
        if (interface == TcpIp) {
            serve(ReaderTarget::network());
        } else if (interface == RS232) {
            serve(ReaderTarget::unaddressed());
        } else {
            // Person uploads name employees for the Pelto source and members otherwise; schedule
            // uploads use their own text below, so theirs stays empty.
            const QString progress = kind == Kind::Schedules ? QString()
                                     : m_lists.source() == ListSource::Pelto
                                         ? QStringLiteral("Uploading employee data to address ")
                                         : QStringLiteral("Uploading member data to address ");
            if (!allReaders) {
                const qint16 address = m_ctx.CurrentReader.Address;
                AppendToLog(m_term,
                            (kind == Kind::Schedules ? QStringLiteral("Uploading schedule data to address ")
                                                     : progress) +
                                QString::number(address) + CRLF);
                serve(ReaderTarget::at(address));
            } else if (const auto addresses = listAddresses(m_term)) {
                for (qsizetype i = 0; i < addresses->size(); ++i) {
                    const qint16 address = addresses->at(i);
                    // After a stop, each remaining address still gets an outcome with 0 lines
                    // reached and problem "stopped", so the log lists it and allOk() fails.
                    if (m_ctx.StopRequested) {
                        // Stopped: the readers not served yet got nothing.
                        ReaderTransfer t;
                        t.reader = ReaderTarget::at(address).name();
                        t.lines = int(lines.size());
                        t.problem = QStringLiteral("stopped");
                        reportPartial(t, what);
                        m_outcomes << t;
                        continue;
                    }
                    AppendToLog(m_term, (kind == Kind::Schedules
                                             ? QStringLiteral("Downloading schedule data to address ")
                                             : progress) +
                                            QString::number(address) + CRLF);
                    serve(ReaderTarget::at(address));
                }
            }
        }
    }
    end();
}

// Sends each line as its command and waits for the answer; the first send failure, silence, NAK or
// failed confirmation ends this reader's transfer with complete false and the lines reached so
// far.
ReaderTransfer AccessTransfers::sendLines(const ReaderTarget& reader, const QStringList& lines, Kind kind)
{
    ReaderTransfer t;
    t.reader = reader.name();
    t.lines = int(lines.size());
    // Addressed readers answer in frames, unaddressed ones in lines; the answer shape follows.
    const bool framed = reader.addressed();
    const AnswerShape shape = framed ? AnswerShape::framed() : AnswerShape::line();
    int refused = 0; // lines the reader answered with an invalid schedule or time
    for (const QString& line : lines) {
        // Checked before each line, so a stop leaves the lines already sent in the reader.
        if (m_ctx.StopRequested) {
            t.problem = QStringLiteral("stopped");
            return t;
        }
        std::optional<QByteArray> command;
        if (kind == Kind::Cards) {
            if (const auto card = parseEmployeeLine(line))
                command = addCardCommand(*card);
        } else {
            command = addScheduleCommand(line);
        }
        // A line that yields no command is logged and skipped; it does not make the transfer
        // incomplete, though `reached` then stays below `lines`.
        if (!command) {
            AppendToLog(m_term, line + QStringLiteral(" - not sent: not a line of this list") + CRLF);
            continue;
        }
        // Leftover bytes are dropped first so they cannot be taken for this line's answer.
        m_session.discardInput(reader);
        if (!sendTo(reader, *command)) {
            t.problem = QStringLiteral("the command could not be sent");
            return t;
        }
        const Answer answer = m_session.receive(reader, shape);
        if (answer.bytes.isEmpty()) {
            m_ctx.op.inform(QStringLiteral("Reader did not respond!"));
            t.problem = QStringLiteral("no answer");
            return t;
        }
        // Unaddressed readers refuse with a bare NAK too; the line never reached the list.
        if (framed ? answer.bytes.contains(ctl::NAK) : answer.bytes.startsWith(ctl::NAK)) {
            m_ctx.op.inform(kind == Kind::Cards ? QStringLiteral("Reader did not recognize command.")
                                                : QStringLiteral("Reader did not acknowledge command."));
            t.problem = QStringLiteral("refused");
            return t;
        }
        const QString clean = CleanListAnswer(answer.bytes, framed);
        AppendToLog(
            m_term,
            line + QStringLiteral(" - ") +
                (kind == Kind::Cards ? GetEmployeeDldResponse(clean) : GetScheduleDldResponse(clean)) + CRLF);
        // A cleaned answer starting with 'S', or for schedules with 'T', counts as refused; the
        // loop goes on and the line still counts as reached.
        if (clean.startsWith(QLatin1Char('S')) ||
            (kind == Kind::Schedules && clean.startsWith(QLatin1Char('T'))))
            ++refused;
        ++t.reached;
        if (m_progress)
            m_progress->linesDone(++m_done);
        // An addressed reader gets a confirmation after each answer before the next line; if it
        // cannot be sent, the transfer stops here.
        if (framed && !m_session.acknowledge(reader)) {
            t.problem = QStringLiteral("the confirmation could not be sent");
            return t;
        }
    }
    // A line the reader refused is not in its list: the transfer did not do
    // its job, whatever else went. ("ID Not Added" also answers an ID the
    // reader holds already, so it is no failure.)
    t.complete = refused == 0;
    if (refused > 0)
        t.problem = QStringLiteral("%1 refused by the reader").arg(refused);
    return t;
}

// --- read-back ---------------------------------------------------------------------

bool AccessTransfers::openOutput(const QString& path)
{
    // Any earlier file is closed first; an empty path opens nothing and shows no error.
    m_output.reset();
    if (path.isEmpty())
        return false;
    auto file = std::make_unique<QFile>(path);
    // Opened for appending, so repeated downloads into one file add to what it holds.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append)) {
        m_ctx.op.showError(QString(), file->errorString());
        return false;
    }
    m_output = std::move(file);
    return true;
}

// Without an open file only the log gets the line.
void AccessTransfers::writeOutput(const QString& line)
{
    if (m_output)
        WriteFileLine(m_ctx, m_output, line);
}

void AccessTransfers::ReadListsFromReaders(const QString& path)
{
    // Reads the list of each target reader into the log and the chosen file; every reader served
    // leaves an outcome.
    m_outcomes.clear();
    const LineLock lock(m_session, readiness());
    if (!lock)
        return;
    openOutput(path);
    const qint16 interface = m_ctx.CommSettings.Interface;
    begin(path.isEmpty() ? QStringLiteral("Downloading data....")
                         : QStringLiteral("Downloading data into file - ") + path);
    {
        const auto serve = [&](const ReaderTarget& reader) {
            ReaderTransfer t = readList(reader);
            if (!t.complete)
                AppendToLog(m_term, QStringLiteral("The list of %1 is not complete: %2 entries read (%3).")
                                            .arg(t.reader)
                                            .arg(t.reached)
                                            .arg(t.problem) +
                                        CRLF);
            m_outcomes << t;
        };
        if (interface == TcpIp) {
            serve(ReaderTarget::network());
        } else if (interface == RS232) {
            serve(ReaderTarget::unaddressed());
        } else if (!allReaders) {
            AppendToLog(m_term, QStringLiteral("Downloading access control list from address ") +
                                    QString::number(m_ctx.CurrentReader.Address) + CRLF);
            serve(ReaderTarget::at(m_ctx.CurrentReader.Address));
        } else if (const auto addresses = listAddresses(m_term)) {
            // A stop ends the walk after the current reader; readers after it get no outcome.
            for (const qint16 address : *addresses) {
                AppendToLog(m_term, QStringLiteral("Downloading access control list from address ") +
                                        QString::number(address) + CRLF);
                serve(ReaderTarget::at(address));
                if (m_ctx.StopRequested)
                    break;
            }
        }
    }
    end();
    // Whatever happened, the response box is cleared, the file closed and EndOfList set when the
    // read-out ends.
    m_response.clear();
    m_output.reset();
    EndOfList = true;
}

// "ur" rewinds the list and each "u" asks for the next entry; entries are kept until the END
// marker shows the line end, then parsed, logged and written.
ReaderTransfer AccessTransfers::readList(const ReaderTarget& reader)
{
    ReaderTransfer t;
    t.reader = reader.name();
    const bool framed = reader.addressed();
    m_session.discardInput(reader);
    if (!sendTo(reader, "ur")) {
        t.problem = QStringLiteral("the command could not be sent");
        return t;
    }
    // Only an addressed reader is waited on for the rewind's ACK here; an unaddressed one's ACK is
    // taken in the loop below.
    if (framed) {
        const Answer rewind = m_session.receive(reader, AnswerShape::framed());
        if (!rewind.bytes.contains(ctl::ACK)) {
            m_ctx.op.inform(QStringLiteral("Reader did not respond"));
            t.problem = QStringLiteral("no answer");
            return t;
        }
    }
    // Stays false while the list is read; only a list that reaches END sets it true again.
    EndOfList = false;
    // Whether the reader ends its entries without a line end: an entry that
    // nothing ended but the quiet says so, one whose CR cannot be its
    // schedule says not. Until then only a quiet as long as the whole wait
    // ends an entry without a CR (a reader may pause inside one).
    std::optional<bool> quietForm;
    const auto learnForm = [&](const Answer& answer) {
        // Decided at most once and only for unaddressed readers; later answers cannot change it.
        if (quietForm || framed)
            return;
        if (answer.quietEnd)
            quietForm = true;
        else if (answer.bytes.size() >= 2 && answer.bytes.endsWith('\r') &&
                 quint8(answer.bytes.at(answer.bytes.size() - 2)) < 0x20)
            quietForm = false;
    };
    // Rebuilt for each request, so what learnForm found shapes the next answer on.
    const auto shape = [&] {
        if (framed)
            return AnswerShape::entry(AnswerEnd::Framed, MinEntryId);
        return AnswerShape::entry(AnswerEnd::Line, MinEntryId,
                                  !quietForm   ? WithoutEnd::AtBound
                                  : *quietForm ? WithoutEnd::AtQuiet
                                               : WithoutEnd::Incomplete);
    };
    // The entries wait for END, which shows the reader's line end: an
    // entry's last byte is its schedule and may be a CR or an LF.
    QList<QByteArray> entries;
    // Parses every kept entry with the line end now known; at the first one that does not read as
    // an entry it returns false, with the entries before it already logged, written and counted.
    const auto writeEntries = [&](const QByteArray& lineEnd) {
        for (const QByteArray& answer : std::as_const(entries)) {
            const ListEntry entry = readListEntry(answer, framed, lineEnd);
            if (entry.kind != ListEntry::Entry)
                return false;
            AppendToLog(m_term, entry.line() + CRLF);
            writeOutput(entry.line());
            ++t.reached;
        }
        return true;
    };
    // A list that breaks off keeps what came, read in the line's own form.
    const auto broken = [&](const QString& problem, const QString& shown = {}) {
        // With no END, the unaddressed form is taken to end in CR; entries that do not read that
        // way are dropped before writing.
        const QByteArray usualEnd = framed ? QByteArray() : QByteArray("\r");
        QList<QByteArray> readable;
        for (const QByteArray& answer : std::as_const(entries)) {
            if (readListEntry(answer, framed, usualEnd).kind == ListEntry::Entry)
                readable << answer;
        }
        entries = readable;
        writeEntries(usualEnd);
        if (!shown.isEmpty())
            m_ctx.op.inform(shown);
        t.problem = problem;
        // The transfer returned is incomplete, holding the entries kept and the problem.
        return t;
    };
    // Asks at most MaxListEntries + 1 times: room for MaxListEntries entries plus the END answer.
    for (int asked = 0; asked <= MaxListEntries; ++asked) {
        if (m_ctx.StopRequested)
            return broken(QStringLiteral("stopped"));
        if (!sendTo(reader, "u"))
            return broken(QStringLiteral("the command could not be sent"));
        Answer answer = m_session.receive(reader, shape());
        // An unaddressed reader may confirm the rewind; the entry follows it.
        if (!framed && answer.bytes == AckByte)
            answer = m_session.receive(reader, shape());
        learnForm(answer);
        if (answer.bytes.isEmpty())
            return broken(QStringLiteral("no answer"), QStringLiteral("Reader did not respond!"));
        if (answer.bytes.startsWith(ctl::NAK))
            return broken(QStringLiteral("refused"), QStringLiteral("Reader did not respond"));
        const std::optional<QByteArray> endLineEnd = listEndLineEnd(answer.bytes, framed);
        // Asking again would move on to the next entry: one that is not
        // read would be missing from a list that looks whole.
        const bool entry =
            !endLineEnd && answer.whole() && readListEntry(answer.bytes, framed, {}).kind == ListEntry::Entry;
        if (!endLineEnd && !entry)
            return broken(QStringLiteral("an answer that is not a list entry"),
                          QStringLiteral("Reader did not respond"));
        if (entry) {
            entries << answer.bytes;
            if (m_progress)
                m_progress->linesDone(++m_done);
        }
        // Each answer, END included, is confirmed to an addressed reader before the next request.
        if (framed && !m_session.acknowledge(reader))
            return broken(QStringLiteral("the confirmation could not be sent"));
        if (endLineEnd) {
            // A kept entry that does not read with END's line end stops the read; the entries
            // before it are already written.
            if (!writeEntries(*endLineEnd)) {
                m_ctx.op.inform(QStringLiteral("Reader did not respond"));
                t.problem = QStringLiteral("an answer that is not a list entry");
                return t;
            }
            // Only the unaddressed lines show the end marker.
            if (!framed)
                AppendToLog(m_term, QStringLiteral("END") + CRLF);
            EndOfList = true;
            // A complete read counts as many lines as entries reached.
            t.lines = t.reached;
            t.complete = true;
            return t;
        }
    }
    // No END after the allowed number of requests.
    return broken(QStringLiteral("the list did not end"));
}

void AccessTransfers::ReadSchedule(int number, const QString& path)
{
    m_outcomes.clear();
    const LineLock lock(m_session, readiness());
    if (!lock)
        return;
    openOutput(path);
    // The number goes out as three digits: 7 gives "SR007".
    const QString schNo = QStringLiteral("%1").arg(number, 3, 10, QLatin1Char('0'));
    const qint16 interface = m_ctx.CommSettings.Interface;
    begin(path.isEmpty() ? QStringLiteral("Downloading data....")
                         : QStringLiteral("Downloading data into file - ") + path);
    {
        if (interface == TcpIp) {
            readScheduleFrom(ReaderTarget::network(), schNo);
        } else if (interface == RS232) {
            readScheduleFrom(ReaderTarget::unaddressed(), schNo);
        } else if (!allReaders) {
            readScheduleFrom(ReaderTarget::at(m_ctx.CurrentReader.Address), schNo);
        } else if (const auto addresses = listAddresses(m_term)) {
            // Every address is asked, with no stop check between readers; each leaves its own
            // outcome.
            for (const qint16 address : *addresses)
                readScheduleFrom(ReaderTarget::at(address), schNo);
        }
    }
    end();
    m_response.clear();
    m_output.reset();
}

// Asks one reader for one schedule and records one outcome of a single line, reached only when the
// answer is the seven days' times.
void AccessTransfers::readScheduleFrom(const ReaderTarget& reader, const QString& number)
{
    ReaderTransfer t;
    t.reader = reader.name();
    t.lines = 1;
    const bool framed = reader.addressed();
    m_session.discardInput(reader);
    if (!sendTo(reader, "SR" + number.toLatin1())) {
        t.problem = QStringLiteral("the command could not be sent");
        m_outcomes << t;
        return;
    }
    const Answer answer = m_session.receive(reader, framed ? AnswerShape::framed() : AnswerShape::line());
    // An unaddressed reader's silence falls through to the heading and the "Unable to retrieve"
    // notice instead.
    if (framed && (answer.bytes.isEmpty() || answer.bytes.startsWith(ctl::NAK))) {
        // An addressed reader that does not answer gets a line in the
        // response box; as that box is cleared when the read-out ends, the
        // log keeps the line too.
        const QString line = allReaders ? QStringLiteral("Reader at address ") + address3(reader.address) +
                                              QStringLiteral(" did not respond.")
                                        : QStringLiteral("Reader did not respond!");
        AppendToLog(m_response, line + CRLF);
        AppendToLog(m_term, line + CRLF);
        t.problem = QStringLiteral("no answer");
        m_outcomes << t;
        return;
    }
    if (framed)
        m_session.acknowledge(reader); // the reader waits for it after a data answer
    // Unaddressed, silence is one more answer without a schedule: the
    // heading and "Unable to retrieve schedule." say so.
    const std::optional<QByteArray> body = answerBody(answer.bytes, framed);
    // Anything but the seven days' times (a refusal, noise, a cut answer)
    // would put wrong times into the file.
    const bool schedule = answer.whole() && body && isScheduleBody(*body);
    // Unaddressed readers get -1, which leaves "at address" out of the heading; a refused answer
    // passes an empty body.
    WriteSchToTerm(framed ? reader.address : -1, number, schedule ? *body : QByteArray());
    t.reached = schedule ? 1 : 0;
    t.complete = schedule;
    if (!t.complete)
        t.problem = answer.bytes.isEmpty() ? QStringLiteral("no answer")
                                           : QStringLiteral("no schedule in the answer");
    m_outcomes << t;
}

// The heading goes only to the log; the day lines go to the log and the output file.
void AccessTransfers::WriteSchToTerm(int addr, const QString& schNo, const QByteArray& response)
{
    AppendToLog(m_term, QStringLiteral("Schedule# ") + schNo +
                            (addr < 0 ? QString() : QStringLiteral(" at address ") + QString::number(addr)) +
                            CRLF);
    const QStringList lines = scheduleDayLines(response);
    // No day lines means no schedule: the operator is told and the file gets nothing for this
    // reader.
    if (lines.isEmpty()) {
        m_ctx.op.inform(QStringLiteral("Unable to retrieve schedule. Try again."));
        return;
    }
    for (const QString& line : lines) {
        AppendToLog(m_term, line + CRLF);
        writeOutput(line);
    }
}

// --- purge -------------------------------------------------------------------------

bool AccessTransfers::listIsEmpty(const ReaderTarget& reader)
{
    m_session.discardInput(reader);
    // A failed send counts as a list that is not empty.
    if (!sendTo(reader, "ur") || !sendTo(reader, "u"))
        return false;
    const AnswerShape shape = AnswerShape::entry(AnswerEnd::Line, MinEntryId, WithoutEnd::AtBound);
    Answer answer = m_session.receive(reader, shape);
    // An unaddressed reader may confirm the rewind; the entry follows it.
    if (answer.bytes == AckByte)
        answer = m_session.receive(reader, shape);
    return answer.whole() && listEndLineEnd(answer.bytes, false).has_value();
}

// TCP/IP needs a connection, an RS485 walk over all readers any reader, and every other case the
// serial line with its current reader.
LineLock::Ready AccessTransfers::readiness() const
{
    // A walk over all RS485 readers opens the port without a current reader.
    const qint16 interface = m_ctx.CommSettings.Interface;
    return interface == TcpIp                 ? LineLock::Ready::Connected
           : interface == RS485 && allReaders ? LineLock::Ready::AnyReader
                                              : LineLock::Ready::SerialReader;
}

void AccessTransfers::PurgeLists()
{
    m_outcomes.clear();
    const LineLock lock(m_session, readiness());
    if (!lock)
        return;
    const qint16 interface = m_ctx.CommSettings.Interface;
    // Sends "cd" and judges each reader by its own means: an addressed reader must answer with an
    // ACK, an unaddressed one is read back from the list's start.
    const auto erase = [&](const ReaderTarget& reader) {
        ReaderTransfer t;
        t.reader = reader.name();
        t.lines = 1;
        m_session.discardInput(reader);
        if (!sendTo(reader, "cd")) {
            t.problem = QStringLiteral("the command could not be sent");
            return t;
        }
        // For these readers the purge's result is the list read back, not an answer to "cd".
        if (!reader.addressed()) {
            // These readers do not answer the erase: the list read from its
            // start must be empty.
            t.complete = listIsEmpty(reader);
            t.reached = t.complete ? 1 : 0;
            if (!t.complete) {
                t.problem = QStringLiteral("the erase was not confirmed");
                AppendToLog(m_response,
                            QStringLiteral("The erase was not confirmed by %1.").arg(t.reader) + CRLF);
            }
            return t;
        }
        const Answer answer = m_session.receive(reader, AnswerShape::framed());
        // An ACK anywhere in the framed answer counts as erased; silence or no ACK gives "no
        // answer".
        t.complete = answer.bytes.contains(ctl::ACK);
        t.reached = t.complete ? 1 : 0;
        if (!t.complete)
            t.problem = QStringLiteral("no answer");
        return t;
    };
    if (interface == TcpIp) {
        m_outcomes << erase(ReaderTarget::network());
    } else if (interface == RS232) {
        m_outcomes << erase(ReaderTarget::unaddressed());
    } else if (!allReaders) {
        const ReaderTransfer t = erase(ReaderTarget::at(m_ctx.CurrentReader.Address));
        // A send failure writes nothing to the response box; any other result writes one message,
        // appended without a line end.
        if (t.problem != QLatin1String("the command could not be sent"))
            m_response.append(t.complete ? QStringLiteral("List erased!")
                                         : QStringLiteral("Reader did not respond."));
        m_outcomes << t;
    } else if (const auto addresses = listAddresses(m_response)) {
        for (const qint16 address : *addresses) {
            const ReaderTransfer t = erase(ReaderTarget::at(address));
            // As for one reader, a send failure adds no line; each address gets one line with its
            // three-digit address.
            if (t.problem != QLatin1String("the command could not be sent"))
                AppendToLog(m_response,
                            t.complete ? QStringLiteral("List Erased at address ") + address3(address) + CRLF
                                       : QStringLiteral("Reader at address ") + address3(address) +
                                             QStringLiteral(" did not respond.") + CRLF);
            m_outcomes << t;
        }
    }
}

} // namespace tikora
