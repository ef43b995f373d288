#include "polling/PollEngine.h"

#include "core/AppContext.h"
#include "core/ControlChars.h"
#include "core/Wait.h"
#include "link/LineLock.h"
#include "link/LogFiles.h"
#include "link/NetLink.h"
#include "link/SerialLink.h"
#include "link/TextSink.h"
#include "polling/PollFile.h"
#include "protocol/CleanResponse.h"
#include "protocol/Commands.h"
#include "protocol/Framing.h"

#include <QSqlQuery>

namespace tikora {

namespace {

const QString CrLf = QStringLiteral("\r\n");

QString address3(qint16 address)
{
    return QStringLiteral("%1").arg(address, 3, 10, QLatin1Char('0'));
}

bool hasEnd(const QString& text)
{
    return text.contains(QLatin1String("END"));
}

} // namespace

PollEngine::PollEngine(AppContext& ctx, TextSink& txtTerm, TextSink& txtResponse, PollProgress* progress)
    : m_ctx(ctx), m_term(txtTerm), m_response(txtResponse), m_progress(progress)
{
}

PollEngine::~PollEngine()
{
    closePollFile();
}

bool PollEngine::purgeAvailable() const
{
    return m_ctx.AppSettings.ReaderMode == ModeDC || m_ctx.AppSettings.ReaderMode == ModeSTA;
}

void PollEngine::respond(const QString& line)
{
    AppendToLog(m_response, line + CrLf);
}

void PollEngine::notRespondingLine(qint16 Addr, const QString& failure)
{
    respond(QStringLiteral("Reader at address ") + address3(Addr) + failure);
}

// --- the buttons ---------------------------------------------------------

void PollEngine::Poll()
{
    m_term.clear();
    PollFilePath.clear();
    if (!allReaders && !EnsureLinkReady(m_ctx))
        return;
    runPoll(false);
}

void PollEngine::PollAndPurge()
{
    if (!purgeAvailable())
        return;
    m_term.clear();
    if (m_ctx.op.ask(
            QStringLiteral("WARNING: This command will poll the data and then erase it from the reader "
                           "memory. Continue?"),
            Button::Yes | Button::No, Icon::Warning) != Button::Yes)
        return;
    // A closed port or a missing connection would only fail at the first
    // send: check the link as Poll does.
    if (!allReaders && !EnsureLinkReady(m_ctx))
        return;
    runPoll(true);
}

void PollEngine::Purge()
{
    if (!purgeAvailable())
        return;
    if (m_ctx.op.ask(
            QStringLiteral("WARNING: This command will erase all the transactional data from the reader "
                           "memory. Continue?"),
            Button::Yes | Button::No, Icon::Warning) != Button::Yes)
        return;
    LineLock lock(m_ctx);
    if (!lock) {
        TellLineBusy(m_ctx);
        return;
    }
    m_running = true;
    if (m_ctx.CommSettings.Interface == TcpIp) {
        SendNet(m_ctx, "cl\r\n");
    } else if (EnsurePortOpen(m_ctx)) {
        // STA readers take the erase in their own frame; DC readers unaddressed.
        const QByteArray command = m_ctx.AppSettings.ReaderMode == ModeSTA
                                       ? frameForCurrentReader(m_ctx, "cl")
                                       : frameUnaddressed("cl");
        if (!SendSerial(m_ctx, command))
            respond(QStringLiteral("Unable to send ERASE command."));
    }
    m_running = false;
}

void PollEngine::runPoll(bool purge)
{
    LineLock lock(m_ctx);
    if (!lock) {
        TellLineBusy(m_ctx);
        return;
    }
    m_running = true;
    m_ctx.StopRequested = false;
    m_notErased.clear();
    m_written = 0;
    m_arrived = 0;
    const bool opened = OpenPollFile();
    if (m_progress) {
        m_progress->showProgress(opened ? QStringLiteral("Polling data into file - ") + PollFilePath
                                        : QStringLiteral("Polling data... "));
    }
    runVariant(purge);
    closePollFile();
    importPollFile(!purge);
    m_ctx.StopRequested = true;
    if (m_progress)
        m_progress->hideProgress();
    m_running = false;
    if (!m_notErased.isEmpty()) {
        m_ctx.op.inform(QStringLiteral("Reader data was not erased: ") + m_notErased, Icon::Warning);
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
        PollReader(AnswerDC, purge);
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
    if (PollFilePath.isEmpty() || (requireRecords && m_term.length() == 0))
        return;
    const QString source = m_ctx.AppSettings.DataSource;
    if (source == DataSourcePelto || source == DataSourceGardo) {
        // The import into the companion database reads Clock.txt.
        ConvertPollFile(m_ctx, PollFilePath);
    }
}

// --- the poll file -------------------------------------------------------

bool PollEngine::OpenPollFile()
{
    closePollFile();
    PollFilePath = pollFileFolder(m_ctx) + pollFileName(m_ctx.clock.now().date());
    m_pollFile = openPollFileAt(m_ctx, PollFilePath);
    return m_pollFile != nullptr;
}

void PollEngine::closePollFile()
{
    if (m_pollFile) {
        QString ignored;
        syncToDisk(*m_pollFile, &ignored);
        m_pollFile->close();
        m_pollFile.reset();
    }
}

bool PollEngine::writeRecord(const QString& text)
{
    if (m_pollFile && WriteFileLine(m_ctx, m_pollFile, text)) {
        ++m_written;
        return true;
    }
    m_listingLost = true;
    return false;
}

bool PollEngine::takeRecord(const QByteArray& answer, int kind)
{
    QString text = answerText(answer);
    CleanResponse(m_ctx, text, kind);
    AppendToLog(m_term, text);
    if (hasEnd(text))
        return true;
    writeRecord(text);
    if (m_progress)
        m_progress->recordsArrived(++m_arrived);
    return false;
}

void PollEngine::takeListenedRecord(const QByteArray& answer, int kind)
{
    QString text = answerText(answer);
    CleanResponse(m_ctx, text, kind);
    AppendToLog(m_term, text);
    writeRecord(text);
    if (m_progress)
        m_progress->recordsArrived(++m_arrived);
}

bool PollEngine::mayErase(const QString& reader)
{
    QString why;
    if (m_listingLost)
        why = QStringLiteral("a record could not be written to the poll file.");
    else if (!m_pollFile)
        why = QStringLiteral("the poll file is not open.");
    else if (QString error; !syncToDisk(*m_pollFile, &error))
        why = error;
    if (why.isEmpty())
        return true;
    respond(QStringLiteral("Reader data was not erased: ") + reader + why);
    if (m_notErased.isEmpty())
        m_notErased = why;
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
        PollReader(AnswerSTA, PollAPurge);
        break;
    case RS485:
        if (!allReaders) {
            PollSingleAddr(m_ctx.CurrentReader.Address, PollAPurge);
            break;
        }
        GetRecordset();
        OpenPort(m_ctx);
        for (const ReaderEntry& entry : std::as_const(m_readers)) {
            PollSingleAddr(entry.Address, PollAPurge);
            if (m_ctx.StopRequested)
                break;
        }
        break;
    default:
        PollIReader(PollAPurge);
        break;
    }
}

void PollEngine::PollReader(int PollMsg, bool PollAPurge)
{
    if (!SendSerial(m_ctx, frameUnaddressed("lr")))
        return;
    m_done = false;
    m_listingLost = false;
    do {
        pause(m_ctx.CommSettings.PollDelay);
        if (!SendSerial(m_ctx, frameUnaddressed("l")))
            break;
        const QByteArray answer = ReceiveSerial(m_ctx);
        if (answer.isEmpty()) {
            respond(QStringLiteral("Reader did not respond!"));
            break;
        }
        m_done = takeRecord(answer, PollMsg);
    } while (!m_ctx.StopRequested && !m_done);

    if (PollAPurge && m_done && !m_ctx.StopRequested && mayErase(QString())) {
        if (!SendSerial(m_ctx, frameUnaddressed("cl")))
            respond(QStringLiteral("Unable to send ERASE command."));
    }
}

void PollEngine::PollSingleAddr(qint16 Addr, bool PollAPurge)
{
    m_done = false;
    respond(QStringLiteral("Polling reader at address ") + address3(Addr) + QStringLiteral("..."));
    const QByteArray nak(1, ctl::NAK);
    // A reader the listing could not reach: its line, and on to the next.
    const auto failed = [&](const QByteArray& answer) {
        if (answer.isEmpty()) {
            notRespondingLine(Addr, QStringLiteral(" is not responding."));
            return true;
        }
        if (answer.contains(nak)) {
            notRespondingLine(Addr, QStringLiteral(" did not acknowledge the command."));
            return true;
        }
        return false;
    };

    if (!SendSerial(m_ctx, frameAddressed(Addr, "lr")))
        return;
    if (failed(ReceiveSerial(m_ctx)))
        return;
    m_listingLost = false;
    do {
        pause(m_ctx.CommSettings.PollDelay);
        if (!SendSerial(m_ctx, frameAddressed(Addr, "l")))
            return;
        const QByteArray answer = ReceiveSerial(m_ctx);
        if (failed(answer))
            return;
        m_done = takeRecord(answer, AnswerSTA);
        if (!SendSerial(m_ctx, QByteArray(1, ctl::ACK)))
            return;
    } while (!m_done && !m_ctx.StopRequested);

    if (PollAPurge && !m_ctx.StopRequested && m_done &&
        mayErase(QStringLiteral("reader at address ") + address3(Addr) + QStringLiteral(", "))) {
        if (!SendSerial(m_ctx, frameAddressed(Addr, "cl")))
            respond(QStringLiteral("Unable to send ERASE command."));
    }
}

void PollEngine::PollIReader(bool PollAPurge)
{
    m_done = false;
    m_listingLost = false;
    if (!SendNet(m_ctx, "lr\r\n"))
        return;
    do {
        if (!SendNet(m_ctx, "l\r\n"))
            return;
        for (int attempt = 0; attempt < 2 && !m_ctx.StopRequested; ++attempt) {
            const QByteArray answer = ReceiveNet(m_ctx);
            if (!answer.isEmpty()) {
                m_done = takeRecord(answer, AnswerSTA);
                break;
            }
        }
    } while (!m_done && !m_ctx.StopRequested);

    if (!m_ctx.StopRequested && PollAPurge && mayErase(QString())) {
        if (!SendNet(m_ctx, "cl\r"))
            respond(QStringLiteral("Unable to send ERASE command."));
    }
}

// --- J readers -----------------------------------------------------------

PollEngine::JResult PollEngine::pollJOnce(qint16 Addr)
{
    respond(QStringLiteral("Polling reader at address ") + address3(Addr) + QStringLiteral("..."));
    pause(m_ctx.CommSettings.PollDelay);
    // On RS232 (no address) the question goes unaddressed.
    if (!SendSerial(m_ctx, frameCommand(m_ctx.CommSettings.Interface, Addr, "?")))
        return JResult::SendFailed;
    const QByteArray answer = ReceiveSerial(m_ctx);
    if (answer.isEmpty()) {
        notRespondingLine(Addr, QStringLiteral(" is not responding."));
        return JResult::Done;
    }
    if (answer.contains(ctl::NAK)) {
        notRespondingLine(Addr, QStringLiteral(" did not recognize poll command."));
        return JResult::Done;
    }
    // A NUL says the reader has nothing to report: not shown, still acknowledged.
    if (!answer.contains(ctl::NUL)) {
        QString text = answerText(answer);
        CleanResponse(m_ctx, text, AnswerJ);
        AppendToLog(m_term, text + CrLf);
        writeRecord(text);
        if (m_progress)
            m_progress->recordsArrived(++m_arrived);
    }
    return SendSerial(m_ctx, QByteArray(1, ctl::ACK)) ? JResult::Done : JResult::SendFailed;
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
        if (!EnsurePortOpen(m_ctx))
            return;
        PollJSingleAddress(m_ctx.CurrentReader.Address);
        // An answer that came late is still taken.
        const QByteArray late = ReceiveSerial(m_ctx);
        if (!late.isEmpty() && !late.contains(ctl::NUL))
            takeListenedRecord(late, AnswerJ);
        return;
    }
    if (!allReaders) {
        if (EnsurePortOpen(m_ctx))
            PollJSingleAddress(m_ctx.CurrentReader.Address);
        return;
    }
    // All readers: one exchange per address per cycle, cycle after cycle.
    GetRecordset();
    if (!OpenPort(m_ctx) || m_readers.isEmpty())
        return;
    while (!m_ctx.StopRequested) {
        for (const ReaderEntry& entry : std::as_const(m_readers)) {
            if (pollJOnce(entry.Address) == JResult::SendFailed)
                return;
            if (m_ctx.StopRequested)
                break;
        }
    }
}

// --- readers that send by themselves -------------------------------------

void PollEngine::PollJIReader()
{
    while (!m_ctx.StopRequested) {
        pause(m_ctx.CommSettings.PollDelay);
        const QByteArray answer = ReceiveNet(m_ctx);
        if (!answer.isEmpty())
            takeListenedRecord(answer, AnswerJ);
    }
}

void PollEngine::PollSAIReader()
{
    while (!m_ctx.StopRequested) {
        pause(m_ctx.CommSettings.PollDelay);
        const QByteArray answer = ReceiveNet(m_ctx);
        if (!answer.isEmpty())
            takeListenedRecord(answer, AnswerSA);
    }
}

void PollEngine::PollSASerial()
{
    if (!EnsurePortOpen(m_ctx))
        return;
    while (!m_ctx.StopRequested) {
        pause(m_ctx.CommSettings.PollDelay);
        const QByteArray answer = ReceiveSerial(m_ctx);
        if (!answer.isEmpty())
            takeListenedRecord(answer, AnswerSA);
    }
}

} // namespace tikora
