#pragma once

#include <QString>
#include <optional>

namespace tikora {

// One punch of Clock.txt: employee or member ID, date and time as the poll line has them.
struct PollPunch
{
    QString id;
    QString date;
    QString time;
    bool operator==(const PollPunch&) const = default;
};

// Reads one line of a poll file (without its line end). Recognised shapes:
//  - "data,dd/dd/dd,hh:mm:ss" and "data,dd/dd/dddd,hh:mm:ss" (stand-alone,
//    data-collector and J records), the ID being everything before the date,
//    so card data holding a comma keeps it;
//  - a one-character code and a comma: date at column 3, time (hh:mm) at 12, ID from 21;
//  - a line ending in hh:mm:ss: ID before the first comma, 10-character date after it;
//  - a line starting with dd/dd/dd: time (hh:mm) at column 10, ID from column 19 up to
//    the length given by the first blank.
// Nothing when the line fits none of them, has no ID, or its date is not a date.
std::optional<PollPunch> parsePollLine(const QString& line);

// Whether a poll date "mm/dd/yy", "dd/mm/yy" or the same with four-digit years
// names a real day, month first or day first (poll files of either setting).
// Two-digit years are of this century.
bool isValidPollDate(const QString& date);

// The Clock.txt line of a punch: ID "," date "," time (no line end).
QString clockLine(const PollPunch& punch);

} // namespace tikora
