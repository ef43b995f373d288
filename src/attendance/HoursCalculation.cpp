/*
 * Recomputes the Hours Worked day rows from Time Attendance records, and reads, dates, names and
 * exports those rows. CalculateHours first gathers the person-weeks to rebuild: from records
 * flagged Recalculate for Pelto, or from the caller's list for any other product. It then widens
 * one date span over all of them and reads every shift and stored day row in that span with two
 * queries. For each week it drops the cleared days' rows in memory and adds each shift back, split
 * by splitShift against the minutes the week already holds. Last, it deletes and reinserts only
 * the affected days. Sums are kept in whole minutes and turned back into hours when written.
 */
#include "attendance/HoursCalculation.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <cmath>

namespace tikora {

namespace {

// Binds dates as ISO text (YYYY-MM-DD), the same form dateOf reads back, so the BETWEEN bounds and
// the stored TDate values compare alike.
QVariant dateValue(const QDate& date)
{
    return QVariant(date.toString(Qt::ISODate));
}

// Takes a native date value first, then the first ten characters of its text, so a stored
// timestamp such as "YYYY-MM-DD hh:mm:ss" still yields its day; anything else gives an invalid
// QDate.
QDate dateOf(const QVariant& value)
{
    QDate date = value.toDate();
    if (!date.isValid())
        date = QDate::fromString(value.toString().left(10), Qt::ISODate);
    return date;
}

// A null column gives an invalid QTime, which callers test with isValid(); text is cut to eight
// characters, so any fractional seconds are dropped before parsing as HH:mm:ss.
QTime timeOf(const QVariant& value)
{
    if (value.isNull())
        return {};
    QTime time = value.toTime();
    if (!time.isValid())
        time = QTime::fromString(value.toString().left(8), QStringLiteral("HH:mm:ss"));
    return time;
}

// Stored hours are fractions of whole minutes; the sums are kept in minutes
// so that 40 hours is exactly 40 hours.
int minutesOfHours(double hours)
{
    // Rounds to the nearest minute: 7.5 hours gives 450, and a stored 0.3333 gives lround(19.998)
    // = 20.
    return int(std::lround(hours * 60.0));
}

// One Time Attendance record as the calculation needs it; for a non-Pelto record without a valid
// clock-out, minutes stays 0.
struct Shift
{
    QString person;
    QDate TDate;
    int Week = 0;
    QTime ClockIn;
    int minutes = 0;
    bool flagged = false;
};

// Totals of one person's day and week: straight and overtime in whole minutes, double time in
// hours as stored, since it is only summed and written back.
struct DayRow
{
    int straight = 0;
    int overtime = 0;
    double doubleTime = 0;
};

// A person's week: the days to clear and rebuild.
struct WeekWork
{
    QString person;
    int week = 0;
    // The week's first and last day from weekRangeOf; soFar below counts only rows that fall
    // inside it.
    WeekRange range;
    QList<QDate> days; // cleared days, ascending
};

std::optional<DbError> failed(const QSqlQuery& q)
{
    return dbErrorOf(q.lastError());
}

} // namespace

std::optional<DbError> CalculateHours(QSqlDatabase db, Product product, const AttendanceSettingsRecord& rules,
                                      const QList<WeekOfPerson>& gardoWeeks)
{
    // Pelto finds its work from flagged records; any other product takes gardoWeeks and ignores
    // the flags.
    const bool pelto = product == Product::Pelto;
    QList<WeekWork> work;
    QHash<QString, int> workIndex; // person + week start -> index in work
    // Both callers append the week number to this key, so one person and week start with two
    // different Week values become two separate entries.
    const auto keyOf = [](const QString& person, const QDate& start) {
        return person + QLatin1Char('\n') + start.toString(Qt::ISODate);
    };

    QDate first;
    QDate last;
    // first and last grow to cover every collected week, so each of the two range reads below
    // needs only one query; while still invalid they take the range as it is.
    const auto widen = [&](const WeekRange& r) {
        first = first.isValid() ? std::min(first, r.first) : r.first;
        last = last.isValid() ? std::max(last, r.last) : r.last;
    };
    if (pelto) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.prepare(
            QStringLiteral("SELECT \"EmpID\", \"TDate\", \"Week\", \"ClockIn\" FROM \"Time Attendance\" "
                           "WHERE \"Recalculate\" = ? ORDER BY \"EmpID\", \"TDate\", \"ClockIn\""));
        q.addBindValue(true);
        if (!q.exec())
            return failed(q);
        while (q.next()) {
            const QString person = q.value(0).toString();
            const QDate day = dateOf(q.value(1));
            const int week = q.value(2).toInt();
            const WeekRange range = weekRangeOf(day, timeOf(q.value(3)), rules);
            // The same key is built for every record of one person-week, so all of its flagged
            // days collect in one WeekWork.
            const QString key = keyOf(person, range.first) + QLatin1Char('\n') + QString::number(week);
            auto it = workIndex.find(key);
            if (it == workIndex.end()) {
                it = workIndex.insert(key, int(work.size()));
                work.append({person, week, range, {}});
            }
            QList<QDate>& days = work[*it].days;
            // A day with several flagged shifts is listed only once.
            if (!days.contains(day))
                days.append(day);
            widen(range);
        }
    } else {
        // Each given week is rebuilt whole, every day from range.first to range.last; a
        // person-week given twice is taken once.
        for (const WeekOfPerson& w : gardoWeeks) {
            const QString key = keyOf(w.person, w.range.first) + QLatin1Char('\n') + QString::number(w.week);
            if (workIndex.contains(key))
                continue;
            workIndex.insert(key, int(work.size()));
            QList<QDate> days;
            for (QDate d = w.range.first; d <= w.range.last; d = d.addDays(1))
                days.append(d);
            work.append({w.person, w.week, w.range, days});
            widen(w.range);
        }
    }
    // Nothing flagged and no weeks given: nothing is read or written, and the Recalculate update
    // at the end is skipped as well.
    if (work.isEmpty())
        return std::nullopt;

    // The shifts and day rows of every week concerned, read at once.
    QHash<QString, QList<Shift>> shifts; // by person
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        // Pelto records hold their totals; other records hold only clock-in and clock-out, so
        // their minutes are worked out below. The person column is EmpID or MemID.
        q.prepare(pelto ? QStringLiteral("SELECT \"EmpID\", \"TDate\", \"Week\", \"ClockIn\", \"TotalHrs\", "
                                         "\"TotalMin\", \"Recalculate\" FROM \"Time Attendance\" "
                                         "WHERE \"TDate\" BETWEEN ? AND ?")
                        : QStringLiteral("SELECT \"MemID\", \"TDate\", \"Week\", \"ClockIn\", \"ClockOut\" "
                                         "FROM \"Time Attendance\" WHERE \"TDate\" BETWEEN ? AND ?"));
        q.addBindValue(dateValue(first));
        q.addBindValue(dateValue(last));
        if (!q.exec())
            return failed(q);
        while (q.next()) {
            Shift s;
            s.person = q.value(0).toString();
            s.TDate = dateOf(q.value(1));
            s.Week = q.value(2).toInt();
            s.ClockIn = timeOf(q.value(3));
            if (pelto) {
                // Hours are fractional: whole hours and minutes, in minutes.
                s.minutes = q.value(4).toInt() * 60 + q.value(5).toInt();
                s.flagged = q.value(6).toBool();
            } else {
                const QTime out = timeOf(q.value(4));
                if (out.isValid()) {
                    // Without a clock-out date: a clock-out earlier than the
                    // clock-in is on the next day.
                    const QDate outDate = out < s.ClockIn ? s.TDate.addDays(1) : s.TDate;
                    s.minutes = WorkedMinutes(s.TDate, s.ClockIn, outDate, out, rules);
                }
            }
            // Shifts are grouped by person over the whole span; each week picks out its own below.
            shifts[s.person].append(s);
        }
    }
    QHash<QString, QMap<std::pair<QDate, int>, DayRow>> hours; // by person: (date, week) -> row
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.prepare(
            QStringLiteral("SELECT \"EmpID\", \"TDate\", \"Week\", \"Straight Hrs\", \"OT Hrs\", \"DT Hrs\" "
                           "FROM \"Hours Worked\" WHERE \"TDate\" BETWEEN ? AND ?"));
        q.addBindValue(dateValue(first));
        q.addBindValue(dateValue(last));
        if (!q.exec())
            return failed(q);
        while (q.next()) {
            // Several stored rows with the same person, date and week add up into one DayRow.
            DayRow& row = hours[q.value(0).toString()][{dateOf(q.value(1)), q.value(2).toInt()}];
            row.straight += minutesOfHours(q.value(3).toDouble());
            row.overtime += minutesOfHours(q.value(4).toDouble());
            row.doubleTime += q.value(5).toDouble();
        }
    }

    // Rebuild each week's cleared days, in date and clock-in order.
    struct Written
    {
        QString person;
        QDate day;
        int week;
        bool stored; // a row of the day is in the table
        std::optional<DayRow> row;
    };
    QList<Written> writes;
    for (WeekWork& w : work) {
        // Sorted so that binary_search below works and first() is the earliest day; every entry
        // has at least one day.
        std::sort(w.days.begin(), w.days.end());
        if (pelto) {
            // Overtime lands on the latest hours of the week: a rebuilt day
            // moves the week total under every later day, so those are
            // rebuilt too, in date order.
            QList<QDate> days;
            // For example, in a week of days 1 to 7 where day 3 was flagged, days 3 to 7 are
            // rebuilt.
            for (QDate day = w.days.first(); day <= w.range.last; day = day.addDays(1))
                days.append(day);
            w.days = days;
        }
        auto& rows = hours[w.person];
        QSet<QDate> hadRow; // days whose stored row goes
        for (const QDate& day : std::as_const(w.days)) {
            // Removing the cleared days leaves only untouched days in the map, and soFar starts
            // from those; hadRow records which days also need a DELETE.
            if (rows.remove({day, w.week}) > 0)
                hadRow.insert(day);
        }
        QList<Shift> mine;
        for (const Shift& s : shifts.value(w.person)) {
            // Only shifts with this Week value on a cleared day count; the same date under another
            // Week value belongs to a different entry.
            if (s.Week == w.week && std::binary_search(w.days.cbegin(), w.days.cend(), s.TDate))
                mine.append(s);
        }
        // Date then clock-in order, so each shift is split against all hours that come before it
        // in the week.
        std::sort(mine.begin(), mine.end(), [](const Shift& a, const Shift& b) {
            return std::pair(a.TDate, a.ClockIn) < std::pair(b.TDate, b.ClockIn);
        });
        for (const Shift& s : std::as_const(mine)) {
            // Recounted before each shift from every row of this week and range, including shifts
            // already added in this loop. For example, with 2280 minutes (38 hours) held, a
            // 240-minute shift calls splitShift(2280, 240).
            int soFar = 0;
            for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
                if (it.key().second == w.week && it.key().first >= w.range.first &&
                    it.key().first <= w.range.last)
                    soFar += it->straight + it->overtime;
            }
            const HoursSplit split = splitShift(soFar, s.minutes);
            DayRow& row = rows[{s.TDate, w.week}]; // a new day row has no double time
            row.straight += split.straight;
            row.overtime += split.overtime;
        }
        // Every cleared day is checked; a day that lost its row and got none back becomes a
        // delete-only write.
        for (const QDate& day : std::as_const(w.days)) {
            const auto it = rows.constFind({day, w.week});
            if (it == rows.cend() && !hadRow.contains(day))
                continue; // no row before, none now: no shift that day
            writes.append({w.person, day, w.week, hadRow.contains(day),
                           it == rows.cend() ? std::nullopt : std::optional<DayRow>(*it)});
        }
    }

    // Writing starts only after every read and calculation has finished; any failure returns at
    // once with its error.
    QSqlQuery clear(db);
    clear.prepare(QStringLiteral(
        "DELETE FROM \"Hours Worked\" WHERE \"EmpID\" = ? AND \"TDate\" = ? AND \"Week\" = ?"));
    QList<QVariantList> inserts;
    for (const Written& w : std::as_const(writes)) {
        if (w.stored) {
            clear.addBindValue(w.person);
            clear.addBindValue(dateValue(w.day));
            clear.addBindValue(w.week);
            if (!clear.exec())
                return failed(clear);
        }
        if (w.row) {
            // Minutes go back to hours, so 450 becomes 7.5; double time is written as it was
            // summed.
            inserts.append({w.person, dateValue(w.day), w.week, w.row->straight / 60.0,
                            w.row->overtime / 60.0, w.row->doubleTime});
        }
    }
    // All new rows go in through one insertRows call, after every delete.
    if (const auto error =
            insertRows(db,
                       QStringLiteral("INSERT INTO \"Hours Worked\" (\"EmpID\", \"TDate\", \"Week\", "
                                      "\"Straight Hrs\", \"OT Hrs\", \"DT Hrs\")"),
                       inserts))
        return error;
    // Runs only after the rows are written, so any failure above leaves the flags set.
    if (pelto) {
        // Every flagged record's day has been rebuilt.
        QSqlQuery done(db);
        done.prepare(
            QStringLiteral("UPDATE \"Time Attendance\" SET \"Recalculate\" = ? WHERE \"Recalculate\" = ?"));
        done.addBindValue(false);
        done.addBindValue(true);
        if (!done.exec())
            return failed(done);
    }
    return std::nullopt;
}

// rows is cleared only after the query succeeds, so on error it keeps its previous contents. DT
// Hrs is not read.
std::optional<DbError> readHoursWorked(QSqlDatabase db, const QDate& from, const QDate& to,
                                       QList<HoursRow>* rows)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral(
        "SELECT \"EmpID\", \"TDate\", \"Week\", \"Straight Hrs\", \"OT Hrs\" FROM "
        "\"Hours Worked\" WHERE \"TDate\" BETWEEN ? AND ? ORDER BY \"EmpID\", \"TDate\", \"Week\""));
    q.addBindValue(dateValue(from));
    q.addBindValue(dateValue(to));
    if (!q.exec())
        return dbErrorOf(q.lastError());
    rows->clear();
    while (q.next()) {
        rows->append({q.value(0).toString(), dateOf(q.value(1)), q.value(2).toInt(), q.value(3).toDouble(),
                      q.value(4).toDouble()});
    }
    return std::nullopt;
}

std::optional<DbError> latestHoursDate(QSqlDatabase db, std::optional<QDate>* day)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT MAX(\"TDate\") FROM \"Hours Worked\"")))
        return dbErrorOf(q.lastError());
    // Reset before reading, so an empty table, where MAX gives NULL, leaves day empty.
    day->reset();
    if (q.next() && !q.value(0).isNull())
        *day = dateOf(q.value(0));
    return std::nullopt;
}

// trimmed() drops the space when the first or last name is missing; an ID that appears twice keeps
// the last row read.
std::optional<DbError> personNames(QSqlDatabase db, Product product, QHash<QString, QString>* names)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(product == Product::Pelto
                    ? QStringLiteral("SELECT \"ID\", \"FirstName\", \"LastName\" FROM \"Employee\"")
                    : QStringLiteral("SELECT \"MemID\", \"FirstName\", \"LastName\" FROM \"Members\"")))
        return dbErrorOf(q.lastError());
    names->clear();
    while (q.next()) {
        names->insert(q.value(0).toString(),
                      (q.value(1).toString() + QLatin1Char(' ') + q.value(2).toString()).trimmed());
    }
    return std::nullopt;
}

QString hoursText(double hours)
{
    return QString::number(hours, 'f', 2);
}

QByteArray hoursCsv(const QList<HoursRow>& rows)
{
    // Quotes a field only when it holds a comma, quote or newline, doubling inner quotes, so a"b
    // becomes "a""b". Only the employee field goes through here.
    const auto field = [](const QString& text) {
        if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
            !text.contains(QLatin1Char('\n')))
            return text;
        QString quoted = text;
        quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
        return QLatin1Char('"') + quoted + QLatin1Char('"');
    };
    QByteArray csv = "employee,date,week,straight hours,overtime hours\r\n";
    for (const HoursRow& r : rows) {
        csv += (field(r.employee) + QLatin1Char(',') + r.date.toString(Qt::ISODate) + QLatin1Char(',') +
                QString::number(r.week) + QLatin1Char(',') + hoursText(r.straight) + QLatin1Char(',') +
                hoursText(r.overtime))
                   .toUtf8() +
               "\r\n";
    }
    return csv;
}

} // namespace tikora
