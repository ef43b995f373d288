// The clock data import and the hours calculation on a companion database:
// the same suite on SQLite and on the PostgreSQL test server.
#include "CompanionFixture.h"

#include "attendance/HoursCalculation.h"

#include <QFile>
#include <QSqlQuery>
#include <QtTest>
#include <algorithm>
#include <random>

using namespace tikora;
using namespace tikora::test;

namespace {

using Backend = CompanionFixture::Backend;

// Imports separated by "--" in one list.
QList<QStringList> splitImports(const QStringList& lines)
{
    // The list starts with one empty import, so lines before the first "--" form the first import.
    // An empty input still gives one import, which the "empty Clock.txt" row relies on.
    QList<QStringList> imports{{}};
    for (const QString& line : lines) {
        if (line == QLatin1String("--"))
            imports.append(QStringList());
        else
            imports.last().append(line);
    }
    return imports;
}

// All counters are joined into one string, so a failed comparison shows every count at once.
QString countsText(const ImportCounts& c)
{
    return QStringLiteral("read %1 in %2 close %3 swap %4 dup %5 unknown %6 unreadable %7")
        .arg(c.read)
        .arg(c.clockIns)
        .arg(c.closes)
        .arg(c.swaps)
        .arg(c.duplicates)
        .arg(c.unknownPeople)
        .arg(c.unreadable);
}

} // namespace

class TestClockImport : public QObject
{
    Q_OBJECT

    std::unique_ptr<CompanionFixture> fixture(Product product)
    {
        // The global data runs every test function once per backend, and the current row's backend
        // chooses the database.
        QFETCH_GLOBAL(int, backend);
        auto f = std::make_unique<CompanionFixture>(product, Backend(backend));
        return f;
    }

  private slots:
    // These global rows make each test and each of its data rows run once on SQLite and once on
    // PostgreSQL.
    void initTestCase_data()
    {
        QTest::addColumn<int>("backend");
        QTest::newRow("sqlite") << int(Backend::SQLite);
        QTest::newRow("postgresql") << int(Backend::PostgreSQL);
    }

    void init()
    {
        // init runs before each data row, so PostgreSQL rows are skipped before any fixture tries
        // to connect when no server is given.
        QFETCH_GLOBAL(int, backend);
        if (Backend(backend) == Backend::PostgreSQL && !CompanionFixture::postgresAvailable())
            QSKIP("no PostgreSQL server given (TIKORA_TEST_PSQL_URL)");
    }

    // Punches become records: clock-in, close, swap, duplicates, unknown
    // people, work days across midnight and year ends. Imports are separated
    // by "--"; the counts are those of the last import.
    void pairing_data()
    {
        QTest::addColumn<bool>("gardo");
        QTest::addColumn<QTime>("dayStart");
        QTest::addColumn<int>("dateFormat");
        QTest::addColumn<QStringList>("lines");
        // Records read "ID date wWeek in-out outdate h:mm". An open record shows "- 0:00".
        QTest::addColumn<QStringList>("records");
        QTest::addColumn<QString>("counts");
        const QTime midnight(0, 0);
        const QTime six(6, 0);
        // The seconds of 08:00:41 do not show, and the record stays open.
        QTest::newRow("clock-in") << false << midnight << 0 << QStringList{"4711,03/02/26,08:00:41"}
                                  << QStringList{"4711 2026-03-02 w10 08:00- - 0:00"}
                                  << "read 1 in 1 close 0 swap 0 dup 0 unknown 0 unreadable 0";
        // 16:32 minus 08:00 is 8:32, which rounds to 8:30.
        QTest::newRow("close, rounded to 5")
            << false << midnight << 0 << QStringList{"4711,03/02/26,08:00", "4711,03/02/26,16:32"}
            << QStringList{"4711 2026-03-02 w10 08:00-16:32 2026-03-02 8:30"}
            << "read 2 in 1 close 1 swap 0 dup 0 unknown 0 unreadable 0";
        // With a 06:00 day start, the 05:30 punch belongs to the work day of the 11th. It closes
        // the 22:00 clock-in: 7:30.
        QTest::newRow("night shift, day start 06:00")
            << false << six << 0 << QStringList{"4711,03/11/26,22:00", "4711,03/12/26,05:30"}
            << QStringList{"4711 2026-03-11 w11 22:00-05:30 2026-03-12 7:30"}
            << "read 2 in 1 close 1 swap 0 dup 0 unknown 0 unreadable 0";
        // With a midnight day start, 05:30 begins its own work day, so each punch opens a record.
        QTest::newRow("night shift, day start 00:00: two records")
            << false << midnight << 0 << QStringList{"4711,03/11/26,22:00", "4711,03/12/26,05:30"}
            << QStringList{"4711 2026-03-11 w11 22:00- - 0:00", "4711 2026-03-12 w11 05:30- - 0:00"}
            << "read 2 in 2 close 0 swap 0 dup 0 unknown 0 unreadable 0";
        // The second import's 07:58 is earlier than the open 10:00, so it becomes the clock-in and
        // 10:00 the clock-out. The 2:02 between them shows as 2:00, and the counts are the second
        // import's: 1 read, 1 swap.
        QTest::newRow("swap: an earlier punch becomes the clock-in")
            << false << midnight << 0 << QStringList{"4711,03/02/26,10:00", "--", "4711,03/02/26,07:58"}
            << QStringList{"4711 2026-03-02 w10 07:58-10:00 2026-03-02 2:00"}
            << "read 1 in 0 close 0 swap 1 dup 0 unknown 0 unreadable 0";
        // Two punches within the same minute as the open clock-in: the second one counts as a
        // duplicate.
        QTest::newRow("same minute as the open clock-in")
            << false << midnight << 0 << QStringList{"4711,03/02/26,08:00:10", "4711,03/02/26,08:00:50"}
            << QStringList{"4711 2026-03-02 w10 08:00- - 0:00"}
            << "read 2 in 1 close 0 swap 0 dup 1 unknown 0 unreadable 0";
        // The second import repeats all three punches, so all three count as duplicates and the
        // records do not change.
        QTest::newRow("re-import changes nothing")
            << false << six << 0
            << QStringList{"4711,03/11/26,22:00", "4711,03/12/26,05:30", "4711,03/12/26,08:00", "--",
                           "4711,03/11/26,22:00", "4711,03/12/26,05:30", "4711,03/12/26,08:00"}
            << QStringList{"4711 2026-03-11 w11 22:00-05:30 2026-03-12 7:30",
                           "4711 2026-03-12 w11 08:00- - 0:00"}
            << "read 3 in 0 close 0 swap 0 dup 3 unknown 0 unreadable 0";
        QTest::newRow("unknown person adds nothing")
            << false << midnight << 0 << QStringList{"9999,03/02/26,08:00", "9999,03/02/26,16:00"}
            << QStringList{} << "read 2 in 0 close 0 swap 0 dup 0 unknown 2 unreadable 0";
        // A night shift across the year boundary pairs: both punches are in
        // Sunday 29 Dec's work day, week 52 (not week 0).
        QTest::newRow("year boundary before the day start")
            << false << six << 0 << QStringList{"4711,12/29/24,22:00", "4711,12/30/24,05:30"}
            << QStringList{"4711 2024-12-29 w52 22:00-05:30 2024-12-30 7:30"}
            << "read 2 in 1 close 1 swap 0 dup 0 unknown 0 unreadable 0";
        // With a 00:30 day start, the 00:15 punch still belongs to the previous work day: 23:00 to
        // 00:15 is 1:15.
        QTest::newRow("day start 00:30")
            << false << QTime(0, 30) << 0 << QStringList{"4711,03/08/26,23:00", "4711,03/09/26,00:15"}
            << QStringList{"4711 2026-03-08 w10 23:00-00:15 2026-03-09 1:15"}
            << "read 2 in 1 close 1 swap 0 dup 0 unknown 0 unreadable 0";
        // Date format 1 reads 02/03 as day 2 of month 3. A four-digit year and seconds are
        // accepted too.
        QTest::newRow("European dates")
            << false << midnight << 1 << QStringList{"4711,02/03/26,08:00", "4711,02/03/2026,12:00:00"}
            << QStringList{"4711 2026-03-02 w10 08:00-12:00 2026-03-02 4:00"}
            << "read 2 in 1 close 1 swap 0 dup 0 unknown 0 unreadable 0";
        // Four rows are counted unreadable: month 13, a missing time, a missing ID and hour 25.
        // Only the 09:00 row is read.
        QTest::newRow("unreadable rows are skipped and counted")
            << false << midnight << 0
            << QStringList{"4711,13/45/26,08:00", "4711,03/02/26,", ",03/02/26,08:00", "4711,03/02/26,25:00",
                           "4711,03/02/26,09:00"}
            << QStringList{"4711 2026-03-02 w10 09:00- - 0:00"}
            << "read 1 in 1 close 0 swap 0 dup 0 unknown 0 unreadable 4";
        // The quote in the ID is stored and compared as it stands, on both backends.
        QTest::newRow("an ID with a quote")
            << false << midnight << 0 << QStringList{"O'NEIL,03/02/26,08:00", "O'NEIL,03/02/26,12:00"}
            << QStringList{"O'NEIL 2026-03-02 w10 08:00-12:00 2026-03-02 4:00"}
            << "read 2 in 1 close 1 swap 0 dup 0 unknown 0 unreadable 0";
        // An empty Clock.txt still counts as a successful import, with every counter at zero.
        QTest::newRow("empty Clock.txt") << false << midnight << 0 << QStringList{} << QStringList{}
                                         << "read 0 in 0 close 0 swap 0 dup 0 unknown 0 unreadable 0";
        // Gardo: member IDs, only the clock-out is set, and a closed shift
        // imported again is a duplicate (clock-in or clock-out on its date).
        QTest::newRow("Gardo close") << true << midnight << 0
                                     << QStringList{"4711,03/02/26,08:00", "4711,03/02/26,16:32"}
                                     << QStringList{"4711 2026-03-02 w10 08:00-16:32"}
                                     << "read 2 in 1 close 1 swap 0 dup 0 unknown 0 unreadable 0";
        QTest::newRow("Gardo re-import of a closed shift")
            << true << midnight << 0
            << QStringList{"4711,03/02/26,08:00", "4711,03/02/26,16:30", "--", "4711,03/02/26,08:00",
                           "4711,03/02/26,16:30"}
            << QStringList{"4711 2026-03-02 w10 08:00-16:30"}
            << "read 2 in 0 close 0 swap 0 dup 2 unknown 0 unreadable 0";
        QTest::newRow("Gardo re-import of a night shift")
            << true << six << 0
            << QStringList{"4711,03/11/26,22:00", "4711,03/12/26,05:30", "--", "4711,03/11/26,22:00",
                           "4711,03/12/26,05:30"}
            << QStringList{"4711 2026-03-11 w11 22:00-05:30"}
            << "read 2 in 0 close 0 swap 0 dup 2 unknown 0 unreadable 0";
        QTest::newRow("Gardo swap") << true << midnight << 0
                                    << QStringList{"4711,03/02/26,10:00", "--", "4711,03/02/26,07:58"}
                                    << QStringList{"4711 2026-03-02 w10 07:58-10:00"}
                                    << "read 1 in 0 close 0 swap 1 dup 0 unknown 0 unreadable 0";
        QTest::newRow("Gardo unknown member")
            << true << midnight << 0 << QStringList{"9999,03/02/26,08:00"} << QStringList{}
            << "read 1 in 0 close 0 swap 0 dup 0 unknown 1 unreadable 0";
    }

    // Each row builds a fresh fixture, so no records carry over from another row.
    void pairing()
    {
        QFETCH(bool, gardo);
        QFETCH(QTime, dayStart);
        QFETCH(int, dateFormat);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, records);
        QFETCH(QString, counts);
        auto f = fixture(gardo ? Product::Gardo : Product::Pelto);
        QVERIFY2(f->ready(), qPrintable(f->problem));
        f->setRules(2, dayStart);
        // The date format goes into the context before any import reads the lines.
        f->ctx().TextFileSettings.DateFormat = qint16(dateFormat);
        f->addPeople({"4711", "O'NEIL"});
        ImportResult result;
        // Each import must show exactly one success message and leave no Clock.txt. result keeps
        // only the last import, so the expected counts are that import's.
        for (const QStringList& import : splitImports(lines)) {
            f->op().clear();
            result = f->import(import);
            QVERIFY2(result.ok, qPrintable(f->op().texts().join(" | ")));
            QCOMPARE(f->op().texts().size(), 1);
            QVERIFY(f->op().texts().first().startsWith("Clock data was imported successfully!\r\nInto "));
            QVERIFY(!QFile::exists(f->clockFilePath()));
        }
        QCOMPARE(f->records(), records);
        QCOMPARE(countsText(result.counts), counts);
    }

    // The hours of the flagged days: straight time up to 40 hours a week,
    // the rest overtime, day rows as fractions of hours.
    void hours_data()
    {
        QTest::addColumn<bool>("gardo");
        QTest::addColumn<QTime>("dayStart");
        QTest::addColumn<QStringList>("lines");
        // Hours rows read "ID date wWeek straight overtime", in hours with two decimals.
        QTest::addColumn<QStringList>("hours");
        const QTime midnight(0, 0);
        // Week of Monday 2 March 2026 (week 10).
        const auto shift = [](const QString& id, int day, const QString& in, const QString& out) {
            const QString date = QStringLiteral("03/%1/26").arg(day, 2, 10, QLatin1Char('0'));
            return QStringList{id + QLatin1Char(',') + date + QLatin1Char(',') + in,
                               id + QLatin1Char(',') + date + QLatin1Char(',') + out};
        };
        QStringList fourLong; // Mon-Thu 9.5 h: 38 h
        for (int day = 2; day <= 5; ++day)
            fourLong << shift("4711", day, "08:00", "17:30");
        QTest::newRow("38 + 4: 2 straight, 2 overtime")
            << false << midnight << (QStringList(fourLong) << shift("4711", 6, "08:00", "12:00"))
            << QStringList{"4711 2026-03-02 w10 9.50 0.00", "4711 2026-03-03 w10 9.50 0.00",
                           "4711 2026-03-04 w10 9.50 0.00", "4711 2026-03-05 w10 9.50 0.00",
                           "4711 2026-03-06 w10 2.00 2.00"};
        // The split holds across imports: Friday's calculation still counts the 38 hours imported
        // earlier.
        QTest::newRow("38 + 4 in a later import")
            << false << midnight << (QStringList(fourLong) << "--" << shift("4711", 6, "08:00", "12:00"))
            << QStringList{"4711 2026-03-02 w10 9.50 0.00", "4711 2026-03-03 w10 9.50 0.00",
                           "4711 2026-03-04 w10 9.50 0.00", "4711 2026-03-05 w10 9.50 0.00",
                           "4711 2026-03-06 w10 2.00 2.00"};
        // A forgotten clock-out on the Wednesday of a 45-hour week, in a
        // later import: Wednesday is rebuilt, and with it Thursday and
        // Friday, so the overtime stays on Friday.
        QStringList fiveNine; // Mon-Fri 9 h: 45
        for (int day = 2; day <= 6; ++day)
            fiveNine << shift("4711", day, "08:00", "17:00");
        QTest::newRow("an unmatched punch on Wednesday keeps 40 + 5")
            << false << midnight
            << (QStringList(fiveNine) << "--"
                                      << "4711,03/04/26,18:00")
            << QStringList{"4711 2026-03-02 w10 9.00 0.00", "4711 2026-03-03 w10 9.00 0.00",
                           "4711 2026-03-04 w10 9.00 0.00", "4711 2026-03-05 w10 9.00 0.00",
                           "4711 2026-03-06 w10 4.00 5.00"};
        // 18:00 to 20:00 adds 2 hours to Wednesday, making 11. Up to Thursday the week holds
        // 9+9+11+9 = 38, so Friday's 9 split into 2 straight and 7 overtime.
        QTest::newRow("and its close later: the two hours land on Friday as overtime")
            << false << midnight
            << (QStringList(fiveNine) << "--"
                                      << "4711,03/04/26,18:00"
                                      << "--"
                                      << "4711,03/04/26,20:00")
            << QStringList{"4711 2026-03-02 w10 9.00 0.00", "4711 2026-03-03 w10 9.00 0.00",
                           "4711 2026-03-04 w10 11.00 0.00", "4711 2026-03-05 w10 9.00 0.00",
                           "4711 2026-03-06 w10 2.00 7.00"};
        QStringList fourTen; // Mon-Thu 10 h: exactly 40
        for (int day = 2; day <= 5; ++day)
            fourTen << shift("4711", day, "07:00", "17:00");
        // Four 10-hour days fill the 40 hours exactly, so all of Friday's 1.5 hours are overtime.
        QTest::newRow("exactly 40: all straight; then all overtime")
            << false << midnight << (QStringList(fourTen) << shift("4711", 6, "08:00", "09:30"))
            << QStringList{"4711 2026-03-02 w10 10.00 0.00", "4711 2026-03-03 w10 10.00 0.00",
                           "4711 2026-03-04 w10 10.00 0.00", "4711 2026-03-05 w10 10.00 0.00",
                           "4711 2026-03-06 w10 0.00 1.50"};
        // 4 hours plus 4 hours 20 minutes is 8 hours 20 minutes, shown as 8.33.
        QTest::newRow("two shifts on one date add up")
            << false << midnight << (shift("4711", 2, "08:00", "12:00") << shift("4711", 2, "13:00", "17:20"))
            << QStringList{"4711 2026-03-02 w10 8.33 0.00"};
        // An open record still yields a day row, with zero hours.
        QTest::newRow("an open record adds 0") << false << midnight << QStringList{"4711,03/02/26,08:00"}
                                               << QStringList{"4711 2026-03-02 w10 0.00 0.00"};
        // A clock-in after a closed shift of the same day keeps the day's
        // hours (the day is rebuilt from all of its records).
        QTest::newRow("a new clock-in keeps the day's closed shift")
            << false << midnight
            << (shift("4711", 2, "08:00", "12:00") << "--"
                                                   << "4711,03/02/26,13:00")
            << QStringList{"4711 2026-03-02 w10 4.00 0.00"};
        // The closed 4 hours plus the 2 hours from 13:00 to 15:00 make 6.00.
        QTest::newRow("and its close adds to it")
            << false << midnight
            << (shift("4711", 2, "08:00", "12:00") << "--"
                                                   << "4711,03/02/26,13:00"
                                                   << "--"
                                                   << "4711,03/02/26,15:00")
            << QStringList{"4711 2026-03-02 w10 6.00 0.00"};
        // 22:00 to 05:30 is 7.5 hours, counted in week 52, the week of the work day.
        QTest::newRow("night shift counts in its work day's week")
            << false << QTime(6, 0) << QStringList{"4711,12/29/24,22:00", "4711,12/30/24,05:30"}
            << QStringList{"4711 2024-12-29 w52 7.50 0.00"};
        // IDs are compared as stored: no cut to 13 characters.
        QTest::newRow("a long ID") << false << midnight << shift("12345678901234", 2, "08:00", "16:00")
                                   << QStringList{"12345678901234 2026-03-02 w10 8.00 0.00"};
        QTest::newRow("Gardo: hours from clock-in and clock-out")
            << true << midnight << (QStringList(fourLong) << shift("4711", 6, "08:00", "12:02"))
            << QStringList{"4711 2026-03-02 w10 9.50 0.00", "4711 2026-03-03 w10 9.50 0.00",
                           "4711 2026-03-04 w10 9.50 0.00", "4711 2026-03-05 w10 9.50 0.00",
                           "4711 2026-03-06 w10 2.00 2.00"};
        // After the swap, 07:58 to 10:00 counts as 2.00.
        QTest::newRow("Gardo: a swap rebuilds the day")
            << true << midnight << QStringList{"4711,03/02/26,10:00", "--", "4711,03/02/26,07:58"}
            << QStringList{"4711 2026-03-02 w10 2.00 0.00"};
    }

    void hours()
    {
        QFETCH(bool, gardo);
        QFETCH(QTime, dayStart);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, hours);
        auto f = fixture(gardo ? Product::Gardo : Product::Pelto);
        QVERIFY2(f->ready(), qPrintable(f->problem));
        f->setRules(2, dayStart);
        f->addPeople({"4711", "12345678901234"});
        for (const QStringList& import : splitImports(lines))
            QVERIFY2(f->import(import).ok, qPrintable(f->op().texts().join(" | ")));
        QCOMPARE(f->hours(), hours);
        // For the non-Gardo product, the flagged rows of every import are recalculated and
        // cleared, so no row is left flagged.
        if (!gardo) {
            QSqlQuery flagged(f->db());
            QVERIFY(flagged.exec("SELECT COUNT(*) FROM \"Time Attendance\" WHERE \"Recalculate\" = TRUE"));
            QVERIFY(flagged.next());
            QCOMPARE(flagged.value(0).toInt(), 0);
        }
    }

    // The hours are a function of the stored records: random punches of a
    // few people over a few weeks, cut into random batches imported in
    // random order, give the day rows a full recalculation gives.
    void hoursEqualFullRecalculation_data()
    {
        QTest::addColumn<bool>("gardo");
        QTest::addColumn<QTime>("dayStart");
        QTest::addColumn<int>("seed");
        for (int seed = 1; seed <= 6; ++seed) {
            // Odd seeds use a midnight day start and even seeds 06:00; each seed runs for both
            // products.
            const QTime dayStart = seed % 2 ? QTime(0, 0) : QTime(6, 0);
            QTest::addRow("pelto %d", seed) << false << dayStart << seed;
            QTest::addRow("gardo %d", seed) << true << dayStart << seed;
        }
    }

    void hoursEqualFullRecalculation()
    {
        QFETCH(bool, gardo);
        QFETCH(QTime, dayStart);
        QFETCH(int, seed);
        auto f = fixture(gardo ? Product::Gardo : Product::Pelto);
        QVERIFY2(f->ready(), qPrintable(f->problem));
        f->setRules(2, dayStart);
        const QStringList people{"11", "22", "33"};
        f->addPeople(people);

        // A fixed seed makes each row draw the same punches, batches and order on every run.
        std::mt19937 rng(seed);
        // Returns a value from lo to hi, both included.
        const auto pick = [&](int lo, int hi) { return lo + int(rng() % unsigned(hi - lo + 1)); };
        QStringList punches;
        const auto punch = [&](const QString& id, const QDateTime& at) {
            // The format gives lines like the other tests' imports, for example
            // "11,03/02/26,08:00".
            punches << id + at.toString(",MM/dd/yy,HH:mm");
        };
        for (const QString& id : people) {
            // Three weeks of days, each kept with a chance of 8 in 10.
            for (QDate day(2026, 3, 2); day < QDate(2026, 3, 23); day = day.addDays(1)) {
                if (pick(0, 9) < 2)
                    continue; // a day off
                // The first clock-in of the day falls between 05:00 and 14:59.
                QDateTime at(day, QTime(pick(5, 14), pick(0, 59)));
                // Each day has one or two shifts of 2 to 11 hours. A clock-out is written 9 times
                // in 10, and a 30 to 120 minute break comes before the next shift.
                for (int shift = pick(1, 2); shift > 0; --shift) {
                    punch(id, at);
                    at = at.addSecs(pick(2 * 60, 11 * 60) * 60);
                    if (pick(0, 9) > 0) // now and then a forgotten clock-out
                        punch(id, at);
                    at = at.addSecs(pick(30, 120) * 60);
                }
            }
        }
        // Shuffling sends punches out of time order, so later batches bring swaps, duplicates and
        // rebuilt days.
        std::shuffle(punches.begin(), punches.end(), rng);
        for (qsizetype at = 0; at < punches.size();) {
            // Batches hold 1 to 40 punches, and the last one is cut to what is left.
            const qsizetype n = std::min<qsizetype>(pick(1, 40), punches.size() - at);
            QVERIFY2(f->import(punches.mid(at, n)).ok, qPrintable(f->op().texts().join(" | ")));
            at += n;
        }
        const QStringList imported = f->hours();
        QVERIFY(!imported.isEmpty());

        // The full recalculation: every record's week from nothing.
        const AttendanceSettingsRecord& rules = f->ctx().AttendanceSettings;
        QList<WeekOfPerson> weeks;
        QSqlQuery q(f->db());
        QVERIFY(q.exec(gardo
                           ? "SELECT \"MemID\", \"TDate\", \"Week\", \"ClockIn\" FROM \"Time Attendance\""
                           : "SELECT \"EmpID\", \"TDate\", \"Week\", \"ClockIn\" FROM \"Time Attendance\""));
        while (q.next()) {
            // TDate and ClockIn are cut to 10 and 8 characters before parsing, so the same parse
            // works on both backends' text forms.
            const QDate day = QDate::fromString(q.value(1).toString().left(10), Qt::ISODate);
            const QTime in = QTime::fromString(q.value(3).toString().left(8), "HH:mm:ss");
            // The week is derived from the clock-in time and the rules, so a night shift counts in
            // the week of its work day.
            const WeekOfPerson week{q.value(0).toString(), q.value(2).toInt(), weekRangeOf(day, in, rules)};
            // Each person and week is listed once, however many records it has.
            if (!weeks.contains(week))
                weeks.append(week);
        }
        // The query is released before the tables it read are changed.
        q.finish();
        f->exec("DELETE FROM \"Hours Worked\"");
        // Flagging every record makes CalculateHours redo all of them from nothing, and the
        // cleared Hours Worked table leaves no earlier hours behind.
        if (!gardo)
            f->exec("UPDATE \"Time Attendance\" SET \"Recalculate\" = TRUE");
        // A false result means the calculation succeeded; otherwise it carries the error text.
        const auto error = CalculateHours(f->db(), f->product(), rules, weeks);
        QVERIFY2(!error, error ? qPrintable(error->text) : "");
        QCOMPARE(imported, f->hours());
    }

    // A failing hours calculation is reported, keeps the previous hours
    // and Clock.txt, and the next import finishes the work.
    void failedCalculationKeepsPreviousHours()
    {
        QFETCH_GLOBAL(int, backend);
        auto f = fixture(Product::Pelto);
        QVERIFY2(f->ready(), qPrintable(f->problem));
        f->addPeople({"4711"});
        QVERIFY(f->import({"4711,03/02/26,08:00", "4711,03/02/26,12:00"}).ok);
        const QStringList before{"4711 2026-03-02 w10 4.00 0.00"};
        QCOMPARE(f->hours(), before);

        // The trigger refuses every insert into Hours Worked. PostgreSQL needs a function for its
        // trigger to call, while SQLite raises the error in the trigger body.
        if (Backend(backend) == Backend::SQLite) {
            f->exec("CREATE TRIGGER refuse BEFORE INSERT ON \"Hours Worked\" BEGIN SELECT RAISE(ABORT, "
                    "'refused'); END");
        } else {
            f->exec("CREATE FUNCTION refuse() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'refused'; END $$ "
                    "LANGUAGE plpgsql");
            f->exec("CREATE TRIGGER refuse BEFORE INSERT ON \"Hours Worked\" FOR EACH ROW EXECUTE FUNCTION "
                    "refuse()");
        }
        f->op().clear();
        // The first two punches are already stored; the 13:00 to 15:00 pair is new.
        const ImportResult failed = f->import(
            {"4711,03/02/26,08:00", "4711,03/02/26,12:00", "4711,03/02/26,13:00", "4711,03/02/26,15:00"});
        QVERIFY(!failed.ok);
        QCOMPARE(f->op().last().text, QStringLiteral("Clock data was NOT imported successfully!"));
        QCOMPARE(f->op().last().icon, Icon::Critical);
        QVERIFY(!f->op().texts().contains("Clock data was imported successfully!"));
        // The hours stay at the 4.00 they held before, and Clock.txt is kept for a retry.
        QCOMPARE(f->hours(), before);
        QVERIFY(QFile::exists(f->clockFilePath()));

        f->exec(Backend(backend) == Backend::SQLite ? "DROP TRIGGER refuse"
                                                    : "DROP TRIGGER refuse ON \"Hours Worked\"");
        f->op().clear();
        // The retry reads the kept Clock.txt. The repeated punches are duplicates, and the new
        // pair adds 2 hours, making 6.00.
        QVERIFY(ImportClockData(f->ctx(), Product::Pelto).ok);
        QCOMPARE(f->hours(), QStringList{"4711 2026-03-02 w10 6.00 0.00"});
        QVERIFY(!QFile::exists(f->clockFilePath()));
    }

    // A failing import stores nothing: every stored punch stays whole and the
    // same Clock.txt imports completely afterwards.
    void failedImportStoresNothing()
    {
        QFETCH_GLOBAL(int, backend);
        auto f = fixture(Product::Gardo);
        QVERIFY2(f->ready(), qPrintable(f->problem));
        f->addPeople({"4711", "5020"});
        // This leaves 4711 with an open 08:00 record.
        QVERIFY(f->import({"4711,03/02/26,08:00"}).ok);
        // Only inserts for 5020 are refused, so 4711's clock-out on its own would succeed.
        if (Backend(backend) == Backend::SQLite) {
            f->exec("CREATE TRIGGER refuse BEFORE INSERT ON \"Time Attendance\" WHEN NEW.\"MemID\" = '5020' "
                    "BEGIN SELECT RAISE(ABORT, 'no room for 5020'); END");
        } else {
            f->exec("CREATE FUNCTION refuse() RETURNS trigger AS $$ BEGIN IF NEW.\"MemID\" = '5020' THEN "
                    "RAISE EXCEPTION 'no room for 5020'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql");
            f->exec("CREATE TRIGGER refuse BEFORE INSERT ON \"Time Attendance\" FOR EACH ROW EXECUTE "
                    "FUNCTION refuse()");
        }
        f->op().clear();
        const QStringList lines{"4711,03/02/26,16:00", "5020,03/02/26,08:00"};
        QVERIFY(!f->import(lines).ok);
        // Gardo shows the database's description first.
        QCOMPARE(f->op().transcript.size(), 2);
        QVERIFY(f->op().texts().first().contains("no room for 5020"));
        QCOMPARE(f->op().last().text, QStringLiteral("Clock data was NOT imported successfully!"));
        // 4711's 16:00 clock-out is absent too, although its own write was not refused. Nothing
        // from the failing import is stored.
        QCOMPARE(f->records(), QStringList{"4711 2026-03-02 w10 08:00-"});
        QVERIFY(QFile::exists(f->clockFilePath()));

        f->exec(Backend(backend) == Backend::SQLite ? "DROP TRIGGER refuse"
                                                    : "DROP TRIGGER refuse ON \"Time Attendance\"");
        // With the trigger dropped, the kept Clock.txt imports both people.
        QVERIFY(ImportClockData(f->ctx(), Product::Gardo).ok);
        QCOMPARE(f->records(),
                 (QStringList{"4711 2026-03-02 w10 08:00-16:00", "5020 2026-03-02 w10 08:00-"}));
        QCOMPARE(f->hours(), (QStringList{"4711 2026-03-02 w10 8.00 0.00", "5020 2026-03-02 w10 0.00 0.00"}));
    }

    // The import after a poll converts the poll file first. When that fails,
    // a Clock.txt left by an earlier failed import is not taken for it.
    void pollFileThatCannotBeConvertedImportsNothing()
    {
        auto f = fixture(Product::Pelto);
        QVERIFY2(f->ready(), qPrintable(f->problem));
        f->addPeople({"4711", "5020"});
        // This Clock.txt stands for one left behind by an earlier failed import. Its 5020 punch
        // must not be imported.
        QFile stale(f->clockFilePath());
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("5020,03/02/26,07:00\r\n");
        stale.close();

        f->op().clear();
        // The poll file does not exist yet, so the conversion fails.
        const QString missing = f->ctx().DataFolder + "Data10302.log";
        const ImportResult failed = ImportPollFile(f->ctx(), Product::Pelto, missing);
        QVERIFY(!failed.ok);
        QVERIFY2(failed.error.contains("Data10302.log"), qPrintable(failed.error));
        QCOMPARE(f->op().last().text, QStringLiteral("Clock data was NOT imported successfully!"));
        // No records are stored, so the stale Clock.txt was not imported in place of the poll.
        QCOMPARE(f->records(), QStringList());

        QFile poll(missing);
        QVERIFY(poll.open(QIODevice::WriteOnly));
        // The END line between the punches is counted as unreadable: 1 in the counts below.
        poll.write("4711,03/02/26,08:00:00\r\nEND\r\n4711,03/02/26,16:30:00\r\n");
        poll.close();
        const ImportResult imported = ImportPollFile(f->ctx(), Product::Pelto, missing);
        QVERIFY2(imported.ok, qPrintable(imported.error));
        QCOMPARE(countsText(imported.counts),
                 QStringLiteral("read 2 in 1 close 1 swap 0 dup 0 unknown 0 unreadable 1"));
        QCOMPARE(f->records(), QStringList{"4711 2026-03-02 w10 08:00-16:30 2026-03-02 8:30"});
        // The records hold no 5020 punch and Clock.txt is gone, so the stale file was replaced by
        // the converted poll.
        QVERIFY(!QFile::exists(f->clockFilePath()));
    }

    void demoDatabaseKnowsTheDemoCards()
    {
        auto f = fixture(Product::Pelto);
        QVERIFY2(f->ready(), qPrintable(f->problem));
        // A false result means the demo rows were written.
        QVERIFY(!fillDemoCompanion(f->db(), Product::Pelto));
        QSqlQuery q(f->db());
        QVERIFY(q.exec("SELECT COUNT(*) FROM \"Employee\""));
        QVERIFY(q.next());
        // The demo data adds one Employee row per demo card ID.
        QCOMPARE(q.value(0).toInt(), int(demoCardIds().size()));
        // Each of the three IDs yields a record, so all three are among the demo cards.
        QVERIFY(f->import({"4471,03/02/26,08:00", "4711,03/02/26,08:00", "5020,03/02/26,08:00"}).ok);
        QCOMPARE(f->records().size(), 3);
    }
};

// No widgets are built in these tests, so a GUI-less main is enough.
QTEST_GUILESS_MAIN(TestClockImport)
#include "tst_clockimport.moc"
