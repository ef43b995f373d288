// Load: tikora-cli as a real process on large inputs, its time and its memory
// sampled while it runs (the resident size must stay flat, not grow with the
// records).
//  poll:   a chain of 126 simulated readers on one RS485 line, 1,000 records
//          each, polled with `poll --all --purge` (unpaced pseudo-terminal,
//          PollDelay and MachineSpeed 0: the program's own cost).
//  import: a Pelto companion database (SQLite) of 10,000 people holding a
//          year of closed attendance records and hours, and `import` of one
//          more day's poll file (two punches a person) into it, against the
//          same import into the database with the people only.
// Usage: bench_load poll [readers=126] [records=1000]
//        bench_load import [people=10000] [days=365]
#include "ProcessMemory.h"
#include "TestHome.h"
#include "attendance/Companion.h"
#include "attendance/WorkWeek.h"
#include "core/Settings.h"
#include "readersim/SimulatorThread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <cstdio>

using namespace tikora;
using test::residentKiB;

namespace {

// One tikora-cli run with its resident size sampled every 100 ms.
struct CliRun
{
    // The exit code of a normal exit; -1 when the process did not exit normally.
    int status = -1;
    double seconds = 0;
    QString out;
    QList<long> rssKiB; // samples in time order
    // The highest VmHWM reading seen while sampling; it stays -1 while no reading rises above it.
    long peakKiB = -1;

    // The resident size at a fraction of the run's time.
    long at(double fraction) const
    {
        if (rssKiB.isEmpty())
            return -1;
        // The index is the fraction times the sample count, clamped to the last sample: with 20
        // samples, 0.5 picks sample 10, and 1.0 would pick 20, clamped to 19.
        return rssKiB.at(std::min<qsizetype>(rssKiB.size() - 1, qsizetype(fraction * double(rssKiB.size()))));
    }
};

// Starts tikora-cli and waits in 100 ms slices. Each slice that ends with the process still
// running takes one resident-size sample, updates the peak, collects standard output so far and
// calls whileWaiting. A run shorter than 100 ms therefore has no samples, and at() returns -1 for
// it.
CliRun runCli(const QStringList& arguments, const std::function<void()>& whileWaiting = {})
{
    CliRun run;
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer timer;
    timer.start();
    process.start(QStringLiteral(TIKORA_CLI), arguments);
    if (!process.waitForStarted())
        qFatal("tikora-cli did not start");
    const qint64 pid = process.processId();
    while (!process.waitForFinished(100)) {
        const long rss = residentKiB(pid);
        // Readings of zero or below are dropped, so a failed read does not pull the series down.
        if (rss > 0)
            run.rssKiB << rss;
        run.peakKiB = std::max(run.peakKiB, residentKiB(pid, "VmHWM:"));
        run.out += QString::fromUtf8(process.readAllStandardOutput());
        if (whileWaiting)
            whileWaiting();
    }
    run.seconds = double(timer.nsecsElapsed()) / 1e9;
    // Collects the output written between the last slice and the exit.
    run.out += QString::fromUtf8(process.readAllStandardOutput());
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // Standard error is read only after a failing exit, for the message.
    if (run.status != 0)
        std::printf("tikora-cli ended with %d: %s\n", run.status, qPrintable(process.readAllStandardError()));
    return run;
}

// Returns the digits after "what: " in the collected output, as text. It returns an empty string
// when no such line exists, and that prints as a blank.
QString countOf(const CliRun& run, const char* what)
{
    return QRegularExpression(QLatin1String(what) + QStringLiteral(": (\\d+)")).match(run.out).captured(1);
}

// Builds one simulated RS485 line of readers R1..Rn at addresses 1..n and fills each with records.
// It writes a program folder whose settings and Reader table use the same addresses, then times
// one `poll --all --purge` run.
void benchPoll(int readers, int records)
{
    readersim::SimulatorThread thread;
    thread.start();
    readersim::Simulator& sim = *thread.simulator();
    readersim::LineConfig line;
    line.name = QStringLiteral("line");
    line.kind = readersim::LineKind::RS485;
    for (int a = 1; a <= readers; ++a) {
        readersim::ReaderState reader;
        reader.name = QStringLiteral("R%1").arg(a);
        reader.addressing = true;
        reader.address = a;
        line.readers << reader;
    }
    QString error;
    const QString device = sim.addSerialLine(line, &error);
    if (device.isEmpty())
        qFatal("simulator: %s", qPrintable(error));
    for (int a = 1; a <= readers; ++a)
        sim.generateRecords(QStringLiteral("R%1").arg(a), records);

    test::TestHome home{Timing()};
    home.put(setting::Communication, QStringLiteral("Interface"), QStringLiteral("1"));
    home.put(setting::Communication, QStringLiteral("Port"), QStringLiteral("1"));
    home.put(setting::Communication, setting::portDeviceField(1), device);
    home.put(setting::Communication, QStringLiteral("PollDelay"), QStringLiteral("0"));
    home.put(setting::Communication, QStringLiteral("MachineSpeed"), QStringLiteral("0"));
    home.put(setting::Communication, QStringLiteral("PollTimeOut"), QStringLiteral("100"));
    home.put(setting::Reader, QStringLiteral("DefaultAddr"), QStringLiteral("1"));
    {
        // The store lives only inside this block, so its connection to the settings database is
        // closed before tikora-cli starts on the same folder.
        SettingsStore store;
        if (store.open(home.databasePath()))
            qFatal("no settings database");
        QSqlQuery insert(store.db());
        // Writes one row per simulated reader, ID "Reader n" with address n, so the table's
        // addresses match the simulator's.
        insert.prepare(QStringLiteral("INSERT INTO \"Reader\" (\"ID\", \"Address\") VALUES (?, ?)"));
        for (int a = 1; a <= readers; ++a) {
            insert.addBindValue(QStringLiteral("Reader %1").arg(a));
            insert.addBindValue(a);
            if (!insert.exec())
                qFatal("reader table");
        }
    }

    // The simulator logs all traffic; it is emptied as the poll goes, so
    // that the figures are the program's.
    const auto trim = [&] {
        // Runs on each 100 ms slice of runCli while the poll is still going.
        sim.clearTraffic(QStringLiteral("line"));
        for (int a = 1; a <= readers; ++a)
            sim.clearLog(QStringLiteral("R%1").arg(a));
    };
    const CliRun run = runCli({QStringLiteral("--home"), home.path(), QStringLiteral("--yes"),
                               QStringLiteral("poll"), QStringLiteral("--all"), QStringLiteral("--purge")},
                              trim);
    const QString written = countOf(run, "Records written");
    // Adds up the records still held by the readers after the run, to set beside the written
    // count.
    int left = 0;
    for (int a = 1; a <= readers; ++a)
        left += sim.recordsLeft(QStringLiteral("R%1").arg(a));
    const int total = readers * records;
    std::printf(
        "poll --all --purge: %d readers x %d records = %d records; exit %d; written %s; left in readers %d\n",
        readers, records, total, run.status, qPrintable(written), left);
    // For example, 126 x 1,000 = 126,000 records in 60 s print as 2100 records/s and 0.476 ms per
    // record.
    std::printf("  time %.1f s = %.0f records/s, %.3f ms per record\n", run.seconds, total / run.seconds,
                run.seconds * 1000.0 / total);
    // Three points of the sample series, with the peak beside them, show whether the resident size
    // grows as records pass.
    std::printf("  resident KiB at 10%% %ld, 50%% %ld, 90%% %ld of the run; peak %ld\n", run.at(0.1),
                run.at(0.5), run.at(0.9), run.peakKiB);
    thread.stop();
}

// A Pelto companion database with `people` employees, and a program folder
// whose Data File names it.
struct BenchCompanion
{
    test::TestHome home{Timing()};
    QString path;

    // Starts a program folder, creates a companion database in it and points the Data Source and
    // Data File settings at it. It then inserts `people` employees through its own SQLite
    // connection named "bench"; fillYear reuses that connection and the destructor removes it.
    explicit BenchCompanion(int people)
    {
        if (!home.start())
            qFatal("start-up failed");
        path = home.path() + QStringLiteral("/pelto.db");
        if (const auto error = createCompanionDatabase(*home.ctx, path, Product::Pelto, false))
            qFatal("companion: %s", qPrintable(error->text));
        home.put(setting::Application, QStringLiteral("Data Source"), DataSourcePelto);
        home.put(setting::Application, QStringLiteral("Data File"), path);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
        db.setDatabaseName(path);
        if (!db.open())
            qFatal("companion did not open");
        // All inserts go into one transaction with a single commit, not one commit per row.
        db.transaction();
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral(
            "INSERT INTO \"Employee\" (\"ID\", \"FirstName\", \"LastName\") VALUES (?, 'A', 'B')"));
        for (int p = 0; p < people; ++p) {
            insert.addBindValue(personId(p));
            insert.exec();
        }
        db.commit();
    }
    ~BenchCompanion()
    {
        // The connection is looked up without opening it, closed, and its name removed, so a later
        // BenchCompanion can add "bench" again.
        QSqlDatabase::database(QStringLiteral("bench"), false).close();
        QSqlDatabase::removeDatabase(QStringLiteral("bench"));
    }

    // IDs start at 100000: person 0 is "100000" and person 9999 is "109999", and they stay six
    // digits while p is below 900000.
    static QString personId(int p) { return QString::number(100000 + p); }

    // A year of working days before `until`, as closed records and their hours.
    void fillYear(int people, int days, const QDate& until)
    {
        QSqlDatabase db = QSqlDatabase::database(QStringLiteral("bench"));
        const AttendanceSettingsRecord rules; // Monday weeks, days from midnight
        db.transaction();
        QSqlQuery records(db);
        records.prepare(
            QStringLiteral("INSERT INTO \"Time Attendance\" (\"EmpID\", \"TDate\", \"Week\", \"ClockIn\", "
                           "\"DateOut\", \"ClockOut\", \"TotalHrs\", \"TotalMin\", \"Recalculate\") "
                           "VALUES (?, ?, ?, ?, ?, ?, 8, 30, 0)"));
        QSqlQuery hours(db);
        hours.prepare(
            QStringLiteral("INSERT INTO \"Hours Worked\" (\"EmpID\", \"TDate\", \"Week\", \"Straight Hrs\", "
                           "\"OT Hrs\", \"DT Hrs\") VALUES (?, ?, ?, 8.5, 0, 0)"));
        long rows = 0;
        for (QDate day = until.addDays(-days); day < until; day = day.addDays(1)) {
            if (day.dayOfWeek() > 5)
                continue;
            const QString date = day.toString(Qt::ISODate);
            const int week = WeekNumber(day, rules);
            for (int p = 0; p < people; ++p) {
                records.addBindValue(personId(p));
                records.addBindValue(date);
                records.addBindValue(week);
                records.addBindValue(QStringLiteral("07:30:00"));
                records.addBindValue(date);
                records.addBindValue(QStringLiteral("16:00:00"));
                records.exec();
                hours.addBindValue(personId(p));
                hours.addBindValue(date);
                hours.addBindValue(week);
                hours.exec();
                ++rows;
            }
        }
        db.commit();
        std::printf("  a year: %ld attendance records and as many hours rows\n", rows);
    }

    // One day's poll file: every person in and out.
    QString pollFile(int people, const QDate& day) const
    {
        const QString file = home.path() + QStringLiteral("/Data/day.log");
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly))
            qFatal("poll file");
        const QByteArray date = day.toString(QStringLiteral("MM/dd/yy")).toLatin1();
        for (int p = 0; p < people; ++p) {
            const QByteArray id = personId(p).toLatin1();
            out.write(id + ',' + date + ',' +
                      QTime(7, 0).addSecs(p % 60 * 60).toString("HH:mm:ss").toLatin1() + "\r\n");
            out.write(id + ',' + date + ',' +
                      QTime(16, 0).addSecs(p % 90 * 60).toString("HH:mm:ss").toLatin1() + "\r\n");
        }
        return file;
    }

    CliRun import(const QString& pollFile) const
    {
        return runCli({QStringLiteral("--home"), home.path(), QStringLiteral("import"), pollFile});
    }
};

// Times the same one-day import twice: first into a database holding only the people, then into
// one that also holds `days` days of records.
void benchImport(int people, int days)
{
    const QDate day(2027, 1, 4); // the Monday after the year
    std::printf("import of one day (%d punches) into a Pelto database (SQLite) of %d people:\n", 2 * people,
                people);
    {
        // The scope ends this companion, and with it the "bench" connection, before the second one
        // is built under the same connection name.
        BenchCompanion empty(people);
        const CliRun run = empty.import(empty.pollFile(people, day));
        std::printf("  without records: exit %d, %s clock-ins, %s closes, %.2f s, peak resident %ld KiB\n",
                    run.status, qPrintable(countOf(run, "Clock-ins")), qPrintable(countOf(run, "Closes")),
                    run.seconds, run.peakKiB);
    }
    BenchCompanion full(people);
    QElapsedTimer timer;
    timer.start();
    // The fill is timed on its own, so the import run measures only the import.
    full.fillYear(people, days, day);
    std::printf("  (filled in %.0f s)\n", timer.elapsed() / 1000.0);
    const CliRun run = full.import(full.pollFile(people, day));
    std::printf("  after a year of records: exit %d, %s clock-ins, %s closes, %.2f s, peak resident %ld KiB; "
                "database %lld MiB\n",
                run.status, qPrintable(countOf(run, "Clock-ins")), qPrintable(countOf(run, "Closes")),
                run.seconds, run.peakKiB, QFileInfo(full.path).size() >> 20);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The first argument picks the benchmark, poll when absent; further arguments go through atoi,
    // so a non-number reads as 0.
    const QString what = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("poll");
    if (what == QLatin1String("poll")) {
        benchPoll(argc > 2 ? std::atoi(argv[2]) : 126, argc > 3 ? std::atoi(argv[3]) : 1000);
        return 0;
    }
    if (what == QLatin1String("import")) {
        benchImport(argc > 2 ? std::atoi(argv[2]) : 10000, argc > 3 ? std::atoi(argv[3]) : 365);
        return 0;
    }
    // Any other first argument prints the usage and exits with 2.
    std::fprintf(stderr, "usage: bench_load poll [readers] [records] | import [people] [days]\n");
    return 2;
}
