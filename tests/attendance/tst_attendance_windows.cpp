// The attendance windows offscreen: Application Settings, Hours Worked, the
// import after a poll in the poll window, the logon window for a refused
// password; and the companion products' work-week settings in Brundle.ini.
#include "CompanionFixture.h"
#include "SimRig.h"
#include "session/ReaderSession.h"

#include "attendance/ProductSettings.h"
#include "attendance/frmAppSettings.h"
#include "attendance/frmHoursWorked.h"
#include "core/CompanionDatabase.h"
#include "core/Settings.h"
#include "polling/frmPoll.h"
#include "ui/main/frmLogon.h"
#include "ui/main/frmMDI.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

using namespace tikora;
using namespace tikora::test;
using Backend = CompanionFixture::Backend;

namespace {

// Returns an empty string when the file cannot be opened, so a missing file compares the same as
// an empty one.
QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void writeText(const QString& path, const QString& text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

// These are the section headers the product settings file is expected to hold. They are compared
// literally against the file's whole text.
const QString PeltoKey = QStringLiteral("[Software\\Brundle\\VARKEL Pelto\\2.6.4\\Company Settings]");
const QString GardoKey = QStringLiteral("[Software\\Brundle\\Varkel Gardo\\6.0\\Company]");

// Snapshots the Registry table of the settings database as "key/field=value" rows, sorted by key
// and then by field. Two snapshots are equal only when nothing was added, removed or changed in
// between.
QStringList registryRows(const AppContext& ctx)
{
    QStringList rows;
    QSqlQuery query(ctx.SettingsDb.db());
    query.exec(
        QStringLiteral("SELECT \"RegKey\", \"RegField\", \"RegValue\" FROM \"Registry\" ORDER BY 1, 2"));
    while (query.next())
        rows << query.value(0).toString() + QLatin1Char('/') + query.value(1).toString() + QLatin1Char('=') +
                    query.value(2).toString();
    return rows;
}

} // namespace

class TestAttendanceWindows : public QObject
{
    Q_OBJECT
  private slots:
    // First use on a machine without the product's key: the first read
    // creates it with "WorkDay" only; the other values take their defaults
    // without being written.
    void productSettingsFirstUse()
    {
        TestHome home;
        QVERIFY(home.start());
        AppContext& ctx = *home.ctx;
        const QString ini = productSettingsFile(ctx);
        // The test starts without the product settings file.
        QVERIFY(!QFile::exists(ini));
        // The first load writes the section with WorkDay=2 only. GraceP, RoundTotal and
        // DayStartTime take their defaults in memory and are not written.
        LoadPeltoSettings(ctx);
        QCOMPARE(ctx.AttendanceSettings.WorkDay, qint16(2));
        QCOMPARE(ctx.AttendanceSettings.DayStartTime, QTime(0, 0));
        QCOMPARE(ctx.AttendanceSettings.GraceP, qint16(0));
        QCOMPARE(ctx.AttendanceSettings.RoundTotal, qint16(5));
        QCOMPARE(readText(ini), PeltoKey + QStringLiteral("\nWorkDay=2\n"));
        // A second load leaves the file byte for byte as it was.
        LoadPeltoSettings(ctx);
        QCOMPARE(readText(ini), PeltoKey + QStringLiteral("\nWorkDay=2\n"));
        // The operator's transcript stays empty, so no message was shown.
        QVERIFY(home.op.transcript.isEmpty());
    }

    void productSettingsAreRead()
    {
        TestHome home;
        QVERIFY(home.start());
        AppContext& ctx = *home.ctx;
        writeText(productSettingsFile(ctx),
                  PeltoKey + "\nWorkDay=1\nDayStartTime=06:45\nGraceP=15\nRoundTotal=10\n");
        LoadPeltoSettings(ctx);
        QCOMPARE(ctx.AttendanceSettings.WorkDay, qint16(1));
        QCOMPARE(ctx.AttendanceSettings.DayStartTime, QTime(6, 45));
        // DayStartHours takes only the hour of 06:45, which is 6; the 45 minutes are dropped.
        QCOMPARE(ctx.AttendanceSettings.DayStartHours, 6);
        QCOMPARE(ctx.AttendanceSettings.GraceP, qint16(15));
        QCOMPARE(ctx.AttendanceSettings.RoundTotal, qint16(10));
    }

    // With Gardo the work week is Gardo's own; the rounding keeps Pelto's
    // value, or its default without creating Pelto's key.
    void gardoUsesItsOwnWorkWeek()
    {
        TestHome home;
        QVERIFY(home.start());
        AppContext& ctx = *home.ctx;
        // LoadProductSettings chooses the section by the data source, so the source is set before
        // the load.
        ctx.AppSettings.DataSource = DataSourceGardo;
        const QString ini = productSettingsFile(ctx);
        writeText(ini, GardoKey + "\nWorkDay=1\nDayStartTime=06:00\n");
        LoadProductSettings(ctx);
        QCOMPARE(ctx.AttendanceSettings.WorkDay, qint16(1));
        QCOMPARE(ctx.AttendanceSettings.DayStartTime, QTime(6, 0));
        // With no Pelto section present, RoundTotal falls back to 5, and the check below confirms
        // that section was not created.
        QCOMPARE(ctx.AttendanceSettings.RoundTotal, qint16(5));
        QVERIFY(!readText(ini).contains(QStringLiteral("Pelto")));

        // With both sections present, WorkDay comes from the Gardo section (1, not 2), while
        // RoundTotal comes from the Pelto section (15).
        writeText(ini, GardoKey + "\nWorkDay=1\n" + PeltoKey + "\nWorkDay=2\nRoundTotal=15\n");
        LoadProductSettings(ctx);
        QCOMPARE(ctx.AttendanceSettings.WorkDay, qint16(1));
        QCOMPARE(ctx.AttendanceSettings.RoundTotal, qint16(15));
    }

    void settingsWindowFollowsTheDataSource()
    {
        TestHome home;
        QVERIFY(home.start());
        AppContext& ctx = *home.ctx;
        frmAppSettings window(ctx);
        QCOMPARE(window.windowTitle(), QStringLiteral("Application Settings"));
        // There are three data sources with Gardo first. The combo box starts on the context's
        // current source, which is Text here.
        QCOMPARE(window.cboDataSource->count(), 3);
        QCOMPARE(window.cboDataSource->itemText(0), DataSourceGardo);
        QCOMPARE(window.cboDataSource->currentText(), DataSourceText);
        // The tab text starts with a space, and the comparison keeps it.
        QCOMPARE(window.SSTab1->tabText(1), QStringLiteral(" Data Destination"));
        // While the Text source is selected, the companion-database controls are disabled and the
        // text-file controls are enabled.
        QVERIFY(!window.txtVarkelDataFile->isEnabled());
        QVERIFY(!window.chkAutoImport->isEnabled());
        QVERIFY(window.txtTextFileSource[0]->isEnabled());
        QVERIFY(window.optTextFileDate[0]->isChecked());

        // Index 1 enables the Data File box and checks Auto Import.
        window.cboDataSource->setCurrentIndex(1);
        QVERIFY(window.txtVarkelDataFile->isEnabled());
        QVERIFY(window.chkAutoImport->isChecked());
        // Tab leaves the Data File box; no tab lands in the path.
        window.show();
        // The window has to be active before key presses reach the focused widget.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window.txtVarkelDataFile->setFocus();
        const QString path = window.txtVarkelDataFile->toPlainText();
        // Tab moves focus out of the multi-line box rather than inserting a tab character, so the
        // path is unchanged.
        QTest::keyClick(window.txtVarkelDataFile, Qt::Key_Tab);
        QCOMPARE(window.txtVarkelDataFile->toPlainText(), path);
        QVERIFY(!window.txtVarkelDataFile->hasFocus());
        // A companion source disables the text destination and the date format options.
        QVERIFY(!window.txtTextFileDestination->isEnabled());
        QVERIFY(!window.optTextFileDate[1]->isEnabled());

        // Unchanged: nothing is written.
        window.cboDataSource->setCurrentIndex(2);
        const QStringList before = registryRows(ctx);
        window.cmdSave->click();
        QCOMPARE(registryRows(ctx), before);
        QVERIFY(home.op.transcript.isEmpty());
    }

    // A refused entry is reported; the others are still saved.
    void settingsWindowSavesWhatIsValid()
    {
        TestHome home;
        QVERIFY(home.start());
        AppContext& ctx = *home.ctx;
        frmAppSettings window(ctx);
        // The employee file given does not exist, so it will be refused. The destination and the
        // date option set next are valid.
        window.txtTextFileSource[0]->setText(home.path() + "/no-such-employees.txt");
        window.txtTextFileDestination->setText(home.path());
        window.optTextFileDate[1]->click();
        window.cmdSave->click();
        QCOMPARE(home.op.texts(), QStringList{"Employee file does not exist!"});
        // The refused path is not stored and the setting stays empty, while the other two values
        // are saved in memory and in the settings database.
        QCOMPARE(ctx.TextFileSettings.TextSourceFile[0], QString());
        QCOMPARE(ctx.TextFileSettings.TextDestination, home.path());
        QCOMPARE(ctx.TextFileSettings.DateFormat, qint16(1));
        QCOMPARE(ctx.SettingsDb.value("Application", "DateFormat"), QStringLiteral("1"));

        // A companion database: a missing file is refused, a server address
        // is taken as it stands; the check box stores "0".
        home.op.clear();
        window.cboDataSource->setCurrentIndex(1);
        window.txtVarkelDataFile->setPlainText(home.path() + "/missing.db");
        window.chkAutoImport->click();
        window.cmdSave->click();
        QCOMPARE(home.op.texts(), QStringList{"File does not exist!"});
        // The source switches to Pelto even though its data file is refused.
        QCOMPARE(ctx.AppSettings.DataSource, DataSourcePelto);
        // Auto Import was checked when index 1 was selected, so the click clears it, and it is
        // stored as "0".
        QCOMPARE(ctx.SettingsDb.value("Application", "Auto Import"), QStringLiteral("0"));
        QVERIFY(!ctx.DatabaseSettings.AutoImport);
        // A connection string is not checked for existence as a file, so this save stores it
        // unchanged.
        window.txtVarkelDataFile->setPlainText("postgresql://pay@db.example:5432/attendance");
        window.cmdSave->click();
        QCOMPARE(ctx.SettingsDb.value("Application", "Data File"),
                 QStringLiteral("postgresql://pay@db.example:5432/attendance"));

        // The folder chooser of the destination.
        window.cboDataSource->setCurrentIndex(2);
        // The folder is queued before the Browse click, and the request made is of kind Folder.
        home.op.answerFile(QDir::tempPath());
        window.cmdTextFileDestinationBrowse->click();
        QCOMPARE(home.op.transcript.last().file.kind, FileRequest::Kind::Folder);
        QCOMPARE(window.txtTextFileDestination->text(), QDir::toNativeSeparators(QDir::tempPath()));
    }

    // The poll window imports the poll into the companion database, and
    // leaves it alone when "Save reader data in database" is cleared.
    void pollWindowImportsAfterThePoll_data()
    {
        QTest::addColumn<bool>("autoImport");
        QTest::newRow("Auto Import") << true;
        QTest::newRow("no Auto Import") << false;
    }

    void pollWindowImportsAfterThePoll()
    {
        QFETCH(bool, autoImport);
        SimRig rig(SimRig::Line::RS232, readersim::ReaderMode::STA);
        QVERIFY(rig.start());
        AppContext& ctx = rig.ctx();
        const QString db = rig.home.path() + "/pelto.db";
        // The result is false when creation succeeded, which is why it is negated.
        QVERIFY(!createCompanionDatabase(ctx, db, Product::Pelto, true));
        ctx.AppSettings.DataSource = DataSourcePelto;
        ctx.DatabaseSettings.DataFile = db;
        ctx.DatabaseSettings.AutoImport = autoImport;
        // Person 4711 has an in-punch at 08:00:12 and an out-punch at 16:30:05. Person 9999 is not
        // in the new database and is counted as unknown.
        QVERIFY(rig.sim().addRecords(SimRig::readerName(),
                                     {{"4711", QDateTime(QDate(2026, 3, 2), QTime(8, 0, 12)), 'I'},
                                      {"4711", QDateTime(QDate(2026, 3, 2), QTime(16, 30, 5)), 'O'},
                                      {"9999", QDateTime(QDate(2026, 3, 2), QTime(9, 0)), 'I'}}));
        // Building the poll window opens the companion database and loads Pelto's settings, before
        // any poll runs.
        frmPoll window(rig.session());
        QVERIFY(ctx.CompanionOpen);
        QCOMPARE(ctx.AttendanceSettings.WorkDay, qint16(2)); // Pelto's values were loaded
        // The click runs the poll and, when Auto Import is set, the import, all before it returns.
        QTest::mouseClick(window.cmdPoll, Qt::LeftButton);
        QSqlQuery q(CompanionDb(ctx));
        QVERIFY(q.exec("SELECT \"EmpID\", \"TotalHrs\", \"TotalMin\" FROM \"Time Attendance\""));
        // The window ends with one line per reader.
        QVERIFY2(window.txtResponse->toPlainText().endsWith("Summary:\nReader: 3 records."),
                 qPrintable(window.txtResponse->toPlainText()));
        if (autoImport) {
            // The import's counts, with the database named.
            QCOMPARE(rig.op().texts(),
                     QStringList{"Clock data was imported successfully!\r\nInto " +
                                 QDir::toNativeSeparators(ctx.DatabaseSettings.DataFile) +
                                 ": 3 punches read, 1 clock-ins, 1 clock-outs, 0 duplicates and 1 of unknown "
                                 "people skipped."});
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), QStringLiteral("4711"));
            // The pair comes to 8 hours 30 minutes: 510 minutes in total from TotalHrs and
            // TotalMin.
            QCOMPARE(q.value(1).toInt() * 60 + q.value(2).toInt(), 8 * 60 + 30);
            QVERIFY(!q.next());
        } else {
            // Without Auto Import no message is shown, no row is stored and no Clock.txt is left
            // in the data folder.
            QVERIFY(rig.op().texts().isEmpty());
            QVERIFY(!q.next());
            QVERIFY(!QFile::exists(ctx.DataFolder + "Clock.txt"));
        }
        // The query is released before the window closes the database it reads.
        q.finish();
        // Closing the window closes a Pelto database.
        window.close();
        QVERIFY(!ctx.CompanionOpen);
    }

    // A refused password opens the logon window; a wrong password there is
    // reported and the right one opens the database.
    void logonWindowForARefusedPassword()
    {
        // The fixture is built before the skip check, so it exists even when the test is skipped.
        CompanionFixture f(Product::Pelto, Backend::PostgreSQL);
        if (!CompanionFixture::postgresAvailable())
            QSKIP("no PostgreSQL server given (TIKORA_TEST_PSQL_URL)");
        QVERIFY2(f.ready(), qPrintable(f.problem));
        AppContext& ctx = f.ctx();
        // The database is closed and a wrong password is stored, so the poll window's attempt to
        // reopen it is refused and onLogon is called.
        CloseCompanionDatabase(ctx);
        ctx.CompanionPassword = QStringLiteral("not-the-password");
        int attempts = 0;
        f.op().onLogon = [&] {
            // askPassword runs the modal dialog and blocks. A zero-delay timer lets this code run
            // inside the dialog's event loop, once it is the active modal widget.
            QTimer::singleShot(0, [&] {
                auto* logon = qobject_cast<frmLogon*>(QApplication::activeModalWidget());
                QVERIFY(logon);
                logon->txtPassword->setText(QStringLiteral("still-wrong"));
                logon->cmdOK->click();
                ++attempts;
                // After a wrong password the dialog stays open for another try.
                QVERIFY(logon->isVisible());
                logon->txtPassword->setText(qEnvironmentVariable("TIKORA_TEST_PSQL_PASSWORD"));
                logon->cmdOK->click();
                ++attempts;
            });
            return frmLogon::askPassword(ctx);
        };
        ReaderSession session(ctx);
        frmPoll window(session);
        // The hook ran once. Both attempts were made inside that one dialog.
        QCOMPARE(f.op().logons, 1);
        QCOMPARE(attempts, 2);
        QVERIFY(ctx.CompanionOpen);
        QCOMPARE(ctx.CompanionPassword, qEnvironmentVariable("TIKORA_TEST_PSQL_PASSWORD"));
        // The only message is the one for the refused "still-wrong" attempt.
        QCOMPARE(f.op().transcript.size(), 1); // the refused "still-wrong"
        QCOMPARE(f.op().last().icon, Icon::Critical);
    }

    void hoursWindowShowsExportsAndPrints()
    {
        CompanionFixture f(Product::Pelto, Backend::SQLite);
        QVERIFY2(f.ready(), qPrintable(f.problem));
        f.addPeople({"4711", "5020"});
        f.exec("UPDATE \"Employee\" SET \"FirstName\" = 'Ann', \"LastName\" = 'Lee' WHERE \"ID\" = '4711'");
        QStringList lines;
        // On the first four days, 4711 works 08:00 to 17:30, which is 9.5 hours a day and 38 in
        // all.
        for (int day = 2; day <= 5; ++day) {
            lines << QStringLiteral("4711,03/%1/26,08:00").arg(day, 2, 10, QLatin1Char('0'))
                  << QStringLiteral("4711,03/%1/26,17:30").arg(day, 2, 10, QLatin1Char('0'));
        }
        // Friday's 4 hours split into 2 straight, up to 40, and 2 overtime. 5020 has 8.25 hours on
        // one day of week 10 and one hour in week 11.
        lines << "4711,03/06/26,08:00"
              << "4711,03/06/26,12:00"
              << "5020,03/03/26,09:00"
              << "5020,03/03/26,17:15"
              << "5020,03/10/26,09:00"
              << "5020,03/10/26,10:00";
        QVERIFY(f.import(lines).ok);
        // The clock is set inside week 10, so the window opens on that week.
        f.home.clock.set(QDateTime(QDate(2026, 3, 4), QTime(12, 0)));

        frmHoursWorked window(f.ctx());
        QCOMPARE(window.week(), (WeekRange{QDate(2026, 3, 2), QDate(2026, 3, 8)}));
        QCOMPARE(window.weekNumber(), 10);
        QTableWidget* grid = window.grdHours;
        // The grid has a name column, seven day columns and three total columns: straight,
        // overtime and all.
        QCOMPARE(grid->columnCount(), 1 + 7 + 3);
        QCOMPARE(grid->rowCount(), 2);
        QCOMPARE(grid->horizontalHeaderItem(1)->text(), QStringLiteral("Mon 03/02"));
        QCOMPARE(grid->item(0, 0)->text(), QStringLiteral("4711 Ann Lee"));
        // Column 1 is Monday and column 5 is Friday. Columns 8 to 10 hold 40 straight, 2 overtime
        // and 42 in total.
        QCOMPARE(grid->item(0, 1)->text(), QStringLiteral("9.50"));
        QCOMPARE(grid->item(0, 5)->text(), QStringLiteral("2.00 + 2.00 OT"));
        QCOMPARE(grid->item(0, 8)->text(), QStringLiteral("40.00"));
        QCOMPARE(grid->item(0, 9)->text(), QStringLiteral("2.00"));
        QCOMPARE(grid->item(0, 10)->text(), QStringLiteral("42.00"));
        QCOMPARE(grid->item(1, 2)->text(), QStringLiteral("8.25"));
        // Wider than its columns need, the grid's header still reaches its right edge.
        window.resize(grid->horizontalHeader()->length() + 600, 500);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // These checks hold only if the last column stretches, so the header length matches the
        // viewport width.
        QVERIFY(grid->viewport()->width() > grid->horizontalHeader()->length() - grid->columnWidth(10));
        QCOMPARE(grid->horizontalHeader()->length(), grid->viewport()->width());

        // Export proposes a name for the week and adds ".csv" to one typed without.
        const QString csv = f.home.path() + "/week.csv";
        // The answer is typed without an extension; the export adds ".csv" and writes week.csv.
        f.op().answerFile(f.home.path() + "/week");
        QTest::mouseClick(window.cmdExport, Qt::LeftButton);
        // The proposed name, offered in the data folder, carries the week number and that week's
        // Monday.
        QCOMPARE(f.op().transcript.last().file.folder,
                 f.ctx().DataFolder + "Hours Worked week 10 2026-03-02.csv");
        const QStringList csvLines = readText(csv).split("\r\n", Qt::SkipEmptyParts);
        // There is one header line plus one line for each person and day: five for 4711 and one
        // for 5020.
        QCOMPARE(csvLines.size(), 1 + 6);
        QCOMPARE(csvLines.first(), QStringLiteral("employee,date,week,straight hours,overtime hours"));
        QCOMPARE(csvLines.at(5), QStringLiteral("4711,2026-03-06,10,2.00,2.00"));
        QCOMPARE(csvLines.at(6), QStringLiteral("5020,2026-03-03,10,8.25,0.00"));

        const QString pdf = f.home.path() + "/week.pdf";
        // The report is printed to a PDF file, and the check looks only at its "%PDF" signature.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        window.printTo(printer);
        QVERIFY(readText(pdf).startsWith(QStringLiteral("%PDF")));
        QVERIFY(window.reportHtml().contains(QStringLiteral("2.00 + 2.00 OT")));

        // Week 11 holds only 5020's one-hour day. 5020's names were never updated, so the row
        // shows the fixture's names.
        window.cmdNextWeek->click();
        QCOMPARE(window.weekNumber(), 11);
        QCOMPARE(grid->rowCount(), 1);
        QCOMPARE(grid->item(0, 0)->text(), QStringLiteral("5020 A B"));
        window.dtpWeek->setDate(QDate(2026, 3, 3));
        QCOMPARE(window.weekNumber(), 10);

        // Months later, in an empty week: the window opens on the latest hours.
        f.home.clock.set(QDateTime(QDate(2026, 12, 11), QTime(12, 0)));
        frmHoursWorked later(f.ctx());
        QCOMPARE(later.weekNumber(), 11);
        QCOMPARE(later.grdHours->rowCount(), 1);
        QTest::mouseClick(later.cmdNextWeek, Qt::LeftButton);
        QCOMPARE(later.grdHours->rowCount(), 0);
        // Moving past the last week with hours empties the grid, and the label names the date of
        // the latest hours.
        QVERIFY2(later.lblWeek->text().endsWith(" - no hours; the latest are of 2026-03-10"),
                 qPrintable(later.lblWeek->text()));
    }

    void mainWindowOpensTheWindows()
    {
        TestHome home;
        QVERIFY(home.start());
        frmMDI main(*home.ctx);
        QVERIFY(main.item("mnuTerminalDataHoursWorked"));
        QCOMPARE(main.item("mnuTerminalDataHoursWorked")->text(), QStringLiteral("&Hours Worked"));
        // Commands are run by the object name of their menu item. Each command creates its window
        // as a child of the main window.
        main.runCommand("mnuTerminalDataHoursWorked");
        QVERIFY(main.findChild<frmHoursWorked*>());
        main.runCommand("mnuSetupAppSettings");
        auto* settings = main.findChild<frmAppSettings*>();
        QVERIFY(settings);
        // A settings window: a fixed frame without minimise or maximise box.
        auto* frame = qobject_cast<QMdiSubWindow*>(settings->parentWidget());
        QVERIFY(frame);
        QVERIFY(!(frame->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QVERIFY(frame->windowFlags() & Qt::WindowCloseButtonHint);
        // Equal minimum and maximum sizes mean the frame cannot be resized.
        QCOMPARE(frame->minimumSize(), frame->maximumSize());
    }
};

QTEST_MAIN(TestAttendanceWindows)
#include "tst_attendance_windows.moc"
