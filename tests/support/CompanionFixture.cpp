/*
 * Builds a companion attendance database for tests, either as a SQLite file inside a fresh program
 * folder or as a new PostgreSQL database on the server named by TIKORA_TEST_PSQL_URL. The
 * constructor sets the data source and default attendance rules, creates and opens the database,
 * and on any failure leaves a text in `problem`; m_ready is set only at its end. Tests then add
 * people or run SQL, write Clock.txt and import it through ImportClockData, and read the results
 * back as short text lines through records() and hours(). The destructor closes the database and
 * drops a PostgreSQL database that was created.
 */
#include "CompanionFixture.h"

#include "attendance/Companion.h"
#include "attendance/HoursCalculation.h"
#include "core/CompanionDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QUrl>

namespace tikora::test {

namespace {

// Combined with the process id, the counter gives each fixture its own PostgreSQL database name,
// both within one test process and across processes running at once.
int g_databases = 0;

// Runs one statement on the server's own database (creating and dropping
// the fixtures' databases).
bool onServer(const QString& sql, QString* error)
{
    const QUrl url(qEnvironmentVariable("TIKORA_TEST_PSQL_URL"));
    const QString name = QStringLiteral("tikora-test-admin");
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::contains(name)
                              ? QSqlDatabase::database(name, false)
                              : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(url.host());
        db.setPort(url.port(5432));
        // mid(1) drops the path's leading '/'.
        db.setDatabaseName(url.path().mid(1));
        db.setUserName(url.userName());
        db.setPassword(qEnvironmentVariable("TIKORA_TEST_PSQL_PASSWORD"));
        if (!db.isOpen() && !db.open()) {
            *error = db.lastError().text();
            return false;
        }
        QSqlQuery q(db);
        ok = q.exec(sql);
        if (!ok)
            *error = q.lastError().text();
    }
    return ok;
}

// Accepts either a QTime value or text beginning with "HH:mm:ss", and keeps hours and minutes:
// "08:30:00" gives "08:30"; NULL gives an empty text.
QString timeText(const QVariant& v)
{
    if (v.isNull())
        return {};
    const QTime t = v.toTime().isValid()
                        ? v.toTime()
                        : QTime::fromString(v.toString().left(8), QStringLiteral("HH:mm:ss"));
    return t.toString(QStringLiteral("HH:mm"));
}

// Same idea for dates: a QDate value, or the first ten characters of the text read as an ISO date.
QString dateText(const QVariant& v)
{
    if (v.isNull())
        return {};
    const QDate d = v.toDate().isValid() ? v.toDate() : QDate::fromString(v.toString().left(10), Qt::ISODate);
    return d.toString(Qt::ISODate);
}

} // namespace

// Only checks that the variable is set; whether the server can be reached shows later, in
// onServer.
bool CompanionFixture::postgresAvailable()
{
    return !qEnvironmentVariableIsEmpty("TIKORA_TEST_PSQL_URL");
}

CompanionFixture::CompanionFixture(Product product, Backend backend) : m_product(product), m_backend(backend)
{
    if (!home.start()) {
        problem = QStringLiteral("the program folder did not start");
        return;
    }
    AppContext& c = *home.ctx;
    c.AppSettings.DataSource = product == Product::Pelto ? DataSourcePelto : DataSourceGardo;
    // Defaults: work day 2, day start at midnight, round total 5; tests call setRules again to
    // change them.
    setRules(2, QTime(0, 0), 5);
    QString target;
    if (backend == Backend::SQLite) {
        target = QDir(home.path()).filePath(productName(product) + QStringLiteral(".db"));
    } else {
        if (!postgresAvailable()) {
            problem = QStringLiteral("no PostgreSQL server given (TIKORA_TEST_PSQL_URL)");
            return;
        }
        m_pgDatabase =
            QStringLiteral("tikora_att_%1_%2").arg(QCoreApplication::applicationPid()).arg(++g_databases);
        // On failure the name is cleared so that the destructor does not try to drop a database
        // that was never created.
        if (!onServer(QStringLiteral("CREATE DATABASE %1").arg(m_pgDatabase), &problem)) {
            m_pgDatabase.clear();
            return;
        }
        QUrl url(qEnvironmentVariable("TIKORA_TEST_PSQL_URL"));
        // The target is the server URL with its path replaced by the new database, keeping host,
        // port and user.
        url.setPath(QLatin1Char('/') + m_pgDatabase);
        target = url.toString();
        c.CompanionPassword = qEnvironmentVariable("TIKORA_TEST_PSQL_PASSWORD");
    }
    if (const auto error = createCompanionDatabase(c, target, product, false)) {
        problem = error->text;
        return;
    }
    c.DatabaseSettings.DataFile = target;
    if (!OpenCompanionDatabase(c)) {
        problem = QStringLiteral("the companion database did not open");
        return;
    }
    // Ensures the data folder exists, so that writeClockFile can create Clock.txt in it.
    QDir().mkpath(c.DataFolder);
    m_ready = true;
}

CompanionFixture::~CompanionFixture()
{
    // Closed first because PostgreSQL refuses to drop a database that still has open connections.
    CloseCompanionDatabase(*home.ctx);
    if (!m_pgDatabase.isEmpty()) {
        QString ignored;
        onServer(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(m_pgDatabase), &ignored);
    }
}

QSqlDatabase CompanionFixture::db() const
{
    return CompanionDb(*home.ctx);
}

void CompanionFixture::setRules(int workDay, const QTime& dayStart, int roundTotal)
{
    AttendanceSettingsRecord& r = home.ctx->AttendanceSettings;
    r.WorkDay = qint16(workDay);
    r.DayStartTime = dayStart;
    // Whole hours of the day start: 06:45 gives (6 * 60 + 45) / 60 = 6.
    r.DayStartHours = (dayStart.hour() * 60 + dayStart.minute()) / 60;
    r.RoundTotal = qint16(roundTotal);
}

// The table and ID column depend on the product; every person gets the same first and last name,
// and QFAIL stops at the first insert that fails.
void CompanionFixture::addPeople(const QStringList& ids)
{
    QSqlQuery q(db());
    q.prepare(
        m_product == Product::Pelto
            ? QStringLiteral(
                  "INSERT INTO \"Employee\" (\"ID\", \"FirstName\", \"LastName\") VALUES (?, 'A', 'B')")
            : QStringLiteral(
                  "INSERT INTO \"Members\" (\"MemID\", \"FirstName\", \"LastName\") VALUES (?, 'A', 'B')"));
    for (const QString& id : ids) {
        q.addBindValue(id);
        if (!q.exec())
            QFAIL(qPrintable(q.lastError().text()));
    }
}

void CompanionFixture::exec(const QString& sql)
{
    QSqlQuery q(db());
    if (!q.exec(sql))
        QFAIL(qPrintable(sql + QStringLiteral(": ") + q.lastError().text()));
}

QString CompanionFixture::clockFilePath() const
{
    return home.ctx->DataFolder + QStringLiteral("Clock.txt");
}

void CompanionFixture::writeClockFile(const QStringList& lines)
{
    QFile file(clockFilePath());
    if (!file.open(QIODevice::WriteOnly))
        QFAIL("cannot write Clock.txt");
    // Each line is written as Latin-1 and ended with CR LF.
    for (const QString& line : lines)
        file.write(line.toLatin1() + "\r\n");
}

ImportResult CompanionFixture::import(const QStringList& lines)
{
    writeClockFile(lines);
    return ImportClockData(*home.ctx, m_product);
}

// One line per attendance row, ordered by person, date and clock-in; Pelto rows add the date out
// ("-" when empty) and the total as hours and zero-padded minutes, so 7 and 5 give "7:05". A
// failed query returns its error text as the only line.
QStringList CompanionFixture::records() const
{
    const bool pelto = m_product == Product::Pelto;
    QSqlQuery q(db());
    const bool ok =
        q.exec(pelto ? QStringLiteral(
                           "SELECT \"EmpID\", \"TDate\", \"Week\", \"ClockIn\", \"ClockOut\", \"DateOut\", "
                           "\"TotalHrs\", \"TotalMin\" FROM \"Time Attendance\" ORDER BY 1, 2, 4")
                     : QStringLiteral("SELECT \"MemID\", \"TDate\", \"Week\", \"ClockIn\", \"ClockOut\" FROM "
                                      "\"Time Attendance\" ORDER BY 1, 2, 4"));
    if (!ok)
        return {q.lastError().text()};
    QStringList result;
    while (q.next()) {
        QString line = QStringLiteral("%1 %2 w%3 %4-%5")
                           .arg(q.value(0).toString(), dateText(q.value(1)), q.value(2).toString(),
                                timeText(q.value(3)), timeText(q.value(4)));
        if (pelto) {
            line += QStringLiteral(" %1 %2:%3")
                        .arg(dateText(q.value(5)).isEmpty() ? QStringLiteral("-") : dateText(q.value(5)))
                        .arg(q.value(6).toInt())
                        .arg(q.value(7).toInt(), 2, 10, QLatin1Char('0'));
        }
        result.append(line);
    }
    return result;
}

QStringList CompanionFixture::hours() const
{
    QList<HoursRow> rows;
    // The range is wide enough to take in every stored row; an error comes back as the list's only
    // line.
    if (const auto error = readHoursWorked(db(), QDate(2000, 1, 1), QDate(2100, 1, 1), &rows))
        return {error->text};
    QStringList result;
    for (const HoursRow& r : rows) {
        result.append(QStringLiteral("%1 %2 w%3 %4 %5")
                          .arg(r.employee, r.date.toString(Qt::ISODate), QString::number(r.week),
                               hoursText(r.straight), hoursText(r.overtime)));
    }
    return result;
}

} // namespace tikora::test
