// tikora-cli import killed with SIGKILL at random points: the companion
// database holds the punches of an import whole or not at all, the hours
// with them or not yet, and the next import ends where an uninterrupted one
// does.
#include "ImportRig.h"
#include "KillPoints.h"
#include "attendance/Companion.h"
#include "core/Settings.h"

#include <QDir>
#include <QTest>

using namespace tikora;
using namespace tikora::test;

namespace {

constexpr int People = 60;

QStringList peopleIds()
{
    QStringList ids;
    // Ids run from "4000" for p = 0 to "4059" for p = 59, matching the ids that pollFile writes.
    for (int p = 0; p < People; ++p)
        ids << QStringLiteral("%1").arg(4000 + p);
    return ids;
}

// Three weeks of shifts of every person, a nobody's card, and lines that are
// not punches: written as poll lines of stand-alone readers.
QByteArray pollFile()
{
    QByteArray text;
    for (QDate day(2026, 3, 2); day <= QDate(2026, 3, 20); day = day.addDays(1)) {
        // Saturdays and Sundays are skipped, which leaves the fifteen weekdays from 2 to 20 March.
        if (day.dayOfWeek() > 5)
            continue;
        const QByteArray date = day.toString(QStringLiteral("MM/dd/yy")).toLatin1();
        for (int p = 0; p < People; ++p) {
            const QByteArray id = QByteArray::number(4000 + p);
            // Clock-in is 07:00 plus ((p*7 + day) % 90) minutes, and clock-out is 15:30 plus
            // ((p*11 + day) % 150) minutes. For p = 1 on the 2nd, that gives 07:09 and 15:43.
            const QTime in = QTime(7, 0).addSecs(((p * 7 + day.day()) % 90) * 60);
            const QTime out = QTime(15, 30).addSecs(((p * 11 + day.day()) % 150) * 60);
            text += id + ',' + date + ',' + in.toString(QStringLiteral("HH:mm:ss")).toLatin1() + "\r\n";
            text += id + ',' + date + ',' + out.toString(QStringLiteral("HH:mm:ss")).toLatin1() + "\r\n";
        }
        // Each day ends with card 9999, which is outside the 4000–4059 range, followed by an END
        // line.
        text += "9999," + date + ",08:00:00\r\nEND\r\n";
    }
    return text;
}

ImportRig importRig(Product product, CompanionFixture::Backend backend)
{
    return ImportRig(product, backend, peopleIds(), QStringLiteral("Data11211.log"), pollFile());
}

} // namespace

class TestCrashImport : public QObject
{
    Q_OBJECT
  private slots:
    void killedImportStaysWhole_data()
    {
        QTest::addColumn<int>("product");
        QTest::addColumn<int>("backend");
        // Each row is one product and backend pair. Only Pelto runs on PostgreSQL.
        QTest::newRow("Pelto, SQLite") << int(Product::Pelto) << int(CompanionFixture::Backend::SQLite);
        QTest::newRow("Gardo, SQLite") << int(Product::Gardo) << int(CompanionFixture::Backend::SQLite);
        QTest::newRow("Pelto, PostgreSQL")
            << int(Product::Pelto) << int(CompanionFixture::Backend::PostgreSQL);
    }

    void killedImportStaysWhole()
    {
        QFETCH(int, product);
        QFETCH(int, backend);
        const auto p = Product(product);
        const auto b = CompanionFixture::Backend(backend);
        if (b == CompanionFixture::Backend::PostgreSQL && !CompanionFixture::postgresAvailable())
            QSKIP("no PostgreSQL server given (TIKORA_TEST_PSQL_URL)");

        // What an uninterrupted import ends with, and how long it takes.
        QStringList emptyRecords;
        QStringList emptyHours;
        QStringList records;
        QStringList hours;
        int span = 0;
        {
            ImportRig reference = importRig(p, b);
            QVERIFY2(reference.f.ready(), qPrintable(reference.f.problem));
            emptyRecords = reference.f.records();
            emptyHours = reference.f.hours();
            QElapsedTimer timer;
            timer.start();
            const CliResult run = reference.import();
            // The extra 100 ms lets the random delay reach slightly past a full run. For example,
            // a 900 ms import gives span 1000 and delays from 0 to 999 ms.
            span = int(timer.elapsed()) + 100;
            QVERIFY2(run.status == 0, qPrintable(run.out + run.err));
            records = reference.f.records();
            hours = reference.f.hours();
            // There are more than 600 rows, so an all-or-nothing check has plenty of punches to
            // catch a partial write.
            QVERIFY(records.size() > People * 10);
            QVERIFY(!hours.isEmpty());
        }

        QRandomGenerator random = crashRandom("import");
        // SQLite gets 12 runs by default and PostgreSQL gets 6. TIKORA_CRASH_RUNS overrides both.
        const int runs = crashRuns(b == CompanionFixture::Backend::SQLite ? 12 : 6);
        int killed = 0;
        int midway = 0; // kills that left the punches stored and the hours not yet
        for (int run = 0; run < runs; ++run) {
            ImportRig rig = importRig(p, b);
            QVERIFY2(rig.f.ready(), qPrintable(rig.f.problem));
            QProcess process;
            rig.start(process);
            QVERIFY(process.waitForStarted(10000));
            // A delay longer than the import means it already finished, so that run is not counted
            // as killed.
            if (killAfter(process, random.bounded(span)))
                ++killed;

            const QStringList afterRecords = rig.f.records();
            const QStringList afterHours = rig.f.hours();
            // After a kill, the records must match either the state before the import or the full
            // reference, never anything in between.
            QVERIFY2(afterRecords == emptyRecords || afterRecords == records,
                     qPrintable(QStringLiteral("%1 of %2 records after the kill")
                                    .arg(afterRecords.size())
                                    .arg(records.size())));
            QVERIFY2(afterHours == emptyHours || afterHours == hours, "hours half calculated");
            // Stored punches with no hours yet is an allowed middle state and is counted. Hours
            // without punches fails the test.
            if (afterRecords == emptyRecords)
                QVERIFY2(afterHours == emptyHours, "hours without their punches");
            else if (afterHours == emptyHours)
                ++midway;

            // Running the import again on the killed folder must end exactly where the
            // uninterrupted reference did.
            const CliResult again = rig.import();
            QVERIFY2(again.status == 0, qPrintable(again.out + again.err));
            QCOMPARE(rig.f.records(), records);
            QCOMPARE(rig.f.hours(), hours);
        }
        qInfo("%d runs, %d killed while running, %d between the punches and the hours", runs, killed, midway);
        // If no run was killed mid-import, the suite exercised nothing, so at least one kill is
        // required.
        QVERIFY(killed > 0);
    }
};

QTEST_GUILESS_MAIN(TestCrashImport)
#include "tst_crash_import.moc"
