// Imports at the same moment into one companion database: from two program
// folders (two tikora-cli processes), and an import after a poll beside a
// manual import of the same file. They take turns: the same records and
// hours as one import after the other. On SQLite and on the PostgreSQL test
// server.
#include "CliProcess.h"
#include "CompanionFixture.h"

#include "attendance/ImportLock.h"
#include "core/CompanionDatabase.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

using namespace tikora;
using namespace tikora::test;

namespace {

using Backend = CompanionFixture::Backend;

// Punches of `people` people on the weekdays `firstDay` to `lastDay` of
// March 2026 (2 March is a Monday): in at 07:xx, out at 16:xx or 17:xx, so
// that some weeks pass 40 hours.
QStringList punches(int people, int firstDay, int lastDay)
{
    QStringList lines;
    for (int day = firstDay; day <= lastDay; ++day) {
        if (QDate(2026, 3, day).dayOfWeek() > 5)
            continue;
        for (int p = 0; p < people; ++p) {
            const QString id = QString::number(1000 + p);
            const QString date = QStringLiteral("03/%1/26").arg(day, 2, 10, QLatin1Char('0'));
            lines << QStringLiteral("%1,%2,07:%3:00")
                         .arg(id, date)
                         .arg((p * 7 + day) % 60, 2, 10, QLatin1Char('0'))
                  << QStringLiteral("%1,%2,%3:%4:00")
                         .arg(id, date)
                         .arg(16 + (p + day) % 2)
                         .arg((p * 11 + day) % 60, 2, 10, QLatin1Char('0'));
        }
    }
    return lines;
}

QStringList peopleIds(int people)
{
    QStringList ids;
    for (int p = 0; p < people; ++p)
        ids << QString::number(1000 + p);
    return ids;
}

void writeLines(const QString& path, const QStringList& lines)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    for (const QString& line : lines)
        file.write(line.toLatin1() + "\r\n");
}

struct Stored
{
    QStringList records;
    QStringList hours;
    bool operator==(const Stored&) const = default;
};

} // namespace

class TestImportRace : public QObject
{
    Q_OBJECT

    QTemporaryDir m_files;

    std::unique_ptr<CompanionFixture> fixture(Product product)
    {
        QFETCH_GLOBAL(int, backend);
        return std::make_unique<CompanionFixture>(product, Backend(backend));
    }

    // tikora-cli with the password of the test server.
    static QProcessEnvironment cliEnvironment()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PGPASSWORD", qEnvironmentVariable("TIKORA_TEST_PSQL_PASSWORD"));
        env.insert("PGPASSFILE", "/nonexistent");
        return env;
    }

    static void startCli(QProcess& process, const QStringList& arguments)
    {
        process.setProcessEnvironment(cliEnvironment());
        process.setProgram(QStringLiteral(TIKORA_CLI));
        process.setArguments(arguments);
        process.start();
        process.closeWriteChannel();
    }

    static CliResult runCli(const QStringList& arguments)
    {
        QProcess process;
        startCli(process, arguments);
        return finishCli(process);
    }

    // A program folder of its own whose data source is the fixture's database.
    static bool programFolder(const QTemporaryDir& dir, CompanionFixture& f)
    {
        const QStringList home{"--home", dir.path()};
        const QString source = f.product() == Product::Pelto ? "Varkel-Pelto 2.6" : "Varkel-Gardo 6.0";
        return runCli(home + QStringList{"init"}).status == 0 &&
               runCli(home + QStringList{"settings", "set", "Application", "Data Source", source}).status ==
                   0 &&
               runCli(home + QStringList{"settings", "set", "Application", "Data File",
                                         f.ctx().DatabaseSettings.DataFile})
                       .status == 0;
    }

    static void emptyTables(CompanionFixture& f)
    {
        f.exec("DELETE FROM \"Time Attendance\"");
        f.exec("DELETE FROM \"Hours Worked\"");
    }

    static Stored stored(CompanionFixture& f) { return {f.records(), f.hours()}; }

  private slots:
    void initTestCase_data()
    {
        QTest::addColumn<int>("backend");
        QTest::newRow("sqlite") << int(Backend::SQLite);
        QTest::newRow("postgresql") << int(Backend::PostgreSQL);
    }

    void init()
    {
        QFETCH_GLOBAL(int, backend);
        if (Backend(backend) == Backend::PostgreSQL && !CompanionFixture::postgresAvailable())
            QSKIP("no PostgreSQL server given (TIKORA_TEST_PSQL_URL)");
    }

    // A held lock: a second import says whom it waits for, gives up after
    // its bound with that in its error, and takes the lock once it is free.
    void secondImportWaitsAndSaysForWhom()
    {
        auto f = fixture(Product::Pelto);
        QVERIFY2(f->ready(), qPrintable(f->problem));
        const QString name = QStringLiteral("second-importer");
        {
            QSqlDatabase first = f->db();
            QSqlDatabase second = QSqlDatabase::cloneDatabase(first, name);
            QVERIFY2(second.open(), qPrintable(second.lastError().text()));
            ImportLock held(first, f->op());
            QVERIFY(!held.take());
            ScriptedOperator waiter;
            ImportLock waiting(second, waiter, 2000);
            const auto error = waiting.take();
            QVERIFY(error);
            const QString holder = companionClientName();
            // PostgreSQL adds the holder's address.
            QVERIFY2(error->text.startsWith("Another import into the companion database did not end within 2 "
                                            "seconds (held by " +
                                            holder),
                     qPrintable(error->text));
            QCOMPARE(waiter.notices.size(), 1);
            QVERIFY2(waiter.notices.first().startsWith(
                         "Waiting for another import into the companion database to end (held by " + holder),
                     qPrintable(waiter.notices.first()));
            QVERIFY(waiter.texts().isEmpty());
            QVERIFY(!held.commit());
            QVERIFY(!waiting.take());
            QVERIFY(!waiting.commit());
        }
        QSqlDatabase::removeDatabase(name);
    }

    // A tikora-cli import started while this program imports waits for it
    // (saying so) and then stores only what is new to it.
    void cliImportWaitsForTheHolder()
    {
        auto f = fixture(Product::Pelto);
        QVERIFY2(f->ready(), qPrintable(f->problem));
        f->addPeople({"4711"});
        QTemporaryDir other;
        QVERIFY(programFolder(other, *f));
        const QString poll = m_files.filePath("wait.log");
        writeLines(poll, {"4711,03/02/26,08:00:00", "4711,03/02/26,12:00:00"});

        ImportLock held(f->db(), f->op());
        QVERIFY(!held.take());
        QProcess process;
        startCli(process, {"--home", other.path(), "import", poll});
        QVERIFY(process.waitForStarted());
        const QString told = QString::fromUtf8(waitForText(process, "Waiting for another import"));
        QVERIFY2(told.contains("(held by " + companionClientName()), qPrintable(told));
        QSqlQuery q(f->db());
        QVERIFY(q.exec("INSERT INTO \"Time Attendance\" (\"EmpID\", \"TDate\", \"Week\", \"ClockIn\", "
                       "\"Recalculate\") VALUES ('4711', '2026-03-02', 10, '08:00:00', TRUE)"));
        QVERIFY(!held.commit());
        const CliResult run = finishCli(process);
        QCOMPARE(run.status, 0);
        QVERIFY2(run.out.contains("Duplicates skipped: 1\n"), qPrintable(run.out));
        QCOMPARE(f->records(), QStringList{"4711 2026-03-02 w10 08:00-12:00 2026-03-02 4:00"});
    }

    // Two program folders import overlapping poll files at the same moment,
    // many times: each time the records and hours of one import after the
    // other.
    void twoFoldersAtOnce_data()
    {
        QTest::addColumn<bool>("gardo");
        QTest::newRow("pelto") << false;
        QTest::newRow("gardo") << true;
    }

    void twoFoldersAtOnce()
    {
        QFETCH(bool, gardo);
        auto f = fixture(gardo ? Product::Gardo : Product::Pelto);
        QVERIFY2(f->ready(), qPrintable(f->problem));
        const int people = 40;
        f->addPeople(peopleIds(people));
        QTemporaryDir a;
        QTemporaryDir b;
        QVERIFY(programFolder(a, *f));
        QVERIFY(programFolder(b, *f));
        const QString pollA = m_files.filePath("a.log");
        const QString pollB = m_files.filePath("b.log");
        writeLines(pollA, punches(people, 2, 11));
        writeLines(pollB, punches(people, 5, 16) + punches(people, 2, 3));

        const auto importWith = [&](const QTemporaryDir& dir, const QString& poll) {
            const CliResult run = runCli({"--home", dir.path(), "import", poll});
            QVERIFY2(run.status == 0, qPrintable(run.err));
        };
        importWith(a, pollA);
        importWith(b, pollB);
        const Stored aThenB = stored(*f);
        QVERIFY(!aThenB.records.isEmpty());
        emptyTables(*f);
        importWith(b, pollB);
        importWith(a, pollA);
        const Stored bThenA = stored(*f);

        for (int round = 0; round < 8; ++round) {
            emptyTables(*f);
            QProcess first;
            QProcess second;
            startCli(first, {"--home", a.path(), "import", pollA});
            startCli(second, {"--home", b.path(), "import", pollB});
            const CliResult runA = finishCli(first);
            const CliResult runB = finishCli(second);
            QVERIFY2(runA.status == 0, qPrintable(runA.err));
            QVERIFY2(runB.status == 0, qPrintable(runB.err));
            const Stored now = stored(*f);
            QVERIFY2(now == aThenB || now == bThenA,
                     qPrintable(QStringLiteral("round %1: %2 records, %3 day rows")
                                    .arg(round)
                                    .arg(now.records.size())
                                    .arg(now.hours.size())));
        }
    }

    // Two sites, each with its own program folder and readers, import into
    // one database at the same moment: their own people, and one person who
    // clocks in at one site and out at the other. Whichever site comes
    // first, that person's days pair up (the later site's punch closes or
    // turns round the earlier one's record), and the hours are those of the
    // two imports one after the other.
    void twoSitesIntoOneDatabase()
    {
        auto f = fixture(Product::Pelto);
        QVERIFY2(f->ready(), qPrintable(f->problem));
        const QString traveller = QStringLiteral("4000");
        QStringList siteA;
        QStringList siteB;
        for (int p = 0; p < 15; ++p) {
            siteA << QString::number(2000 + p);
            siteB << QString::number(3000 + p);
        }
        f->addPeople(siteA + siteB + QStringList{traveller});
        QStringList pollA;
        QStringList pollB;
        const auto punch = [](const QString& id, int day, const char* time) {
            return QStringLiteral("%1,03/%2/26,%3").arg(id).arg(day, 2, 10, QLatin1Char('0')).arg(time);
        };
        // Two working weeks: the traveller's pass 40 hours.
        for (int day = 2; day <= 13; ++day) {
            if (QDate(2026, 3, day).dayOfWeek() > 5)
                continue;
            for (int p = 0; p < 15; ++p) {
                pollA << punch(siteA.at(p), day, "07:00:00") << punch(siteA.at(p), day, "15:30:00");
                pollB << punch(siteB.at(p), day, "08:00:00") << punch(siteB.at(p), day, "17:00:00");
            }
            // In at site A on even days, at site B on odd ones.
            QStringList& in = day % 2 == 0 ? pollA : pollB;
            QStringList& out = day % 2 == 0 ? pollB : pollA;
            in << punch(traveller, day, "07:10:00");
            out << punch(traveller, day, "17:40:00");
        }
        QTemporaryDir a;
        QTemporaryDir b;
        QVERIFY(programFolder(a, *f));
        QVERIFY(programFolder(b, *f));
        const QString fileA = m_files.filePath("site-a.log");
        const QString fileB = m_files.filePath("site-b.log");
        writeLines(fileA, pollA);
        writeLines(fileB, pollB);

        const auto importWith = [&](const QTemporaryDir& dir, const QString& poll) {
            const CliResult run = runCli({"--home", dir.path(), "import", poll});
            QVERIFY2(run.status == 0, qPrintable(run.err));
        };
        importWith(a, fileA);
        importWith(b, fileB);
        const Stored aThenB = stored(*f);
        emptyTables(*f);
        importWith(b, fileB);
        importWith(a, fileA);
        const Stored bThenA = stored(*f);
        QCOMPARE(bThenA.records, aThenB.records);
        QCOMPARE(bThenA.hours, aThenB.hours);
        // Ten work days of everyone, each one closed record.
        QCOMPARE(aThenB.records.size(), 10 * 31);
        const QStringList travellers = aThenB.records.filter(QRegularExpression("^4000 "));
        QCOMPARE(travellers.size(), 10);
        QCOMPARE(travellers.first(), "4000 2026-03-02 w10 07:10-17:40 2026-03-02 10:30");
        QCOMPARE(travellers.last(), "4000 2026-03-13 w11 07:10-17:40 2026-03-13 10:30");
        QVERIFY2(aThenB.hours.contains("4000 2026-03-06 w10 0.00 10.50"),
                 qPrintable(aThenB.hours.join("\n")));

        for (int round = 0; round < 6; ++round) {
            emptyTables(*f);
            QProcess first;
            QProcess second;
            startCli(first, {"--home", a.path(), "import", fileA});
            startCli(second, {"--home", b.path(), "import", fileB});
            const CliResult runA = finishCli(first);
            const CliResult runB = finishCli(second);
            QVERIFY2(runA.status == 0, qPrintable(runA.err));
            QVERIFY2(runB.status == 0, qPrintable(runB.err));
            const Stored now = stored(*f);
            QCOMPARE(now.records, aThenB.records);
            QCOMPARE(now.hours, aThenB.hours);
        }
    }

    // Clock.txt is a program folder's one hand-over file: an import there
    // (a scheduled job) waits, saying so, while another one holds it, and
    // converts its poll file only afterwards.
    void oneFolderWaitsForItsClockFile()
    {
        auto f = fixture(Product::Pelto);
        QVERIFY2(f->ready(), qPrintable(f->problem));
        f->addPeople({"4711"});
        QTemporaryDir folder;
        QVERIFY(programFolder(folder, *f));
        const QString poll = m_files.filePath("folder.log");
        writeLines(poll, {"4711,03/02/26,12:00:00"});
        const QString ownData = f->ctx().DataFolder;
        f->ctx().DataFolder = folder.path() + "/Data/";
        const QString clockFile = f->ctx().DataFolder + "Clock.txt";
        {
            std::optional<ClockFileLock> held;
            held.emplace(f->ctx());
            QVERIFY(!held->take());
            writeLines(clockFile, {"4711,03/02/26,08:00"});
            QProcess process;
            startCli(process, {"--home", folder.path(), "import", poll});
            const QString told =
                QString::fromUtf8(waitForText(process, "Waiting for another import in this"));
            QVERIFY2(told.contains("program folder to end (held by "), qPrintable(told));
            QFile file(clockFile);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("4711,03/02/26,08:00\r\n"));
            file.close();
            // This holder imports what it handed over, then lets go.
            QVERIFY(ImportClockData(f->ctx(), Product::Pelto).ok);
            held.reset();
            const CliResult run = finishCli(process);
            QVERIFY2(run.status == 0, qPrintable(run.err));
        }
        f->ctx().DataFolder = ownData;
        QCOMPARE(f->records(), QStringList{"4711 2026-03-02 w10 08:00-12:00 2026-03-02 4:00"});
    }

    // An import killed between creating its lock file and writing into it
    // leaves the file empty: it names no holder to ask after, and nobody
    // holds it. The next import takes it over instead of waiting for it.
    void emptyLockFileOfAKilledImport()
    {
        auto f = fixture(Product::Pelto);
        QVERIFY2(f->ready(), qPrintable(f->problem));
        f->addPeople({"4711"});
        QTemporaryDir folder;
        QVERIFY(programFolder(folder, *f));
        const QString poll = m_files.filePath("unwritten.log");
        writeLines(poll, {"4711,03/02/26,08:00:00", "4711,03/02/26,12:00:00"});
        QVERIFY(QDir().mkpath(folder.path() + "/Data"));
        QFile lock(folder.path() + "/Data/Clock.txt.lock");
        QVERIFY(lock.open(QIODevice::WriteOnly));
        QVERIFY(
            lock.setFileTime(QDateTime::currentDateTime().addSecs(-10), QFileDevice::FileModificationTime));
        lock.close();
        QProcess process;
        startCli(process, {"--home", folder.path(), "import", poll});
        const CliResult run = finishCli(process);
        QVERIFY2(run.status == 0, qPrintable(run.out + run.err));
        QCOMPARE(f->records(), QStringList{"4711 2026-03-02 w10 08:00-12:00 2026-03-02 4:00"});
    }

    // The import after a poll (the poll window's, in this process) beside a
    // manual import of the same poll file from another program folder.
    void importAfterPollBesideManualImport()
    {
        auto f = fixture(Product::Pelto);
        QVERIFY2(f->ready(), qPrintable(f->problem));
        const int people = 60;
        f->addPeople(peopleIds(people));
        QTemporaryDir other;
        QVERIFY(programFolder(other, *f));
        const QStringList lines = punches(people, 2, 13);
        const QString poll = m_files.filePath("same.log");
        writeLines(poll, lines);
        QVERIFY(f->import(lines).ok);
        const Stored once = stored(*f);

        for (int round = 0; round < 6; ++round) {
            emptyTables(*f);
            QProcess manual;
            startCli(manual, {"--home", other.path(), "import", poll});
            QVERIFY(manual.waitForStarted());
            // Staggered a little differently each round.
            QTest::qWait(round * 40);
            QVERIFY2(f->import(lines).ok, qPrintable(f->op().texts().join(" | ")));
            const CliResult run = finishCli(manual);
            QVERIFY2(run.status == 0, qPrintable(run.err));
            QCOMPARE(stored(*f), once);
        }
    }

  private:
    // What the process wrote on its standard error up to `text`, or all of it
    // when `text` did not come within 30 seconds.
    static QByteArray waitForText(QProcess& process, const char* text)
    {
        QByteArray seen;
        QElapsedTimer timer;
        timer.start();
        while (!seen.contains(text) && timer.elapsed() < 30000) {
            process.waitForReadyRead(100);
            seen += process.readAllStandardError();
        }
        return seen;
    }
};

QTEST_GUILESS_MAIN(TestImportRace)
#include "tst_import_race.moc"
