// Start-up, the splash, the command line, and the logon window with the
// companion database.
#include "MainFixture.h"
#include "core/CompanionDatabase.h"
#include "core/Wait.h"
#include "ui/main/Application.h"
#include "ui/main/frmLogon.h"
#include "ui/main/frmSplash.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QTest>
#include <QTimer>
#include <QUrl>

using namespace tikora;
using namespace tikora::test;

namespace {

template <class W> QList<W*> topLevel()
{
    QList<W*> found;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* w = qobject_cast<W*>(widget);
            w && !w->testAttribute(Qt::WA_WState_Hidden | Qt::WA_DeleteOnClose))
            found << w;
    }
    return found;
}

// A companion database file with one table in it.
QString makeCompanionFile(const QString& folder)
{
    // A connection of its own name keeps this setup apart from any connection the code under test
    // opens.
    const QString path = QDir(folder).filePath(QStringLiteral("Pelto.db"));
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("make-companion"));
        db.setDatabaseName(path);
        // qFatal aborts the whole test run, because no later step can work without the file.
        if (!db.open())
            qFatal("cannot create the companion file");
        QSqlQuery create(db);
        // The single Employee row (0042, Ada) is what logonOpensTheCompanionFile reads back.
        if (!create.exec(QStringLiteral("CREATE TABLE \"Employee\" (\"EmpID\" TEXT, \"Name\" TEXT)")) ||
            !create.exec(QStringLiteral("INSERT INTO \"Employee\" VALUES ('0042', 'Ada')")))
            qFatal("cannot fill the companion file");
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("make-companion"));
    return path;
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT
  private slots:
    void withoutDatabaseNoMainWindow()
    {
        TestHome home(fastTiming(), false);
        // Without a database StartTikora returns no window. Instead it gives exactly one critical
        // message and one beep, and the message names the tikora-cli --home command that sets a
        // folder up.
        const auto window = StartTikora(*home.ctx, home.path(), home.path());
        QVERIFY(!window);
        QCOMPARE(home.op.transcript.size(), 1);
        const Message box = home.op.last();
        QCOMPARE(box.title, QStringLiteral("Varkel Error#: 3024"));
        QVERIFY(box.text.startsWith(QStringLiteral("Cannot start the application. Database is not found!")));
        QVERIFY(box.text.contains(QStringLiteral("tikora-cli --home")));
        QCOMPARE(box.icon, Icon::Critical);
        QCOMPARE(home.op.beeps, 1);
        // No main window or splash may be left behind after the failed start.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            QVERIFY(!qobject_cast<frmMDI*>(widget));
            QVERIFY(!qobject_cast<frmSplash*>(widget));
        }
    }

    void splashThenMaximisedMainWindow()
    {
        TestHome home;
        home.put("Communication", "Interface", "1");
        home.put("Reader", "DefaultAddr", "5");
        const auto window = StartTikora(*home.ctx, home.path(), home.path());
        QVERIFY(window);
        // Created hidden, load duties done, the splash in front.
        QVERIFY(!window->isVisible());
        // The stored address 5 is shown padded to three digits.
        QCOMPARE(window->statusPanel("Address")->text(), QStringLiteral("Address: 005"));
        QVERIFY(window->item("mnuCommSelReader") != nullptr);
        QVERIFY(window->ruleEnabled("mnuCommSelReader"));
        QPointer<frmSplash> splash = window->findChild<frmSplash*>();
        // The splash may be a child of the main window or a separate top-level window, so both
        // places are searched.
        if (!splash) {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* s = qobject_cast<frmSplash*>(widget))
                    splash = s;
        }
        QVERIFY(splash);
        QVERIFY(splash->isVisible());
        QVERIFY(splash->windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(splash->windowFlags().testFlag(Qt::SplashScreen)); // not in the task bar
        // The splash timer fires once after the context's splashMs.
        QCOMPARE(splash->Timer1->interval(), home.ctx->timing.splashMs);
        QVERIFY(splash->Timer1->isSingleShot());

        // The QPointer turns null when the splash is deleted. Waiting for that and for the shown
        // window proves the splash gives way to the main window within 10 s.
        QVERIFY(pumpUntil([&] { return window->isVisible() && !splash; }, 10000));
        QVERIFY(window->windowState().testFlag(Qt::WindowMaximized));
        QVERIFY(home.op.transcript.isEmpty());
        QVERIFY(window->close());
        // Closing the main window also closes the settings database.
        QVERIFY(!home.ctx->SettingsDb.isOpen());
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("home");
        QTest::newRow("none") << QStringList{"tikora"} << true << "";
        QTest::newRow("home") << QStringList{"tikora", "--home", "/srv/clock"} << true << "/srv/clock";
        QTest::newRow("home=") << QStringList{"tikora", "--home=/srv/clock"} << true << "/srv/clock";
        // A --home with no folder after it, an unknown option, or any positional argument makes
        // the line invalid.
        QTest::newRow("home without folder") << QStringList{"tikora", "--home"} << false << "";
        QTest::newRow("unknown option") << QStringList{"tikora", "--fast"} << false << "";
        QTest::newRow("stray argument") << QStringList{"tikora", "Clock02.db"} << false << "";
        QTest::newRow("help") << QStringList{"tikora", "--help"} << true << "";
        QTest::newRow("version") << QStringList{"tikora", "--version"} << true << "";
    }

    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, valid);
        QFETCH(QString, home);
        QString error;
        // parseCommandLine returns an empty optional on a bad line and fills error; otherwise it
        // carries home and any text to print.
        const auto line = parseCommandLine(arguments, &error);
        QCOMPARE(line.has_value(), valid);
        if (valid)
            QCOMPARE(line->home, home);
        else
            QVERIFY(!error.isEmpty());
        // --help says what the program folder is and how to make one.
        if (arguments.contains(QStringLiteral("--help"))) {
            QVERIFY(line->message.startsWith(QStringLiteral("Usage: tikora [options]\n")));
            QVERIFY(line->message.contains(QStringLiteral("--home <folder>")));
            QVERIFY(line->message.contains(QStringLiteral("tikora-cli --home FOLDER init")));
        } else if (arguments.contains(QStringLiteral("--version"))) {
            // TIKORA_VERSION is a string macro pasted between the two literals, so the expected
            // text is "tikora", a space, the version and a newline.
            QCOMPARE(line->message, QStringLiteral("tikora " TIKORA_VERSION "\n"));
        } else if (valid) {
            QVERIFY(line->message.isEmpty());
        }
    }

    // The program answers --help without a display, and a wrong option with
    // the usage and status 2.
    void helpWithoutDisplay()
    {
        // With every display variable removed, --help must be answered before any GUI platform is
        // needed. TIKORA_GUI names the built program.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        QProcess tikora;
        tikora.setProcessEnvironment(env);
        tikora.start(QStringLiteral(TIKORA_GUI), {QStringLiteral("--help")});
        QVERIFY(tikora.waitForFinished(30000));
        QCOMPARE(tikora.exitStatus(), QProcess::NormalExit);
        QCOMPARE(tikora.exitCode(), 0);
        QVERIFY(tikora.readAllStandardOutput().startsWith("Usage: tikora [options]"));

        // The second run gets the offscreen platform, so the bad-option check does not depend on a
        // display. It must end with status 2 and the complaint on standard error.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        tikora.setProcessEnvironment(env);
        tikora.start(QStringLiteral(TIKORA_GUI), {QStringLiteral("--helpme")});
        QVERIFY(tikora.waitForFinished(30000));
        QCOMPARE(tikora.exitCode(), 2);
        QVERIFY(tikora.readAllStandardError().contains("Unknown option 'helpme'"));
    }

    void companionLocation_data()
    {
        QTest::addColumn<QString>("dataFile");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("database");
        QTest::newRow("file") << "/data/Pelto.db" << int(CompanionLocation::Kind::SQLiteFile) << ""
                              << "" << 5432 << "";
        QTest::newRow("server") << "postgresql://clerk@db.example:5433/pelto"
                                << int(CompanionLocation::Kind::PostgreSQL) << "clerk"
                                << "db.example" << 5433 << "pelto";
        QTest::newRow("default port")
            << "postgresql://clerk@10.0.0.2/gardo" << int(CompanionLocation::Kind::PostgreSQL) << "clerk"
            << "10.0.0.2" << 5432 << "gardo";
        // A URL with an empty database path, an empty string or port 0 is Invalid. Invalid results
        // carry empty strings and port 5432 even when the URL named a user and host.
        QTest::newRow("no database") << "postgresql://clerk@db.example:5433/"
                                     << int(CompanionLocation::Kind::Invalid) << ""
                                     << "" << 5432 << "";
        QTest::newRow("empty") << "" << int(CompanionLocation::Kind::Invalid) << ""
                               << "" << 5432 << "";
        // Port 0 reaches no server (found by fuzzing the setting).
        QTest::newRow("port 0") << "postgresql://clerk@db.example:0/pelto"
                                << int(CompanionLocation::Kind::Invalid) << ""
                                << "" << 5432 << "";
    }

    void companionLocation()
    {
        QFETCH(QString, dataFile);
        QFETCH(int, kind);
        QFETCH(QString, user);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, database);
        const CompanionLocation location = parseCompanionLocation(dataFile);
        QCOMPARE(int(location.kind), kind);
        QCOMPARE(location.user, user);
        QCOMPARE(location.host, host);
        QCOMPARE(location.port, port);
        QCOMPARE(location.database, database);
    }

    void logonOpensTheCompanionFile()
    {
        MainFixture f;
        AppContext& ctx = f.ctx();
        // DataFile points at the file just made.
        ctx.DatabaseSettings.DataFile = makeCompanionFile(f.home.path());
        frmLogon logon(ctx);
        QCOMPARE(logon.windowTitle(), QStringLiteral("Varkel Tikora Logon"));
        QCOMPARE(logon.txtPassword->echoMode(), QLineEdit::Password);
        logon.show();
        QTest::keyClicks(logon.txtPassword, QStringLiteral("s3cret"));
        // Return accepts the dialog just like OK. Acceptance hides it, opens the companion
        // database and keeps the typed password in the context.
        QTest::keyClick(logon.txtPassword, Qt::Key_Return); // Enter acts as OK
        QCOMPARE(logon.result(), int(QDialog::Accepted));
        QVERIFY(!logon.isVisible());
        QVERIFY(ctx.CompanionOpen);
        QCOMPARE(ctx.CompanionPassword, QStringLiteral("s3cret"));
        // CompanionDb(ctx) hands back the open connection, which reads the row written by
        // makeCompanionFile.
        QSqlQuery query(CompanionDb(ctx));
        QVERIFY(query.exec(QStringLiteral("SELECT \"Name\" FROM \"Employee\" WHERE \"EmpID\" = '0042'")));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toString(), QStringLiteral("Ada"));
        QVERIFY(f.home.op.transcript.isEmpty());
        // Closing clears the flag and leaves CompanionDb with an invalid connection.
        CloseCompanionDatabase(ctx);
        QVERIFY(!ctx.CompanionOpen);
        QVERIFY(!CompanionDb(ctx).isValid());
    }

    void askPasswordIsModal()
    {
        MainFixture f;
        AppContext& ctx = f.ctx();
        ctx.DatabaseSettings.DataFile = makeCompanionFile(f.home.path());
        bool modal = false;
        // The zero-delay timer is queued before askPassword starts, so it fires inside the
        // dialog's own event loop and finds it as the active modal widget. A failing QVERIFY there
        // only leaves the lambda, so modal is checked afterwards.
        QTimer::singleShot(0, this, [&] {
            auto* logon = qobject_cast<frmLogon*>(QApplication::activeModalWidget());
            QVERIFY(logon);
            modal = true;
            QTest::keyClicks(logon->txtPassword, QStringLiteral("pw"));
            QTest::mouseClick(logon->cmdOK, Qt::LeftButton);
        });
        QVERIFY(frmLogon::askPassword(ctx));
        QVERIFY(modal);
        QCOMPARE(ctx.CompanionPassword, QStringLiteral("pw"));
    }

    void logonCancelChangesNothing_data()
    {
        QTest::addColumn<bool>("openBefore");
        QTest::newRow("closed") << false;
        QTest::newRow("open") << true;
    }

    void logonCancelChangesNothing()
    {
        QFETCH(bool, openBefore);
        MainFixture f;
        AppContext& ctx = f.ctx();
        ctx.DatabaseSettings.DataFile = makeCompanionFile(f.home.path());
        // Cancel must leave CompanionOpen as it was in either row and keep the earlier password;
        // both are set by hand first.
        ctx.CompanionOpen = openBefore;
        ctx.CompanionPassword = QStringLiteral("before");
        frmLogon logon(ctx);
        logon.show();
        QTest::keyClicks(logon.txtPassword, QStringLiteral("typed"));
        QTest::mouseClick(logon.cmdCancel, Qt::LeftButton);
        QCOMPARE(logon.result(), int(QDialog::Rejected));
        QCOMPARE(ctx.CompanionOpen, openBefore);
        QCOMPARE(ctx.CompanionPassword, QStringLiteral("before"));
        QVERIFY(f.home.op.transcript.isEmpty());
    }

    void logonFailureKeepsTheWindow_data()
    {
        // An empty content creates no file at all; any other content is written as a file that is
        // not a database.
        QTest::addColumn<QString>("content"); // "" : no file at all
        QTest::addColumn<QString>("title");
        // The error title is checked exactly only for the missing file; for the bad file only its
        // prefix is checked.
        QTest::newRow("missing file") << ""
                                      << "Varkel Error#: 3024";
        QTest::newRow("not a database") << "just some text, not a database file at all......"
                                        << "";
    }

    void logonFailureKeepsTheWindow()
    {
        QFETCH(QString, content);
        QFETCH(QString, title);
        MainFixture f;
        AppContext& ctx = f.ctx();
        ctx.DatabaseSettings.DataFile = QDir(f.home.path()).filePath(QStringLiteral("Pelto.db"));
        if (!content.isEmpty()) {
            QFile file(ctx.DatabaseSettings.DataFile);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content.toUtf8());
        }
        frmLogon logon(ctx);
        logon.show();
        QTest::keyClicks(logon.txtPassword, QStringLiteral("pw"));
        QTest::mouseClick(logon.cmdOK, Qt::LeftButton);
        // On failure the dialog stays open and nothing is opened or stored. Exactly one critical
        // message appears, and its text never includes the typed password.
        QVERIFY(logon.isVisible());
        QVERIFY(!ctx.CompanionOpen);
        QVERIFY(ctx.CompanionPassword.isEmpty());
        QCOMPARE(f.home.op.transcript.size(), 1);
        const Message box = f.home.op.last();
        QCOMPARE(box.icon, Icon::Critical);
        QVERIFY(box.title.startsWith(QStringLiteral("Varkel Error#: ")));
        if (!title.isEmpty())
            QCOMPARE(box.title, title);
        QVERIFY(!box.text.contains(QStringLiteral("pw")));
    }

    // Against a PostgreSQL server when one is given:
    // TIKORA_TEST_PSQL_URL=postgresql://user@host:port/db, TIKORA_TEST_PSQL_PASSWORD.
    void logonPostgreSQL()
    {
        // The test is skipped unless a server URL is set in the environment.
        const QString url = qEnvironmentVariable("TIKORA_TEST_PSQL_URL");
        if (url.isEmpty())
            QSKIP("no PostgreSQL server given (TIKORA_TEST_PSQL_URL)");
        MainFixture f;
        AppContext& ctx = f.ctx();
        ctx.DatabaseSettings.DataFile = url;
        // openCompanionConnection returns an error only on failure, so an empty result means
        // opened. A wrong password gives PasswordRefused, and the error text does not echo it.
        const auto refused = openCompanionConnection(ctx, QStringLiteral("certainly-not-the-password"));
        QVERIFY(refused);
        QCOMPARE(refused->number, int(dberr::PasswordRefused));
        QVERIFY(!ctx.CompanionOpen);
        QVERIFY(!refused->text.contains(QStringLiteral("certainly-not-the-password")));
        const auto opened = openCompanionConnection(ctx, qEnvironmentVariable("TIKORA_TEST_PSQL_PASSWORD"));
        QVERIFY2(!opened, opened ? qPrintable(opened->text) : "");
        QVERIFY(ctx.CompanionOpen);
        CloseCompanionDatabase(ctx);
        // A database the server does not have is "not found".
        QUrl missing(url);
        missing.setPath(QStringLiteral("/tikora_no_such_database"));
        ctx.DatabaseSettings.DataFile = missing.toString();
        const auto notFound = openCompanionConnection(ctx, qEnvironmentVariable("TIKORA_TEST_PSQL_PASSWORD"));
        QVERIFY(notFound);
        QCOMPARE(notFound->number, int(dberr::FileNotFound));
    }
};

// QTEST_MAIN creates the application object and runs every private slot of TestStartup.
QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
