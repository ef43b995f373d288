#include "cli/ConfigCommands.h"

#include "cli/CliCommands.h"
#include "cli/TerminalOperator.h"
#include "config/Detection.h"
#include "core/AppContext.h"

#include <QRegularExpression>

namespace tikora {

namespace {

int usage(CliRun& run, const char* text)
{
    run.err << text << '\n';
    return exitcode::Usage;
}

} // namespace

int runDetectCommand(CliRun& run)
{
    DetectRequest request;
    request.port = run.ctx.CommSettings.Port;
    QStringList args = run.args;
    while (!args.isEmpty()) {
        const QString word = args.takeFirst();
        bool ok = true;
        if (word == QLatin1String("--low")) {
            request.list = DetectLow;
        } else if (word == QLatin1String("--port") && !args.isEmpty()) {
            request.port = args.takeFirst().toInt(&ok);
            ok = ok && request.port >= 1 && request.port <= 16;
        } else if (word == QLatin1String("--address") && !args.isEmpty()) {
            static const QRegularExpression range(QStringLiteral(R"(^(\d{1,3})-(\d{1,3})$)"));
            const auto match = range.match(args.takeFirst());
            ok = match.hasMatch();
            if (ok) {
                request.addressed = true;
                request.rangeFrom = match.captured(1).toInt();
                request.rangeTo = match.captured(2).toInt();
                ok = request.rangeFrom <= request.rangeTo && request.rangeTo <= 126;
            }
        } else {
            ok = false;
        }
        if (!ok)
            return usage(
                run, "Usage: tikora-cli detect [--port 1-16] [--low] [--address FROM-TO] (addresses 0-126)");
    }
    const DetectOutcome outcome = DetectReaderSettings(run.ctx, request);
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
    QString error;
    const int errorsBefore = run.op.errorsShown();
    if (!SetLineFromCurrent(run.ctx, baud, dataParity, address, &outcome, &error)) {
        run.err << error << '\n';
        return exitcode::Usage;
    }
    for (const QString& command : std::as_const(outcome.commands))
        run.out << "Sent: " << command << '\n';
    if (outcome.commands.isEmpty())
        run.out << "The reader already has these settings: nothing was sent.\n";
    return outcome.completed && run.op.errorsShown() == errorsBefore ? exitcode::Ok : exitcode::Failed;
}

} // namespace tikora
