/*
 * Finds the serial setting and address at which a reader answers, and reprograms a reader's baud
 * rate, data bits and parity, and address. SettingsDetector::run holds the line through a LineLock
 * and opens the port once. It then switches the port through each candidate setting, sending "V"
 * to no address or to each address of a range, until a reply longer than five bytes comes back.
 * DetectReaderSettings wraps run, closing a port that was open and reopening it afterwards.
 * SetReaderLine opens at the reader's current settings and sends the baud, data/parity and address
 * commands in that order. SetLineFromCurrent builds its request from the current settings and
 * typed text.
 */
#include "readers/Detection.h"

#include "core/AppContext.h"
#include "core/ControlChars.h"
#include "core/ReaderAddress.h"
#include "link/PortMessages.h"
#include "link/PortSettings.h"
#include "protocol/Framing.h"
#include "protocol/MaintenanceTexts.h"
#include "readers/LineChoices.h"
#include "session/LineLock.h"
#include "session/ReaderSession.h"

#include <QScopeGuard>

namespace tikora {

namespace {

const QString CrLf = QStringLiteral("\r\n");

QString portLabelOf(const DetectRequest& request)
{
    return request.portLabel.isEmpty() ? QStringLiteral("Com%1").arg(request.port) : request.portLabel;
}

} // namespace

QStringList DetectListEntries()
{
    return {QStringLiteral("Low(300,600,1200,2400)"), QStringLiteral("High(4800,9600,19200)")};
}

// Each rate gets three forms, so Low gives 12 candidates and High gives 9. run tries them from the
// end, so High starts at "19200,e,7,1".
QStringList DetectCandidates(DetectList list)
{
    const QStringList rates =
        list == DetectList::Low
            ? QStringList{QStringLiteral("300"), QStringLiteral("600"), QStringLiteral("1200"),
                          QStringLiteral("2400")}
            : QStringList{QStringLiteral("4800"), QStringLiteral("9600"), QStringLiteral("19200")};
    QStringList candidates;
    for (const QString& rate : rates) {
        candidates << rate + QStringLiteral(",n,8,1") << rate + QStringLiteral(",o,7,1")
                   << rate + QStringLiteral(",e,7,1");
    }
    return candidates;
}

ReaderRequest ProbeRequest()
{
    return {QByteArrayLiteral("V"), AnswerEnd::Quiet};
}

QByteArray ProbeFrame(int address)
{
    return address < 0 ? frameUnaddressed("V") : frameAddressed(qint16(address), "V");
}

// A reply of five bytes or fewer is treated as no answer.
bool ReplyCounts(const QByteArray& reply)
{
    return reply.size() > 5;
}

QString DetectResultText(int port, const QString& settings, int address)
{
    return QStringLiteral("%1,%2,%3").arg(port).arg(settings).arg(address);
}

// The settings text is read by position. "9600,o,7,1" with address -1 gives Baud rate 9600, Data
// Bits 7, Parity Odd and Address None. Any parity letter other than e or o shows None.
QString DetectFoundMessage(const QString& portLabel, const QString& settings, int address)
{
    const QStringList parts = settings.split(QLatin1Char(','));
    const QString parity = parts.value(1);
    QStringList lines;
    lines << QStringLiteral("Port: ") + portLabel;
    lines << QStringLiteral("Baud rate: ") + parts.value(0);
    lines << QStringLiteral("Data Bits: ") + parts.value(2);
    lines << QStringLiteral("Parity: ") + (parity == QLatin1String("e")   ? QStringLiteral("Even")
                                           : parity == QLatin1String("o") ? QStringLiteral("Odd")
                                                                          : QStringLiteral("None"));
    lines << QStringLiteral("Address: ") +
                 (address < 0 ? QStringLiteral("None") : linechoice::addressText(address));
    return lines.join(CrLf);
}

QString DetectProbeText(const DetectRequest& request, const QString& settings, int address)
{
    return QStringLiteral("Trying %1: %2, %3")
        .arg(portLabelOf(request), settings,
             address < 0 ? QStringLiteral("no address")
                         : QStringLiteral("address ") + linechoice::addressText(address));
}

QString DetectFailedMessage(const DetectRequest& request)
{
    QStringList rates;
    QStringList forms;
    const QStringList candidates = DetectCandidates(request.list);
    // In the order tried: from the last candidate down.
    for (auto it = candidates.crbegin(); it != candidates.crend(); ++it) {
        const qsizetype comma = it->indexOf(QLatin1Char(','));
        if (!rates.contains(it->left(comma)))
            rates << it->left(comma);
        if (!forms.contains(it->mid(comma + 1)))
            forms << it->mid(comma + 1);
    }
    // A range of a single address names only that address.
    const QString addresses =
        !request.addressed ? QStringLiteral("no address (tick Address: for readers on RS485)")
        : request.rangeFrom == request.rangeTo
            ? QStringLiteral("address ") + linechoice::addressText(request.rangeFrom)
            : QStringLiteral("addresses %1 to %2")
                  .arg(linechoice::addressText(request.rangeFrom), linechoice::addressText(request.rangeTo));
    return DetectFailedText + CrLf + CrLf +
           QStringLiteral("Tried %1 at %2 baud, each with %3; %4.")
               .arg(portLabelOf(request), rates.join(QStringLiteral(", ")), forms.join(QStringLiteral(", ")),
                    addresses);
}

SettingsDetector::SettingsDetector(ReaderSession& session) : m_session(session), m_ctx(session.ctx()) {}

DetectOutcome SettingsDetector::run(const DetectRequest& request)
{
    DetectOutcome out;
    // A second call while a search is running returns an empty outcome at once.
    if (m_running)
        return out;
    // No probe runs unless the line can be taken, and the lock is held until run returns.
    const LineLock lock(m_session, LineLock::Ready::AsIs);
    if (!lock)
        return out;
    m_running = true;
    m_stop = false;
    // busy records whether setBusy(true) still needs undoing. The find, fail and end-of-loop paths
    // each clear it at most once, and the scope guard clears it only when none of them did.
    bool busy = true;
    m_ctx.op.setBusy(true);
    const auto done = qScopeGuard([&] {
        if (busy)
            m_ctx.op.setBusy(false);
        m_running = false;
    });

    const QStringList candidates = DetectCandidates(request.list);
    QString error;
    // On a failure the port is closed and the error shown, and the outcome carries failed with
    // nothing found.
    const auto fail = [&](const QString& why) {
        busy = false;
        m_ctx.op.setBusy(false);
        m_session.ClosePort();
        out.failed = true;
        m_ctx.op.showError(QString(), why);
    };
    // The port opens directly at the first setting tried, candidates.last(), so the loop's first
    // changeSerialSettings sets what is already set.
    if (!m_session.openSerialAt(request.port, candidates.last(), &error)) {
        fail(error);
        return out;
    }

    // One probe; true when the search is over at this setting.
    const auto probe = [&](const QString& settings, int address) {
        if (beforeProbe)
            beforeProbe(DetectProbeText(request, settings, address));
        const ReaderTarget reader =
            address < 0 ? ReaderTarget::unaddressed() : ReaderTarget::at(qint16(address));
        const std::optional<Answer> answer = m_session.exchange(reader, ProbeRequest());
        ++out.probes;
        if (onProbe)
            onProbe(settings, address);
        if (!answer) {
            // The send has reported why; the search cannot go on.
            out.failed = true;
            m_stop = true;
            return true;
        }
        const QByteArray reply = answer->bytes;
        // A short or empty reply returns m_stop, so a stop flagged during the probe ends the
        // address loop; the outer loop checks m_stop as well.
        if (!ReplyCounts(reply))
            return m_stop;
        // On a find, busy is cleared before the message is shown.
        busy = false;
        m_ctx.op.setBusy(false);
        out.settings = settings;
        out.address = address;
        out.result = DetectResultText(request.port, settings, address);
        out.message = DetectFoundMessage(portLabelOf(request), settings, address);
        m_ctx.op.inform(out.message);
        if (address >= 0)
            m_session.acknowledge(reader); // confirms the version answer
        m_stop = true;
        return true;
    };

    // Settings run from the last candidate down, and for each setting addresses run from rangeFrom
    // upward. High over addresses 1 to 3 therefore makes up to 27 probes.
    for (int index = int(candidates.size()) - 1; index >= 0 && !m_stop; --index) {
        const QString& settings = candidates.at(index);
        if (!m_session.changeSerialSettings(settings, &error)) {
            fail(error);
            return out;
        }
        if (request.addressed) {
            for (int address = request.rangeFrom; address <= request.rangeTo; ++address) {
                if (probe(settings, address))
                    break;
            }
        } else {
            probe(settings, -1);
        }
    }
    m_session.ClosePort();
    // stopped means m_stop ended the search with no find and no failure, rather than every
    // candidate being tried.
    out.stopped = !out.found() && m_stop && !out.failed;
    if (busy) {
        busy = false;
        m_ctx.op.setBusy(false);
    }
    // Both a stopped and an exhausted search without a find or failure report the ports, rates,
    // forms and addresses the search covers.
    if (!out.found() && !out.failed) {
        out.message = DetectFailedMessage(request);
        m_ctx.op.inform(out.message);
    }
    return out;
}

DetectOutcome DetectReaderSettings(ReaderSession& session, const DetectRequest& request,
                                   const std::function<void(const QString& settings, int address)>& onProbe)
{
    // While the line is busy, the operator is told and an empty outcome is returned without
    // touching the port.
    if (session.lineBusy()) {
        session.tellLineBusy();
        return {};
    }
    // An open port is closed so the detector can open it at its own settings, and it is reopened
    // afterwards whatever the outcome.
    const bool wasOpen = session.portOpen();
    if (wasOpen)
        session.ClosePort();
    SettingsDetector detector(session);
    detector.onProbe = onProbe;
    DetectOutcome out = detector.run(request);
    if (wasOpen)
        session.OpenPort();
    return out;
}

QString BaudCommand(const QString& baud)
{
    // The command number is the one-based position in linechoice::baudRates(), so the third entry
    // gives "IB3". A rate that is not in the list gives an empty text, which SetReaderLine
    // refuses.
    const int position = int(linechoice::baudRates().indexOf(baud.trimmed()));
    return position < 0 ? QString() : QStringLiteral("IB%1").arg(position + 1);
}

QString DataParityCommand(int dataParityIndex)
{
    // The indexes follow SetLineFromCurrent: 0 is n8, 1 is e7 and 2 is o7. Any other index gives
    // an empty text.
    switch (dataParityIndex) {
    case 0:
        return QStringLiteral("IBN");
    case 1:
        return QStringLiteral("IBE");
    case 2:
        return QStringLiteral("IBO");
    default:
        return {};
    }
}

QString AddressCommand(int address)
{
    return QStringLiteral("IA") + linechoice::addressText(address);
}

QByteArray SetCommandFrame(int address, const QString& text)
{
    // The body is a NUL marker followed by the Latin-1 text, framed for the address, or
    // unaddressed when the address is below 0.
    const QByteArray body = QByteArray(1, ctl::NUL) + text.toLatin1();
    return address < 0 ? frameUnaddressed(body) : frameAddressed(qint16(address), body);
}

SetLineOutcome SetReaderLine(ReaderSession& session, const SetLineRequest& request)
{
    AppContext& ctx = session.ctx();
    SetLineOutcome out;
    const LineLock lock(session, LineLock::Ready::AsIs);
    if (!lock)
        return out;
    // The port is reopened below at the reader's current settings and closed again at the end.
    session.ClosePort();

    const QString tail = linechoice::tailOf(request.currentDataParity);
    const QString newBaudCommand = BaudCommand(request.newBaud);
    const bool baudChanges = request.currentBaud.trimmed() != request.newBaud.trimmed();
    const bool dataParityChanges = request.newDataParity != request.currentDataParity;
    const bool addressChanges = request.newAddress != request.currentAddress;
    // Everything is checked before the port opens. A changing baud or data/parity needs a command,
    // the current data/parity must give a tail, and each address must be -1 or a reader address.
    if ((baudChanges && newBaudCommand.isEmpty()) ||
        (dataParityChanges && DataParityCommand(request.newDataParity).isEmpty()) || tail.isEmpty() ||
        (request.newAddress != -1 && !isReaderAddress(request.newAddress)) ||
        (request.currentAddress != -1 && !isReaderAddress(request.currentAddress))) {
        ctx.op.showError(QString(), QStringLiteral("Invalid reader settings."));
        return out;
    }

    QString error;
    if (!session.openSerialAt(request.port, request.currentBaud.trimmed() + QLatin1Char(',') + tail,
                              &error)) {
        const QString device = portDevice(ctx, request.port);
        // A leading device name and ": " are stripped so the port message does not name the device
        // twice.
        if (error.startsWith(device + QStringLiteral(": ")))
            error.remove(0, device.size() + 2);
        ctx.op.inform(UnableToOpenPortText(request.port, device, error), Icon::Information);
        return out;
    }
    out.opened = true;

    int address = request.currentAddress;
    // send records every command text. To an unaddressed reader it clears pending input and sends
    // without waiting; to an addressed one it waits for the framed answer and shows any judged
    // answer text.
    const auto send = [&](int to, const QString& text) {
        out.commands << text;
        const ReaderTarget reader = to < 0 ? ReaderTarget::unaddressed() : ReaderTarget::at(qint16(to));
        ReaderRequest command{text.toLatin1(), AnswerEnd::Framed, true};
        command.typed = text;
        if (to < 0) {
            // An unaddressed reader is not asked for an answer.
            session.discardInput(reader);
            return session.send(reader, command);
        }
        const std::optional<Answer> reply = session.exchange(reader, command);
        if (!reply)
            return false; // the send has reported why
        const QString answer = judgeOptionAnswer(answerText(reply->bytes));
        out.answers << answer;
        if (!answer.isEmpty())
            ctx.op.inform(answer);
        return true;
    };
    const auto steps = [&] {
        // The baud command goes out at the old rate. The local port then moves to the new rate
        // with the old data/parity tail, so later commands reach the reader at its new speed.
        if (baudChanges) {
            if (!send(address, newBaudCommand))
                return false;
            if (!session.changeSerialSettings(request.newBaud.trimmed() + QLatin1Char(',') + tail, &error)) {
                ctx.op.showError(QString(), error);
                return false;
            }
        }
        if (dataParityChanges && !send(address, DataParityCommand(request.newDataParity)))
            return false;
        if (addressChanges) {
            // A new address of -1 turns addressing off with ITN, sent to the current address.
            if (request.newAddress < 0)
                return send(address, QStringLiteral("ITN"));
            // A reader without an address is first switched to addressing with ITP, sent
            // unaddressed. It then answers at address 0, so the address command for the new
            // address goes to 0.
            if (address < 0) {
                if (!send(-1, QStringLiteral("ITP")))
                    return false;
                address = 0; // a reader switched to addressing answers to address 0
            }
            return send(address, AddressCommand(request.newAddress));
        }
        return true;
    };
    // completed turns false as soon as one step fails, and no later step is sent.
    out.completed = steps();
    session.ClosePort();
    return out;
}

std::optional<Problem> SetLineFromCurrent(ReaderSession& session, const QString& baud,
                                          const QString& dataParity, const QString& address,
                                          SetLineOutcome* outcome)
{
    const AppContext& ctx = session.ctx();
    const auto refuse = [](const QString& why) { return std::optional<Problem>(Problem::refused(why)); };
    SetLineRequest request;
    request.port = ctx.CommSettings.Port;
    request.currentBaud = linechoice::baudOf(ctx.CommSettings.Settings);
    request.currentDataParity = linechoice::dataParityIndexOf(ctx.CommSettings.Settings);
    // Only n,8,1, e,7,1 and o,7,1 can be reprogrammed; any other current setting is refused before
    // the line is touched.
    if (request.currentDataParity < 0)
        return refuse(QStringLiteral("The current settings %1 are not one of n,8,1, e,7,1 or o,7,1.")
                          .arg(ctx.CommSettings.Settings));
    // A current address outside the reader range counts as no address.
    request.currentAddress = isReaderAddress(ctx.CurrentReader.Address) ? ctx.CurrentReader.Address : -1;
    if (!linechoice::baudRates().contains(baud.trimmed()))
        return refuse(QStringLiteral("Baud rate %1 is not one of %2.")
                          .arg(baud, linechoice::baudRates().join(QStringLiteral(", "))));
    request.newBaud = baud.trimmed();
    const QString dp = dataParity.trimmed().toLower();
    if (dp == QLatin1String("n8"))
        request.newDataParity = 0;
    else if (dp == QLatin1String("e7"))
        request.newDataParity = 1;
    else if (dp == QLatin1String("o7"))
        request.newDataParity = 2;
    else
        return refuse(QStringLiteral("Data bits and parity must be n8, e7 or o7."));
    // "none" in any letter case means no address; anything else must parse as a reader address.
    if (address.trimmed().compare(QLatin1String("none"), Qt::CaseInsensitive) == 0) {
        request.newAddress = -1;
    } else {
        const auto a = parseReaderAddress(address);
        if (!a)
            return refuse(QStringLiteral("The address must be none or %1.").arg(readerAddressRange()));
        request.newAddress = *a;
    }
    const SetLineOutcome out = SetReaderLine(session, request);
    if (outcome)
        *outcome = out;
    // Only a refusal of the typed values is returned. Whether the port opened and the commands
    // completed is left in outcome, when one is given.
    return std::nullopt;
}

} // namespace tikora
