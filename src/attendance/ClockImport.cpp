/*
 * Merges clock punches into the Time Attendance table, using either the Pelto or the Gardo
 * columns. ClockImport::run loads the stored records near the punches' dates and the set of known
 * people, then walks the punches in order: it skips duplicates, opens a record for a clock-in, and
 * closes or swaps an open record. It then writes updated rows and inserts new ones. importPunches
 * wraps this in the import lock, recalculates hours for the weeks touched and commits.
 * ImportClockData reads Clock.txt and reports to the operator, and ImportPollFile first converts a
 * poll file into Clock.txt under a hand-over lock.
 */
#include "attendance/ClockImport.h"

#include "attendance/HoursCalculation.h"
#include "attendance/ImportLock.h"
#include "attendance/ProductSettings.h"
#include "core/AppContext.h"
#include "core/CompanionDatabase.h"
#include "protocol/PollLine.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>

namespace tikora {

namespace {

// Dates and times travel as ISO texts: the same in SQLite (which stores
// them so) and PostgreSQL (which reads them into DATE and TIME).
QVariant dateValue(const QDate& date)
{
    // An invalid date binds as a typed null string, so the column receives NULL.
    return date.isValid() ? QVariant(date.toString(Qt::ISODate)) : QVariant(QMetaType::fromType<QString>());
}

QVariant timeValue(const QTime& time)
{
    return time.isValid() ? QVariant(time.toString(QStringLiteral("HH:mm:ss")))
                          : QVariant(QMetaType::fromType<QString>());
}

// Reads a time whether the driver returns a QTime or text. Text is cut to its first eight
// characters, so "08:15:00.000" still parses, and NULL gives an invalid time.
QTime timeOf(const QVariant& value)
{
    if (value.isNull())
        return {};
    QTime time = value.toTime();
    if (!time.isValid())
        time = QTime::fromString(value.toString().left(8), QStringLiteral("HH:mm:ss"));
    return time;
}

// Reads dates the same way, from a QDate or the first ten characters of ISO text.
QDate dateOf(const QVariant& value)
{
    if (value.isNull())
        return {};
    QDate date = value.toDate();
    if (!date.isValid())
        date = QDate::fromString(value.toString().left(10), Qt::ISODate);
    return date;
}

// One row of [Time Attendance] as the import holds it.
struct Attendance
{
    qint64 recordNo = 0; // 0: new, not stored yet
    QString person;
    QDate TDate;
    int Week = 0;
    QTime ClockIn;
    QDate DateOut;
    QTime ClockOut; // invalid while the record is open
    int TotalHrs = 0;
    int TotalMin = 0;
    // Set on every new or changed record so that Pelto recalculates its hours. Gardo never writes
    // it.
    bool Recalculate = false;
    // Only records with this flag set are written back.
    bool changed = false;
};

// Compares to the minute, since clock-file punches carry no seconds. An invalid time never
// matches.
bool sameMinute(const QTime& a, const QTime& b)
{
    return a.isValid() && b.isValid() && a.hour() == b.hour() && a.minute() == b.minute();
}

} // namespace

ClockImport::ClockImport(QSqlDatabase db, Product product, const AttendanceSettingsRecord& rules)
    : m_db(std::move(db)), m_product(product), m_rules(rules)
{
}

std::optional<DbError> ClockImport::run(const QList<ClockPunch>& punches, ImportCounts* counts)
{
    // weeksTouched is rebuilt on each run, but the counts are added to, so a caller can total
    // several runs.
    m_weeks.clear();
    counts->read += int(punches.size());
    // With no punches, no query runs and no week is touched.
    if (punches.isEmpty())
        return std::nullopt;
    const bool pelto = m_product == Product::Pelto;
    const QString person = pelto ? QStringLiteral("\"EmpID\"") : QStringLiteral("\"MemID\"");

    QDate first = punches.first().date;
    QDate last = first;
    QSet<QString> ids;
    for (const ClockPunch& p : punches) {
        first = std::min(first, p.date);
        last = std::max(last, p.date);
        ids.insert(p.id);
    }
    // A stored punch it matches has its date or the day before; the week it
    // flags ends within eight days.
    first = first.addDays(-2);
    // For example, punches from the 10th to the 12th load the records dated from the 8th to the
    // 20th.
    last = last.addDays(8);

    QList<Attendance> records;
    QHash<QString, QList<int>> byPerson; // indexes into records
    {
        QSqlQuery q(m_db);
        q.setForwardOnly(true);
        q.prepare(
            pelto ? QStringLiteral("SELECT \"RecordNo\", \"EmpID\", \"TDate\", \"Week\", \"ClockIn\", "
                                   "\"DateOut\", \"ClockOut\", \"TotalHrs\", \"TotalMin\", \"Recalculate\" "
                                   "FROM \"Time Attendance\" WHERE \"TDate\" BETWEEN ? AND ?")
                  : QStringLiteral("SELECT \"RecordNo\", \"MemID\", \"TDate\", \"Week\", \"ClockIn\", "
                                   "\"ClockOut\" FROM \"Time Attendance\" WHERE \"TDate\" BETWEEN ? AND ?"));
        q.addBindValue(dateValue(first));
        q.addBindValue(dateValue(last));
        if (!q.exec())
            return dbErrorOf(q.lastError());
        // Only records of people who appear in the punches are kept, indexed by person.
        while (q.next()) {
            const QString id = q.value(1).toString();
            if (!ids.contains(id))
                continue;
            Attendance r;
            r.recordNo = q.value(0).toLongLong();
            r.person = id;
            r.TDate = dateOf(q.value(2));
            r.Week = q.value(3).toInt();
            r.ClockIn = timeOf(q.value(4));
            if (pelto) {
                r.DateOut = dateOf(q.value(5));
                r.ClockOut = timeOf(q.value(6));
                r.TotalHrs = q.value(7).toInt();
                r.TotalMin = q.value(8).toInt();
                r.Recalculate = q.value(9).toBool();
            } else {
                r.ClockOut = timeOf(q.value(5));
            }
            byPerson[id].append(int(records.size()));
            records.append(r);
        }
    }
    // The known people are those in the punches who also exist in the employee or member table;
    // only they can get new records.
    QSet<QString> known;
    {
        QSqlQuery q(m_db);
        q.setForwardOnly(true);
        if (!q.exec(pelto ? QStringLiteral("SELECT \"ID\" FROM \"Employee\"")
                          : QStringLiteral("SELECT \"MemID\" FROM \"Members\"")))
            return dbErrorOf(q.lastError());
        while (q.next()) {
            const QString id = q.value(0).toString();
            if (ids.contains(id))
                known.insert(id);
        }
    }

    const int dayStart = minutesOfDay(m_rules.DayStartTime);
    QSet<QString> weeksSeen;
    // Punches are taken in the given order, and a punch can close a record opened by an earlier
    // one. The order readClockFile gives (ID, date, time) therefore matters.
    for (const ClockPunch& punch : punches) {
        const QDate D = punch.date;
        const QTime T = punch.time;
        const bool beforeDayStart = minutesOfDay(T) < dayStart;
        QList<int>& mine = byPerson[punch.id];

        // Gardo: the weeks of the punches of people who have records here.
        if (!pelto && (known.contains(punch.id) || !mine.isEmpty())) {
            const int w = punchWeek(D, T, m_rules);
            const WeekRange range = weekRangeOf(D, T, m_rules);
            // One entry per person and week, keyed by the person and the week's first date.
            const QString key = punch.id + QLatin1Char('\n') + range.first.toString(Qt::ISODate);
            if (!weeksSeen.contains(key)) {
                weeksSeen.insert(key);
                m_weeks.append({punch.id, w, range});
            }
        }

        // Already stored: as a clock-in of its date, or as a clock-out.
        const bool duplicate = std::any_of(mine.cbegin(), mine.cend(), [&](int i) {
            const Attendance& r = records.at(i);
            // Pelto matches the punch against a clock-in on its date or a clock-out on its out
            // date.
            if (pelto)
                return (r.TDate == D && sameMinute(r.ClockIn, T)) ||
                       (r.DateOut == D && sameMinute(r.ClockOut, T));
            // Gardo keeps no clock-out date: a clock-out before the day start
            // closes the record of the date before.
            return (r.TDate == D && (sameMinute(r.ClockIn, T) || sameMinute(r.ClockOut, T))) ||
                   (beforeDayStart && r.TDate == D.addDays(-1) && minutesOfDay(r.ClockIn) >= dayStart &&
                    sameMinute(r.ClockOut, T));
        });
        if (duplicate) {
            ++counts->duplicates;
            continue;
        }

        const QDate E = weekRangeOf(D, T, m_rules).last;
        const int W = punchWeek(D, T, m_rules);

        // The open record of the person's work day, earliest first.
        int open = -1;
        // A candidate must be open and in the punch's week. With a day start of 04:00, a punch at
        // 02:00 on the 5th belongs to the work day begun on the 4th: it matches a record opened on
        // the 5th before 04:00, or on the 4th at or after 04:00. A punch at or after 04:00 matches
        // records of its own date after the day start, or of the next date before it.
        for (int i : std::as_const(mine)) {
            const Attendance& r = records.at(i);
            if (r.ClockOut.isValid() || r.Week != W)
                continue;
            const int in = minutesOfDay(r.ClockIn);
            const bool sameWorkDay =
                beforeDayStart
                    ? (r.TDate == D && in < dayStart) || (r.TDate == D.addDays(-1) && in >= dayStart)
                    : (r.TDate == D && in >= dayStart) || (r.TDate == D.addDays(1) && in < dayStart);
            if (!sameWorkDay)
                continue;
            // When several records qualify, the earliest by date and clock-in wins.
            if (open < 0 ||
                std::pair(r.TDate, r.ClockIn) < std::pair(records.at(open).TDate, records.at(open).ClockIn))
                open = i;
        }

        // With no open record, the punch is a clock-in, but only for a known person; an unknown
        // person's punch is counted and dropped. The new record joins the person's list, so a
        // later punch can close it.
        if (open < 0) {
            if (!known.contains(punch.id)) {
                ++counts->unknownPeople;
                continue;
            }
            Attendance r;
            r.person = punch.id;
            r.TDate = D;
            r.Week = W;
            r.ClockIn = T;
            r.Recalculate = true;
            r.changed = true;
            mine.append(int(records.size()));
            records.append(r);
            ++counts->clockIns;
            continue;
        }

        Attendance& R = records[open];
        const int days = int(R.TDate.daysTo(D));
        const int minutes = minutesOfDay(T) - minutesOfDay(R.ClockIn);
        QDate F;
        // A punch later than the open clock-in closes the record. For example, with a clock-in at
        // 22:00 on the 4th and a punch at 06:00 on the 5th, days is 1, so the record closes with
        // WorkedMinutes over that span, split into hours and minutes.
        if (days > 0 || (days == 0 && minutes > 0)) {
            const int worked = WorkedMinutes(R.TDate, R.ClockIn, D, T, m_rules);
            R.DateOut = D;
            R.ClockOut = T;
            R.TotalHrs = worked / 60;
            R.TotalMin = worked % 60;
            F = R.TDate;
            ++counts->closes;
        } else if (days < 0 || (days == 0 && minutes < 0)) {
            const int worked =
                RoundMinutes(-days * 1440 + minutesOfDay(R.ClockIn) - minutesOfDay(T), m_rules);
            R.DateOut = R.TDate;
            R.ClockOut = R.ClockIn;
            R.TDate = D;
            R.ClockIn = T;
            R.TotalHrs = worked / 60;
            R.TotalMin = worked % 60;
            F = D;
            ++counts->swaps;
        } else {
            ++counts->duplicates; // the same minute as the open clock-in
            continue;
        }
        R.Recalculate = true;
        R.changed = true;
        // In Pelto only, the week's other records from F through the week's last date E are
        // flagged for recalculation too.
        if (pelto) {
            // The rest of the week is recomputed too: its overtime may move.
            for (int i : std::as_const(mine)) {
                Attendance& r = records[i];
                if (r.Week == W && r.TDate >= F && r.TDate <= E && !r.Recalculate) {
                    r.Recalculate = true;
                    r.changed = true;
                }
            }
        }
    }

    // Write what changed; the caller's transaction makes it all or nothing.
    QList<QVariantList> inserts;
    // One prepared update serves every changed stored record: its values are bound in column
    // order, with the record number last.
    QSqlQuery update(m_db);
    if (pelto) {
        update.prepare(
            QStringLiteral("UPDATE \"Time Attendance\" SET \"TDate\" = ?, \"ClockIn\" = ?, \"DateOut\" = ?, "
                           "\"ClockOut\" = ?, "
                           "\"TotalHrs\" = ?, \"TotalMin\" = ?, \"Recalculate\" = ? WHERE \"RecordNo\" = ?"));
    } else {
        update.prepare(QStringLiteral("UPDATE \"Time Attendance\" SET \"TDate\" = ?, \"ClockIn\" = ?, "
                                      "\"ClockOut\" = ? WHERE \"RecordNo\" = ?"));
    }
    for (const Attendance& r : std::as_const(records)) {
        if (!r.changed)
            continue;
        QVariantList values;
        // Only new records carry the person and the week, so each value list lines up with the
        // insert columns or with the update columns.
        if (r.recordNo == 0)
            values << r.person;
        values << dateValue(r.TDate);
        if (r.recordNo == 0)
            values << r.Week;
        values << timeValue(r.ClockIn);
        if (pelto)
            values << dateValue(r.DateOut);
        values << timeValue(r.ClockOut);
        if (pelto)
            values << r.TotalHrs << r.TotalMin << r.Recalculate;
        if (r.recordNo == 0) {
            inserts.append(values);
            continue;
        }
        for (const QVariant& value : std::as_const(values))
            update.addBindValue(value);
        update.addBindValue(r.recordNo);
        if (!update.exec())
            return dbErrorOf(update.lastError());
    }
    // New records are inserted last, in one call, after every update has succeeded.
    return insertRows(
        m_db,
        pelto ? QStringLiteral("INSERT INTO \"Time Attendance\" (\"EmpID\", \"TDate\", \"Week\", "
                               "\"ClockIn\", \"DateOut\", \"ClockOut\", \"TotalHrs\", \"TotalMin\", "
                               "\"Recalculate\")")
              : QStringLiteral("INSERT INTO \"Time Attendance\" (\"MemID\", \"TDate\", \"Week\", "
                               "\"ClockIn\", \"ClockOut\")"),
        inserts);
}

// Takes the import lock, merges the punches, recalculates hours for the weeks the run reported and
// commits. Any error returns at once, before the commit.
std::optional<DbError> importPunches(QSqlDatabase db, Product product, const AttendanceSettingsRecord& rules,
                                     const QList<ClockPunch>& punches, Operator& op, ImportCounts* counts)
{
    ImportLock lock(db, op);
    if (const auto error = lock.take())
        return error;
    ClockImport import(db, product, rules);
    if (const auto error = import.run(punches, counts))
        return error;
    if (const auto error = CalculateHours(db, product, rules, import.weeksTouched()))
        return error;
    return lock.commit();
}

namespace {

// Clears the busy state, reports the failure to the operator and returns a result that carries the
// error text.
ImportResult failImport(AppContext& ctx, Product product, const DbError& error)
{
    ctx.op.setBusy(false);
    // Gardo sites see the database's own description first.
    if (product == Product::Gardo)
        ctx.op.inform(error.text, Icon::Information);
    ctx.op.showError(QString(), QStringLiteral("Clock data was NOT imported successfully!"), error.number);
    ImportResult failed;
    failed.error = error.text;
    return failed;
}

} // namespace

ImportResult ImportClockData(AppContext& ctx, Product product)
{
    ImportResult result;
    ctx.op.setBusy(true);
    const QString clockFile = ctx.DataFolder + QStringLiteral("Clock.txt");
    QSqlDatabase db = CompanionDb(ctx);
    if (!db.isValid() || !db.isOpen())
        return failImport(ctx, product, {0, QStringLiteral("The companion database is not open.")});
    ClockFileContents contents;
    QString fileError;
    // The file's date order comes from the text file settings.
    if (!readClockFile(clockFile, ctx.TextFileSettings.DateFormat, &contents, &fileError))
        return failImport(ctx, product, {0, clockFile + QStringLiteral(": ") + fileError});
    result.counts.unreadable = contents.unreadable;
    if (const auto error =
            importPunches(db, product, ctx.AttendanceSettings, contents.punches, ctx.op, &result.counts))
        return failImport(ctx, product, *error);
    // Clock.txt is deleted only after the import has committed, so any failure leaves the file for
    // another attempt.
    QFile::remove(clockFile);
    ctx.op.setBusy(false);
    const ImportCounts& c = result.counts;
    // The clock-outs reported here are the closes and the swaps together.
    ctx.op.inform(QStringLiteral("Clock data was imported successfully!") + QStringLiteral("\r\n") +
                      QStringLiteral("Into %1: %2 punches read, %3 clock-ins, %4 clock-outs, %5 duplicates "
                                     "and %6 of unknown people skipped.")
                          .arg(QDir::toNativeSeparators(ctx.DatabaseSettings.DataFile))
                          .arg(c.read)
                          .arg(c.clockIns)
                          .arg(c.closes + c.swaps)
                          .arg(c.duplicates)
                          .arg(c.unknownPeople),
                  Icon::Information);
    result.ok = true;
    return result;
}

ImportResult ImportClockDataPelto(AppContext& ctx)
{
    return ImportClockData(ctx, Product::Pelto);
}

ImportResult ImportClockDataGardo(AppContext& ctx)
{
    return ImportClockData(ctx, Product::Gardo);
}

// Rewrites a poll file as Clock.txt, one clock line for each punch that parsePollLine accepts.
// Lines that are neither blank nor punches are counted as skipped. Output goes through QSaveFile,
// so an existing Clock.txt is replaced only when the commit succeeds. skipped and error may be
// null.
bool ConvertPollFile(AppContext& ctx, const QString& path, int* skipped, QString* error)
{
    int notPunches = 0;
    ctx.op.setBusy(true);
    QFile input(path);
    QSaveFile output(ctx.DataFolder + QStringLiteral("Clock.txt"));
    QString why;
    bool ok = input.open(QIODevice::ReadOnly);
    if (!ok)
        why = input.errorString();
    else if (!(ok = output.open(QIODevice::WriteOnly)))
        why = output.errorString();
    // The loop stops at the first failed write. ok carries any failure to the end, and why keeps
    // its reason.
    while (ok && !input.atEnd()) {
        QByteArray line = input.readLine();
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        if (const auto punch = parsePollLine(QString::fromLatin1(line)))
            ok = output.write(clockLine(*punch).toLatin1() + "\r\n") >= 0;
        else if (!line.trimmed().isEmpty())
            ++notPunches;
        if (!ok)
            why = output.errorString();
    }
    if (ok && input.error() != QFileDevice::NoError) {
        ok = false;
        why = input.errorString();
    }
    if (ok && !output.commit()) {
        ok = false;
        why = output.errorString();
    }
    if (skipped)
        *skipped = notPunches;
    if (error)
        *error = why;
    ctx.op.setBusy(false);
    return ok;
}

ImportResult ImportPollFile(AppContext& ctx, Product product, const QString& pollFile)
{
    // Clock.txt is this program folder's one hand-over file: a scheduled
    // import here must not convert over it until this import has read it.
    ClockFileLock handoff(ctx);
    if (const auto error = handoff.take())
        return failImport(ctx, product, *error);
    int notPunches = 0;
    QString why;
    if (!ConvertPollFile(ctx, pollFile, &notPunches, &why))
        return failImport(ctx, product,
                          {0, QStringLiteral("The poll file %1 could not be converted: %2")
                                  .arg(QDir::toNativeSeparators(pollFile), why)});
    // A failure to open the companion database returns an error result without the operator
    // messages that failImport shows.
    if (!ctx.CompanionOpen) {
        if (!OpenCompanionDatabase(ctx)) {
            ImportResult failed;
            failed.error = QStringLiteral("The companion database could not be opened.");
            return failed;
        }
        LoadProductSettings(ctx);
    }
    ImportResult result = ImportClockData(ctx, product);
    // Poll-file lines that were not punches are added to the unreadable count from reading
    // Clock.txt.
    result.counts.unreadable += notPunches;
    return result;
}

} // namespace tikora
