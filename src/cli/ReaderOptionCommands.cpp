/*
 * Runs the option, option --list, get-time and set-time commands against the run's reader session.
 * option checks the name against the option rows, offering the three nearest by edit distance when
 * it is none. It then checks the word count, reads a secret value from standard input, sends the
 * row and offers a changed login. The clock commands strip their flags, refuse --all-readers when
 * the command state makes it unavailable, and print one line per reader report, failing when any
 * reader falls short.
 */
#include "cli/ReaderOptionCommands.h"

#include "cli/CliCommands.h"
#include "cli/TerminalOperator.h"
#include "core/AppContext.h"
#include "options/ClockSync.h"
#include "options/NetReaderLogin.h"
#include "options/OptionSend.h"
#include "protocol/OptionCommands.h"
#include "session/Availability.h"
#include "session/Commands.h"
#include "session/ReaderSession.h"

#include <QTextStream>
#include <algorithm>
#include <cstdio>

namespace tikora {

namespace {

// Prints the text on standard error and gives the usage exit code, so each caller can return the
// result directly.
int usage(CliRun& run, const QString& text)
{
    run.err << text << '\n';
    return exitcode::Usage;
}

// Removes only the first occurrence; a repeated flag stays in the list, so the caller's emptiness
// check then refuses it as a usage error.
bool takeFlag(QStringList& args, const QString& flag)
{
    const qsizetype at = args.indexOf(flag);
    if (at < 0)
        return false;
    args.removeAt(at);
    return true;
}

// The value hint of a row for option --list; empty means the row takes no value. A secret Login
// row asks for '-' because its value is read from standard input.
QString valueKind(const OptionRow& row)
{
    switch (row.value) {
    case OptionValue::None:
        return {};
    case OptionValue::Length:
    case OptionValue::Seconds:
        return QStringLiteral("0-99");
    case OptionValue::MaxBarsDigit:
        return QStringLiteral("0-9");
    case OptionValue::MaxBarsTwo:
        return QStringLiteral("0-99 as typed");
    case OptionValue::Character:
        return QStringLiteral("None|Space|Backspace|Tab|\"Carriage Return\"|CHARACTER");
    case OptionValue::RelayGreen:
        return QStringLiteral("1-99");
    case OptionValue::TimeMessage:
        return QStringLiteral("HHMM");
    case OptionValue::KvtMessage:
        return QStringLiteral("TEXT (up to 8)");
    case OptionValue::LineMessage:
        return QStringLiteral("TEXT");
    case OptionValue::BlinkSeconds:
        return QStringLiteral("1-15");
    case OptionValue::IdSize:
        return QStringLiteral("4-40");
    case OptionValue::IpAddress:
        return QStringLiteral("IPv4 address");
    case OptionValue::Login:
        return row.secret ? QStringLiteral("- (read from standard input)") : QStringLiteral("TEXT (1-19)");
    case OptionValue::Timeout:
        return QStringLiteral("seconds");
    }
    return {};
}

// Two lines per row: the name, with VALUE when it takes one, then the window and tab, trimmed
// caption and value hint, e.g. a Seconds row ends in "(0-99)".
int listRows(CliRun& run)
{
    for (const OptionRow& row : OptionRows()) {
        QString where = row.window;
        if (!row.tab.isEmpty())
            where += QStringLiteral(" / ") + row.tab;
        run.out << row.name;
        const QString value = valueKind(row);
        if (!value.isEmpty())
            run.out << " VALUE";
        run.out << "\n    " << where << ": " << row.caption.trimmed();
        if (!value.isEmpty())
            run.out << " (" << value << ")";
        run.out << '\n';
    }
    return exitcode::Ok;
}

// Edit distance between two names, case ignored.
qsizetype distance(const QString& a, const QString& b)
{
    // A single row of the dynamic-programming table: row[j] holds the distance from the first i
    // characters of a to the first j of b, and diagonal keeps the previous row's row[j-1]. "pol"
    // against "Poll" gives 1, one insertion.
    QList<qsizetype> row(b.size() + 1);
    for (qsizetype j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (qsizetype i = 1; i <= a.size(); ++i) {
        qsizetype diagonal = row[0];
        row[0] = i;
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const qsizetype above = row[j];
            const bool same = a[i - 1].toLower() == b[j - 1].toLower();
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

} // namespace

// A name that is no row is never sent: raw text goes through send.
std::optional<QString> optionNameRefusal(const QStringList& args)
{
    if (args.isEmpty())
        return QStringLiteral("Usage: tikora-cli option NAME [VALUE] | option --list");
    const QString name = args.first();
    if (FindOptionRow(name))
        return std::nullopt;
    QList<std::pair<qsizetype, QString>> ranked;
    for (const OptionRow& row : OptionRows())
        ranked.append({distance(name, row.name), row.name});
    // Stable, so names at the same distance keep their OptionRows order; at most three are
    // offered, fewer when there are fewer rows.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList nearest;
    // The name as typed, its control characters shown as '?' on the terminal.
    QString shown = name;
    // Characters below 0x20 and DEL become '?', so the echoed name carries no raw control
    // characters.
    for (QChar& c : shown) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char('?');
    }
    for (qsizetype i = 0; i < std::min<qsizetype>(3, ranked.size()); ++i)
        nearest << ranked.at(i).second;
    return QStringLiteral("%1 is no option name. The nearest are: %2. tikora-cli option --list shows them "
                          "all; tikora-cli send sends a command as typed.")
        .arg(shown, nearest.join(QStringLiteral(", ")));
}

namespace {

// Why --all-readers is refused for the reader clocks; nothing when it is not
// given or is allowed.
std::optional<QString> allReadersRefusal(CliRun& run, bool all)
{
    if (!all)
        return std::nullopt;
    // The reason ClockAllReaders is unavailable in the session's current command state, or nothing
    // when it is offered.
    return unavailable(ReaderCommand::ClockAllReaders, run.session.commandState());
}

// Positive offsets get a plus sign, negatives keep their minus and zero has none: 5 gives "+5", -3
// gives "-3".
QString signedSeconds(qint64 seconds)
{
    return (seconds > 0 ? QStringLiteral("+") : QString()) + QString::number(seconds);
}

// Every report is printed even after a failure. The run is Ok only when each reader was not
// skipped, had its clock set (when setting), answered and gave an offset; an answered reader
// without an offset is shown but still fails the run.
int report(CliRun& run, const QList<ReaderClockReport>& reports, bool setting)
{
    if (reports.isEmpty()) {
        run.err << "The reader list is empty: there is no reader.\n";
        return exitcode::Failed;
    }
    bool allGood = true;
    for (const ReaderClockReport& r : reports) {
        QString who = r.reader.isEmpty() ? QStringLiteral("Reader") : r.reader;
        if (r.address >= 0)
            who += QStringLiteral(" (address %1)").arg(r.address);
        if (!r.skipped.isEmpty()) {
            run.out << who << ": skipped, " << r.skipped << '\n';
            allGood = false;
            continue;
        }
        if (setting && r.set != ClockSetResult::Set) {
            run.out << who << ": not set\n";
            allGood = false;
            continue;
        }
        if (!r.answered) {
            run.out << who << ": Reader did not respond!\n";
            allGood = false;
            continue;
        }
        run.out << who << ": " << TerminalOperator::terminalText(r.shown).trimmed();
        if (r.offsetSeconds)
            run.out << ", offset " << signedSeconds(*r.offsetSeconds) << " s";
        else
            allGood = false;
        run.out << '\n';
    }
    return allGood ? exitcode::Ok : exitcode::Failed;
}

} // namespace

int runOptionCommand(CliRun& run)
{
    QStringList args = run.args;
    if (const auto refusal = optionNameRefusal(args))
        return usage(run, *refusal);
    const OptionRow* row = FindOptionRow(args.first());
    // A row without a value takes exactly its name; any other row takes its name and one value,
    // e.g. a Seconds row needs two words.
    if (row->value == OptionValue::None ? args.size() != 1 : args.size() != 2)
        return usage(
            run, QStringLiteral("Usage: tikora-cli option %1%2")
                     .arg(row->name, row->value == OptionValue::None ? QString() : QStringLiteral(" VALUE")));
    QString value = args.value(1);
    if (row->secret) {
        // A password never stands on the command line (other users see it there).
        if (value != QLatin1String("-"))
            return usage(run,
                         QStringLiteral("Give the %1 as - and type it on standard input.").arg(row->name));
        QTextStream in(stdin);
        value = in.readLine();
    }
    const OptionSendResult result = SendOptionRow(run.session, *row, value);
    if (!result.sent)
        return exitcode::Failed;
    // The reader now asks for the new login: offered to its directory row,
    // or the next run could not log in.
    if (row->value == OptionValue::Login)
        OfferNewLogin(run.ctx, row->secret ? LoginField::Password : LoginField::User, value);
    if (result.response && !result.response->isEmpty())
        run.out << TerminalOperator::terminalText(*result.response);
    // An unacknowledged response fails the run even though the command was sent and its text
    // printed.
    return result.response == CommandNotAcknowledged ? exitcode::Failed : exitcode::Ok;
}

int runOptionListCommand(CliRun& run)
{
    return listRows(run);
}

int runGetTimeCommand(CliRun& run)
{
    QStringList args = run.args;
    // The flag is removed before the emptiness check, so any other word, or the flag given twice,
    // is a usage error.
    const bool all = takeFlag(args, QStringLiteral("--all-readers"));
    if (!args.isEmpty())
        return usage(run, QStringLiteral("Usage: tikora-cli get-time [--all-readers]"));
    if (const auto refusal = allReadersRefusal(run, all))
        return usage(run, *refusal);
    return report(run, ReadReaderClocks(run.session, all), false);
}

int runSetTimeCommand(CliRun& run)
{
    QStringList args = run.args;
    const bool all = takeFlag(args, QStringLiteral("--all-readers"));
    std::optional<QDateTime> at;
    const qsizetype atFlag = args.indexOf(QStringLiteral("--at"));
    if (atFlag >= 0) {
        const QDateTime parsed =
            QDateTime::fromString(args.value(atFlag + 1), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!parsed.isValid() || parsed.date().year() < 2000 || parsed.date().year() > 2099)
            return usage(run,
                         QStringLiteral("--at takes a time from 2000 to 2099 as \"YYYY-MM-DD hh:mm:ss\"."));
        at = parsed;
        args.remove(atFlag, 2);
    }
    if (!args.isEmpty())
        return usage(
            run, QStringLiteral("Usage: tikora-cli set-time [--all-readers] [--at \"YYYY-MM-DD hh:mm:ss\"]"));
    if (const auto refusal = allReadersRefusal(run, all))
        return usage(run, *refusal);
    // The last argument is true, so report also requires each reader's clock to have been set.
    return report(run, SetReaderClocks(run.session, all, at), true);
}

} // namespace tikora
