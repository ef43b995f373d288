#include "polling/PollEngine.h"

#include "core/AppContext.h"
#include "core/ControlChars.h"
#include "core/ReaderAddress.h"
#include "core/ReaderTables.h"
#include "core/SharedFile.h"
#include "core/Wait.h"
#include "link/AnswerReader.h"
#include "link/LogFiles.h"
#include "link/PortMessages.h"
#include "link/SerialLink.h"
#include "link/TextSink.h"
#include "polling/NetworkPoll.h"
#include "polling/PollFile.h"
#include "protocol/CleanResponse.h"
#include "protocol/Framing.h"
#include "protocol/ListAnswer.h"
#include "session/Availability.h"
#include "session/Commands.h"
#include "session/LineLock.h"
#include "session/ReaderList.h"
#include "session/ReaderSession.h"

#include <QDir>
#include <QSqlQuery>
#include <optional>

namespace tikora {

namespace {

const QString CrLf = QStringLiteral("\r\n");
// A DC record: twelve digits and at least one character of card data.
constexpr qsizetype ShortestRecord = 13;

QString address3(qint16 address)
{
    return QStringLiteral("%1").arg(address, 3, 10, QLatin1Char('0'));
}

// How a row of the reader list is named, whatever its address holds: the
// label of its target (ReaderTarget::label) for a reader address, and a row
// stored before addresses were checked by its number all the same.
QString rowLabel(qint16 address)
{
    return QStringLiteral("Reader at address ") + address3(address);
}

// What a failed answer says about the reader, after "Reader at address 001 ".
QString failureOf(const Answer& answer, ListAnswer judged)
{
    switch (answer.status) {
    case Answer::Status::Whole:
        // An answer without a line end, too short for a record: it was cut.
        if (answer.quietEnd && judged == ListAnswer::NotRecord && answer.bytes.size() < ShortestRecord)
            return QStringLiteral("sent an incomplete answer.");
        break;
    case Answer::Status::Silent:
        return QStringLiteral("is not responding.");
    case Answer::Status::Incomplete:
        return QStringLiteral("sent an incomplete answer.");
    case Answer::Status::TooLong:
        return QStringLiteral("sent an answer too long to be a record.");
    case Answer::Status::LinkDown:
        return QStringLiteral("cannot be reached: the connection was lost.");
    }
    switch (judged) {
    case ListAnswer::Nak:
        return QStringLiteral("did not acknowledge the command.");
    case ListAnswer::Ack:
        return QStringLiteral("sent an acknowledgement where a record was expected.");
    default:
        return QStringLiteral("sent an answer that is not a record.");
    }
}

// What a failure line says after "Reader at address 001 ", as a reason.
QString readerDid(const QString& failure)
{
    return QStringLiteral("the reader ") + asClause(failure);
}

// Whether the answer to an addressed rewind confirms it.
bool rewoundAck(const Answer& answer)
{
    return answer.status != Answer::Status::Silent && answer.status != Answer::Status::LinkDown &&
           answer.bytes.contains(ctl::ACK) && !answer.bytes.contains(ctl::NAK);
}

// What an answer to the rewind that does not confirm it says about the reader.
QString rewindFailureOf(const Answer& answer)
{
    switch (answer.status) {
    case Answer::Status::Silent:
    case Answer::Status::LinkDown:
        return failureOf(answer, ListAnswer::NotRecord);
    case Answer::Status::Incomplete:
        return QStringLiteral("sent an incomplete answer to the rewind (lr).");
    case Answer::Status::TooLong:
        return QStringLiteral("sent an answer to the rewind (lr) too long to be an acknowledgement.");
    case Answer::Status::Whole:
        break;
    }
    if (answer.bytes.contains(ctl::NAK))
        return QStringLiteral("did not acknowledge the command.");
    return QStringLiteral("sent an answer to the rewind (lr) that is not an acknowledgement.");
}

} // namespace

QString asClause(QString text)
{
    text = text.simplified();
    while (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    if (text.size() > 1 && text.at(0).isUpper() && text.at(1).isLower())
        text[0] = text.at(0).toLower();
    return text;
}

QString outcomeLine(const ReaderPollOutcome& outcome)
{
    QString line = outcome.reader + QStringLiteral(": ") +
                   (outcome.records == 1 ? QStringLiteral("1 record")
                                         : QStringLiteral("%1 records").arg(outcome.records));
    if (!outcome.complete)
        line += QStringLiteral(", poll not complete");
    if (outcome.erase == ReaderPollOutcome::Erase::Erased)
        line += QStringLiteral(", erased");
    else if (outcome.erase == ReaderPollOutcome::Erase::NotErased)
        line += QStringLiteral(", not erased");
    // A reader that answered in the end keeps no reason from its silent start.
    if (!outcome.ok() && !outcome.problem.isEmpty())
        line += QStringLiteral(": ") + outcome.problem;
    return line + QLatin1Char('.');
}

PollEngine::PollEngine(ReaderSession& session, TextSink& txtTerm, TextSink& txtResponse,
                       PollProgress* progress)
    : m_session(session), m_ctx(session.ctx()), m_term(txtTerm), m_response(txtResponse), m_progress(progress)
{
}

PollEngine::~PollEngine()
{
    closePollFile();
}

bool PollEngine::purgeAvailable() const
{
    return !unavailable(ReaderCommand::Purge, CommandState::of(m_ctx));
}

bool PollEngine::allReadersOk() const
{
    if (!m_fileProblem.isEmpty() || m_outcomes.isEmpty() || m_outcomes.size() < m_expectedReaders)
        return false;
    for (const ReaderPollOutcome& o : m_outcomes) {
        if (!o.ok())
            return false;
    }
    return true;
}

void PollEngine::respond(const QString& line)
{
    AppendToLog(m_response, line + CrLf);
}

void PollEngine::noteNotErased(const ReaderPollOutcome& outcome, const QString& why)
{
    // Readers at addresses are named, and network readers polled side by side
    // (their label carries the name); the one reader of a line or connection
    // needs no name.
    const QString addressed = rowLabel(0).chopped(3);
    const QString network = ReaderTarget::network().label();
    m_notErased << (outcome.reader.startsWith(addressed) || outcome.reader.startsWith(network)
                        ? asClause(outcome.reader) + QStringLiteral(": ") + why
                        : why);
}

void PollEngine::notRespondingLine(qint16 Addr, const QString& failure)
{
    respond(rowLabel(Addr) + failure);
}

ReaderPollOutcome& PollEngine::beginOutcome(const QString& reader)
{
    ReaderPollOutcome outcome;
    outcome.reader = reader;
    m_outcomes.append(outcome);
    return m_outcomes.last();
}

QString PollEngine::labelOf(const ReaderTarget& target) const
{
    // A network reader polled beside others goes by its name.
    return target.isNet() && !m_netLabel.isEmpty() ? m_netLabel : target.label();
}

// --- the buttons ---------------------------------------------------------

bool PollEngine::walksOwnLine() const
{
    // The RS485 walk opens the port and the network readers connect each on
    // their own; on RS232, and in DC mode, all readers are the one reader the
    // line leads to, and the line is checked first as for the selected one.
    if (!allReaders)
        return false;
    const qint16 mode = m_ctx.AppSettings.ReaderMode;
    return mode != ModeDC && !(mode == ModeSTA && m_ctx.CommSettings.Interface == RS232);
}

void PollEngine::Poll()
{
    m_importDue = false;
    m_term.clear();
    PollFilePath.clear();
    m_outcomes.clear();
    m_expectedReaders = 1;
    if (!walksOwnLine() && !m_session.EnsureLinkReady())
        return;
    runPoll(false);
}

QString PollEngine::eraseTargetLine() const
{
    const bool chain = allReaders && m_ctx.CommSettings.Interface == RS485;
    if (allReaders && m_ctx.CommSettings.Interface == TcpIp) {
        QStringList names;
        for (const NetReaderRow& row : NetReaderRows(m_ctx).value_or(QList<NetReaderRow>{}))
            names << row.Name;
        return QStringLiteral("\r\nErased: network readers ") + names.join(QStringLiteral(", "));
    }
    return QStringLiteral("\r\nErased: ") + (chain ? ReaderListText(m_ctx) : CurrentReaderText(m_ctx));
}

void PollEngine::PollAndPurge()
{
    m_outcomes.clear();
    m_expectedReaders = 1;
    m_importDue = false;
    if (!purgeAvailable())
        return;
    m_term.clear();
    if (m_ctx.op.ask(
            QStringLiteral("WARNING: This command will poll the data and then erase it from the reader "
                           "memory. Continue?") +
                eraseTargetLine(),
            Button::Yes | Button::No, Icon::Warning, {}, Button::No) != Button::Yes)
        return;
    // A closed port or a missing connection would only fail at the first
    // send: check the link as Poll does.
    if (!walksOwnLine() && !m_session.EnsureLinkReady())
        return;
    runPoll(true);
}

void PollEngine::PollAgreed(bool purge)
{
    m_outcomes.clear();
    m_expectedReaders = 1;
    m_importDue = false;
    m_term.clear();
    if (purge && !purgeAvailable())
        return;
    if (!walksOwnLine() && !m_session.EnsureLinkReady())
        return;
    runPoll(purge);
}

void PollEngine::Purge()
{
    // The import belongs to the poll that wrote the file; an erase reads nothing.
    m_importDue = false;
    m_outcomes.clear();
    m_expectedReaders = 1;
    if (!purgeAvailable())
        return;
    if (m_ctx.op.ask(
            QStringLiteral("WARNING: This command will erase all the transactional data from the reader "
                           "memory. Continue?") +
                eraseTargetLine(),
            Button::Yes | Button::No, Icon::Warning, {}, Button::No) != Button::Yes)
        return;
    const bool tcp = m_ctx.CommSettings.Interface == TcpIp;
    if (m_session.lineBusy()) {
        m_session.tellLineBusy();
        return;
    }
    // The port is made ready before the line is taken (the reader selection may open).
    const bool portReady = !tcp && m_session.EnsurePortOpen();
    LineLock lock(m_session);
    if (!lock) {
        m_session.tellLineBusy();
        return;
    }
    m_running = true;
    bool sent = false;
    if (tcp || portReady) {
        // STA readers take the erase in their own frame; DC readers hear it
        // unaddressed. A network reader takes it with CR LF here.
        ReaderTarget target = m_session.currentTarget();
        if (m_ctx.AppSettings.ReaderMode != ModeSTA)
            target = target.withoutAddress();
        sent = m_session.send(target, ReaderRequest{.text = "cl", .netLineEnd = NetLineEnd::CrLf});
        if (!sent && !tcp)
            respond(QStringLiteral("Unable to send ERASE command."));
    }
    ReaderPollOutcome& outcome = beginOutcome(QStringLiteral("Reader"));
    outcome.complete = sent;
    outcome.erase = sent ? ReaderPollOutcome::Erase::Erased : ReaderPollOutcome::Erase::NotErased;
    if (!sent)
        outcome.problem = QStringLiteral("the erase command could not be sent");
    m_running = false;
}

void PollEngine::runPoll(bool purge)
{
    LineLock lock(m_session);
    if (!lock) {
        m_session.tellLineBusy();
        return;
    }
    m_running = true;
    m_ctx.StopRequested = false;
    m_notErased.clear();
    m_importDue = false;
    m_written = 0;
    m_listingEnded = false;
    m_arrived = 0;
    const bool opened = OpenPollFile();
    if (m_progress) {
        m_progress->showProgress(opened ? QStringLiteral("Polling data into file - ") + PollFilePath
                                        : QStringLiteral("Polling data... "));
    }
    m_fileProblem.clear();
    runVariant(purge);
    pollFileIntact();
    closePollFile();
    importPollFile(!purge);
    m_ctx.StopRequested = true;
    if (m_progress)
        m_progress->hideProgress();
    m_running = false;
    if (!m_fileProblem.isEmpty()) {
        respond(m_fileProblem);
        m_ctx.op.inform(m_fileProblem, Icon::Warning);
    } else if (!m_notErased.isEmpty()) {
        m_ctx.op.inform(QStringLiteral("Reader data was not erased: ") +
                            m_notErased.join(QStringLiteral("; ")) + QLatin1Char('.'),
                        Icon::Warning);
    }
}

void PollEngine::runVariant(bool purge)
{
    const qint16 iface = m_ctx.CommSettings.Interface;
    switch (m_ctx.AppSettings.ReaderMode) {
    case ModeSTA:
        PollSTA(purge);
        break;
    case ModeDC:
        PollReader(AnswerKind::DC, purge);
        break;
    case ModeJ:
        if (iface == TcpIp)
            PollJIReader();
        else
            PollJSerial();
        break;
    case ModeSA:
        if (iface == TcpIp)
            PollSAIReader();
        else
            PollSASerial();
        break;
    default:
        break;
    }
}

void PollEngine::importPollFile(bool requireRecords)
{
    // The caller converts the file and imports it: polling knows nothing of
    // the companion databases.
    m_importDue = m_fileProblem.isEmpty() && !PollFilePath.isEmpty() &&
                  (!requireRecords || m_term.length() > 0 || m_listingEnded || m_written > 0);
}

// --- the poll file -------------------------------------------------------

bool PollEngine::OpenPollFile()
{
    m_last.reset();
    if (m_file != &m_ownFile) {
        PollFilePath = m_file->path();
        return m_file->isOpen();
    }
    closePollFile();
    PollFilePath = pollFileFolder(m_ctx) + pollFileName(m_ctx.clock.now().date());
    return m_ownFile.open(m_ctx, PollFilePath);
}

void PollEngine::shareFile(PollFileWriter& writer)
{
    closePollFile();
    m_file = &writer;
}

void PollEngine::closePollFile()
{
    m_ownFile.close();
}

bool PollEngine::writeRecord(const QString& text)
{
    if (auto written = m_file->write(m_ctx, text)) {
        ++m_written;
        m_last = std::move(written);
        return true;
    }
    m_listingLost = true;
    return false;
}

void PollEngine::takeRecord(const QByteArray& answer, AnswerKind kind)
{
    QString text = answerText(answer);
    CleanResponse(m_ctx, text, kind);
    AppendToLog(m_term, text);
    writeRecord(text);
    if (m_progress)
        m_progress->recordsArrived(++m_arrived);
}

void PollEngine::takeListenedRecord(const QByteArray& answer, AnswerKind kind)
{
    QString text = answerText(answer);
    CleanResponse(m_ctx, text, kind);
    AppendToLog(m_term, text);
    writeRecord(text);
    if (m_progress)
        m_progress->recordsArrived(++m_arrived);
}

void PollEngine::showRejected(const QString& who, const QString& why, const QByteArray& answer)
{
    QString text = answerText(answer);
    CleanResponse(m_ctx, text, AnswerKind::Raw); // into the communications log, as every answer
    text.remove(QLatin1Char('\r'));
    respond(who + QLatin1Char(' ') + why +
            (text.isEmpty() ? QString() : QStringLiteral(" Not taken: ") + text.left(80)));
}

bool PollEngine::mayErase(QString* why)
{
    if (m_listingLost)
        *why = QStringLiteral("a record could not be written to the poll file");
    else if (!m_file->isOpen())
        *why = QStringLiteral("the poll file is not open");
    else if (QString error; !m_file->sync(&error))
        *why = asClause(error);
    else if (!pollFileIntact())
        *why = QStringLiteral("the poll file was changed by another program during the poll");
    return why->isEmpty();
}

bool PollEngine::pollFileIntact()
{
    if (!m_fileProblem.isEmpty())
        return false;
    if (m_file->intact(m_last))
        return true;
    m_fileProblem = QStringLiteral("The poll file %1 was changed by another program during the poll; "
                                   "the reader was not erased and nothing was imported. Its records are "
                                   "still in the reader: poll it again.")
                        .arg(QDir::toNativeSeparators(PollFilePath));
    return false;
}

// --- stand-alone and data-collector readers ------------------------------

bool PollEngine::GetRecordset()
{
    m_readers.clear();
    QSqlQuery query(m_ctx.SettingsDb.db());
    if (!query.exec(QStringLiteral("SELECT * FROM \"Reader\" ORDER BY \"Address\"")))
        return false;
    while (query.next())
        m_readers.append({query.value(0).toString(), static_cast<qint16>(query.value(1).toInt())});
    return true;
}

void PollEngine::PollSTA(bool PollAPurge)
{
    switch (m_ctx.CommSettings.Interface) {
    case RS232:
        PollReader(AnswerKind::STA, PollAPurge);
        break;
    case RS485:
        if (!allReaders) {
            PollSingleAddr(m_ctx.CurrentReader.Address, PollAPurge);
            break;
        }
        GetRecordset();
        m_expectedReaders = int(m_readers.size());
        if (m_readers.isEmpty()) {
            respond(QStringLiteral("The reader list is empty: there is no reader to poll."));
            break;
        }
        if (!m_session.OpenPort()) {
            m_ctx.op.inform(UnableToOpenPortText(m_ctx, m_session.serial()), Icon::Information);
            break;
        }
        for (const ReaderEntry& entry : std::as_const(m_readers)) {
            PollSingleAddr(entry.Address, PollAPurge);
            if (m_ctx.StopRequested)
                break;
        }
        // Readers the walk did not reach appear in the summary as such.
        for (qsizetype i = m_outcomes.size(); i < m_readers.size(); ++i) {
            ReaderPollOutcome& skipped = beginOutcome(rowLabel(m_readers.at(i).Address));
            skipped.problem = QStringLiteral("the poll was stopped before this reader");
            if (PollAPurge)
                skipped.erase = ReaderPollOutcome::Erase::NotErased;
        }
        break;
    default:
        if (allReaders)
            PollNetworkReaders(PollAPurge);
        else
            PollIReader(PollAPurge);
        break;
    }
}

void PollEngine::PollNetworkReaders(bool PollAPurge)
{
    const auto rows = NetReaderRows(m_ctx);
    m_expectedReaders = rows ? int(rows->size()) : 1;
    if (!rows || rows->isEmpty()) {
        respond(QStringLiteral("The network reader list is empty: there is no reader to poll."));
        return;
    }
    NetworkPoll network(m_ctx, m_term, m_response, m_progress);
    if (netObserver) {
        QStringList names;
        for (const NetReaderRow& row : *rows)
            names << row.Name;
        netObserver->readersAsked(names);
        network.onStateChanged([this](int index, const NetworkPoll::ReaderState& state) {
            netObserver->readerChanged(index, state);
        });
    }
    network.start(*rows, PollAPurge, *m_file);
    network.wait();
    for (const ReaderPollOutcome& outcome : network.outcomes()) {
        m_outcomes << outcome;
        m_written += outcome.records;
        m_listingEnded = m_listingEnded || outcome.complete;
        if (outcome.erase == ReaderPollOutcome::Erase::NotErased)
            noteNotErased(outcome, outcome.problem);
    }
}

bool PollEngine::sendListCommand(const ReaderTarget& target, const QByteArray& command)
{
    // A network reader takes the listing commands with CR LF.
    return m_session.send(target, ReaderRequest{.text = command, .netLineEnd = NetLineEnd::CrLf});
}

Answer PollEngine::receiveListAnswer(const ReaderTarget& target, WithoutEnd withoutEnd)
{
    return m_session.receive(target,
                             target.addressed() ? AnswerShape::framed() : AnswerShape::record(withoutEnd));
}

PollEngine::ListingEnd PollEngine::readListing(const ReaderTarget& target, AnswerKind kind, QString* why)
{
    const bool framed = target.addressed();
    const QString who = labelOf(target);
    const auto discard = [&] { m_session.discardInput(target); };
    const auto pending = [&] { return m_session.hasPendingInput(target); };

    m_listingLost = false;
    // Whatever waits on the line belongs to an earlier exchange.
    discard();
    if (!sendListCommand(target, "lr"))
        return ListingEnd::SendFailed;
    if (framed) {
        // An addressed reader confirms the rewind; this tells a missing or
        // refusing reader before any record is asked for. Any answer that
        // holds the ACK confirms it (bare, framed, with noise around it);
        // another answer is asked again like a record.
        for (int tries = 0;; ++tries) {
            const Answer rewound = receiveListAnswer(target, WithoutEnd::Incomplete);
            if (rewoundAck(rewound))
                break;
            if (m_ctx.StopRequested)
                return ListingEnd::Stopped;
            const QString failure = rewindFailureOf(rewound);
            // Silence and a refusal end the reader's poll at once, as on "l".
            if (rewound.status == Answer::Status::Silent || rewound.status == Answer::Status::LinkDown ||
                rewound.bytes.contains(ctl::NAK)) {
                *why = failure;
                return ListingEnd::Broken;
            }
            if (tries >= ListingRetries) {
                showRejected(who, failure, rewound.bytes);
                *why = failure;
                return ListingEnd::Broken;
            }
            showRejected(
                who, failure + QStringLiteral(" Asking again (%1 of %2).").arg(tries + 1).arg(ListingRetries),
                rewound.bytes);
            discard();
            if (!sendListCommand(target, "lr"))
                return ListingEnd::SendFailed;
        }
    }

    // The records taken so far, to check them when a rewind reads them again.
    QList<QByteArray> taken;
    qsizetype checking = -1; // the record read again next, while checking after a rewind
    int failures = 0;
    // Whether this reader ends its answers without a line end (the line goes
    // quiet), as its first record or END showed. A reader keeps its form: an
    // answer in the other form was cut. Until it is known, only a quiet as
    // long as the whole wait ends an answer that has no line end.
    std::optional<bool> quietForm;
    const auto withoutEnd = [&] {
        return !quietForm ? WithoutEnd::AtBound : *quietForm ? WithoutEnd::AtQuiet : WithoutEnd::Incomplete;
    };
    for (;;) {
        if (m_ctx.StopRequested)
            return ListingEnd::Stopped;
        if (taken.size() >= MaxListingRecords) {
            *why = QStringLiteral("sent more records than a reader holds.");
            return ListingEnd::Broken;
        }
        // An addressed reader repeats an unconfirmed record, so anything
        // waiting is stale. Unaddressed and network answers come in order: an
        // answer already on its way (two records in one segment) is taken
        // before anything more is asked.
        if (framed || !pending()) {
            if (framed)
                discard();
            if (!sendListCommand(target, "l"))
                return ListingEnd::SendFailed;
        }
        const Answer answer = receiveListAnswer(target, withoutEnd());
        if (!answer.whole() && m_ctx.StopRequested)
            return ListingEnd::Stopped;
        ListAnswer judged =
            answer.whole() ? judgeListAnswer(answer.bytes, framed, kind) : ListAnswer::NotRecord;
        bool cut = false;
        if (judged == ListAnswer::Record || judged == ListAnswer::End) {
            if (!quietForm)
                quietForm = answer.quietEnd;
            cut = *quietForm != answer.quietEnd;
            if (cut)
                judged = ListAnswer::NotRecord;
        }
        if (answer.whole() && judged == ListAnswer::Record) {
            if (checking >= 0) {
                if (answer.bytes != taken.at(checking)) {
                    *why = QStringLiteral("changed its records while it was polled.");
                    return ListingEnd::Broken;
                }
                if (++checking == taken.size())
                    checking = -1;
            } else {
                takeRecord(answer.bytes, kind);
                taken.append(answer.bytes);
            }
            if (framed && !m_session.acknowledge(target))
                return ListingEnd::SendFailed;
            continue;
        }
        if (answer.whole() && judged == ListAnswer::End) {
            if (checking >= 0) {
                *why = QStringLiteral("holds fewer records than when the poll started.");
                return ListingEnd::Broken;
            }
            // The end marker is no record: the per-reader summary tells how
            // the listing ended, and a column of bare "END" lines would read
            // as the outcome.
            m_listingEnded = true;
            if (framed)
                m_session.acknowledge(target); // the reader waits for it after any data answer
            return ListingEnd::Complete;
        }

        // Not a record: never written as one. Retried a few times; each try
        // is told with its number, the last by the reader's summary line.
        const QString failure =
            cut ? QStringLiteral("sent an incomplete answer.") : failureOf(answer, judged);
        if (answer.status == Answer::Status::LinkDown || ++failures > ListingRetries) {
            if (!answer.bytes.isEmpty())
                showRejected(who, failure, answer.bytes);
            *why = failure;
            return ListingEnd::Broken;
        }
        showRejected(who,
                     failure + QStringLiteral(" Asking again (%1 of %2).").arg(failures).arg(ListingRetries),
                     answer.bytes);
        if (!framed && answer.whole() && judged == ListAnswer::Ack)
            continue; // an unaddressed reader that confirms the rewind: its record follows
        if (!framed) {
            // Unaddressed readers move on at every "l": read the listing
            // again from the start and check the records already taken.
            discard();
            if (!sendListCommand(target, "lr"))
                return ListingEnd::SendFailed;
            if (!taken.isEmpty())
                checking = 0;
        }
    }
}

void PollEngine::finishListing(ListingEnd end, const QString& why, bool purge, const ReaderTarget& target)
{
    ReaderPollOutcome& outcome = m_outcomes.last();
    outcome.records = m_written - outcome.records; // it held the count at the start
    switch (end) {
    case ListingEnd::Complete:
        outcome.complete = true;
        break;
    case ListingEnd::Stopped:
        outcome.problem = QStringLiteral("the poll was stopped before the listing ended");
        break;
    case ListingEnd::Broken:
        outcome.problem = readerDid(why);
        if (target.addressed())
            respond(outcome.reader + QLatin1Char(' ') + why);
        else if (why == QLatin1String("is not responding.") && m_netLabel.isEmpty())
            respond(QStringLiteral("Reader did not respond!"));
        else
            respond(outcome.reader + QLatin1Char(' ') + why);
        break;
    case ListingEnd::SendFailed:
        outcome.problem = QStringLiteral("a command could not be sent");
        break;
    }
    if (!purge)
        return;
    QString notErased;
    switch (end) {
    case ListingEnd::Complete:
        if (m_ctx.StopRequested)
            notErased = QStringLiteral("the poll was stopped");
        else
            mayErase(&notErased);
        break;
    case ListingEnd::Broken:
    case ListingEnd::Stopped:
    case ListingEnd::SendFailed:
        notErased = outcome.problem;
        break;
    }
    if (notErased.isEmpty()) {
        // After a listing a network reader takes the erase with CR alone.
        if (m_session.send(target, ReaderRequest{.text = "cl"})) {
            outcome.erase = ReaderPollOutcome::Erase::Erased;
            return;
        }
        respond(QStringLiteral("Unable to send ERASE command."));
        notErased = QStringLiteral("the erase command could not be sent");
    }
    outcome.erase = ReaderPollOutcome::Erase::NotErased;
    if (outcome.problem.isEmpty())
        outcome.problem = notErased;
    noteNotErased(outcome, notErased);
}

void PollEngine::PollReader(AnswerKind PollMsg, bool PollAPurge)
{
    m_done = false;
    // DC readers, and STA on RS232, are polled unaddressed (on RS485 every
    // reader of the line hears it).
    const ReaderTarget target = ReaderTarget::unaddressed();
    ReaderPollOutcome& outcome = beginOutcome(labelOf(target));
    outcome.records = m_written;
    QString why;
    const ListingEnd end = readListing(target, PollMsg, &why);
    m_done = end == ListingEnd::Complete;
    finishListing(end, why, PollAPurge, target);
}

void PollEngine::PollSingleAddr(qint16 Addr, bool PollAPurge)
{
    m_done = false;
    respond(QStringLiteral("Polling reader at address ") + address3(Addr) + QStringLiteral("..."));
    ReaderPollOutcome& outcome = beginOutcome(rowLabel(Addr));
    outcome.records = m_written;
    if (!isReaderAddress(Addr)) {
        // Framed, it would reach another reader: a row of the list that was
        // stored before addresses were checked.
        outcome.records = 0;
        outcome.problem = QStringLiteral("the address is not from %1").arg(readerAddressRange());
        notRespondingLine(Addr, QStringLiteral(" cannot be polled: ") + outcome.problem + QLatin1Char('.'));
        if (PollAPurge) {
            outcome.erase = ReaderPollOutcome::Erase::NotErased;
            noteNotErased(outcome, outcome.problem);
        }
        return;
    }
    const ReaderTarget target = ReaderTarget::at(Addr);
    QString why;
    const ListingEnd end = readListing(target, AnswerKind::STA, &why);
    m_done = end == ListingEnd::Complete;
    finishListing(end, why, PollAPurge, target);
}

void PollEngine::PollIReader(bool PollAPurge)
{
    m_done = false;
    const ReaderTarget target = ReaderTarget::network();
    ReaderPollOutcome& outcome = beginOutcome(labelOf(target));
    outcome.records = m_written;
    QString why;
    const ListingEnd end = readListing(target, AnswerKind::STA, &why);
    m_done = end == ListingEnd::Complete;
    finishListing(end, why, PollAPurge, target);
}

ReaderPollOutcome PollEngine::pollNetworkReader(const QString& label, bool purge)
{
    m_outcomes.clear();
    m_notErased.clear();
    m_fileProblem.clear();
    m_written = 0;
    m_arrived = 0;
    m_listingEnded = false;
    m_expectedReaders = 1;
    m_netLabel = label;
    LineLock lock(m_session);
    if (!lock) {
        ReaderPollOutcome busy;
        busy.reader = label;
        busy.problem = QStringLiteral("the connection is in use");
        return busy;
    }
    m_running = true;
    OpenPollFile();
    PollIReader(purge);
    m_running = false;
    ReaderPollOutcome outcome = m_outcomes.value(0);
    if (!m_fileProblem.isEmpty() && outcome.problem.isEmpty())
        outcome.problem = QStringLiteral("the poll file was changed by another program during the poll");
    return outcome;
}

// --- J readers -----------------------------------------------------------

PollEngine::JResult PollEngine::pollJOnce(qint16 Addr)
{
    respond(QStringLiteral("Polling reader at address ") + address3(Addr) + QStringLiteral("..."));
    pause(m_ctx.CommSettings.PollDelay);
    // On RS232 (no address) the question goes unaddressed.
    const ReaderTarget target = m_ctx.CommSettings.Interface == RS485 && Addr != NoAddress
                                    ? ReaderTarget::at(Addr)
                                    : ReaderTarget::unaddressed();
    // A card read that was not confirmed stays in the reader: a late answer
    // waiting here is dropped (the exchange drops what waits) and offered
    // again. An addressed question is answered in a frame, an unaddressed
    // one by a line.
    const std::optional<Answer> exchanged = m_session.exchange(target, ReaderRequest{.text = "?"});
    if (!exchanged)
        return JResult::SendFailed;
    const Answer& answer = *exchanged;
    const bool framed = target.addressed();
    if (answer.status == Answer::Status::Silent) {
        notRespondingLine(Addr, QStringLiteral(" is not responding."));
        return JResult::Done;
    }
    if (!answer.whole()) {
        if (!m_ctx.StopRequested)
            showRejected(rowLabel(Addr), failureOf(answer, ListAnswer::NotRecord), answer.bytes);
        return answer.status == Answer::Status::LinkDown ? JResult::SendFailed : JResult::Done;
    }
    if (!m_outcomes.isEmpty())
        m_outcomes.last().complete = true; // the reader answers
    // Nothing to report: a NUL, framed or bare as some readers send it, or a
    // bare ACK. Not shown, still acknowledged.
    if (answer.bytes == QByteArray(1, ctl::NUL) || answer.bytes == QByteArray(1, ctl::ACK))
        return m_session.acknowledge(target) ? JResult::Done : JResult::SendFailed;
    const auto body = answerBody(answer.bytes, framed);
    if (answer.bytes == QByteArray(1, ctl::NAK) || (body && body->contains(ctl::NAK))) {
        notRespondingLine(Addr, QStringLiteral(" did not recognize poll command."));
        return JResult::Done;
    }
    if (!body) {
        // Not one clean frame: not acknowledged, so the reader offers the read again.
        showRejected(rowLabel(Addr), QStringLiteral("sent an answer that is not a card read."), answer.bytes);
        return JResult::Done;
    }
    // A NUL says the reader has nothing to report: not shown, still acknowledged.
    if (!body->contains(ctl::NUL)) {
        QString text = answerText(*body);
        CleanResponse(m_ctx, text, AnswerKind::J);
        AppendToLog(m_term, text + CrLf);
        writeRecord(text);
        if (!m_outcomes.isEmpty())
            ++m_outcomes.last().records;
        if (m_progress)
            m_progress->recordsArrived(++m_arrived);
    }
    return m_session.acknowledge(target) ? JResult::Done : JResult::SendFailed;
}

void PollEngine::PollJSingleAddress(qint16 Addr)
{
    do {
        if (pollJOnce(Addr) == JResult::SendFailed)
            return;
    } while (!m_ctx.StopRequested);
}

void PollEngine::PollJSerial()
{
    if (m_ctx.CommSettings.Interface == RS232) {
        if (!m_session.EnsurePortOpen())
            return;
        beginOutcome(ReaderTarget::unaddressed().label()).problem =
            QStringLiteral("the reader did not respond");
        PollJSingleAddress(m_ctx.CurrentReader.Address);
        return;
    }
    if (!allReaders) {
        if (m_session.EnsurePortOpen()) {
            beginOutcome(rowLabel(m_ctx.CurrentReader.Address)).problem =
                QStringLiteral("the reader did not respond");
            PollJSingleAddress(m_ctx.CurrentReader.Address);
        }
        return;
    }
    // All readers: one exchange per address per cycle, cycle after cycle.
    GetRecordset();
    m_expectedReaders = int(m_readers.size());
    if (!m_session.OpenPort() || m_readers.isEmpty())
        return;
    QList<ReaderPollOutcome> outcomes;
    for (const ReaderEntry& entry : std::as_const(m_readers)) {
        ReaderPollOutcome o;
        o.reader = rowLabel(entry.Address);
        o.problem = QStringLiteral("the reader did not respond");
        outcomes << o;
    }
    while (!m_ctx.StopRequested) {
        for (qsizetype i = 0; i < m_readers.size(); ++i) {
            // Each reader's answers count towards its own entry.
            m_outcomes.append(outcomes.at(i));
            const JResult result = pollJOnce(m_readers.at(i).Address);
            outcomes[i] = m_outcomes.takeLast();
            if (result == JResult::SendFailed) {
                m_outcomes << outcomes;
                return;
            }
            if (m_ctx.StopRequested)
                break;
        }
    }
    m_outcomes << outcomes;
}

// --- readers that send by themselves -------------------------------------

void PollEngine::listen(const ReaderTarget& target, AnswerKind kind)
{
    ReaderPollOutcome& outcome = beginOutcome(labelOf(target));
    outcome.complete = true;
    const QString who = outcome.reader;
    while (!m_ctx.StopRequested) {
        pause(m_ctx.CommSettings.PollDelay);
        const Answer answer = m_session.receive(target, AnswerShape::line());
        if (answer.whole()) {
            const auto body = answerBody(answer.bytes, false);
            if (body && !body->isEmpty()) {
                takeListenedRecord(answer.bytes, kind);
                ++m_outcomes.last().records;
            }
            continue;
        }
        if (answer.status == Answer::Status::Silent || m_ctx.StopRequested)
            continue;
        showRejected(who, failureOf(answer, ListAnswer::NotRecord), answer.bytes);
        if (answer.status == Answer::Status::LinkDown) {
            m_outcomes.last().complete = false;
            m_outcomes.last().problem = readerDid(failureOf(answer, ListAnswer::NotRecord));
            return;
        }
    }
}

void PollEngine::PollJIReader()
{
    listen(ReaderTarget::network(), AnswerKind::J);
}

void PollEngine::PollSAIReader()
{
    listen(ReaderTarget::network(), AnswerKind::SA);
}

void PollEngine::PollSASerial()
{
    if (!m_session.EnsurePortOpen())
        return;
    listen(ReaderTarget::unaddressed(), AnswerKind::SA);
}

} // namespace tikora
