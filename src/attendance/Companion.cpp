/*
 * Supports the companion attendance databases: it maps data sources and names to the two products,
 * turns Qt SQL errors into DbError values, and batches row inserts. It also opens the configured
 * companion database with operator messages for each failure kind. Creating a database reads the
 * product's schema script from the program's resources and runs it in one transaction, optionally
 * followed by demo schedules, departments or groups, and people. Every step that writes returns
 * the first DbError it meets, and a failed transaction is rolled back.
 */
#include "attendance/Companion.h"

#include "core/AppContext.h"
#include "core/CompanionDatabase.h"

#include <QFile>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>

namespace tikora {

std::optional<Product> productOfDataSource(const QString& dataSource)
{
    if (dataSource == DataSourcePelto)
        return Product::Pelto;
    if (dataSource == DataSourceGardo)
        return Product::Gardo;
    return std::nullopt;
}

QString productName(Product product)
{
    // Any value other than Pelto yields "gardo".
    return product == Product::Pelto ? QStringLiteral("pelto") : QStringLiteral("gardo");
}

std::optional<Product> productFromName(const QString& name)
{
    // Matching ignores case, so "PELTO" or "Gardo" are accepted; any other text gives nothing.
    if (name.compare(QLatin1String("pelto"), Qt::CaseInsensitive) == 0)
        return Product::Pelto;
    if (name.compare(QLatin1String("gardo"), Qt::CaseInsensitive) == 0)
        return Product::Gardo;
    return std::nullopt;
}

DbError dbErrorOf(const QSqlError& error)
{
    const QString text = error.text().trimmed();
    // A native code that is not a number becomes 0, and an empty or blank message becomes
    // "Database error", so the text is never empty.
    return {error.nativeErrorCode().toInt(), text.isEmpty() ? QStringLiteral("Database error") : text};
}

std::optional<DbError> insertRows(QSqlDatabase db, const QString& insertHead, const QList<QVariantList>& rows)
{
    // Returning early also keeps rows.first() below from being reached on an empty list.
    if (rows.isEmpty())
        return std::nullopt;
    constexpr int PerStatement = 100;
    // The column count comes from the first row only; placeholders are built from it, so every row
    // must hold that many values.
    const qsizetype columns = rows.first().size();
    // Builds the statement for `count` rows; for example, 2 columns and 3 rows give the head plus
    // " VALUES (?, ?), (?, ?), (?, ?)".
    const auto statementFor = [&](qsizetype count) {
        QString row = QStringLiteral("(?");
        for (qsizetype c = 1; c < columns; ++c)
            row += QStringLiteral(", ?");
        row += QLatin1Char(')');
        QString text = insertHead + QStringLiteral(" VALUES ") + row;
        for (qsizetype r = 1; r < count; ++r)
            text += QStringLiteral(", ") + row;
        return text;
    };
    // `full` is prepared once and reused for every complete batch of 100; `rest` is prepared only
    // for the final, shorter batch.
    QSqlQuery full(db);
    QSqlQuery rest(db);
    // The 100-row statement is prepared only when at least one full batch exists.
    if (rows.size() >= PerStatement && !full.prepare(statementFor(PerStatement)))
        return dbErrorOf(full.lastError());
    for (qsizetype at = 0; at < rows.size(); at += PerStatement) {
        // With 250 rows the batches start at 0, 100 and 200 with 100, 100 and 50 rows; only the
        // last uses `rest`.
        const qsizetype count = std::min<qsizetype>(PerStatement, rows.size() - at);
        QSqlQuery& q = count == PerStatement ? full : rest;
        if (count != PerStatement && !q.prepare(statementFor(count)))
            return dbErrorOf(q.lastError());
        // Values are bound positionally, row after row, in the order of the placeholders.
        for (qsizetype r = at; r < at + count; ++r) {
            for (const QVariant& value : rows.at(r))
                q.addBindValue(value);
        }
        if (!q.exec())
            return dbErrorOf(q.lastError());
    }
    return std::nullopt;
}

bool OpenCompanionDatabase(AppContext& ctx)
{
    const auto error = openCompanionConnection(ctx, ctx.CompanionPassword);
    if (!error)
        return true;
    // Any failure marks the companion database closed before the kind of error decides what is
    // shown.
    ctx.CompanionOpen = false;
    switch (error->number) {
    case dberr::FileNotFound:
        ctx.op.showError(QString(), QStringLiteral("Database file is not found!"), error->number);
        return false;
    case dberr::PasswordRefused:
        // A refused password opens the logon; success counts only if that logon left CompanionOpen
        // set.
        return ctx.op.logonCompanion() && ctx.CompanionOpen;
    default:
        ctx.op.showError(QString(), error->text, error->number);
        return false;
    }
}

QStringList companionSchema(Product product, const QString& driver)
{
    // Every driver other than "QPSQL" gets the SQLite script.
    const QString dialect =
        driver == QLatin1String("QPSQL") ? QStringLiteral("postgresql") : QStringLiteral("sqlite");
    // For example, Pelto on SQLite reads ":/companion/pelto.sqlite.sql"; a resource that cannot be
    // opened gives an empty list.
    QFile file(QStringLiteral(":/companion/%1.%2.sql").arg(productName(product), dialect));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text;
    // Only whole lines whose trimmed text starts with "--" are dropped.
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.trimmed().startsWith("--"))
            text += QString::fromUtf8(line) + QLatin1Char('\n');
    }
    QStringList statements;
    // Statements are split at each ';', trimmed, and blank pieces left out.
    for (const QString& part : text.split(QLatin1Char(';'))) {
        if (!part.trimmed().isEmpty())
            statements.append(part.trimmed());
    }
    return statements;
}

namespace {

std::optional<DbError> runAll(QSqlDatabase& db, const QStringList& statements)
{
    // One query object runs the statements in order and stops at the first that fails.
    QSqlQuery query(db);
    for (const QString& statement : statements) {
        if (!query.exec(statement))
            return dbErrorOf(query.lastError());
    }
    return std::nullopt;
}

// Runs `work` in one transaction: committed when it succeeds, rolled back otherwise.
template <class Work> std::optional<DbError> inTransaction(QSqlDatabase& db, Work work)
{
    // When no transaction can be started, `work` never runs.
    if (!db.transaction())
        return dbErrorOf(db.lastError());
    auto error = work();
    // A failed commit also counts as an error and leads to the rollback below.
    if (!error && !db.commit())
        error = dbErrorOf(db.lastError());
    if (error)
        db.rollback();
    return error;
}

struct DemoPerson
{
    QString id;
    QString first;
    QString last;
    int team; // 0 front door, 1 warehouse, 2 office, 3 gate, 4 canteen only
};

QList<DemoPerson> demoPeople()
{
    static const char* const firsts[] = {"Ann",  "Ben", "Cara", "Dev", "Eli", "Fay", "Gus",
                                         "Hana", "Ivo", "Jun",  "Kai", "Lea", "Max", "Nia",
                                         "Oto",  "Pia", "Raf",  "Sol", "Tom", "Uma"};
    static const char* const lasts[] = {"Lee",   "Moss", "Nagy", "Orr",  "Park", "Quinn", "Roy",
                                        "Sato",  "Tran", "Ueda", "Vos",  "Wahl", "Xu",    "Young",
                                        "Zorić", "Abel", "Berg", "Cruz", "Dahl", "Ek",    "Falk"};
    QList<DemoPerson> people;
    const QStringList ids = demoCardIds();
    // `n` picks the names: the first name cycles over 20 entries and the last name steps by 7
    // modulo 21; for n = 3 that is "Dev" and lasts[0], "Lee".
    int n = 0;
    for (const QString& id : ids) {
        const int number = id.toInt();
        // The team follows the card's range; for example, 4705 gives 3, and 5020, outside every
        // range, gives 4.
        const int team = number >= 4451 && number <= 4490   ? 0
                         : number >= 4501 && number <= 4530 ? 1
                         : number >= 4601 && number <= 4620 ? 2
                         : number >= 4701 && number <= 4725 ? 3
                                                            : 4;
        people.append({id, QString::fromUtf8(firsts[n % 20]), QString::fromUtf8(lasts[(n * 7) % 21]), team});
        ++n;
    }
    return people;
}

} // namespace

QStringList demoCardIds()
{
    // The demo scenario's readers count their cards up from these numbers
    // (front door 40, warehouse 30, office 20, gate 25); the canteen's J
    // reader holds 4471, 4711 and 5020.
    QStringList ids;
    // Appends `count` consecutive numbers from `first`, so range(4451, 40) adds 4451 to 4490.
    const auto range = [&ids](int first, int count) {
        for (int i = 0; i < count; ++i)
            ids.append(QString::number(first + i));
    };
    range(4451, 40);
    range(4501, 30);
    range(4601, 20);
    range(4701, 25);
    // 4471 and 4711 already lie in the ranges above, so only 5020 is added, for 116 ids in all.
    ids.append(QStringLiteral("5020"));
    return ids;
}

std::optional<DbError> createCompanionTables(QSqlDatabase db, Product product)
{
    // An existing product table ("Employee" or "Members") or "Time Attendance" refuses the
    // creation before any statement runs.
    const QString marker = product == Product::Pelto ? QStringLiteral("Employee") : QStringLiteral("Members");
    if (db.tables().contains(marker) || db.tables().contains(QStringLiteral("Time Attendance")))
        return DbError{dberr::ObjectExists, QStringLiteral("The database already holds companion tables.")};
    const QStringList statements = companionSchema(product, db.driverName());
    // A missing schema is reported with error number 0.
    if (statements.isEmpty())
        return DbError{0, QStringLiteral("The companion schema is missing from the program.")};
    // All schema statements run in one transaction, so a failure leaves no partial tables.
    return inTransaction(db, [&] { return runAll(db, statements); });
}

std::optional<DbError> createCompanionDatabase(AppContext& ctx, const QString& target, Product product,
                                               bool demo)
{
    const CompanionLocation location = parseCompanionLocation(target);
    if (location.kind == CompanionLocation::Kind::Invalid)
        return DbError{dberr::FileNotFound,
                       QStringLiteral("Not a database file or server address: %1").arg(target)};
    bool created = false;
    // For SQLite the empty file is made first; `created` records that it was made here, so only
    // such a file is removed on failure.
    if (location.kind == CompanionLocation::Kind::SQLiteFile) {
        if (QFile::exists(location.path))
            return DbError{dberr::ObjectExists,
                           QStringLiteral("A file is already there: %1").arg(location.path)};
        QFile file(location.path);
        if (!file.open(QIODevice::WriteOnly))
            return DbError{0, QStringLiteral("%1: %2").arg(location.path, file.errorString())};
        created = true;
    }
    // DataFile and the open state are saved because the connection is opened from DataFile, which
    // is pointed at the target for the duration.
    const QString previous = ctx.DatabaseSettings.DataFile;
    const bool wasOpen = ctx.CompanionOpen;
    ctx.DatabaseSettings.DataFile = target;
    auto error = openCompanionConnection(ctx, ctx.CompanionPassword);
    if (!error) {
        error = createCompanionTables(CompanionDb(ctx), product);
        if (!error && demo)
            error = fillDemoCompanion(CompanionDb(ctx), product);
        // Once the connection has opened, it is closed whether the tables and demo data succeeded
        // or not.
        CloseCompanionDatabase(ctx);
    }
    ctx.DatabaseSettings.DataFile = previous;
    // The earlier database is reopened only if it was open; the result of that reopening is not
    // checked.
    if (wasOpen)
        openCompanionConnection(ctx, ctx.CompanionPassword);
    if (error && created)
        QFile::remove(location.path);
    return error;
}

std::optional<DbError> fillDemoCompanion(QSqlDatabase db, Product product)
{
    const QList<DemoPerson> people = demoPeople();
    // The whole demo fill is one transaction: the first failing insert returns its error and
    // everything is rolled back.
    return inTransaction(db, [&]() -> std::optional<DbError> {
        QSqlQuery q(db);
        const auto exec = [&]() -> std::optional<DbError> {
            if (!q.exec())
                return dbErrorOf(q.lastError());
            return std::nullopt;
        };
        // Schedule 001: weekdays 07:00-18:00; 002: every day 06:00-22:00.
        // TheDay is the reader's day number, 1 Monday to 7 Sunday: the
        // upload passes it through as it stands.
        const auto scheduleDays = [](int schedule, int day) -> std::pair<QString, QString> {
            if (schedule == 1)
                return day >= 1 && day <= 5
                           ? std::pair{QStringLiteral("07:00:00"), QStringLiteral("18:00:00")}
                           : std::pair{QStringLiteral("00:00:00"), QStringLiteral("00:00:00")};
            return {QStringLiteral("06:00:00"), QStringLiteral("22:00:00")};
        };
        // Pelto keeps the day rows in "Schedule Days"; Gardo keeps them in "Schedule".
        const QString dayTable =
            product == Product::Pelto ? QStringLiteral("\"Schedule Days\"") : QStringLiteral("\"Schedule\"");
        q.prepare(QStringLiteral("INSERT INTO %1 (\"ScheduleNo\", \"TheDay\", \"StartTime\", \"EndTime\") "
                                 "VALUES (?, ?, ?, ?)")
                      .arg(dayTable));
        for (int schedule : {1, 2}) {
            for (int day = 1; day <= 7; ++day) {
                const auto [start, end] = scheduleDays(schedule, day);
                // Schedule numbers are padded to three digits, so 1 becomes "001".
                q.addBindValue(QStringLiteral("%1").arg(schedule, 3, 10, QLatin1Char('0')));
                q.addBindValue(day);
                q.addBindValue(start);
                q.addBindValue(end);
                if (auto e = exec())
                    return e;
            }
        }
        static const char* const teams[] = {"Front door", "Warehouse", "Office", "Gate", "Canteen"};
        if (product == Product::Pelto) {
            q.prepare(
                QStringLiteral("INSERT INTO \"Schedule\" (\"ScheduleNo\", \"Description\") VALUES (?, ?)"));
            for (const auto& [no, text] :
                 {std::pair{"001", "Weekdays 07-18"}, std::pair{"002", "Every day 06-22"}}) {
                q.addBindValue(QLatin1String(no));
                q.addBindValue(QLatin1String(text));
                if (auto e = exec())
                    return e;
            }
            q.prepare(QStringLiteral(
                "INSERT INTO \"Department\" (\"DepartmentNo\", \"Description\") VALUES (?, ?)"));
            for (int i = 0; i < 5; ++i) {
                // Department numbers are "01" to "05", matching each person's team + 1 below.
                q.addBindValue(QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0')));
                q.addBindValue(QLatin1String(teams[i]));
                if (auto e = exec())
                    return e;
            }
            q.prepare(
                QStringLiteral("INSERT INTO \"Employee\" (\"ID\", \"FirstName\", \"LastName\", "
                               "\"ScheduleNo\", \"DepartmentNo\", \"Status\") VALUES (?, ?, ?, ?, ?, ?)"));
            for (const DemoPerson& p : people) {
                q.addBindValue(p.id);
                q.addBindValue(p.first);
                q.addBindValue(p.last);
                // Only team 3 (the gate) gets schedule 002; everyone else gets 001.
                q.addBindValue(p.team == 3 ? QStringLiteral("002") : QStringLiteral("001"));
                q.addBindValue(QStringLiteral("%1").arg(p.team + 1, 2, 10, QLatin1Char('0')));
                q.addBindValue(true);
                if (auto e = exec())
                    return e;
            }
            return std::nullopt;
        }
        // Gardo puts the schedule on the group and links each member to a group through
        // "MembGroup" below.
        q.prepare(QStringLiteral(
            "INSERT INTO \"Groups\" (\"GroupNo\", \"GroupName\", \"ScheduleNo\") VALUES (?, ?, ?)"));
        for (int i = 0; i < 5; ++i) {
            q.addBindValue(QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0')));
            q.addBindValue(QLatin1String(teams[i]));
            // Group 04 (the gate) uses schedule 002, as the gate people do for Pelto.
            q.addBindValue(i == 3 ? QStringLiteral("002") : QStringLiteral("001"));
            if (auto e = exec())
                return e;
        }
        q.prepare(QStringLiteral("INSERT INTO \"Members\" (\"MemID\", \"FirstName\", \"LastName\", "
                                 "\"Status\") VALUES (?, ?, ?, ?)"));
        for (const DemoPerson& p : people) {
            q.addBindValue(p.id);
            q.addBindValue(p.first);
            q.addBindValue(p.last);
            q.addBindValue(true);
            if (auto e = exec())
                return e;
        }
        q.prepare(QStringLiteral("INSERT INTO \"MembGroup\" (\"MemID\", \"GroupNo\") VALUES (?, ?)"));
        for (const DemoPerson& p : people) {
            q.addBindValue(p.id);
            q.addBindValue(QStringLiteral("%1").arg(p.team + 1, 2, 10, QLatin1Char('0')));
            if (auto e = exec())
                return e;
        }
        return std::nullopt;
    });
}

} // namespace tikora
