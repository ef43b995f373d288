// tikora-cli's attendance commands as a real process: companion databases,
// product settings, import of a poll file, hours, and the import after a poll.
#include "CliProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QtTest>

using namespace tikora;
using namespace tikora::test;

namespace {

// Every command in this file gets this pair first, so settings, product files and the default
// paths of each run stay inside the test's own temporary folder.
QStringList home(const QTemporaryDir& dir)
{
    return {QStringLiteral("--home"), dir.path()};
}

// A program folder with a fresh settings database.
bool init(const QTemporaryDir& dir)
{
    // True only when the init command exits with status 0; the tests that need a settings database
    // check this before running anything else.
    return cli(home(dir) << QStringLiteral("init")).status == 0;
}

// If the file cannot be opened, QVERIFY records the failure and returns from this helper only, so
// the calling test keeps running and fails later on missing input.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Gives an empty string when the file cannot be opened, so a later contains or compare fails
// cleanly instead of the helper aborting.
QString readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Stand-alone poll lines of one week: 4711 works 9.5 h Monday to Thursday and
// 4 h on Friday; 9999 is nobody's card; one line is not a punch.
QByteArray pollFile()
{
    // Days 2 to 5 are zero-padded to two digits, so day 2 gives "03/02/26". Each of these days is
    // 08:00 to 17:30, which is 9.5 hours.
    QByteArray text;
    for (int day = 2; day <= 5; ++day) {
        text += QStringLiteral("4711,03/%1/26,08:00:00\r\n4711,03/%1/26,17:30:00\r\n")
                    .arg(day, 2, 10, QLatin1Char('0'))
                    .toLatin1();
    }
    // Friday 03/06/26 adds 08:00 to 12:00 (4 hours), one punch for the unknown card 9999 and one
    // line with no punch fields. That makes 11 readable punches: 10 for 4711 and 1 for 9999.
    text += "4711,03/06/26,08:00:00\r\n4711,03/06/26,12:00:00\r\n9999,03/06/26,08:00:00\r\nnot a punch\r\n";
    return text;
}

} // namespace

class TestCliAttendance : public QObject
{
    Q_OBJECT
  private slots:
    void companionDatabases()
    {
        QTemporaryDir dir;
        // The database file does not exist yet, so create makes it. The demo run below then hits
        // an existing file and must refuse.
        const QString db = dir.filePath("pelto.db");
        CliResult run = cli(home(dir) << "companion"
                                      << "create"
                                      << "--product"
                                      << "pelto" << db);
        QCOMPARE(run.status, 0);
        QVERIFY(run.out.startsWith("Companion database created: "));
        // Never over an existing file.
        run = cli(home(dir) << "companion"
                            << "demo"
                            << "--product"
                            << "pelto" << db);
        QCOMPARE(run.status, 1);
        QVERIFY(run.err.contains("already there"));
        run = cli(home(dir) << "companion"
                            << "create"
                            << "--product"
                            << "other" << dir.filePath("x.db"));
        // An unknown product is a usage error (status 2), and no database file may be left behind.
        QCOMPARE(run.status, 2);
        QVERIFY(!QFile::exists(dir.filePath("x.db")));

        const QString gardo = dir.filePath("gardo.db");
        QCOMPARE(cli(home(dir) << "companion"
                               << "demo"
                               << "--product"
                               << "gardo" << gardo)
                     .status,
                 0);
        {
            // The named connection "check" sits in its own block, so the connection and query
            // objects are destroyed before removeDatabase below drops the connection.
            QSqlDatabase sqlite = QSqlDatabase::addDatabase("QSQLITE", "check");
            sqlite.setDatabaseName(gardo);
            QVERIFY(sqlite.open());
            QSqlQuery q(sqlite);
            // All four demo member ids must be present, and the group table must be filled beyond
            // 100 rows.
            QVERIFY(q.exec(
                "SELECT COUNT(*) FROM \"Members\" WHERE \"MemID\" IN ('4471', '4711', '4501', '5020')"));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toInt(), 4);
            QVERIFY(q.exec("SELECT COUNT(*) FROM \"MembGroup\""));
            QVERIFY(q.next());
            QVERIFY(q.value(0).toInt() > 100);
        }
        QSqlDatabase::removeDatabase("check");
    }

    void productSettings()
    {
        QTemporaryDir dir;
        QVERIFY(init(dir));
        // Right after init, pelto's WorkDay reads back as 2 without any set.
        QCOMPARE(cli(home(dir) << "product-settings"
                               << "get"
                               << "pelto"
                               << "WorkDay")
                     .out,
                 QStringLiteral("2\n"));
        QCOMPARE(cli(home(dir) << "product-settings"
                               << "set"
                               << "gardo"
                               << "DayStartTime"
                               << "06:00")
                     .status,
                 0);
        QCOMPARE(cli(home(dir) << "product-settings"
                               << "get"
                               << "gardo"
                               << "DayStartTime")
                     .out,
                 QStringLiteral("06:00\n"));
        // Product settings are written to the INI file in the home folder, under the gardo
        // product's Company section.
        QVERIFY(readFile(dir.filePath("Brundle.ini"))
                    .contains("[Software\\Brundle\\Varkel Gardo\\6.0\\Company]"));
        // Each of these is refused as wrong usage with status 2: out-of-range or badly formed
        // values, and an unknown key.
        for (const QStringList& wrong :
             {QStringList{"set", "pelto", "WorkDay", "8"},
              QStringList{"set", "pelto", "DayStartTime", "6 am"},
              QStringList{"set", "gardo", "RoundTotal", "5"}, QStringList{"get", "pelto", "Colour"}})
            QCOMPARE(cli(home(dir) << "product-settings" << wrong).status, 2);
    }

    void importAndHours()
    {
        QTemporaryDir dir;
        QVERIFY(init(dir));
        const QString db = dir.filePath("pelto.db");
        const QString poll = dir.filePath("Data10306.log");
        // A line torn by a write that failed, ended by the next poll, and the line that is
        // not a punch: counted, never punches.
        writeFile(poll, pollFile() + "9507,03/0\r\n");
        // Text files keep no punches.
        CliResult run = cli(home(dir) << "import" << poll);
        // Before a companion database is set up, import fails with status 1, and the error names
        // the Data Source setting.
        QCOMPARE(run.status, 1);
        QVERIFY(run.err.contains("Data Source"));

        QCOMPARE(cli(home(dir) << "companion"
                               << "demo"
                               << "--product"
                               << "pelto" << db)
                     .status,
                 0);
        QCOMPARE(cli(home(dir) << "settings"
                               << "set"
                               << "Application"
                               << "Data Source"
                               << "Varkel-Pelto 2.6")
                     .status,
                 0);
        QCOMPARE(cli(home(dir) << "settings"
                               << "set"
                               << "Application"
                               << "Data File" << db)
                     .status,
                 0);
        // Traced counts: 11 punches read. Of the 10 for 4711, 5 are clock-ins and 5 are closes.
        // 9999 is the unknown person. The non-punch line and the torn "9507,03/0" line are the 2
        // unreadable rows.
        run = cli(home(dir) << "import" << poll);
        QCOMPARE(run.status, 0);
        QVERIFY2(run.out.contains("Clock data was imported successfully!"), qPrintable(run.out));
        for (const char* line :
             {"Punches read: 11\n", "Clock-ins: 5\n", "Closes: 5\n", "Swaps: 0\n", "Duplicates skipped: 0\n",
              "Unknown people skipped: 1\n", "Unreadable rows skipped: 2\n"})
            QVERIFY2(run.out.contains(QLatin1String(line)), line);
        // The punches go to the companion database, so no Data/Clock.txt file appears.
        QVERIFY(!QFile::exists(dir.filePath("Data/Clock.txt")));
        // Again: every punch is already there.
        run = cli(home(dir) << "import" << poll);
        QCOMPARE(run.status, 0);
        // Only 4711's 10 punches count as duplicates. 9999 is skipped again as unknown before any
        // duplicate check.
        QVERIFY(run.out.contains("Duplicates skipped: 10\n"));

        const QString csv = dir.filePath("hours.csv");
        run = cli(home(dir) << "hours"
                            << "--from"
                            << "2026-03-02"
                            << "--to"
                            << "2026-03-08"
                            << "--csv" << csv);
        QCOMPARE(run.status, 0);
        // Monday to Thursday give 4 × 9.5 = 38 straight hours. Only 2 of Friday's 4 hours fit
        // under the total of 40, so 2 become overtime. The same split shows in the Total line and
        // in the CSV rows.
        QVERIFY(run.out.contains("4711           2026-03-06   10      2.00      2.00\n"));
        QVERIFY(run.out.contains(QRegularExpression("Total\\s+40.00\\s+2.00\n")));
        QCOMPARE(readFile(csv),
                 QStringLiteral("employee,date,week,straight hours,overtime hours\r\n"
                                "4711,2026-03-02,10,9.50,0.00\r\n4711,2026-03-03,10,9.50,0.00\r\n"
                                "4711,2026-03-04,10,9.50,0.00\r\n4711,2026-03-05,10,9.50,0.00\r\n"
                                "4711,2026-03-06,10,2.00,2.00\r\n"));
        // A range whose --from is after its --to is wrong usage, status 2.
        QCOMPARE(cli(home(dir) << "hours"
                               << "--from"
                               << "2026-03-08"
                               << "--to"
                               << "2026-03-02")
                     .status,
                 2);
        // Dates not in yyyy-MM-dd form are also rejected with status 2.
        QCOMPARE(cli(home(dir) << "hours"
                               << "--from"
                               << "03/02/26"
                               << "--to"
                               << "2026-03-08")
                     .status,
                 2);
        // A poll file that does not exist is a failure (status 1), not wrong usage.
        QCOMPARE(cli(home(dir) << "import" << dir.filePath("missing.log")).status, 1);
    }

    // A poll with a companion data source imports what it polled, unless
    // Auto Import is off.
    void pollImports()
    {
        // One stand-alone reader on an RS232 line, prepared with the default argument.
        SimRig rig(SimRig::Line::RS232, readersim::ReaderMode::STA);
        QVERIFY(rig.prepare());
        const QString db = rig.home.path() + "/pelto.db";
        QCOMPARE(cli(rig, {"companion", "demo", "--product", "pelto", db}).status, 0);
        QCOMPARE(cli(rig, {"settings", "set", "Application", "Data Source", "Varkel-Pelto 2.6"}).status, 0);
        QCOMPARE(cli(rig, {"settings", "set", "Application", "Data File", db}).status, 0);
        // An 'I' at 08:00 and an 'O' at 12:00 on the same day give one close of 4.00 hours.
        QVERIFY(rig.sim().addRecords(SimRig::readerName(),
                                     {{"4711", QDateTime(QDate(2026, 3, 2), QTime(8, 0)), 'I'},
                                      {"4711", QDateTime(QDate(2026, 3, 2), QTime(12, 0)), 'O'}}));
        CliResult run = cli(rig, {"poll"});
        QCOMPARE(run.status, 0);
        QVERIFY2(run.out.contains("Clock data was imported successfully!"), qPrintable(run.out + run.err));
        QVERIFY(run.out.contains("Closes: 1\n"));
        run = cli(rig, {"hours", "--from", "2026-03-02", "--to", "2026-03-02"});
        QVERIFY(run.out.contains("4711           2026-03-02   10      4.00      0.00\n"));

        // With Auto Import set to 0, a poll still succeeds but prints nothing about clock data.
        QCOMPARE(cli(rig, {"settings", "set", "Application", "Auto Import", "0"}).status, 0);
        QVERIFY(rig.sim().addRecords(SimRig::readerName(),
                                     {{"4711", QDateTime(QDate(2026, 3, 3), QTime(8, 0)), 'I'}}));
        run = cli(rig, {"poll"});
        QCOMPARE(run.status, 0);
        QVERIFY(!run.out.contains("Clock data"));
    }

    // The same commands on a PostgreSQL server, the password from PGPASSWORD.
    void postgresql()
    {
        const QUrl server(qEnvironmentVariable("TIKORA_TEST_PSQL_URL"));
        // Without a server URL in the environment, this test is skipped rather than failed.
        if (server.isEmpty())
            QSKIP("no PostgreSQL server given (TIKORA_TEST_PSQL_URL)");
        // The process id in the database name keeps parallel test runs from sharing a database.
        const QString name = QStringLiteral("tikora_cli_%1").arg(QCoreApplication::applicationPid());
        // Runs one statement over the "admin" connection, reusing it if it exists. It connects to
        // the database named by the URL path minus its leading slash. A failed QVERIFY returns
        // from this lambda only.
        const auto onServer = [&](const QString& sql) {
            QSqlDatabase admin = QSqlDatabase::contains("admin")
                                     ? QSqlDatabase::database("admin")
                                     : QSqlDatabase::addDatabase("QPSQL", "admin");
            admin.setHostName(server.host());
            // If the URL gives no port, 5432 is used.
            admin.setPort(server.port(5432));
            admin.setUserName(server.userName());
            admin.setDatabaseName(server.path().mid(1));
            admin.setPassword(qEnvironmentVariable("TIKORA_TEST_PSQL_PASSWORD"));
            QVERIFY2(admin.open(), qPrintable(admin.lastError().text()));
            QSqlQuery q(admin);
            QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
        };
        // Dropping first clears a database left by an earlier run with the same process id, so the
        // create can succeed.
        onServer("DROP DATABASE IF EXISTS " + name);
        onServer("CREATE DATABASE " + name);
        QUrl url = server;
        url.setPath("/" + name);

        QTemporaryDir dir;
        QVERIFY(init(dir));
        // Runs the CLI with PGPASSWORD set. PGPASSFILE points to a path that does not exist, so no
        // password file can supply a password. The write channel is closed, so any read from
        // standard input sees end of file.
        const auto withPassword = [](const QStringList& arguments, const QString& password) {
            QProcess process;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("PGPASSWORD", password);
            env.insert("PGPASSFILE", "/nonexistent");
            process.setProcessEnvironment(env);
            process.setProgram(QStringLiteral(TIKORA_CLI));
            process.setArguments(arguments);
            process.start();
            process.closeWriteChannel();
            return finishCli(process);
        };
        const QString password = qEnvironmentVariable("TIKORA_TEST_PSQL_PASSWORD");
        // With the wrong password the demo database cannot be created, and the run ends with
        // status 1.
        CliResult run = withPassword(home(dir) << "companion"
                                               << "demo"
                                               << "--product"
                                               << "gardo" << url.toString(),
                                     "wrong");
        QCOMPARE(run.status, 1);
        run = withPassword(home(dir) << "companion"
                                     << "demo"
                                     << "--product"
                                     << "gardo" << url.toString(),
                           password);
        QCOMPARE(run.status, 0);
        // Setting these values only writes the local settings, so it needs no password.
        QCOMPARE(cli(home(dir) << "settings"
                               << "set"
                               << "Application"
                               << "Data Source"
                               << "Varkel-Gardo 6.0")
                     .status,
                 0);
        QCOMPARE(cli(home(dir) << "settings"
                               << "set"
                               << "Application"
                               << "Data File" << url.toString())
                     .status,
                 0);
        const QString poll = dir.filePath("Data10306.log");
        writeFile(poll, pollFile());
        // The wrong password makes the import fail with status 1, and the error points at
        // PGPASSWORD.
        run = withPassword(home(dir) << "import" << poll, "wrong");
        QCOMPARE(run.status, 1);
        QVERIFY(run.err.contains("PGPASSWORD"));
        run = withPassword(home(dir) << "import" << poll, password);
        QCOMPARE(run.status, 0);
        // The server import counts the same 5 closes as the SQLite run of the same poll file.
        QVERIFY(run.out.contains("Closes: 5\n"));
        run = withPassword(home(dir) << "hours"
                                     << "--from"
                                     << "2026-03-02"
                                     << "--to"
                                     << "2026-03-08",
                           password);
        QVERIFY(run.out.contains("4711           2026-03-06   10      2.00      2.00\n"));
        // The admin connection is removed so onServer adds a fresh one for the drop. The second
        // removal leaves no connection behind once the test ends.
        QSqlDatabase::removeDatabase("admin");
        onServer("DROP DATABASE IF EXISTS " + name);
        QSqlDatabase::removeDatabase("admin");
    }
};

// Runs the test class under a QCoreApplication with no GUI.
QTEST_GUILESS_MAIN(TestCliAttendance)
#include "tst_cli_attendance.moc"
