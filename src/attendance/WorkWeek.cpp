#include "attendance/WorkWeek.h"

namespace tikora {

int workWeekFirstDay(const AttendanceSettingsRecord& rules)
{
    return rules.WorkDay >= 1 && rules.WorkDay <= 7 ? rules.WorkDay : 2;
}

QDate WeekStart(const QDate& date, const AttendanceSettingsRecord& rules)
{
    // Weekdays counted 1 Sunday .. 7 Saturday, as the companion products do.
    const int weekday = date.dayOfWeek() % 7 + 1;
    const int fromFirst = (weekday - workWeekFirstDay(rules) + 7) % 7; // 0 on the first day
    return date.addDays(-fromFirst);
}

QDate workDayOf(const QDate& date, const QTime& time, const AttendanceSettingsRecord& rules)
{
    return minutesOfDay(time) < minutesOfDay(rules.DayStartTime) ? date.addDays(-1) : date;
}

QDate WeekEndDate(const QDate& date, const QTime& time, const AttendanceSettingsRecord& rules)
{
    const QDate start = WeekStart(workDayOf(date, time, rules), rules);
    // The moment start + (168 + DayStartHours - 0.01) hours: 36 seconds
    // before the next week's first day at the whole hour of the day start.
    const qint64 seconds = (168 + qint64(rules.DayStartHours)) * 3600 - 36;
    return start.addDays(seconds / 86400);
}

int WeekNumber(const QDate& workDay, const AttendanceSettingsRecord& rules)
{
    const QDate thisYear = WeekStart(QDate(workDay.year(), 1, 1), rules);
    const QDate nextYear = WeekStart(QDate(workDay.year() + 1, 1, 1), rules);
    const QDate from = nextYear <= workDay ? nextYear : thisYear;
    return int(from.daysTo(workDay) / 7) + 1;
}

int punchWeek(const QDate& date, const QTime& time, const AttendanceSettingsRecord& rules)
{
    return WeekNumber(workDayOf(date, time, rules), rules);
}

WeekRange weekRangeOf(const QDate& date, const QTime& time, const AttendanceSettingsRecord& rules)
{
    // With a day start after midnight the week's last work day ends on the
    // date after it, also when the day start has minutes but no whole hour.
    const QDate start = WeekStart(workDayOf(date, time, rules), rules);
    return {start, start.addDays(minutesOfDay(rules.DayStartTime) > 0 ? 7 : 6)};
}

int RoundMinutes(int minutes, const AttendanceSettingsRecord& rules)
{
    const int step = rules.RoundTotal;
    if (step <= 0)
        return minutes;
    // Floor division, then half to even.
    int q = minutes / step;
    int r = minutes % step;
    if (r < 0) {
        --q;
        r += step;
    }
    if (2 * r > step || (2 * r == step && q % 2 != 0))
        ++q;
    return q * step;
}

int minutesOfDay(const QTime& time)
{
    return time.isValid() ? time.hour() * 60 + time.minute() : 0;
}

int WorkedMinutes(const QDate& d1, const QTime& t1, const QDate& d2, const QTime& t2,
                  const AttendanceSettingsRecord& rules)
{
    return RoundMinutes(int(d1.daysTo(d2)) * 1440 + minutesOfDay(t2) - minutesOfDay(t1), rules);
}

HoursSplit splitShift(int weekMinutesSoFar, int shiftMinutes)
{
    if (weekMinutesSoFar + shiftMinutes < StraightMinutesPerWeek)
        return {shiftMinutes, 0};
    const int room = StraightMinutesPerWeek - weekMinutesSoFar;
    if (room <= 0)
        return {0, shiftMinutes};
    return {room, shiftMinutes > room ? shiftMinutes - room : 0};
}

} // namespace tikora
