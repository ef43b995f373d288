#pragma once

#include "attendance/ClockFile.h"
#include "attendance/Companion.h"
#include "attendance/WorkWeek.h"
#include "core/Records.h"
#include "core/SettingsStore.h"

#include <QList>
#include <QSqlDatabase>
#include <optional>

namespace tikora {

class AppContext;
class Operator;

// What one import did with the punches it read.
struct ImportCounts
{
    int read = 0;          // punches read from Clock.txt
    int clockIns = 0;      // new attendance records
    int closes = 0;        // open records closed by a later punch
    int swaps = 0;         // open records turned around by an earlier punch
    int duplicates = 0;    // punches already stored, or in the same minute as the open clock-in
    int unknownPeople = 0; // clock-ins of people the product does not know
    int unreadable = 0;    // rows of Clock.txt whose ID, date or time cannot be read
};

// A person's work week whose day rows must be rebuilt.
struct WeekOfPerson
{
    QString person;
    int week = 0;
    WeekRange range;
    bool operator==(const WeekOfPerson&) const = default;
};

// Stores punches in [Time Attendance]: each punch is a clock-in, closes the
// open record of the person's work day, or turns it around when it is
// earlier than the open clock-in. Works on the records of the punches' weeks
// in memory and writes the changes inside the caller's transaction, which
// must hold the import lock (importPunches).
class ClockImport final
{
  public:
    ClockImport(QSqlDatabase db, Product product, const AttendanceSettingsRecord& rules);

    std::optional<DbError> run(const QList<ClockPunch>& punches, ImportCounts* counts);

    // Gardo keeps no recalculation flags: the weeks the punches fall in.
    const QList<WeekOfPerson>& weeksTouched() const { return m_weeks; }

  private:
    QSqlDatabase m_db;
    Product m_product;
    AttendanceSettingsRecord m_rules;
    QList<WeekOfPerson> m_weeks;
};

// One import into the companion database: waits for the import lock, then
// stores the punches and calculates the hours in one transaction. An error
// leaves neither punches nor hours changed.
std::optional<DbError> importPunches(QSqlDatabase db, Product product, const AttendanceSettingsRecord& rules,
                                     const QList<ClockPunch>& punches, Operator& op, ImportCounts* counts);

// The outcome of an import with its hours calculation.
struct ImportResult
{
    bool ok = false;
    ImportCounts counts;
    QString error; // why it failed, in the database's words
};

// The import of Clock.txt in DataFolder into the open companion database,
// then the hours calculation, with the operator's messages: "Clock data was
// imported successfully!" or the failure. Clock.txt is removed only when
// both succeeded.
ImportResult ImportClockDataPelto(AppContext& ctx);
ImportResult ImportClockDataGardo(AppContext& ctx);
ImportResult ImportClockData(AppContext& ctx, Product product);

// Writes Clock.txt in DataFolder from a poll file: one "ID,date,time" line per
// punch; lines that are not punches (a line torn by a failed write, text
// typed into the file) are skipped and counted in `skipped`. Returns false
// (showing nothing) when a file cannot be read or written, with the reason in
// `error`; Clock.txt is then left as it was.
bool ConvertPollFile(AppContext& ctx, const QString& path, int* skipped = nullptr, QString* error = nullptr);

// The import after a poll and the import of a poll file by hand: converts the
// poll file into Clock.txt and imports it, holding the program folder's
// hand-over file throughout, and opens the companion database when it is not
// open. A poll file that cannot be converted imports nothing: a Clock.txt left
// behind by an earlier failed import is never taken for it. The counts'
// unreadable rows include the poll file's lines that are no punch.
ImportResult ImportPollFile(AppContext& ctx, Product product, const QString& pollFile);

} // namespace tikora
