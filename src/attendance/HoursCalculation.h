#pragma once

#include "attendance/ClockImport.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <optional>

namespace tikora {

// Rebuilds the [Hours Worked] day rows from [Time Attendance], splitting each
// person's hours into straight time up to 40 hours a week and overtime.
//
// Pelto: the days of the records flagged Recalculate are cleared and rebuilt
// from all of the person's records of those days and week, in date and
// clock-in order, each shift split against the hours the week already holds;
// the flags are then cleared. Gardo records carry no totals or flags: the
// weeks given are rebuilt whole, each shift's minutes taken from its clock-in
// and clock-out. Runs inside the import's transaction (importPunches), so
// an error leaves the previous hours (and the flags) in place.
std::optional<DbError> CalculateHours(QSqlDatabase db, Product product, const AttendanceSettingsRecord& rules,
                                      const QList<WeekOfPerson>& gardoWeeks = {});

// One [Hours Worked] row.
struct HoursRow
{
    QString employee;
    QDate date;
    int week = 0;
    double straight = 0;
    double overtime = 0;
};

// The rows of the days from `from` to `to`, by employee and date.
std::optional<DbError> readHoursWorked(QSqlDatabase db, const QDate& from, const QDate& to,
                                       QList<HoursRow>* rows);

// The last day [Hours Worked] holds hours for; nothing when it is empty.
std::optional<DbError> latestHoursDate(QSqlDatabase db, std::optional<QDate>* day);

// The people's names by ID ("First Last"), from Employee (Pelto) or Members
// (Gardo).
std::optional<DbError> personNames(QSqlDatabase db, Product product, QHash<QString, QString>* names);

// The CSV of rows: a header line, then employee, date (YYYY-MM-DD), week,
// straight hours, overtime hours; lines end in CR LF.
QByteArray hoursCsv(const QList<HoursRow>& rows);

// Hours as shown: two decimals.
QString hoursText(double hours);

} // namespace tikora
