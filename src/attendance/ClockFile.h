#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QTime>
#include <optional>

namespace tikora {

// One punch of Clock.txt, as the import reads it (the columns EmpID, TDate
// and TimeInOut of TempClk).
struct ClockPunch
{
    QString id;
    QDate date;
    QTime time; // whole minutes: the seconds are dropped, not rounded
    bool operator==(const ClockPunch&) const = default;
};

// Reads a punch date: "mm/dd/yy" or "mm/dd/yyyy" when `dateFormat` is 0
// (American), day first otherwise. Two-digit years are 20yy. Invalid date:
// nothing (never a guess).
QDate readPunchDate(const QString& text, int dateFormat);
// "hh:mm" or "hh:mm:ss", cut to hours and minutes; nothing when unreadable.
QTime readPunchTime(const QString& text);

// One line of Clock.txt: ID "," date "," time. The ID is everything before
// the last two fields (card data may hold a comma). Nothing when the line has
// no ID or its date or time cannot be read.
std::optional<ClockPunch> parseClockLine(const QString& line, int dateFormat);

// Clock.txt read whole, in the order the import takes it: by ID, date, time.
struct ClockFileContents
{
    QList<ClockPunch> punches;
    int unreadable = 0; // lines skipped: no ID, or a date or time that cannot be read
};
// False with `error` set when the file cannot be read.
bool readClockFile(const QString& path, int dateFormat, ClockFileContents* contents, QString* error);

} // namespace tikora
