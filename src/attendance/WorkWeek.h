#pragma once

#include "core/Records.h"

#include <QDate>
#include <QTime>

namespace tikora {

// The work-week arithmetic of the companion products, as pure functions of
// the dates, times and the work-week rules (AttendanceSettings).
//
// A work day D runs from D at DayStartTime to D + 1 at DayStartTime: a punch
// earlier in the day than DayStartTime belongs to the previous date's work
// day, and takes that work day's week number.

// The first day of the work week (1 Sunday to 7 Saturday); 2 Monday when the
// rule holds no day.
int workWeekFirstDay(const AttendanceSettingsRecord& rules);

// The WorkDay on or before `date`.
QDate WeekStart(const QDate& date, const AttendanceSettingsRecord& rules);

// The work day a punch at `date` `time` belongs to.
QDate workDayOf(const QDate& date, const QTime& time, const AttendanceSettingsRecord& rules);

// The calendar date of the last moment of the work week that holds the punch:
// the last day of the week with a day start at 00:00, the first day of the
// next week with a later day start.
QDate WeekEndDate(const QDate& date, const QTime& time, const AttendanceSettingsRecord& rules);

// The week number of a work day: week 1 is the work week that holds 1 January
// (the last days of December in it already count as week 1).
int WeekNumber(const QDate& workDay, const AttendanceSettingsRecord& rules);

// The week number of a punch: that of its work day.
int punchWeek(const QDate& date, const QTime& time, const AttendanceSettingsRecord& rules);

// The range of dates whose records and day rows make up the week of a punch:
// from the week's first day to the date its last work day ends on.
struct WeekRange
{
    QDate first;
    QDate last;
    bool operator==(const WeekRange&) const = default;
};
WeekRange weekRangeOf(const QDate& date, const QTime& time, const AttendanceSettingsRecord& rules);

// Minutes rounded to a multiple of RoundTotal (an exact half goes to the even
// multiple); unchanged when RoundTotal is 0.
int RoundMinutes(int minutes, const AttendanceSettingsRecord& rules);

// Rounded minutes from D1 T1 to D2 T2 (times of day in whole minutes).
int WorkedMinutes(const QDate& d1, const QTime& t1, const QDate& d2, const QTime& t2,
                  const AttendanceSettingsRecord& rules);

// Minutes after midnight, seconds dropped.
int minutesOfDay(const QTime& time);

// The weekly threshold of straight time.
inline constexpr int StraightMinutesPerWeek = 40 * 60;

// A shift's minutes split into straight time and overtime, given the minutes
// the week already holds.
struct HoursSplit
{
    int straight = 0;
    int overtime = 0;
    bool operator==(const HoursSplit&) const = default;
};
HoursSplit splitShift(int weekMinutesSoFar, int shiftMinutes);

} // namespace tikora
