// The work-week arithmetic, the rounding, the overtime split and the reading
// of Clock.txt rows: pure functions, tested by tables.
#include "attendance/ClockFile.h"
#include "attendance/WorkWeek.h"

#include <QtTest>

using namespace tikora;

namespace {

// Builds a settings record holding only the fields these tests set: the week's first day, the day
// start and the rounding step. RoundTotal defaults to 5, so rows that do not test rounding still
// get a nonzero step.
AttendanceSettingsRecord rules(int workDay, const QTime& dayStart, int roundTotal = 5)
{
    AttendanceSettingsRecord r;
    // The rows use 2 for weeks that start on Monday and 1 for weeks that start on Sunday.
    r.WorkDay = qint16(workDay);
    r.DayStartTime = dayStart;
    // Whole hours only: 06:00 gives 360 / 60 = 6 and 00:30 gives 30 / 60 = 0, so the minutes of a
    // day start such as 00:30 survive only in DayStartTime.
    r.DayStartHours = (dayStart.hour() * 60 + dayStart.minute()) / 60;
    r.RoundTotal = qint16(roundTotal);
    return r;
}

} // namespace

class TestWorkWeek : public QObject
{
    Q_OBJECT
  private slots:
    // A punch's work day, week number and week range.
    void weeks_data()
    {
        QTest::addColumn<int>("workDay");
        QTest::addColumn<QTime>("dayStart");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QDate>("weekStart");
        QTest::addColumn<QDate>("weekEnd");
        // The week number of the punch's work day, not of its calendar date.
        QTest::addColumn<int>("week");
        QTest::addColumn<QDate>("rangeEnd"); // the last date a row of the week can have
        const QTime midnight(0, 0);
        const QTime six(6, 0);
        // Monday weeks, day start 00:00: Monday to Sunday.
        QTest::newRow("Monday week, midweek")
            << 2 << midnight << QDate(2026, 3, 4) << QTime(8, 0) << QDate(2026, 3, 2) << QDate(2026, 3, 8)
            << 10 << QDate(2026, 3, 8);
        // Sunday 23:00 with a midnight day start is still the Monday week that ends that day.
        QTest::newRow("Monday week, its Sunday")
            << 2 << midnight << QDate(2026, 3, 8) << QTime(23, 0) << QDate(2026, 3, 2) << QDate(2026, 3, 8)
            << 10 << QDate(2026, 3, 8);
        // Sunday weeks.
        QTest::newRow("Sunday week") << 1 << midnight << QDate(2026, 3, 8) << QTime(8, 0) << QDate(2026, 3, 8)
                                     << QDate(2026, 3, 14) << 11 << QDate(2026, 3, 14);
        // The last days of December in the week of 1 January are week 1.
        QTest::newRow("year end, Monday week of 1 Jan")
            << 2 << midnight << QDate(2025, 12, 30) << QTime(8, 0) << QDate(2025, 12, 29) << QDate(2026, 1, 4)
            << 1 << QDate(2026, 1, 4);
        // Sunday 28 Dec 2025 closes the week from 22 Dec, which does not hold 1 January, so it is
        // week 52 and not week 1.
        QTest::newRow("year end, last week of the year")
            << 2 << midnight << QDate(2025, 12, 28) << QTime(8, 0) << QDate(2025, 12, 22)
            << QDate(2025, 12, 28) << 52 << QDate(2025, 12, 28);
        QTest::newRow("year end, Sunday week")
            << 1 << midnight << QDate(2026, 12, 31) << QTime(8, 0) << QDate(2026, 12, 27) << QDate(2027, 1, 2)
            << 1 << QDate(2027, 1, 2);
        // Day start 06:00: the week runs to the next Monday 05:59.
        QTest::newRow("day start 06:00, after it")
            << 2 << six << QDate(2026, 3, 2) << QTime(6, 0) << QDate(2026, 3, 2) << QDate(2026, 3, 9) << 10
            << QDate(2026, 3, 9);
        // 05:59 is before the 06:00 day start, so this Monday punch is Sunday 8 March's work day.
        // Its week started 2 March, and both weekEnd and rangeEnd are Monday 9 March.
        QTest::newRow("day start 06:00, Monday before it belongs to last week")
            << 2 << six << QDate(2026, 3, 9) << QTime(5, 59) << QDate(2026, 3, 2) << QDate(2026, 3, 9) << 10
            << QDate(2026, 3, 9);
        // A punch before the day start takes its work day's week: Monday 30
        // Dec 2024 05:30 is Sunday 29 Dec's, week 52 (never week 0).
        QTest::newRow("before day start at a year boundary")
            << 2 << six << QDate(2024, 12, 30) << QTime(5, 30) << QDate(2024, 12, 23) << QDate(2024, 12, 30)
            << 52 << QDate(2024, 12, 30);
        // Sunday 22:00 is after the day start, so it is an ordinary punch of the same week as
        // Monday 30 Dec 05:30 in the row above.
        QTest::newRow("Sunday night before the boundary")
            << 2 << six << QDate(2024, 12, 29) << QTime(22, 0) << QDate(2024, 12, 23) << QDate(2024, 12, 30)
            << 52 << QDate(2024, 12, 30);
        // At exactly 06:00 the new work day begins, so Monday 30 Dec 2024 opens week 1 of the week
        // that holds 1 Jan 2025.
        QTest::newRow("first work day of week 1")
            << 2 << six << QDate(2024, 12, 30) << QTime(6, 0) << QDate(2024, 12, 30) << QDate(2025, 1, 6) << 1
            << QDate(2025, 1, 6);
        // A day start with minutes and no whole hour (00:30): Monday 00:15
        // is still Sunday's work day, in Sunday's week.
        QTest::newRow("day start 00:30") << 2 << QTime(0, 30) << QDate(2026, 3, 9) << QTime(0, 15)
                                         << QDate(2026, 3, 2) << QDate(2026, 3, 8) << 10 << QDate(2026, 3, 9);
    }

    // Checks four functions against one row. In the 00:30 row the expected weekEnd (8 March) and
    // rangeEnd (9 March) differ, while the 06:00 rows expect both on the Monday.
    void weeks()
    {
        QFETCH(int, workDay);
        QFETCH(QTime, dayStart);
        QFETCH(QDate, date);
        QFETCH(QTime, time);
        QFETCH(QDate, weekStart);
        QFETCH(QDate, weekEnd);
        QFETCH(int, week);
        QFETCH(QDate, rangeEnd);
        const auto r = rules(workDay, dayStart);
        // WeekStart is given the work day, not the calendar date, so Monday 05:59 with a 06:00
        // start is looked up from Sunday.
        QCOMPARE(WeekStart(workDayOf(date, time, r), r), weekStart);
        QCOMPARE(WeekEndDate(date, time, r), weekEnd);
        QCOMPARE(punchWeek(date, time, r), week);
        // weekRangeOf must span weekStart to rangeEnd, the last calendar date a punch of that week
        // can carry.
        QCOMPARE(weekRangeOf(date, time, r), (WeekRange{weekStart, rangeEnd}));
    }

    // Minutes go to the nearest multiple of RoundTotal: 452 at 5 gives 450 and 453 gives 455. An
    // exact tie goes to the even multiple, so 445 at 10 gives 440 (44 is even) and 455 gives 460
    // (46). A step of 0 leaves the minutes as they are.
    void rounding_data()
    {
        QTest::addColumn<int>("roundTotal");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<int>("rounded");
        QTest::newRow("452 at 5") << 5 << 452 << 450;
        QTest::newRow("453 at 5") << 5 << 453 << 455;
        QTest::newRow("445 at 10: half to even") << 10 << 445 << 440;
        QTest::newRow("455 at 10: half to even") << 10 << 455 << 460;
        QTest::newRow("no rounding") << 0 << 453 << 453;
        QTest::newRow("exact") << 15 << 450 << 450;
    }

    void rounding()
    {
        QFETCH(int, roundTotal);
        QFETCH(int, minutes);
        QFETCH(int, rounded);
        // Only RoundTotal matters here; the week rules are fixed at Monday and midnight.
        QCOMPARE(RoundMinutes(minutes, rules(2, QTime(0, 0), roundTotal)), rounded);
    }

    void workedMinutesAcrossMidnight()
    {
        // Clock-in 22:00 on 11 March, out 05:30 on 12 March: 450 minutes.
        const auto r = rules(2, QTime(6, 0));
        // 22:00 to midnight is 120 minutes and midnight to 05:30 is 330, 450 in all. With a 06:00
        // day start, 05:30 on 12 March is still 11 March's work day.
        QCOMPARE(WorkedMinutes(QDate(2026, 3, 11), QTime(22, 0), QDate(2026, 3, 12), QTime(5, 30), r), 450);
    }

    // The limit is 40 hours (2400 minutes). 38h so far plus a 4h shift gives 2h straight up to the
    // limit and 2h overtime. Once soFar is 2400 or more, the whole shift is overtime.
    void overtimeSplit_data()
    {
        QTest::addColumn<int>("soFar");
        QTest::addColumn<int>("shift");
        QTest::addColumn<int>("straight");
        QTest::addColumn<int>("overtime");
        QTest::newRow("38 + 4") << 38 * 60 << 4 * 60 << 2 * 60 << 2 * 60;
        QTest::newRow("40 already") << 40 * 60 << 4 * 60 << 0 << 4 * 60;
        QTest::newRow("over 40 already") << 45 * 60 << 60 << 0 << 60;
        // 30h + 10h lands on exactly 40, and all of it counts as straight time.
        QTest::newRow("exactly 40") << 30 * 60 << 10 * 60 << 10 * 60 << 0;
        QTest::newRow("under 40") << 10 * 60 << 8 * 60 << 8 * 60 << 0;
        // An open record (clock-in with no clock-out) has a zero-length shift and adds nothing to
        // either side.
        QTest::newRow("open record") << 39 * 60 << 0 << 0 << 0;
    }

    void overtimeSplit()
    {
        QFETCH(int, soFar);
        QFETCH(int, shift);
        QFETCH(int, straight);
        QFETCH(int, overtime);
        // HoursSplit is compared by value, straight minutes first, then overtime.
        QCOMPARE(splitShift(soFar, shift), (HoursSplit{straight, overtime}));
    }

    // Clock.txt rows: the date in the order DateFormat says, two-digit years
    // of this century, seconds dropped; unreadable rows give nothing.
    void clockRows_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("dateFormat");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QTime>("time");
        QTest::newRow("American, two-digit year")
            << "4711,03/07/26,07:58" << 0 << "4711" << QDate(2026, 3, 7) << QTime(7, 58);
        // A four-digit year and a seconds field are read too, and 07:58:59 keeps only 07:58.
        QTest::newRow("American, J line")
            << "4711,03/07/2026,07:58:59" << 0 << "4711" << QDate(2026, 3, 7) << QTime(7, 58);
        // The same text with DateFormat 1 reads day first, so 03/07 is 3 July.
        QTest::newRow("European") << "4711,03/07/26,07:58" << 1 << "4711" << QDate(2026, 7, 3)
                                  << QTime(7, 58);
        QTest::newRow("European, day 25")
            << "4711,25/12/2026,23:59:01" << 1 << "4711" << QDate(2026, 12, 25) << QTime(23, 59);
        // The last two comma fields are the date and the time, and everything before them is the
        // ID, commas included.
        QTest::newRow("ID with comma and quote")
            << "O'NEIL,7,03/07/26,07:58" << 0 << "O'NEIL,7" << QDate(2026, 3, 7) << QTime(7, 58);
        QTest::newRow("trailing blanks of the ID")
            << "4711  ,03/07/26,07:58" << 0 << "4711" << QDate(2026, 3, 7) << QTime(7, 58);
        // Read month first, 25 is no month, so the row gives no punch rather than a swapped date.
        QTest::newRow("day first read as American: no month 25")
            << "4711,25/12/26,08:00" << 0 << QString() << QDate() << QTime();
        QTest::newRow("no such day") << "4711,02/30/26,08:00" << 0 << QString() << QDate() << QTime();
        QTest::newRow("empty time") << "4711,03/07/26," << 0 << QString() << QDate() << QTime();
        QTest::newRow("hour 25") << "4711,03/07/26,25:00" << 0 << QString() << QDate() << QTime();
        QTest::newRow("no ID") << ",03/07/26,08:00" << 0 << QString() << QDate() << QTime();
        QTest::newRow("three-digit year") << "4711,03/07/026,08:00" << 0 << QString() << QDate() << QTime();
        // The END row gives no punch either.
        QTest::newRow("END") << "END" << 0 << QString() << QDate() << QTime();
    }

    void clockRows()
    {
        QFETCH(QString, line);
        QFETCH(int, dateFormat);
        QFETCH(QString, id);
        QFETCH(QDate, date);
        QFETCH(QTime, time);
        const auto punch = parseClockLine(line, dateFormat);
        // An empty expected ID marks a row that must give no punch. The result tests as false then
        // and is dereferenced only when it holds a punch.
        if (id.isEmpty()) {
            QVERIFY(!punch);
            return;
        }
        QVERIFY(punch);
        QCOMPARE(*punch, (ClockPunch{id, date, time}));
    }

    // The file's first line is 5020's, yet the result lists 4711's two punches first, earliest
    // first, then 5020's.
    void clockFileIsReadInImportOrder()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("Clock.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // CRLF line ends, one unreadable line and one empty line.
        file.write("5020,03/02/26,09:00\r\n4711,03/02/26,16:00\r\nbad line\r\n\r\n4711,03/02/26,08:00\r\n");
        file.close();
        ClockFileContents contents;
        QString error;
        QVERIFY(readClockFile(file.fileName(), 0, &contents, &error));
        // Only the unreadable line is counted; the empty line is not.
        QCOMPARE(contents.unreadable, 1);
        QCOMPARE(contents.punches.size(), 3);
        QCOMPARE(contents.punches.at(0).time, QTime(8, 0));
        QCOMPARE(contents.punches.at(1).time, QTime(16, 0));
        QCOMPARE(contents.punches.at(2).id, QStringLiteral("5020"));
        // A file that does not exist makes the read return false.
        QVERIFY(!readClockFile(dir.filePath(QStringLiteral("missing.txt")), 0, &contents, &error));
    }
};

// Runs the test without a GUI application.
QTEST_GUILESS_MAIN(TestWorkWeek)
#include "tst_workweek.moc"
