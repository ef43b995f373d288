// The clock import with its hours calculation: time per punch into SQLite at
// two sizes (and as daily imports growing the table, and one day after a
// year of records), against the sqlite3 shell's .import of the same rows; the same against PostgreSQL when
// TIKORA_TEST_PSQL_URL and TIKORA_TEST_PSQL_PASSWORD name a server.
//
// build/bin/bench_import [small] [large]   (default 10000 100000)
#include "attendance/ClockImport.h"
#include "attendance/HoursCalculation.h"
#include "core/Operator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <random>

using namespace tikora;

namespace {

constexpr int People = 1000;

// Nobody at the screen: a benchmark shows no boxes.
class QuietOperator final : public Operator
{
  public:
    // Every question the import could raise is answered at once: the message gets Ok, a text
    // request gets no answer and a file request gets an empty path, so a run never waits for a
    // person.
    Button show(const Message&) override { return Button::Ok; }
    std::optional<QString> askText(const TextRequest&) override { return std::nullopt; }
    QString chooseFile(const FileRequest&) override { return {}; }
};

// A season of shifts: every person works each weekday from 2 March 2026,
// in between 07:00 and 09:00, out between 15:00 and 18:00. Day by day, so
// the first N punches are the first days of the season.
QList<ClockPunch> season(int count)
{
    // The fixed seed gives the same punches on every run, so the SQLite and PostgreSQL figures
    // come from identical input.
    std::mt19937 rng(20260302);
    QList<ClockPunch> punches;
    // The loop stops as soon as `count` punches exist. With 1000 people each weekday holds 2000
    // punches, so 10000 punches are the five weekdays from 2 March and 100000 are fifty weekdays.
    for (QDate day(2026, 3, 2); punches.size() < count; day = day.addDays(1)) {
        if (day.dayOfWeek() > 5)
            continue;
        for (int p = 0; p < People && punches.size() < count; ++p) {
            const QString id = QString::number(100000 + p);
            // The in punch is 07:00 plus 0 to 119 minutes (07:00–08:59). The out punch is 15:00
            // plus 0 to 179 minutes (15:00–17:59).
            punches.append({id, day, QTime(7, 0).addSecs(int(rng() % 120) * 60)});
            // With an odd count the last person gets an in punch only.
            if (punches.size() < count)
                punches.append({id, day, QTime(15, 0).addSecs(int(rng() % 180) * 60)});
        }
    }
    return punches;
}

// Each line has three columns, id, MM/dd/yy date and HH:mm time, ended by CRLF; for example
// "100000,03/02/26,07:13". They match the three columns of the shell's TempClk table.
QString csvOf(const QList<ClockPunch>& punches)
{
    QString text;
    for (const ClockPunch& p : punches)
        text += p.id + QLatin1Char(',') + p.date.toString(QStringLiteral("MM/dd/yy")) + QLatin1Char(',') +
                p.time.toString(QStringLiteral("HH:mm")) + QLatin1String("\r\n");
    return text;
}

// This adds the 1000 Employee rows whose IDs 100000–100999 the season's punches use. A non-empty
// result from createCompanionTables ends it with false; otherwise it returns the commit's result.
bool prepare(QSqlDatabase db)
{
    if (createCompanionTables(db, Product::Pelto))
        return false;
    db.transaction();
    QSqlQuery q(db);
    q.prepare(QStringLiteral(
        "INSERT INTO \"Employee\" (\"ID\", \"FirstName\", \"LastName\") VALUES (?, 'A', 'B')"));
    for (int p = 0; p < People; ++p) {
        q.addBindValue(QString::number(100000 + p));
        q.exec();
    }
    return db.commit();
}

// These are the attendance settings every run shares; the SQLite header prints them as day start
// 00:00 and rounding 5.
AttendanceSettingsRecord rules()
{
    AttendanceSettingsRecord r;
    r.WorkDay = 2;
    r.DayStartTime = QTime(0, 0);
    r.RoundTotal = 5;
    return r;
}

// One import with its hours calculation; microseconds per punch.
double importOnce(QSqlDatabase db, const QList<ClockPunch>& punches)
{
    // The timer covers the whole importPunches call, the import and its hours calculation
    // together.
    QElapsedTimer timer;
    timer.start();
    ImportCounts counts;
    QuietOperator op;
    // On failure the figure becomes -1, which shows in the printed results.
    if (const auto error = importPunches(db, Product::Pelto, rules(), punches, op, &counts)) {
        std::fprintf(stderr, "import failed: %s\n", qPrintable(error->text));
        return -1;
    }
    // Nanoseconds become microseconds per punch: 2 s for 10000 punches gives 2e9 / 1000 / 10000 =
    // 200 µs.
    return double(timer.nsecsElapsed()) / 1000.0 / double(punches.size());
}

// Daily imports of a season: the time per punch of each day as the table grows.
void growing(QSqlDatabase db, const QList<ClockPunch>& punches, const char* label)
{
    // Consecutive punches are grouped by date. This relies on season() emitting days in order, so
    // each group is one day's 2000 punches.
    QList<QList<ClockPunch>> days;
    for (const ClockPunch& p : punches) {
        if (days.isEmpty() || days.last().first().date != p.date)
            days.append(QList<ClockPunch>());
        days.last().append(p);
    }
    QList<double> times;
    // Each day lands on top of all the days before it, so later figures show the cost of a fuller
    // table.
    for (const auto& day : days) {
        times.append(importOnce(db, day));
        if (qEnvironmentVariableIsSet("BENCH_EVERY_DAY"))
            std::printf("    day %lld: %.1f us/punch\n", static_cast<long long>(times.size()), times.last());
    }
    // A single day's figure is at the mercy of whatever else the machine
    // does: the medians of five days beside it are printed too.
    const auto medianAround = [&](qsizetype at) {
        // The five-day window starts two days before `at` and is clamped to stay inside the list.
        // With 50 days and at = 49, from = clamp(47, 0, 45) = 45, giving days 45–49. With fewer
        // than five days the window is all of them.
        const qsizetype from = std::clamp<qsizetype>(at - 2, 0, std::max<qsizetype>(0, times.size() - 5));
        QList<double> near = times.mid(from, 5);
        std::sort(near.begin(), near.end());
        // This takes the middle of the sorted window; with an even count, such as four days, it
        // takes the upper of the two middle values.
        return near.at(near.size() / 2);
    };
    const qsizetype middle = times.size() / 2;
    std::printf(
        "  %s daily imports (%lld days of %d punches): first day %.1f us/punch, middle %.1f, last %.1f; "
        "medians of five days: %.1f, %.1f, %.1f (last/first %.2fx)\n",
        label, static_cast<long long>(days.size()), int(days.first().size()), times.first(), times.at(middle),
        times.last(), medianAround(0), medianAround(middle), medianAround(times.size() - 1),
        medianAround(times.size() - 1) / medianAround(0));
}

// A year of closed records and day rows of every person before the season,
// written by the database itself.
bool fillYear(QSqlDatabase db)
{
    // The SQL dialect follows the driver name: anything other than QSQLITE gets the PostgreSQL
    // forms.
    const bool sqlite = db.driverName() == QLatin1String("QSQLITE");
    // For SQLite a recursive CTE supplies n = 1..365 and is prefixed to both INSERTs. PostgreSQL
    // uses generate_series in the FROM clause instead.
    const QString days =
        sqlite ? QStringLiteral("WITH RECURSIVE d(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM d "
                                "WHERE n < 365) ")
               : QString();
    // Day n is n days before 2 March 2026, so the year runs from 2025-03-02 (n = 365) to
    // 2026-03-01 (n = 1), ending just before the season starts.
    const QString day = sqlite ? QStringLiteral("date('2026-03-02', '-' || n || ' days')")
                               : QStringLiteral("DATE '2026-03-02' - n");
    // ORDER BY 2, 1 sorts by date, then by employee ID, so rows are written day by day as the
    // season's are.
    const QString from = sqlite ? QStringLiteral(" FROM d CROSS JOIN \"Employee\" e ORDER BY 2, 1")
                                : QStringLiteral(" FROM generate_series(1, 365) n CROSS JOIN \"Employee\" e "
                                                 "ORDER BY 2, 1");
    const QString no = sqlite ? QStringLiteral("0") : QStringLiteral("FALSE");
    QSqlQuery q(db);
    db.transaction();
    // Each person-day gets one closed record, 08:00 to 16:30 with 8 h 30 min, and one Hours Worked
    // row of 8.5 straight hours. The && skips the second INSERT if the first fails, and both are
    // rolled back together.
    const bool ok =
        q.exec(days +
               QStringLiteral("INSERT INTO \"Time Attendance\" (\"EmpID\", \"TDate\", \"Week\", \"ClockIn\", "
                              "\"DateOut\", \"ClockOut\", \"TotalHrs\", \"TotalMin\", \"Recalculate\") "
                              "SELECT e.\"ID\", %1, 0, '08:00:00', %1, '16:30:00', 8, 30, %2")
                   .arg(day, no) +
               from) &&
        q.exec(
            days +
            QStringLiteral("INSERT INTO \"Hours Worked\" (\"EmpID\", \"TDate\", \"Week\", \"Straight Hrs\", "
                           "\"OT Hrs\", \"DT Hrs\") SELECT e.\"ID\", %1, 0, 8.5, 0, 0")
                .arg(day) +
            from);
    if (!ok) {
        std::fprintf(stderr, "cannot fill a year: %s\n", qPrintable(q.lastError().text()));
        db.rollback();
        return false;
    }
    return db.commit();
}

// The first day of the season into an empty table, then into one that
// holds a year of records.
void afterAYear(QSqlDatabase empty, QSqlDatabase full, const char* label)
{
    // 2 × People punches are exactly the season's first day, 2 March.
    QList<ClockPunch> day = season(2 * People);
    const double first = importOnce(empty, day);
    // If the year cannot be written, no comparison is printed.
    if (!fillYear(full))
        return;
    const double later = importOnce(full, day);
    std::printf("  %s one day (%d punches): %.1f us/punch into an empty table, %.1f after a year of records "
                "(%d records); %.2fx\n",
                label, 2 * People, first, later, 365 * People, later / first);
}

double sqliteShellImport(const QString& folder, const QString& csvPath, int rows)
{
    // The shell creates TempClk, switches to CSV mode and loads the file into it.
    const QString script = QStringLiteral("CREATE TABLE TempClk (EmpID TEXT, TDate TEXT, TimeInOut TEXT);\n"
                                          ".mode csv\n.import '%1' TempClk\n")
                               .arg(csvPath);
    // The script goes to sqlite3 on stdin, and closing stdin lets the shell end. The wait has no
    // timeout. A non-zero exit or any process error, such as sqlite3 not starting, yields -1.
    const auto run = [&](const QString& input, const QString& db) {
        QProcess shell;
        QElapsedTimer timer;
        timer.start();
        shell.start(QStringLiteral("sqlite3"), {db});
        shell.write(input.toUtf8());
        shell.closeWriteChannel();
        shell.waitForFinished(-1);
        return shell.exitCode() == 0 && shell.error() == QProcess::UnknownError ? timer.nsecsElapsed() : -1;
    };
    // A trivial run measures the shell's start-up alone; it is subtracted from the timed import
    // below.
    const qint64 empty = run(QStringLiteral("SELECT 1;\n"), folder + QStringLiteral("/empty.db"));
    const qint64 full = run(script, folder + QStringLiteral("/shell.db"));
    if (empty < 0 || full < 0)
        return -1;
    // The shell's own start is not part of loading the rows.
    return double(full - empty) / 1000.0 / rows;
}

// The connection is registered under `name` so it can be removed later; the result of open is not
// checked here.
QSqlDatabase sqliteAt(const QString& path, const QString& name)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path);
    db.open();
    return db;
}

void sqliteRun(const QList<int>& sizes)
{
    std::printf("SQLite (Pelto, %d people, day start 00:00, rounding 5):\n", People);
    for (int n : sizes) {
        // Each size gets a fresh temporary directory, removed at the end of the iteration.
        QTemporaryDir dir;
        const QList<ClockPunch> punches = season(n);
        const QString name = QStringLiteral("bench-%1").arg(n);
        double perPunch = -1;
        {
            QSqlDatabase db = sqliteAt(dir.filePath(QStringLiteral("pelto.db")), name);
            if (!prepare(db)) {
                std::fprintf(stderr, "cannot prepare the database\n");
                return;
            }
            perPunch = importOnce(db, punches);
        }
        QSqlDatabase::removeDatabase(name);
        QFile csv(dir.filePath(QStringLiteral("clock.csv")));
        csv.open(QIODevice::WriteOnly);
        csv.write(csvOf(punches).toLatin1());
        csv.close();
        // The ratio below falls back to 0 when the shell run failed and returned -1.
        const double shell = sqliteShellImport(dir.path(), csv.fileName(), int(punches.size()));
        std::printf(
            "  %7d punches in one import: %.2f us/punch (%.2f s); sqlite3 .import %.3f us/row; ratio %.1fx\n",
            int(n), perPunch, perPunch * n / 1e6, shell, shell > 0 ? perPunch / shell : 0.0);
    }
    // The growing run uses the larger size, imported day by day into a new database.
    QTemporaryDir dir;
    {
        QSqlDatabase db = sqliteAt(dir.filePath(QStringLiteral("pelto.db")), QStringLiteral("bench-growing"));
        prepare(db);
        growing(db, season(sizes.last()), "SQLite");
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-growing"));
    // The after-a-year run needs two separate files, one left empty and one filled with the year.
    QTemporaryDir yearDir;
    {
        QSqlDatabase empty =
            sqliteAt(yearDir.filePath(QStringLiteral("empty.db")), QStringLiteral("bench-empty"));
        QSqlDatabase full =
            sqliteAt(yearDir.filePath(QStringLiteral("year.db")), QStringLiteral("bench-year"));
        prepare(empty);
        prepare(full);
        afterAYear(empty, full, "SQLite");
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-empty"));
    QSqlDatabase::removeDatabase(QStringLiteral("bench-year"));
}

void postgresRun(const QList<int>& sizes)
{
    // The URL supplies the host, port (5432 by default), user and admin database. The password
    // comes from its own variable.
    const QUrl url(qEnvironmentVariable("TIKORA_TEST_PSQL_URL"));
    if (url.isEmpty()) {
        std::printf("PostgreSQL: no server given (TIKORA_TEST_PSQL_URL, TIKORA_TEST_PSQL_PASSWORD)\n");
        return;
    }
    // A failed open is reported, but the handle is returned anyway.
    const auto connect = [&](const QString& name, const QString& database) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(url.host());
        db.setPort(url.port(5432));
        db.setUserName(url.userName());
        db.setPassword(qEnvironmentVariable("TIKORA_TEST_PSQL_PASSWORD"));
        db.setDatabaseName(database);
        if (!db.open())
            std::fprintf(stderr, "PostgreSQL: %s\n", qPrintable(db.lastError().text()));
        return db;
    };
    std::printf("PostgreSQL (Pelto, %d people, on loopback):\n", People);
    {
        // The admin connection opens the database named in the URL path, without its leading
        // slash.
        QSqlDatabase admin = connect(QStringLiteral("bench-admin"), url.path().mid(1));
        // -1 and -2 are markers added after the sizes: -1 runs the daily imports and -2 the
        // after-a-year comparison.
        const QList<int> all = sizes + QList<int>{-1, -2};
        for (int n : all) {
            // The name is the same on every pass; dropping and recreating it gives each pass an
            // empty database.
            const QString database =
                QStringLiteral("tikora_bench_%1").arg(QCoreApplication::applicationPid());
            QSqlQuery(admin).exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(database));
            // If the database cannot be created, the rest of the PostgreSQL part is skipped.
            if (!QSqlQuery(admin).exec(QStringLiteral("CREATE DATABASE %1").arg(database)))
                return;
            {
                QSqlDatabase db = connect(QStringLiteral("bench-pg"), database);
                prepare(db);
                if (n > 0) {
                    const double perPunch = importOnce(db, season(n));
                    std::printf("  %7d punches in one import: %.2f us/punch (%.2f s)\n", n, perPunch,
                                perPunch * n / 1e6);
                } else if (n == -1) {
                    growing(db, season(sizes.last()), "PostgreSQL");
                } else {
                    // The full database for the year comparison gets its own name with a _year
                    // suffix and is dropped afterwards.
                    const QString second = database + QStringLiteral("_year");
                    QSqlQuery(admin).exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(second));
                    QSqlQuery(admin).exec(QStringLiteral("CREATE DATABASE %1").arg(second));
                    {
                        QSqlDatabase full = connect(QStringLiteral("bench-pg-year"), second);
                        prepare(full);
                        afterAYear(db, full, "PostgreSQL");
                    }
                    QSqlDatabase::removeDatabase(QStringLiteral("bench-pg-year"));
                    QSqlQuery(admin).exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(second));
                }
            }
            QSqlDatabase::removeDatabase(QStringLiteral("bench-pg"));
            QSqlQuery(admin).exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(database));
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-admin"));
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each figure as soon as it is measured
    QList<int> sizes{10000, 100000};
    // Both sizes must be given; a single argument is ignored and the defaults stay. A non-numeric
    // argument becomes 0.
    if (argc >= 3)
        sizes = {QString::fromLatin1(argv[1]).toInt(), QString::fromLatin1(argv[2]).toInt()};
    // SQLite runs first, then PostgreSQL, which only reports and returns when no server is named.
    sqliteRun(sizes);
    postgresRun(sizes);
    return 0;
}
