/*
 * Implements the companion-database commands: creating a database, reading and storing the
 * product's work-week values, importing a poll file, and listing hours worked. The import and
 * hours commands go through openCompanion. It requires the Application data source to name a
 * product, then opens the companion database and loads the product settings, in that order.
 * Argument mistakes go through usage and give exitcode::Usage. Database and file errors go to the
 * error stream and give exitcode::Failed.
 */
#include "cli/AttendanceCommands.h"

#include "attendance/ClockImport.h"
#include "attendance/Companion.h"
#include "attendance/HoursCalculation.h"
#include "attendance/ProductSettings.h"
#include "cli/CliCommands.h"
#include "cli/TerminalOperator.h"
#include "core/AppContext.h"
#include "core/CompanionDatabase.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace tikora {

namespace {

int usage(CliRun& run, const QString& text)
{
    run.err << text << '\n';
    return exitcode::Usage;
}

// Accepts exactly three words in this order: --product, then a product name, then the target. Any
// other order, or an unknown product, prints the synopsis.
int createCompanion(CliRun& run, bool demo)
{
    const QString synopsis = QStringLiteral("Usage: tikora-cli companion %1 --product pelto|gardo TARGET")
                                 .arg(demo ? QStringLiteral("demo") : QStringLiteral("create"));
    const QStringList& a = run.args;
    if (a.size() != 3 || a.at(0) != QLatin1String("--product"))
        return usage(run, synopsis);
    const auto product = productFromName(a.at(1));
    if (!product)
        return usage(run, synopsis);
    const QString target = a.at(2);
    // A server's password comes from libpq's usual places (PGPASSWORD, ~/.pgpass).
    if (const auto error = createCompanionDatabase(run.ctx, target, *product, demo)) {
        run.err << error->text << '\n';
        return exitcode::Failed;
    }
    // Only an SQLite file target is printed with native separators; a server location is printed
    // as it was given.
    run.out << (demo ? "Demo companion database created: " : "Companion database created: ")
            << (parseCompanionLocation(target).kind == CompanionLocation::Kind::SQLiteFile
                    ? QDir::toNativeSeparators(target)
                    : target)
            << '\n';
    return exitcode::Ok;
}

// A product and a setting name that productValue has already accepted.
struct ProductValue
{
    Product product;
    QString name;
};

// Accepts only the four known names and refuses RoundTotal for Gardo, so Gardo has three values
// that can be read or set.
std::optional<ProductValue> productValue(CliRun& run)
{
    const auto product = productFromName(run.args.at(0));
    static const QStringList names{QStringLiteral("WorkDay"), QStringLiteral("DayStartTime"),
                                   QStringLiteral("GraceP"), QStringLiteral("RoundTotal")};
    const QString name = run.args.at(1);
    if (!product || !names.contains(name) ||
        (*product == Product::Gardo && name == QLatin1String("RoundTotal")))
        return std::nullopt;
    return ProductValue{*product, name};
}

// The default passed to ReadProductSetting: WorkDay 2, DayStartTime 00:00, RoundTotal 5, and 0 for
// GraceP.
QString defaultOf(const QString& name)
{
    if (name == QLatin1String("WorkDay"))
        return QStringLiteral("2");
    if (name == QLatin1String("DayStartTime"))
        return QStringLiteral("00:00");
    if (name == QLatin1String("RoundTotal"))
        return QStringLiteral("5");
    return QStringLiteral("0");
}

// WorkDay must be 1 to 7, and DayStartTime must be H:MM or HH:MM from 0:00 to 23:59, so 7:30
// passes and 24:00 fails. GraceP and RoundTotal fall through to the last rule: a whole number of
// minutes from 0 to 1440.
bool validValue(const QString& name, const QString& value)
{
    bool ok = false;
    const int n = value.toInt(&ok);
    if (name == QLatin1String("WorkDay"))
        return ok && n >= 1 && n <= 7;
    if (name == QLatin1String("DayStartTime")) {
        static const QRegularExpression time(QStringLiteral("^([01]?\\d|2[0-3]):[0-5]\\d$"));
        return time.match(value).hasMatch();
    }
    return ok && n >= 0 && n <= 1440;
}

// The data source's product, its database open and its work week loaded.
std::optional<Product> openCompanion(CliRun& run)
{
    // productOfDataSource gives no product when the data source is not one of the two companion
    // products; the message names both accepted values.
    const auto product = productOfDataSource(run.ctx.AppSettings.DataSource);
    if (!product) {
        run.err << "The data source is \"" << run.ctx.AppSettings.DataSource
                << "\": set Application \"Data Source\" to \"" << DataSourcePelto << "\" or \""
                << DataSourceGardo << "\" and \"Data File\" to the companion database.\n";
        return std::nullopt;
    }
    if (!OpenCompanionDatabase(run.ctx)) {
        // An opening failure that showed the operator no error is reported as a refused password.
        if (run.op.errorsShown() == 0)
            run.err << "The companion database refused the password (give it in PGPASSWORD or ~/.pgpass).\n";
        return std::nullopt;
    }
    // Loaded only once the database is open, so the work week comes from the opened companion.
    LoadProductSettings(run.ctx);
    return product;
}

} // namespace

int importPollFile(CliRun& run, const QString& pollFile)
{
    const auto product = openCompanion(run);
    if (!product)
        return exitcode::Failed;
    const ImportResult result = ImportPollFile(run.ctx, *product, pollFile);
    if (!result.ok) {
        // A script's log must say why (the server went away, a file is locked).
        run.err << "The import failed: " << result.error << '\n';
        return exitcode::Failed;
    }
    const ImportCounts& c = result.counts;
    // Every count is printed, zeros included, and flushed so a script reading the output sees the
    // summary at once.
    run.out << "Punches read: " << c.read << '\n'
            << "Clock-ins: " << c.clockIns << '\n'
            << "Closes: " << c.closes << '\n'
            << "Swaps: " << c.swaps << '\n'
            << "Duplicates skipped: " << c.duplicates << '\n'
            << "Unknown people skipped: " << c.unknownPeople << '\n'
            << "Unreadable rows skipped: " << c.unreadable << '\n';
    run.out.flush();
    return exitcode::Ok;
}

int runCompanionCreateCommand(CliRun& run)
{
    return createCompanion(run, false);
}

int runCompanionDemoCommand(CliRun& run)
{
    return createCompanion(run, true);
}

int runProductSettingsGetCommand(CliRun& run)
{
    const auto value = productValue(run);
    if (!value)
        return usage(run, QStringLiteral("Usage: tikora-cli product-settings get pelto|gardo "
                                         "WorkDay|DayStartTime|GraceP|RoundTotal (RoundTotal: pelto)"));
    const bool pelto = value->product == Product::Pelto;
    const int errors = run.op.errorsShown();
    // The value is printed even when reading it showed an error, possibly as the default. An error
    // shown during the read still makes the status Failed.
    run.out << ReadProductSetting(run.ctx, pelto ? PeltoProductPath : GardoProductPath,
                                  pelto ? PeltoSection : GardoSection, value->name, defaultOf(value->name))
            << '\n';
    return run.op.errorsShown() > errors ? exitcode::Failed : exitcode::Ok;
}

int runProductSettingsSetCommand(CliRun& run)
{
    const auto value = productValue(run);
    // productValue has already read the first two words; the size check also demands VALUE and
    // nothing after it.
    if (!value || run.args.size() != 3)
        return usage(run, QStringLiteral("Usage: tikora-cli product-settings set pelto|gardo "
                                         "WorkDay|DayStartTime|GraceP|RoundTotal VALUE (RoundTotal: pelto)"));
    if (!validValue(value->name, run.args.at(2)))
        return usage(run,
                     QStringLiteral("WorkDay is 1 (Sunday) to 7 (Saturday), DayStartTime HH:MM, GraceP and "
                                    "RoundTotal minutes from 0 to 1440."));
    const bool pelto = value->product == Product::Pelto;
    return WriteProductSetting(run.ctx, pelto ? PeltoProductPath : GardoProductPath,
                               pelto ? PeltoSection : GardoSection, value->name, run.args.at(2))
               ? exitcode::Ok
               : exitcode::Failed;
}

int runImportCommand(CliRun& run)
{
    const QString pollFile = run.args.at(0);
    // Only an existing regular file is accepted. The import then gets its absolute path.
    if (!QFileInfo(pollFile).isFile()) {
        run.err << "No poll file " << QDir::toNativeSeparators(pollFile) << ".\n";
        return exitcode::Failed;
    }
    return importPollFile(run, QFileInfo(pollFile).absoluteFilePath());
}

int runHoursCommand(CliRun& run)
{
    QDate from;
    QDate to;
    QString csv;
    QStringList args = run.args;
    const QString synopsis =
        QStringLiteral("Usage: tikora-cli hours --from YYYY-MM-DD --to YYYY-MM-DD [--csv FILE]");
    // Words are taken in pairs, a flag and then its value, in any order. A flag without a value,
    // or an unknown flag, is a usage error. A repeated flag keeps its last value.
    while (!args.isEmpty()) {
        const QString word = args.takeFirst();
        if (args.isEmpty())
            return usage(run, synopsis);
        const QString value = args.takeFirst();
        if (word == QLatin1String("--from"))
            from = QDate::fromString(value, Qt::ISODate);
        else if (word == QLatin1String("--to"))
            to = QDate::fromString(value, Qt::ISODate);
        else if (word == QLatin1String("--csv"))
            csv = value;
        else
            return usage(run, synopsis);
    }
    // A missing or unparsable date stays invalid, so it fails here together with a range whose end
    // comes before its start.
    if (!from.isValid() || !to.isValid() || to < from)
        return usage(run, synopsis +
                              QStringLiteral("\nThe dates are days of the calendar, --from not after --to."));
    if (!openCompanion(run))
        return exitcode::Failed;
    QList<HoursRow> rows;
    if (const auto error = readHoursWorked(CompanionDb(run.ctx), from, to, &rows)) {
        run.err << error->text << '\n';
        return exitcode::Failed;
    }
    // A negative width pads to the left and a positive one to the right. Names and dates fill 14
    // and 10 columns; week and hours are right-aligned in 4 and 9.
    run.out << QStringLiteral("%1 %2 %3 %4 %5\n")
                   .arg(QStringLiteral("Employee"), -14)
                   .arg(QStringLiteral("Date"), -10)
                   .arg(QStringLiteral("Week"), 4)
                   .arg(QStringLiteral("Straight"), 9)
                   .arg(QStringLiteral("Overtime"), 9);
    double straight = 0;
    double overtime = 0;
    for (const HoursRow& r : std::as_const(rows)) {
        run.out << QStringLiteral("%1 %2 %3 %4 %5\n")
                       .arg(r.employee, -14)
                       .arg(r.date.toString(Qt::ISODate), -10)
                       .arg(r.week, 4)
                       .arg(hoursText(r.straight), 9)
                       .arg(hoursText(r.overtime), 9);
        straight += r.straight;
        overtime += r.overtime;
    }
    // Total is padded to 30 columns so its hours line up with the rows: 14 + 1 + 10 + 1 + 4 = 30.
    run.out << QStringLiteral("%1 %2 %3\n")
                   .arg(QStringLiteral("Total"), -30)
                   .arg(hoursText(straight), 9)
                   .arg(hoursText(overtime), 9);
    if (!csv.isEmpty()) {
        // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
        // write leaves any earlier file untouched.
        QSaveFile file(csv);
        if (!file.open(QIODevice::WriteOnly) || file.write(hoursCsv(rows)) < 0 || !file.commit()) {
            run.err << QDir::toNativeSeparators(csv) << ": " << file.errorString() << '\n';
            return exitcode::Failed;
        }
        run.out << "CSV written: " << QDir::toNativeSeparators(csv) << '\n';
    }
    return exitcode::Ok;
}

bool autoImports(const AppContext& ctx)
{
    // Both must hold: a companion data source and Auto Import switched on.
    return productOfDataSource(ctx.AppSettings.DataSource) && ctx.DatabaseSettings.AutoImport;
}

} // namespace tikora
