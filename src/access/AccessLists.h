#pragma once

#include "access/CheckTree.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTime>
#include <optional>

namespace tikora {

class AppContext;
class TextSink;

// Where the people and schedules of the access-control window come from.
enum class ListSource { TextFiles, Pelto, Gardo };
ListSource listSourceOf(const QString& dataSource);

// The two intermediate files of the uploads, in the data folder.
inline const QString EmployeeFileName = QStringLiteral("DldEmployees.txt");
inline const QString ScheduleFileName = QStringLiteral("DldSchedules.txt");

// The longest card ID a reader takes (its largest ID size).
inline constexpr int MaxCardIdLength = 40;

// Why a person's ID cannot go into a reader's list; nothing when it can.
std::optional<QString> cardIdProblem(const QString& id);

// One day of a schedule after the grace period: start minus grace and end
// plus grace, each wrapping across midnight (00:05 - 10 gives 23:55). A day
// whose widened window reaches a whole day is sent as 00:00-23:59, and a
// closed day (start equal to end) stays closed.
struct GraceWindow
{
    QTime start;
    QTime end;
};
GraceWindow applyGrace(const QTime& start, const QTime& end, int graceMinutes);

// A time of day as the sources store it: a time value, "hh:mm", "hh:mm:ss"
// or with AM/PM. Nothing when it is none.
std::optional<QTime> timeOfDay(const QVariant& value);

// One day of a schedule: the reader's day number (1 Monday to 7 Sunday) and
// its window.
struct ScheduleDay
{
    int day = 0;
    QTime start;
    QTime end;
};
// The days by name as the reader reads their numbers, runs of days with the
// same window joined: "Monday-Friday 07:00-18:00", "Saturday-Sunday closed".
QStringList scheduleDayRuns(const QList<ScheduleDay>& days);

// A line of DldEmployees.txt or DldSchedules.txt, split at its commas.
struct EmployeeLine
{
    QString schedule;
    QString id;
};
std::optional<EmployeeLine> parseEmployeeLine(const QString& line);
// The add-card command of a line: "AC", the schedule, the ID.
QByteArray addCardCommand(const EmployeeLine& line);
// The add-schedule command of a schedule file line ("SA", number, day,
// start HHMM, end HHMM); nothing when the line is not one.
std::optional<QByteArray> addScheduleCommand(const QString& line);

// The lists of the access-control window: where the people and schedules
// come from for each data source, the person and schedule trees with their
// check marks and total, and the two files the uploads send.
class AccessLists final
{
    Q_DISABLE_COPY_MOVE(AccessLists)
  public:
    // `log` is the window's log box (txtTerm).
    AccessLists(AppContext& ctx, TextSink& log);
    // Releases what open() took: the companion database (database sources)
    // and the text tables.
    ~AccessLists();
    // The window's closing duties (also done by the destructor): the
    // companion database is closed (database sources), the text tables go.
    void release();

    ListSource source() const { return m_source; }
    // The window's opening duties: the companion database and its product's
    // grace period and the schedule tree, or the three text tables.
    void open();
    // The choices of "Select By:".
    QStringList groupings() const;
    // Rebuilds the person tree for a grouping (the total goes back to 0).
    bool loadPeople(int grouping);

    // --- the text tables -------------------------------------------------
    bool AttachEmployeeTable(const QString& file);
    bool AttachDepartmentTable(const QString& file);
    // Fills the schedule tree from the text table or the companion database.
    bool LoadScheduleList(const QString& file = {});
    void DetachListTables();

    // --- the loaders -----------------------------------------------------
    bool LoadTextEmployees();
    bool LoadTextEmpBySchedule();
    bool LoadTextEmpByDepartment();
    bool LoadPeltoEmployees();
    bool LoadPeltoEmpBySchedule();
    bool LoadPeltoEmpByDepartment();
    bool LoadGardoMembers();
    bool LoadGardoMembersByGroup();

    // --- the trees -------------------------------------------------------
    CheckTree people;    // trvEmp
    CheckTree schedules; // trvSch
    int total = 0;       // txtTotalEmp
    // The operator checked or unchecked a person or group node.
    void personChecked(int index, bool checked);
    void scheduleChecked(int index, bool checked) { schedules.nodeChecked(index, checked); }
    void SelEmpSch() { tikora::SelEmpSch(people, schedules); }

    bool EmpTableReady = false;
    bool SchTableReady = false;
    bool DeptTableReady = false;
    bool SchListReady = false;

    // --- the upload files --------------------------------------------------
    QString scheduleFilePath() const;
    QString employeeFilePath() const;
    // Whether the schedule source is there (SchTableReady or SchListReady).
    bool scheduleSourceReady() const;
    // Writes DldSchedules.txt from the checked schedules; false after an error
    // was shown (the lines written so far stay).
    bool WriteScheduleFile();
    // A schedule's days as they will reach the reader (grace applied), by
    // name; empty when the source cannot be read.
    QStringList scheduleDays(const QString& number);
    // Writes DldEmployees.txt from the checked people. With `withSchedules`,
    // the schedules of those people are checked as well; the result then
    // tells whether one was, so that the schedules go up first. People whose
    // ID cannot go into a reader are left out with a line in the log.
    struct EmployeeFile
    {
        bool written = false;
        int lines = 0;
        int refused = 0;
        bool schedulesChecked = false;
    };
    EmployeeFile WriteEmployeeFile(bool withSchedules);

  private:
    QSqlDatabase settingsDb() const;
    QSqlDatabase companionDb() const;
    bool attachTextTable(const QString& table, const QString& file);
    bool fillScheduleTree();
    QString scheduleDaysSql() const;
    QString personText(const QString& id, const QVariant& first, const QVariant& last) const;
    // Adds a group and the people of `query` (id at `idColumn`); no group
    // when the query has no rows.
    bool addGroupOf(class QSqlQuery& query, const QString& groupText, bool expanded,
                    const QString& scheduleColumn, int idColumn = -1, const QString& fixedTag = {});
    void reportTextError(const QString& text, int number);

    AppContext& m_ctx;
    TextSink& m_log;
    ListSource m_source;
    bool m_opened = false;
};

} // namespace tikora
