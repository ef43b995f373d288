/*
 * Builds the people and schedule lists offered for upload to readers from one of three sources:
 * text files loaded into temporary tables of the settings database, or a companion database of one
 * of two layouts. open() must run first: it opens the companion database, or copies and attaches
 * the text tables, and fills the schedule tree. loadPeople() then fills the people tree for a
 * chosen grouping, and personChecked() keeps the running total. WriteEmployeeFile() and
 * WriteScheduleFile() turn checked nodes into CRLF lines in the data folder, and the free
 * functions parse such lines into byte strings. release(), which the destructor also runs, undoes
 * open().
 */
#include "access/AccessLists.h"

#include "access/CsvTable.h"
#include "attendance/Companion.h"
#include "attendance/ProductSettings.h"
#include "core/AppContext.h"
#include "core/CompanionDatabase.h"
#include "link/TextSink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextStream>

#include <algorithm>

namespace tikora {

namespace {

// Ends every line of the two written files and every log entry.
const QString CRLF = QStringLiteral("\r\n");

// The columns of the three text tables, in the order the loaders read them.
// Only these columns are kept: nothing of a file's header reaches SQL.
const QStringList EmployeeColumns = {QStringLiteral("ID"), QStringLiteral("FirstName"),
                                     QStringLiteral("LastName"), QStringLiteral("ScheduleNo"),
                                     QStringLiteral("DepartmentNo")};
const QStringList ScheduleColumns = {QStringLiteral("ScheduleNo"), QStringLiteral("Description"),
                                     QStringLiteral("TheDay"), QStringLiteral("StartTime"),
                                     QStringLiteral("EndTime")};
const QStringList DepartmentColumns = {QStringLiteral("DepartmentNo"), QStringLiteral("Description")};

QString quoted(const QString& name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// Reads a NULL field as an empty string, so names and descriptions join with nothing in place of a
// missing part.
QString text(const QVariant& v)
{
    return v.isNull() ? QString() : v.toString();
}

// A snapshot of the rows: the loaders run further queries while they walk
// one, which the PostgreSQL driver allows only for a result held whole.
QSqlQuery readOnly(const QSqlDatabase& db)
{
    return QSqlQuery(db);
}

// Prepares, binds the values positionally in order, and executes. It returns false at the first
// failing step and leaves the error in q.lastError() for the caller to report. Reusing a query for
// a new statement drops its previous result.
bool run(QSqlQuery& q, const QString& sql, const QVariantList& values = {})
{
    if (!q.prepare(sql))
        return false;
    for (const QVariant& v : values)
        q.addBindValue(v);
    return q.exec();
}

} // namespace

// Any other setting, an empty one included, means text files.
ListSource listSourceOf(const QString& dataSource)
{
    if (dataSource == DataSourcePelto)
        return ListSource::Pelto;
    if (dataSource == DataSourceGardo)
        return ListSource::Gardo;
    return ListSource::TextFiles;
}

// The checks run in this order, and the first failure is the one reported. Empty, a comma (the
// employee line separator), a control character, or a character above 0xff (which the file's
// Latin-1 encoding cannot hold) each come before length. So a long ID that holds a comma is
// reported for the comma.
std::optional<QString> cardIdProblem(const QString& id)
{
    if (id.isEmpty())
        return QStringLiteral("the ID is empty");
    if (id.contains(QLatin1Char(',')))
        return QStringLiteral("the ID holds a comma");
    for (const QChar c : id) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return QStringLiteral("the ID holds a control character");
        if (c.unicode() > 0xff)
            return QStringLiteral("the ID holds a character the reader cannot take");
    }
    if (id.size() > MaxCardIdLength)
        return QStringLiteral("the ID is longer than %1 characters").arg(MaxCardIdLength);
    return std::nullopt;
}

// Works in minutes after midnight. 08:00-17:00 with 15 minutes of grace gives 07:45-17:15. An
// overnight 22:00-06:00 has span 360 + 1440 - 1320 = 480, and 30 minutes of grace gives
// 21:30-06:30.
GraceWindow applyGrace(const QTime& start, const QTime& end, int graceMinutes)
{
    const int from = start.hour() * 60 + start.minute();
    const int to = end.hour() * 60 + end.minute();
    // No grace, or a start equal to the end (a closed day), keeps the times as given with seconds
    // dropped.
    if (graceMinutes <= 0 || from == to)
        return {QTime(start.hour(), start.minute()), QTime(end.hour(), end.minute())};
    const int span = to > from ? to - from : to + 1440 - from;
    // When the widened window would cover all day it becomes 00:00-23:59: 08:00-07:50 spans 1430
    // minutes, and 5 minutes of grace reach 1440.
    if (span + 2 * graceMinutes >= 1439)
        return {QTime(0, 0), QTime(23, 59)};
    const auto wrap = [](int minutes) {
        // The double modulo keeps negatives in range: 30 - 60 = -30 becomes 1410, which is 23:30.
        minutes = ((minutes % 1440) + 1440) % 1440;
        return QTime(minutes / 60, minutes % 60);
    };
    return {wrap(from - graceMinutes), wrap(to + graceMinutes)};
}

// Accepts a time or a valid date-time value directly. Otherwise it parses the trimmed text with
// each format in turn, so "7:05", "07:05:00", "7:05 PM" and "7:05PM" all read. NULL or anything
// unparseable gives nothing.
std::optional<QTime> timeOfDay(const QVariant& value)
{
    if (value.isNull())
        return std::nullopt;
    if (value.metaType().id() == QMetaType::QTime && value.toTime().isValid())
        return value.toTime();
    if (value.metaType().id() == QMetaType::QDateTime && value.toDateTime().isValid())
        return value.toDateTime().time();
    const QString t = value.toString().trimmed();
    for (const char* format : {"H:mm:ss", "H:mm", "h:mm:ss AP", "h:mm AP", "h:mm:ssAP", "h:mmAP"}) {
        const QTime time = QTime::fromString(t, QLatin1String(format));
        if (time.isValid())
            return time;
    }
    // A date and a time, as some databases store a time of day.
    const QDateTime stamp = QDateTime::fromString(t, Qt::ISODate);
    if (stamp.isValid())
        return stamp.time();
    return std::nullopt;
}

// Splits at the first comma only; whatever follows, later commas included, is the second part. A
// line with no comma gives nothing.
std::optional<EmployeeLine> parseEmployeeLine(const QString& line)
{
    const qsizetype comma = line.indexOf(QLatin1Char(','));
    if (comma < 0)
        return std::nullopt;
    return EmployeeLine{line.left(comma), line.mid(comma + 1)};
}

// Joins "AC", the schedule field and the ID as Latin-1 bytes with no separator. The schedule comes
// first, so the three-digit tags WriteEmployeeFile writes keep the ID at a fixed offset.
QByteArray addCardCommand(const EmployeeLine& line)
{
    return "AC" + line.schedule.toLatin1() + line.id.toLatin1();
}

// Takes a schedule file line of four fields: a three-character number, the day, and two
// five-character times. "001,1,08:00,17:00" becomes "SA001108001700". Any other shape gives
// nothing.
std::optional<QByteArray> addScheduleCommand(const QString& line)
{
    const QStringList f = line.split(QLatin1Char(','));
    if (f.size() != 4 || f.at(0).size() != 3 || f.at(2).size() != 5 || f.at(3).size() != 5)
        return std::nullopt;
    const QString start = QString(f.at(2)).remove(QLatin1Char(':'));
    const QString end = QString(f.at(3)).remove(QLatin1Char(':'));
    return ("SA" + f.at(0) + f.at(1) + start + end).toLatin1();
}

// The source is fixed here from the DataSource setting; a later change of the setting does not
// reach this object.
AccessLists::AccessLists(AppContext& ctx, TextSink& log)
    : m_ctx(ctx), m_log(log), m_source(listSourceOf(ctx.AppSettings.DataSource))
{
}

AccessLists::~AccessLists()
{
    release();
}

// Closes the companion database only when open() ran, the source is a database, and the context
// still has it open. The temporary text tables are dropped in every case, so this can run more
// than once.
void AccessLists::release()
{
    if (m_opened && m_source != ListSource::TextFiles && m_ctx.CompanionOpen)
        CloseCompanionDatabase(m_ctx);
    m_opened = false;
    DetachListTables();
}

QSqlDatabase AccessLists::settingsDb() const
{
    return m_ctx.SettingsDb.db();
}

QSqlDatabase AccessLists::companionDb() const
{
    return CompanionDb(m_ctx);
}

void AccessLists::reportTextError(const QString& text, int number)
{
    m_ctx.op.showError(QString(), text, number);
}

// m_opened is set first, so release() considers closing the companion even when opening or loading
// fails part way. For a database source the schedule tree is filled only when the database opens;
// text sources continue below.
void AccessLists::open()
{
    m_opened = true;
    if (m_source != ListSource::TextFiles) {
        if (OpenCompanionDatabase(m_ctx)) {
            if (m_source == ListSource::Gardo)
                LoadGardoSettings(m_ctx);
            else
                LoadPeltoSettings(m_ctx);
            SchListReady = LoadScheduleList();
        }
        return;
    }
    // These three arrays and flags are indexed in step with TextSourceFile entries 0 to 2:
    // employees, schedules, departments.
    static const char* const copies[] = {"Employee.txt", "Schedule.txt", "Department.txt"};
    static const char* const missing[] = {"Employee file does not exist!", "Schedule file does not exist!",
                                          "Department file does not exist!"};
    bool* flags[] = {&EmpTableReady, &SchTableReady, &DeptTableReady};
    QDir().mkpath(m_ctx.DataFolder);
    for (int i = 0; i < 3; ++i) {
        const QString source = m_ctx.TextFileSettings.TextSourceFile.at(i);
        // A source left empty is skipped, and its ready flag keeps its earlier value.
        if (source.isEmpty())
            continue;
        if (!QFileInfo::exists(source)) {
            m_ctx.op.inform(QLatin1String(missing[i]));
            *flags[i] = false;
            continue;
        }
        const QString copy = m_ctx.DataFolder + QLatin1String(copies[i]);
        // When the source already is the copy in the data folder, removing the copy would delete
        // the source, so the copy step is skipped.
        if (QFileInfo(source).absoluteFilePath() != QFileInfo(copy).absoluteFilePath()) {
            // QFile::copy does not overwrite an existing file, so the old copy is removed first.
            QFile::remove(copy);
            if (!QFile::copy(source, copy)) {
                reportTextError(QStringLiteral("%1 cannot be copied to %2.").arg(source, copy), 0);
                *flags[i] = false;
                continue;
            }
        }
        *flags[i] = i == 0   ? AttachEmployeeTable(copy)
                    : i == 1 ? LoadScheduleList(copy)
                             : AttachDepartmentTable(copy);
    }
}

// The positions match loadPeople's grouping numbers, which is why ListSource::Gardo offers only 0
// and 1.
QStringList AccessLists::groupings() const
{
    if (m_source == ListSource::Gardo)
        return {QStringLiteral("Member"), QStringLiteral("Group")};
    return {QStringLiteral("Employee"), QStringLiteral("Schedule"), QStringLiteral("Department")};
}

// Clears the tree and the checked total before loading, so a failed load leaves an empty list.
// Text groupings need their tables attached, and grouping by schedule or department also needs the
// employee table. An unknown grouping returns false.
bool AccessLists::loadPeople(int grouping)
{
    people.clear();
    total = 0;
    switch (m_source) {
    case ListSource::TextFiles:
        if (grouping == 0)
            return EmpTableReady && LoadTextEmployees();
        if (grouping == 1)
            return SchTableReady && EmpTableReady && LoadTextEmpBySchedule();
        if (grouping == 2)
            return DeptTableReady && EmpTableReady && LoadTextEmpByDepartment();
        return false;
    case ListSource::Pelto:
        if (grouping == 0)
            return LoadPeltoEmployees();
        if (grouping == 1)
            return LoadPeltoEmpBySchedule();
        if (grouping == 2)
            return LoadPeltoEmpByDepartment();
        return false;
    case ListSource::Gardo:
        if (grouping == 0)
            return LoadGardoMembers();
        if (grouping == 1)
            return LoadGardoMembersByGroup();
        return false;
    }
    return false;
}

// --- text tables ---------------------------------------------------------

bool AccessLists::attachTextTable(const QString& table, const QString& file)
{
    const QStringList& columns = table == QLatin1String("Employee")   ? EmployeeColumns
                                 : table == QLatin1String("Schedule") ? ScheduleColumns
                                                                      : DepartmentColumns;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        reportTextError(in.errorString(), 0);
        return false;
    }
    QString why;
    const std::optional<CsvTable> csv = readCsv(in.readAll(), &why);
    if (!csv) {
        reportTextError(file + QStringLiteral(": ") + why, 0);
        return false;
    }
    // Where the file has no ID column, its first column is the ID.
    QList<qsizetype> from;
    for (const QString& c : columns) {
        qsizetype at = csv->column(c);
        if (at < 0 && c == QLatin1String("ID"))
            at = 0;
        from << at;
    }
    QSqlDatabase db = settingsDb();
    QSqlQuery q(db);
    // Dropping the table first lets a second attach replace the earlier contents.
    q.exec(QStringLiteral("DROP TABLE IF EXISTS temp.") + quoted(table));
    QStringList defs, marks;
    for (const QString& c : columns) {
        // TheDay is stored as an integer, so ORDER BY "TheDay" sorts 10 after 9 rather than after
        // 1.
        defs << quoted(c) +
                    (c == QLatin1String("TheDay") ? QStringLiteral(" INTEGER") : QStringLiteral(" TEXT"));
        marks << QStringLiteral("?");
    }
    const auto fail = [&](const QSqlError& e) {
        const DbError error = dbErrorOf(e);
        reportTextError(error.text, error.number);
        if (db.transaction())
            db.rollback();
        return false;
    };
    if (!q.exec(
            QStringLiteral("CREATE TEMP TABLE %1 (%2)").arg(quoted(table), defs.join(QStringLiteral(", ")))))
        return fail(q.lastError());
    // All rows are inserted in one transaction and committed once.
    if (!db.transaction())
        return fail(db.lastError());
    if (!q.prepare(QStringLiteral("INSERT INTO temp.%1 VALUES (%2)")
                       .arg(quoted(table), marks.join(QLatin1Char(',')))))
        return fail(q.lastError());
    for (const QStringList& row : csv->rows) {
        for (qsizetype i = 0; i < columns.size(); ++i) {
            // An empty field is no value, as a text table reads it.
            const QString value = from.at(i) < 0 ? QString() : row.at(from.at(i));
            // Storing NULL for an empty field is what lets LoadTextEmpByDepartment find people
            // without a department with IS NULL.
            if (value.isEmpty())
                q.addBindValue(QVariant());
            else if (columns.at(i) == QLatin1String("TheDay"))
                q.addBindValue(value.trimmed().toInt());
            else
                q.addBindValue(value);
        }
        if (!q.exec())
            return fail(q.lastError());
    }
    if (!db.commit())
        return fail(db.lastError());
    return true;
}

bool AccessLists::AttachEmployeeTable(const QString& file)
{
    return attachTextTable(QStringLiteral("Employee"), file);
}

bool AccessLists::AttachDepartmentTable(const QString& file)
{
    return attachTextTable(QStringLiteral("Department"), file);
}

// For a database source no file is read; the tree is filled from the companion's Schedule table.
bool AccessLists::LoadScheduleList(const QString& file)
{
    if (m_source == ListSource::TextFiles && !attachTextTable(QStringLiteral("Schedule"), file))
        return false;
    return fillScheduleTree();
}

// Text sources give one node per distinct number and description, with the text "number
// description". Database sources give the bare number. WriteScheduleFile takes the first three
// characters of either form as the schedule number.
bool AccessLists::fillScheduleTree()
{
    schedules.clear();
    if (m_source == ListSource::TextFiles) {
        QSqlQuery q = readOnly(settingsDb());
        if (!run(q,
                 QStringLiteral("SELECT DISTINCT \"ScheduleNo\", \"Description\" FROM temp.\"Schedule\""))) {
            const DbError e = dbErrorOf(q.lastError());
            reportTextError(e.text, e.number);
            return false;
        }
        while (q.next())
            schedules.addRoot(text(q.value(0)) + QLatin1Char(' ') + text(q.value(1)));
        return true;
    }
    // One row per schedule (Pelto) or per schedule and day (Gardo): a node
    // each time the number changes.
    QSqlQuery q = readOnly(companionDb());
    // Rows as the table holds them: a run of equal numbers makes one node.
    if (!run(q, QStringLiteral("SELECT * FROM \"Schedule\""))) {
        const DbError e = dbErrorOf(q.lastError());
        reportTextError(e.text, e.number);
        return false;
    }
    QString previous;
    bool first = true;
    while (q.next()) {
        const QString number = text(q.value(QStringLiteral("ScheduleNo")));
        // Only neighbouring rows merge, so a number that comes back after another one gets a
        // second node.
        if (first || number != previous)
            schedules.addRoot(number);
        previous = number;
        first = false;
    }
    return true;
}

// Does nothing while the settings database is closed, since the temporary tables live in its
// connection.
void AccessLists::DetachListTables()
{
    if (!m_ctx.SettingsDb.isOpen())
        return;
    QSqlQuery q(settingsDb());
    for (const char* table : {"Schedule", "Employee", "Department"})
        q.exec(QStringLiteral("DROP TABLE IF EXISTS temp.") + quoted(QLatin1String(table)));
}

// --- loaders -------------------------------------------------------------

QString AccessLists::personText(const QString& id, const QVariant& first, const QVariant& last) const
{
    // Gives "ID,first last", for example "100,Ann Lee"; a missing name part leaves that side
    // empty.
    return id + QLatin1Char(',') + text(first) + QLatin1Char(' ') + text(last);
}

// Puts every remaining row of q into one group. The group is created at the first row, so an empty
// result adds no group. The ID comes from column idColumn when it is zero or more, else from the
// "ID" column. Returns true in every case.
bool AccessLists::addGroupOf(QSqlQuery& q, const QString& groupText, bool expanded,
                             const QString& scheduleColumn, int idColumn, const QString& fixedTag)
{
    int group = -1;
    while (q.next()) {
        if (group < 0)
            group = expanded ? people.addGroup(groupText, true, QStringLiteral("Node1"))
                             : people.addGroup(groupText);
        const QString id = text(idColumn >= 0 ? q.value(idColumn) : q.value(QStringLiteral("ID")));
        // A non-null fixedTag wins over the row; with no schedule column every person gets "000".
        const QString tag = !fixedTag.isNull()         ? fixedTag
                            : scheduleColumn.isEmpty() ? QStringLiteral("000")
                                                       : scheduleTag(text(q.value(scheduleColumn)));
        people.addPerson(
            group, id,
            personText(id, q.value(QStringLiteral("FirstName")), q.value(QStringLiteral("LastName"))), tag);
    }
    return true;
}

// Every employee goes under a single expanded "ALL" node, each tagged from their ScheduleNo.
bool AccessLists::LoadTextEmployees()
{
    QSqlQuery q = readOnly(settingsDb());
    if (!run(q, QStringLiteral("SELECT * FROM temp.\"Employee\""))) {
        const DbError e = dbErrorOf(q.lastError());
        reportTextError(e.text, e.number);
        return false;
    }
    return addGroupOf(q, QStringLiteral("ALL"), true, QStringLiteral("ScheduleNo"));
}

// People with schedule "000" come first under "No Schedule", then one group per distinct schedule
// number and description. A person whose number is NULL or matches no schedule row lands in no
// group.
bool AccessLists::LoadTextEmpBySchedule()
{
    QSqlDatabase db = settingsDb();
    const auto failed = [&](const QSqlQuery& q) {
        const DbError e = dbErrorOf(q.lastError());
        reportTextError(e.text, e.number);
        return false;
    };
    QSqlQuery q = readOnly(db);
    if (!run(q, QStringLiteral("SELECT * FROM temp.\"Employee\" WHERE \"ScheduleNo\" = ?"),
             {QStringLiteral("000")}))
        return failed(q);
    addGroupOf(q, QStringLiteral("No Schedule"), false, QStringLiteral("ScheduleNo"));
    QSqlQuery groups = readOnly(db);
    if (!run(groups,
             QStringLiteral("SELECT DISTINCT \"ScheduleNo\", \"Description\" FROM temp.\"Schedule\"")))
        return failed(groups);
    while (groups.next()) {
        // q is reused for each schedule; addGroupOf has already read all of its previous rows.
        if (!run(q, QStringLiteral("SELECT * FROM temp.\"Employee\" WHERE \"ScheduleNo\" = ?"),
                 {groups.value(0)}))
            return failed(q);
        addGroupOf(q, text(groups.value(0)) + QLatin1Char(' ') + text(groups.value(1)), false,
                   QStringLiteral("ScheduleNo"));
    }
    return true;
}

// Employees whose DepartmentNo is NULL (an empty field in the text file) go under "No Department",
// then one group per department row.
bool AccessLists::LoadTextEmpByDepartment()
{
    QSqlDatabase db = settingsDb();
    const auto failed = [&](const QSqlQuery& q) {
        const DbError e = dbErrorOf(q.lastError());
        reportTextError(e.text, e.number);
        return false;
    };
    QSqlQuery q = readOnly(db);
    if (!run(q, QStringLiteral("SELECT * FROM temp.\"Employee\" WHERE \"DepartmentNo\" IS NULL")))
        return failed(q);
    addGroupOf(q, QStringLiteral("No Department"), false, QStringLiteral("ScheduleNo"));
    QSqlQuery groups = readOnly(db);
    if (!run(groups, QStringLiteral("SELECT \"DepartmentNo\", \"Description\" FROM temp.\"Department\"")))
        return failed(groups);
    while (groups.next()) {
        if (!run(q, QStringLiteral("SELECT * FROM temp.\"Employee\" WHERE \"DepartmentNo\" = ?"),
                 {groups.value(0)}))
            return failed(q);
        addGroupOf(q, text(groups.value(0)) + QLatin1Char(' ') + text(groups.value(1)), false,
                   QStringLiteral("ScheduleNo"), 0);
    }
    return true;
}

// Only rows with Status bound to true are listed. Failures return false without the message the
// text loaders report.
bool AccessLists::LoadPeltoEmployees()
{
    QSqlQuery q = readOnly(companionDb());
    if (!run(q, QStringLiteral("SELECT * FROM \"Employee\" WHERE \"Status\" = ?"), {true}))
        return false;
    return addGroupOf(q, QStringLiteral("ALL"), true, QStringLiteral("ScheduleNo"), 0);
}

// The LEFT JOIN keeps people whose schedule has no row, with an empty description. ORDER BY puts
// equal numbers next to each other, so a group starts each time the number changes.
bool AccessLists::LoadPeltoEmpBySchedule()
{
    QSqlQuery q = readOnly(companionDb());
    if (!run(q,
             QStringLiteral("SELECT \"ID\", \"FirstName\", \"LastName\", \"Employee\".\"ScheduleNo\" AS "
                            "\"ScheduleNum\", \"Description\" FROM \"Employee\" LEFT JOIN \"Schedule\" ON "
                            "\"Employee\".\"ScheduleNo\" = \"Schedule\".\"ScheduleNo\" WHERE \"Status\" = ? "
                            "ORDER BY \"Employee\".\"ScheduleNo\""),
             {true}))
        return false;
    int group = -1;
    QVariant current;
    while (q.next()) {
        const QVariant number = q.value(3);
        if (group < 0 || number != current) {
            group = people.addGroup(text(number) + QLatin1Char(' ') + text(q.value(4)));
            current = number;
        }
        const QString id = text(q.value(0));
        people.addPerson(group, id, personText(id, q.value(1), q.value(2)), scheduleTag(text(number)));
    }
    return true;
}

bool AccessLists::LoadPeltoEmpByDepartment()
{
    QSqlDatabase db = companionDb();
    QSqlQuery q = readOnly(db);
    if (!run(q,
             QStringLiteral("SELECT * FROM \"Employee\" WHERE \"DepartmentNo\" IS NULL AND \"Status\" = ?"),
             {true}))
        return false;
    addGroupOf(q, QStringLiteral("No Department"), false, QStringLiteral("ScheduleNo"), 0);
    QSqlQuery groups = readOnly(db);
    if (!run(groups, QStringLiteral("SELECT \"DepartmentNo\", \"Description\" FROM \"Department\"")))
        return false;
    while (groups.next()) {
        if (!run(q,
                 QStringLiteral("SELECT * FROM \"Employee\" WHERE \"DepartmentNo\" = ? AND \"Status\" = ?"),
                 {groups.value(0), true}))
            return false;
        addGroupOf(q, text(groups.value(0)) + QLatin1Char(' ') + text(groups.value(1)), false,
                   QStringLiteral("ScheduleNo"), 0);
    }
    return true;
}

// Looks up each active member's group, then that group's schedule, with two prepared queries per
// member. Only the first group row is used, so a member in several groups is tagged from one of
// them.
bool AccessLists::LoadGardoMembers()
{
    QSqlDatabase db = companionDb();
    QSqlQuery q = readOnly(db);
    if (!run(q, QStringLiteral("SELECT * FROM \"Members\" WHERE \"Status\" = ?"), {true}))
        return false;
    QSqlQuery group(db), schedule(db);
    if (!group.prepare(QStringLiteral("SELECT \"GroupNo\" FROM \"MembGroup\" WHERE \"MemID\" = ?")) ||
        !schedule.prepare(QStringLiteral("SELECT \"ScheduleNo\" FROM \"Groups\" WHERE \"GroupNo\" = ?")))
        return false;
    int all = -1;
    while (q.next()) {
        if (all < 0)
            all = people.addGroup(QStringLiteral("ALL"), true, QStringLiteral("Node1"));
        const QString id = text(q.value(0));
        // A member without a group has no schedule: "000", never another member's.
        QString tag = QStringLiteral("000");
        group.addBindValue(id);
        if (!group.exec())
            return false;
        if (group.next()) {
            schedule.addBindValue(group.value(0));
            if (!schedule.exec())
                return false;
            if (schedule.next())
                tag = scheduleTag(text(schedule.value(0)));
        }
        people.addPerson(
            all, id,
            personText(id, q.value(QStringLiteral("FirstName")), q.value(QStringLiteral("LastName"))), tag);
    }
    return true;
}

// Reads the active members once, then collects each group's member IDs into a set. Members keep
// the Members query's order within a group. A member in several groups appears under each, and
// groups with no active member get no node.
bool AccessLists::LoadGardoMembersByGroup()
{
    QSqlDatabase db = companionDb();
    const auto failed = [&](const QSqlQuery& q) {
        m_ctx.op.inform(dbErrorOf(q.lastError()).text);
        return false;
    };
    struct Member
    {
        QString id;
        QString text;
    };
    QList<Member> members;
    QSqlQuery q = readOnly(db);
    if (!run(q, QStringLiteral("SELECT * FROM \"Members\" WHERE \"Status\" = ?"), {true}))
        return failed(q);
    while (q.next()) {
        const QString id = text(q.value(0));
        members.append(
            {id, personText(id, q.value(QStringLiteral("FirstName")), q.value(QStringLiteral("LastName")))});
    }
    QSqlQuery groups = readOnly(db);
    if (!run(groups, QStringLiteral("SELECT \"GroupNo\", \"GroupName\", \"ScheduleNo\" FROM \"Groups\"")))
        return failed(groups);
    QSqlQuery ids = readOnly(db);
    if (!ids.prepare(QStringLiteral("SELECT \"MemID\" FROM \"MembGroup\" WHERE \"GroupNo\" = ?")))
        return failed(ids);
    while (groups.next()) {
        ids.addBindValue(groups.value(0));
        if (!ids.exec())
            return failed(ids);
        QSet<QString> inGroup;
        while (ids.next())
            inGroup.insert(text(ids.value(0)));
        if (inGroup.isEmpty())
            continue;
        const QString tag = scheduleTag(text(groups.value(2)));
        int group = -1;
        for (const Member& m : members) {
            if (!inGroup.contains(m.id))
                continue;
            if (group < 0)
                group = people.addGroup(text(groups.value(0)) + QLatin1Char(' ') + text(groups.value(1)));
            people.addPerson(group, m.id, m.text, tag);
        }
    }
    return true;
}

// nodeChecked returns the change in checked people; adding it keeps total current without
// recounting.
void AccessLists::personChecked(int index, bool checked)
{
    total += people.nodeChecked(index, checked);
}

// --- files ---------------------------------------------------------------

QString AccessLists::scheduleFilePath() const
{
    return m_ctx.DataFolder + ScheduleFileName;
}

QString AccessLists::employeeFilePath() const
{
    return m_ctx.DataFolder + EmployeeFileName;
}

// Text sources use the flag open() set when attaching the schedule table; database sources use the
// flag from filling the schedule list.
bool AccessLists::scheduleSourceReady() const
{
    return m_source == ListSource::TextFiles ? SchTableReady : SchListReady;
}

// The text and ListSource::Pelto queries sort by day. The ListSource::Pelto LEFT JOIN gives a
// single all-NULL row for a schedule without days, which callers skip by its NULL day. The
// remaining query returns rows unordered.
QString AccessLists::scheduleDaysSql() const
{
    return m_source == ListSource::TextFiles
               ? QStringLiteral("SELECT \"TheDay\", \"StartTime\", \"EndTime\" FROM temp.\"Schedule\" "
                                "WHERE \"ScheduleNo\" = ? ORDER BY \"TheDay\"")
           : m_source == ListSource::Pelto
               ? QStringLiteral(
                     "SELECT \"Schedule Days\".\"TheDay\", \"Schedule Days\".\"StartTime\", "
                     "\"Schedule Days\".\"EndTime\" FROM \"Schedule\" LEFT JOIN \"Schedule Days\" ON "
                     "\"Schedule\".\"ScheduleNo\" = \"Schedule Days\".\"ScheduleNo\" "
                     "WHERE \"Schedule\".\"ScheduleNo\" = ? ORDER BY \"TheDay\"")
               : QStringLiteral("SELECT \"TheDay\", \"StartTime\", \"EndTime\" FROM \"Schedule\" WHERE "
                                "\"ScheduleNo\" = ?");
}

// Merges consecutive days 1 to 7 that share a window into one entry. Monday to Friday at
// 08:00-17:00 plus a closed Saturday give "Monday-Friday 08:00-17:00" and "Saturday closed". A day
// outside 1 to 7 stands alone and is named as no reader day.
QStringList scheduleDayRuns(const QList<ScheduleDay>& days)
{
    static const char* const names[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                        "Friday", "Saturday", "Sunday"};
    const auto nameOf = [](int day) {
        return day >= 1 && day <= 7 ? QString::fromLatin1(names[day - 1])
                                    : QStringLiteral("day %1 (no reader day)").arg(day);
    };
    const auto windowOf = [](const ScheduleDay& d) {
        return d.start == d.end ? QStringLiteral("closed")
                                : d.start.toString(QStringLiteral("HH:mm")) + QLatin1Char('-') +
                                      d.end.toString(QStringLiteral("HH:mm"));
    };
    QStringList runs;
    for (qsizetype i = 0; i < days.size();) {
        qsizetype last = i;
        while (last + 1 < days.size() && days.at(last + 1).day == days.at(last).day + 1 &&
               days.at(last + 1).day <= 7 && days.at(i).day >= 1 &&
               windowOf(days.at(last + 1)) == windowOf(days.at(i)))
            ++last;
        QString name = nameOf(days.at(i).day);
        if (last > i)
            name += QLatin1Char('-') + nameOf(days.at(last).day);
        runs << name + QLatin1Char(' ') + windowOf(days.at(i));
        i = last + 1;
    }
    return runs;
}

// Returns the readable day runs of one schedule with the grace window applied. A failed query
// gives an empty list, and rows with a NULL day or times that are not times of day are left out.
// The rows are sorted by day here, because one source's query is unordered.
QStringList AccessLists::scheduleDays(const QString& number)
{
    QSqlQuery q = readOnly(m_source == ListSource::TextFiles ? settingsDb() : companionDb());
    if (!run(q, scheduleDaysSql(), {number}))
        return {};
    QList<ScheduleDay> days;
    while (q.next()) {
        if (q.value(0).isNull())
            continue;
        const auto start = timeOfDay(q.value(1));
        const auto end = timeOfDay(q.value(2));
        if (!start || !end)
            continue;
        const GraceWindow w = applyGrace(*start, *end, m_ctx.AttendanceSettings.GraceP);
        days.append({q.value(0).toInt(), w.start, w.end});
    }
    std::sort(days.begin(), days.end(),
              [](const ScheduleDay& a, const ScheduleDay& b) { return a.day < b.day; });
    return scheduleDayRuns(days);
}

// Truncates the schedule file, then writes one line per day of each checked schedule node. A
// failed query returns false and leaves the lines written so far in the file. A day with
// unreadable times is logged and skipped, not treated as a failure.
bool AccessLists::WriteScheduleFile()
{
    QDir().mkpath(m_ctx.DataFolder);
    QFile file(scheduleFilePath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        reportTextError(file.errorString(), 0);
        return false;
    }
    QSqlDatabase db = m_source == ListSource::TextFiles ? settingsDb() : companionDb();
    QSqlQuery q = readOnly(db);
    const QString sql = scheduleDaysSql();
    const int grace = m_ctx.AttendanceSettings.GraceP;
    QTextStream out(&file);
    for (const TreeNode& node : schedules.nodes()) {
        if (!node.checked)
            continue;
        // The node text starts with the three-character number in both the text and the database
        // forms of the tree.
        const QString number = node.text.left(3);
        if (!run(q, sql, {number})) {
            const DbError e = dbErrorOf(q.lastError());
            out.flush();
            reportTextError(e.text, e.number);
            return false;
        }
        while (q.next()) {
            // A schedule without days gives one row of nothing (the join): no line.
            if (q.value(0).isNull())
                continue;
            const auto start = timeOfDay(q.value(1));
            const auto end = timeOfDay(q.value(2));
            const int day = q.value(0).toInt();
            if (!start || !end) {
                AppendToLog(m_log,
                            QStringLiteral("Schedule %1 day %2 not uploaded: its times are not times of day")
                                    .arg(number)
                                    .arg(day) +
                                CRLF);
                continue;
            }
            const GraceWindow w = applyGrace(*start, *end, grace);
            // Writes "number,day,HH:mm,HH:mm", the four-field shape addScheduleCommand accepts.
            out << number << ',' << day << ',' << w.start.toString(QStringLiteral("HH:mm")) << ','
                << w.end.toString(QStringLiteral("HH:mm")) << CRLF;
        }
    }
    out.flush();
    if (file.error() != QFileDevice::NoError) {
        reportTextError(file.errorString(), 0);
        return false;
    }
    return true;
}

// Truncates the employee file and writes "tag,ID" for each checked person. Nodes with children are
// groups and are skipped. An ID that cardIdProblem rejects, or a tag that is not three digits, is
// logged and counted in refused. written is set only after the flush reports no file error.
AccessLists::EmployeeFile AccessLists::WriteEmployeeFile(bool withSchedules)
{
    EmployeeFile result;
    QDir().mkpath(m_ctx.DataFolder);
    QFile file(employeeFilePath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        reportTextError(file.errorString(), 0);
        return result;
    }
    QTextStream out(&file);
    // Latin-1 matches cardIdProblem, which has already refused any character above 0xff.
    out.setEncoding(QStringConverter::Latin1);
    for (const TreeNode& node : people.nodes()) {
        if (node.children > 0 || !node.checked)
            continue;
        if (const auto problem = cardIdProblem(node.id)) {
            AppendToLog(m_log, QStringLiteral("Not uploaded: ") + node.text + QStringLiteral(" - ") +
                                   *problem + CRLF);
            ++result.refused;
            continue;
        }
        const QString tag = node.tag.isEmpty() ? QStringLiteral("000") : node.tag;
        if (tag.size() != 3 || !std::all_of(tag.begin(), tag.end(), [](QChar c) { return c.isDigit(); })) {
            AppendToLog(m_log, QStringLiteral("Not uploaded: ") + node.text + QStringLiteral(" - schedule ") +
                                   tag + QStringLiteral(" is no schedule number") + CRLF);
            ++result.refused;
            continue;
        }
        // With withSchedules, each schedule node whose number matches a written tag gets checked,
        // so a later WriteScheduleFile includes it. schedulesChecked becomes true once any match
        // exists, whether or not that node was already checked.
        if (withSchedules && tag != QLatin1String("000")) {
            for (qsizetype i = 0; i < schedules.size(); ++i) {
                if (schedules.at(i).text.left(3) == tag && !schedules.at(i).checked) {
                    schedules.setChecked(int(i), true);
                    result.schedulesChecked = true;
                } else if (schedules.at(i).text.left(3) == tag) {
                    result.schedulesChecked = true;
                }
            }
        }
        // The tag is three digits and the ID holds no comma, so parseEmployeeLine splits this line
        // cleanly at its only comma.
        out << tag << ',' << node.id << CRLF;
        ++result.lines;
    }
    out.flush();
    if (file.error() != QFileDevice::NoError) {
        reportTextError(file.errorString(), 0);
        return result;
    }
    result.written = true;
    return result;
}

} // namespace tikora
