/*
 * Three tikora-cli handlers, each reading its options from run.args, building a request from them
 * and the stored settings, and passing it to one session function (DetectReaderSettings,
 * SetLineFromCurrent or SaveReaderSettings) that does the reader work. Arguments that do not parse
 * end in usage() with exitcode::Usage before the session is called. After the call, the outcome
 * decides between Ok and Failed, with results on run.out and problems on run.err.
 */
#include "cli/ConfigCommands.h"

#include "cli/CliCommands.h"
#include "cli/TerminalOperator.h"
#include "core/AppContext.h"
#include "core/ReaderAddress.h"
#include "readers/Detection.h"
#include "session/ReaderSettings.h"

#include <QRegularExpression>

namespace tikora {

namespace {

// Prints the synopsis or message on the error stream and returns the usage status, so each caller
// can refuse in one return.
int usage(CliRun& run, const char* text)
{
    run.err << text << '\n';
    return exitcode::Usage;
}

} // namespace

int runDetectCommand(CliRun& run)
{
    DetectRequest request;
    // Starts at the stored port, so without --port the detection runs on the configured one.
    request.port = run.ctx.CommSettings.Port;
    QStringList args = run.args;
    while (!args.isEmpty()) {
        const QString word = args.takeFirst();
        bool ok = true;
        if (word == QLatin1String("--low")) {
            request.list = DetectList::Low;
        } else if (word == QLatin1String("--port") && !args.isEmpty()) {
            // A --port with nothing after it falls to the else branch and is refused; a value that
            // is not a number or lies outside 1-16, e.g. "--port 17", sets ok to false.
            request.port = args.takeFirst().toInt(&ok);
            ok = ok && request.port >= 1 && request.port <= 16;
        } else if (word == QLatin1String("--address") && !args.isEmpty()) {
            // FROM-TO with one to three digits on each side: "5-20" gives rangeFrom 5 and rangeTo
            // 20, "20-5" fails the order check below, and "5-1000" fails the pattern.
            static const QRegularExpression range(QStringLiteral(R"(^(\d{1,3})-(\d{1,3})$)"));
            const auto match = range.match(args.takeFirst());
            ok = match.hasMatch();
            if (ok) {
                request.addressed = true;
                request.rangeFrom = match.captured(1).toInt();
                request.rangeTo = match.captured(2).toInt();
                // Only the upper end goes to isReaderAddress; since FROM must not exceed TO, the
                // lower end cannot be larger than it.
                ok = request.rangeFrom <= request.rangeTo && isReaderAddress(request.rangeTo);
            }
        } else {
            ok = false;
        }
        if (!ok)
            return usage(
                run, "Usage: tikora-cli detect [--port 1-16] [--low] [--address FROM-TO] (addresses 0-126)");
    }
    const DetectOutcome outcome = DetectReaderSettings(run.session, request);
    if (!outcome.found())
        return exitcode::Failed;
    run.out << outcome.result << '\n';
    return exitcode::Ok;
}

int runSetLineCommand(CliRun& run)
{
    QString baud;
    QString dataParity;
    QString address;
    QStringList args = run.args;
    // Options come in word-value pairs. An unknown word is put back at the front, and each later
    // pass drops one more value behind it, so the word is left over and the check below refuses
    // the whole line. An odd count also leaves one word over.
    while (args.size() >= 2) {
        const QString word = args.takeFirst();
        const QString value = args.takeFirst();
        if (word == QLatin1String("--baud"))
            baud = value;
        else if (word == QLatin1String("--data-parity"))
            dataParity = value;
        else if (word == QLatin1String("--new-address"))
            address = value;
        else
            args.prepend(word);
    }
    if (!args.isEmpty() || baud.isEmpty() || dataParity.isEmpty() || address.isEmpty())
        return usage(run, "Usage: tikora-cli set-line --baud B --data-parity n8|e7|o7 --new-address A|none");
    SetLineOutcome outcome;
    // Error boxes counted before the call: any box shown while setting the line makes the run
    // Failed, even when the outcome says completed.
    const int errorsBefore = run.op.errorsShown();
    if (const auto refused = SetLineFromCurrent(run.session, baud, dataParity, address, &outcome)) {
        run.err << refused->text << '\n';
        return exitcode::Usage;
    }
    for (const QString& command : std::as_const(outcome.commands))
        run.out << "Sent: " << command << '\n';
    if (outcome.commands.isEmpty())
        run.out << "The reader already has these settings: nothing was sent.\n";
    return outcome.completed && run.op.errorsShown() == errorsBefore ? exitcode::Ok : exitcode::Failed;
}

int runReaderSettingsCommand(CliRun& run)
{
    const char* const synopsis = "Usage: tikora-cli reader-settings [--type kvt|wlx100] [--mode j|dc|sta|sa] "
                                 "[--interface rs232|rs485|tcpip]";
    const AppContext& ctx = run.ctx;
    // Starts from the stored type, mode and interface, so an option left out keeps its current
    // value.
    ReaderSettings chosen{ctx.AppSettings.ReaderType, ctx.AppSettings.ReaderMode, ctx.CommSettings.Interface};
    const QStringList types{QStringLiteral("kvt"), QStringLiteral("wlx100")};
    const QStringList modes{QStringLiteral("j"), QStringLiteral("dc"), QStringLiteral("sta"),
                            QStringLiteral("sa")};
    const QStringList interfaces{QStringLiteral("rs232"), QStringLiteral("rs485"), QStringLiteral("tcpip")};
    QStringList args = run.args;
    while (args.size() >= 2) {
        const QString word = args.takeFirst();
        // Values are lowered, so "--mode STA" matches "sta" and stores its index 2; each setting
        // is kept as the position of its name in the lists above.
        const QString value = args.takeFirst().toLower();
        const auto index = [&](const QStringList& names) { return int(names.indexOf(value)); };
        int* target = word == QLatin1String("--type")        ? &chosen.type
                      : word == QLatin1String("--mode")      ? &chosen.mode
                      : word == QLatin1String("--interface") ? &chosen.interface
                                                             : nullptr;
        // For an unknown word the interface list is searched, but target is null, so the check
        // below still refuses it.
        const int n = word == QLatin1String("--type")   ? index(types)
                      : word == QLatin1String("--mode") ? index(modes)
                                                        : index(interfaces);
        if (!target || n < 0)
            return usage(run, synopsis);
        *target = n;
    }
    if (!args.isEmpty())
        return usage(run, synopsis);
    // As the window offers them; a value already stored stays possible.
    if ((chosen.mode != ctx.AppSettings.ReaderMode && !modeOffered(chosen.type, chosen.mode)) ||
        (chosen.interface != ctx.CommSettings.Interface && !interfaceOffered(chosen.type, chosen.interface)))
        return usage(run, "Mode DC is for KVT readers, TCP/IP for WLX 100 readers.");

    const ReaderSettingsSaved saved = SaveReaderSettings(run.session, chosen);
    if (!saved.stored)
        return exitcode::Failed;
    run.out << "Reader settings: type " << types.at(chosen.type).toUpper() << ", mode "
            << modes.at(chosen.mode).toUpper() << ", interface " << interfaces.at(chosen.interface).toUpper()
            << ".\n";
    // The settings are already stored at this point; the summary is still printed, and the run
    // ends Failed only because the mode was not sent.
    if (!saved.modeSent) {
        run.err << "The settings are stored; the mode command did not reach the reader.\n";
        return exitcode::Failed;
    }
    return exitcode::Ok;
}

} // namespace tikora
