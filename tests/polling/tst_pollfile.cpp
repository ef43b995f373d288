// Poll file names and folders, and the conversion into Clock.txt.
#include "TestHome.h"
#include "attendance/ClockImport.h"
#include "polling/PollFile.h"

#include <QDir>
#include <QTest>

using namespace tikora;
using namespace tikora::test;

// TestPollFile checks the poll file's naming rule and folder choice against a started TestHome,
// then converts a hand-written poll file into Clock.txt and checks what the conversion keeps and
// drops.
class TestPollFile : public QObject
{
    Q_OBJECT
  private slots:
    void nameAndFolder()
    {
        // Shown examples: 2026-12-11 gives Data11211.log and 2027-03-07 gives Data10307.log, so
        // the last four digits are the zero-padded month and day, and the digit before them
        // differs between the two years.
        QCOMPARE(pollFileName(QDate(2026, 12, 11)), QStringLiteral("Data11211.log"));
        QCOMPARE(pollFileName(QDate(2027, 3, 7)), QStringLiteral("Data10307.log"));
        TestHome home;
        QVERIFY(home.start());
        AppContext& ctx = *home.ctx;
        QCOMPARE(pollFileFolder(ctx), ctx.DataFolder);
        // A destination folder that does not exist falls back to DataFolder.
        ctx.TextFileSettings.TextDestination = home.path() + "/missing";
        QCOMPARE(pollFileFolder(ctx), ctx.DataFolder);
        QVERIFY(QDir().mkpath(home.path() + "/polls"));
        ctx.TextFileSettings.TextDestination = home.path() + "/polls"; // no trailing separator
        // An existing destination is used, and a trailing separator is added because the setting
        // has none.
        QCOMPARE(pollFileFolder(ctx), home.path() + "/polls/");
        // With DataSourceGardo, even an existing destination is ignored and DataFolder is used.
        ctx.AppSettings.DataSource = DataSourceGardo; // the destination is for text files only
        QCOMPARE(pollFileFolder(ctx), ctx.DataFolder);
    }

    void conversion()
    {
        TestHome home;
        QVERIFY(home.start());
        AppContext& ctx = *home.ctx;
        const QString poll = ctx.DataFolder + "Data11211.log";
        QFile file(poll);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The lines mix good records in J, STA or DC and SA form with an END marker, a short line,
        // a line starting with a control byte and an impossible date, so both the kept and the
        // dropped cases are exercised.
        file.write("4711,03/07/2026,07:58:12\r\n" // J, American
                   "4712,13/07/2026,17:00:00\r\n" // J, European
                   "000123,12/10/26,07:58:12\r\n" // STA or DC
                   "END\r\n"
                   "short\r\n"
                   "\x01"
                   "2612\r\n"                         // malformed record, kept as received
                   "0042,02/30/26,08:00:00\r\n"       // no such day
                   "I,12/10/26,08:01:02,000555\r\n"); // SA
        file.close();
        QVERIFY(ConvertPollFile(ctx, poll));
        QFile clock(ctx.DataFolder + "Clock.txt");
        QVERIFY(clock.open(QIODevice::ReadOnly));
        const QByteArray converted = clock.readAll();
        // The first three valid lines must come through byte for byte and in order; the rest of
        // Clock.txt is checked only for what must be absent.
        QVERIFY(converted.startsWith("4711,03/07/2026,07:58:12\r\n4712,13/07/2026,17:00:00\r\n"
                                     "000123,12/10/26,07:58:12\r\n"));
        QVERIFY(!converted.contains("END"));
        QVERIFY(!converted.contains("short"));
        QVERIFY(!converted.contains("0042"));
        // A missing input file makes the conversion return false instead of writing anything.
        QVERIFY(!ConvertPollFile(ctx, ctx.DataFolder + "missing.log"));
        // After both conversions the operator must not be left in the busy state.
        QVERIFY(!home.op.busyNow);
    }
};

QTEST_GUILESS_MAIN(TestPollFile)
#include "tst_pollfile.moc"
