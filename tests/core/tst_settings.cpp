// The settings store: defaults, load rules, writes, import and start-up.
#include "TestHome.h"
#include "core/ReaderTables.h"
#include "core/SettingRules.h"
#include "core/Settings.h"
#include "core/Startup.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

using namespace tikora;
using namespace tikora::test;

// Most slots build their own TestHome, so no test sees another's settings file. They put raw
// registry rows before start, then read back the loaded AppContext. CheckSetting and
// resolveProgramFolder are tested directly, without a home.
class TestSettings : public QObject
{
    Q_OBJECT
  private slots:
    // No registry rows are put, so start must leave each listed field at its default. The empty
    // transcript shows that loading defaults raises no message at all.
    void emptyRegistryGivesDefaults()
    {
        TestHome home;
        QVERIFY(home.start());
        const AppContext& c = *home.ctx;
        QCOMPARE(c.CommSettings.Interface, RS232);
        QCOMPARE(c.CommSettings.Port, 2);
        QCOMPARE(c.CommSettings.Settings, QStringLiteral("9600,n,8,1"));
        QCOMPARE(c.CommSettings.PollDelay, 100);
        QCOMPARE(c.CommSettings.PollTimeOut, 100);
        QCOMPARE(c.CommSettings.MachineSpeed, 5);
        QCOMPARE(c.AppSettings.ReaderType, KVT);
        QCOMPARE(c.AppSettings.ReaderMode, ModeSTA);
        QCOMPARE(c.AppSettings.DataSource, QStringLiteral("Text Files"));
        QCOMPARE(c.DatabaseSettings.AutoImport, true);
        QCOMPARE(c.TextFileSettings.DateFormat, 0);
        // RS232 is the default interface, so no reader address applies. Address holds NoAddress,
        // not the NoReaderChosen that RS485 gives in readerByInterface.
        QCOMPARE(c.CurrentReader.Address, NoAddress);
        QVERIFY(home.op.transcript.isEmpty());
        // The trailing slash lets DataFolder be formed by plain concatenation, which the next
        // check relies on.
        QVERIFY(c.ProgramFolder.endsWith(QLatin1Char('/')));
        QCOMPARE(c.DataFolder, c.ProgramFolder + QStringLiteral("Data/"));
    }

    // Each row stores one raw text under key and field. It then names the field to read, the int
    // it should load as, and how many error messages start should show. Out-of-range enum values
    // fall back without an error: Mode 7 and -1 both load as 2, while Interface 5 loads as 0.
    void loadRules_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("expected");
        QTest::addColumn<int>("errors");
        QTest::newRow("mode 7 is STA") << "Application"
                                       << "Mode"
                                       << "7" << 2 << 0;
        QTest::newRow("mode -1 is STA") << "Application"
                                        << "Mode"
                                        << "-1" << 2 << 0;
        QTest::newRow("mode 0 is J") << "Application"
                                     << "Mode"
                                     << "0" << 0 << 0;
        QTest::newRow("interface 5 is RS232") << "Communication"
                                              << "Interface"
                                              << "5" << 0 << 0;
        QTest::newRow("interface 2 is TCP/IP") << "Communication"
                                               << "Interface"
                                               << "2" << 2 << 0;
        // A stored Type 2 is not kept and loads as 0, while 1 loads unchanged.
        QTest::newRow("type 2 is KVT") << "Application"
                                       << "Type"
                                       << "2" << 0 << 0;
        QTest::newRow("type 1 is WLX") << "Application"
                                       << "Type"
                                       << "1" << 1 << 0;
        // Only leading digits count, so "250ms" gives 250. Text with no leading digits gives 0,
        // and neither case reports an error.
        QTest::newRow("leading number") << "Communication"
                                        << "PollDelay"
                                        << "250ms" << 250 << 0;
        QTest::newRow("no number is 0") << "Communication"
                                        << "PollDelay"
                                        << "abc" << 0 << 0;
        // Halves round to even: 100.5 goes down to 100, and 101.5 goes up to 102.
        QTest::newRow("half rounds to even (down)") << "Communication"
                                                    << "PollDelay"
                                                    << "100.5" << 100 << 0;
        QTest::newRow("half rounds to even (up)") << "Communication"
                                                  << "PollDelay"
                                                  << "101.5" << 102 << 0;
        // 40000 does not fit in a signed 16-bit field, so the default 100 stays and one error is
        // shown. 32767, the largest value that fits, loads as is.
        QTest::newRow("16-bit overflow keeps the old value") << "Communication"
                                                             << "PollDelay"
                                                             << "40000" << 100 << 1;
        QTest::newRow("16-bit limit") << "Communication"
                                      << "MachineSpeed"
                                      << "32767" << 32767 << 0;
    }

    // The row's raw value is put before start, so the load rules run on it during start-up.
    void loadRules()
    {
        QFETCH(QString, key);
        QFETCH(QString, field);
        QFETCH(QString, stored);
        QFETCH(int, expected);
        QFETCH(int, errors);
        TestHome home;
        home.put(key, field, stored);
        QVERIFY(home.start());
        const AppContext& c = *home.ctx;
        // The table maps the field names used in the rows to the loaded values. A field name
        // missing here would read as 0 through QHash::value.
        const QHash<QString, int> loaded{{"Mode", c.AppSettings.ReaderMode},
                                         {"Type", c.AppSettings.ReaderType},
                                         {"Interface", c.CommSettings.Interface},
                                         {"PollDelay", c.CommSettings.PollDelay},
                                         {"MachineSpeed", c.CommSettings.MachineSpeed}};
        QCOMPARE(loaded.value(field), expected);
        // The number of messages shown during start must equal the row's error count.
        QCOMPARE(home.op.transcript.size(), errors);
        // An overflow must show as a critical box with the error-number title prefix and exactly
        // one beep.
        if (errors) {
            QCOMPARE(home.op.last().icon, Icon::Critical);
            QVERIFY(home.op.last().title.startsWith(QStringLiteral("Varkel Error#: ")));
            QCOMPARE(home.op.beeps, 1);
        }
    }

    // Checks how the current reader is chosen for each interface. RS485 looks up a numeric address
    // in Reader, RS232 uses the stored name, and TCP/IP uses a row of the network reader table.
    void readerByInterface()
    {
        // RS485 without a stored address: no reader chosen, no lookup.
        {
            TestHome home;
            home.put("Communication", "Interface", "1");
            QVERIFY(home.start());
            QCOMPARE(home.ctx->CurrentReader.Address, NoReaderChosen);
            QCOMPARE(home.ctx->CurrentReader.ID, QString());
        }
        // RS485 with an address: the first row with it names the reader.
        {
            TestHome home;
            home.put("Communication", "Interface", "1");
            home.put("Reader", "DefaultAddr", "7");
            QVERIFY(home.start());
            QSqlQuery q(home.ctx->SettingsDb.db());
            // Gate and Dock both have address 7, and the expected ID shows the earlier-inserted
            // Gate wins. Hall at 3 checks that other addresses do not match.
            QVERIFY(q.exec("INSERT INTO Reader (ID, Address) VALUES ('Gate', 7), ('Dock', 7), ('Hall', 3)"));
            // The rows are inserted after start, so LoadSettings runs again to pick them up.
            LoadSettings(*home.ctx);
            QCOMPARE(home.ctx->CurrentReader.Address, 7);
            QCOMPARE(home.ctx->CurrentReader.ID, QStringLiteral("Gate"));
            // An address with no matching row yields an empty ID, not an error.
            QCOMPARE(ReaderIdByAddress(*home.ctx, 99), QString());
        }
        // RS232: no address, the stored name.
        {
            TestHome home;
            home.put("Reader", "DefaultReader", "Front desk");
            QVERIFY(home.start());
            QCOMPARE(home.ctx->CurrentReader.Address, NoAddress);
            QCOMPARE(home.ctx->CurrentReader.ID, QStringLiteral("Front desk"));
        }
        // TCP/IP: the network reader's row; nulls read as "".
        {
            TestHome home;
            home.put("Communication", "Interface", "2");
            home.put("Reader", "DefaultIAddr", "127.0.0.1:2323");
            QVERIFY(home.start());
            QSqlQuery q(home.ctx->SettingsDb.db());
            // User and password are NULL here, to check that they load as empty strings.
            QVERIFY(q.exec("INSERT INTO \"Internet Reader\" (Name, \"IP Address\", User, password) "
                           "VALUES ('Lobby', '127.0.0.1:2323', NULL, NULL)"));
            // A stale user is planted first. Its replacement by an empty string proves
            // LoadSettings overwrites the field when the column is NULL.
            home.ctx->CurrentNetReader.User = "stale";
            LoadSettings(*home.ctx);
            QCOMPARE(home.ctx->CurrentNetReader.IPAddress, QStringLiteral("127.0.0.1:2323"));
            QCOMPARE(home.ctx->CurrentNetReader.Name, QStringLiteral("Lobby"));
            QCOMPARE(home.ctx->CurrentNetReader.User, QString());
            QCOMPARE(home.ctx->CurrentNetReader.Password, QString());
        }
    }

    // Writing one field twice must update its single Registry row rather than add a second. The
    // text written must come back unchanged after a reload.
    void putSettingInsertsThenUpdates()
    {
        TestHome home;
        QVERIFY(home.start());
        AppContext& c = *home.ctx;
        // The value holds a backslash, both kinds of quote, a semicolon and a SQL comment marker.
        // Any quoting slip would therefore corrupt the stored value or the statement.
        const QString awkward = QStringLiteral("C:\\Poll's \"files\"; DROP TABLE Registry; --");
        QVERIFY(PutSetting(c, "Application", "TextDestination", QStringLiteral("first")));
        QVERIFY(PutSetting(c, "Application", "TextDestination", awkward));
        // A bool is written here; the last check shows it is stored as the text "0".
        QVERIFY(PutSetting(c, "Application", "Auto Import", false));
        QSqlQuery q(c.SettingsDb.db());
        // A count of exactly one row for the field proves that the second write updated rather
        // than inserted.
        QVERIFY(q.exec("SELECT COUNT(*) FROM Registry WHERE RegField = 'TextDestination'"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 1);
        LoadSettings(c);
        QCOMPARE(c.TextFileSettings.TextDestination, awkward);
        QCOMPARE(c.DatabaseSettings.AutoImport, false);
        QCOMPARE(c.SettingsDb.value("Application", "Auto Import"), QStringLiteral("0"));
    }

    void unreadableKeyReportsEachField()
    {
        TestHome home;
        QVERIFY(home.start());
        QSqlQuery q(home.ctx->SettingsDb.db());
        QVERIFY(q.exec("ALTER TABLE Registry RENAME TO Gone"));
        // PollDelay is set to 77, a value no default uses. The last check then shows that a failed
        // read leaves the field alone rather than resetting it.
        home.ctx->CommSettings.PollDelay = 77;
        // Clears the start-up messages so that only those from the reload are counted.
        home.op.clear();
        LoadSettings(*home.ctx);
        // Application has 11 fields, Communication 6, Reader (RS232) 1.
        QCOMPARE(home.op.transcript.size(), 18);
        QCOMPARE(home.ctx->CommSettings.PollDelay, 77);
    }

    // After start, the settings file must grant no read or write to group or others. Masking those
    // four bits and comparing with an empty set checks them all at once.
    void databaseIsOwnerOnly()
    {
        TestHome home;
        QVERIFY(home.start());
        const auto permissions = QFile::permissions(home.databasePath());
        QCOMPARE(permissions & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                                QFileDevice::WriteOther),
                 QFileDevice::Permissions());
    }

    // The other home's file holds PollDelay 250, Mode 1 and reader Imported at address 12. It is
    // imported into a home with PollDelay 120, Port 4 and reader Local at 1.
    void importAppendsRowsAndReloads()
    {
        TestHome other;
        other.put("Communication", "PollDelay", "250");
        other.put("Application", "Mode", "1");
        {
            // open yields an error only on failure, so a false result means it opened. The block
            // ends the store's life before the import reads the file.
            SettingsStore store;
            QVERIFY(!store.open(other.databasePath()));
            QSqlQuery q(store.db());
            QVERIFY(q.exec("INSERT INTO Reader (ID, Address) VALUES ('Imported', 12)"));
        }
        TestHome home;
        home.put("Communication", "PollDelay", "120");
        home.put("Communication", "Port", "4");
        QVERIFY(home.start());
        QSqlQuery q(home.ctx->SettingsDb.db());
        QVERIFY(q.exec("INSERT INTO Reader (ID, Address) VALUES ('Local', 1)"));

        // A successful import must show an information message and must not leave the busy state
        // on.
        QVERIFY(ImportSettingsDatabase(*home.ctx, other.databasePath()));
        QCOMPARE(home.op.last().text, QStringLiteral("Database was imported successfully."));
        QCOMPARE(home.op.last().icon, Icon::Information);
        QVERIFY(!home.op.busyNow);
        // LoadSettings reads the merged registry back into the context before the fields are
        // compared.
        LoadSettings(*home.ctx);
        QCOMPARE(home.ctx->CommSettings.PollDelay, 250); // the imported value wins
        // The Mode 1 stored in the other file loads as ModeDC.
        QCOMPARE(home.ctx->AppSettings.ReaderMode, ModeDC);
        QCOMPARE(home.ctx->CommSettings.Port, 4); // untouched settings stay
        // Ordering by address puts Local (1) before Imported (12). Seeing both rows shows that
        // reader rows are appended, not replaced.
        QVERIFY(q.exec("SELECT ID FROM Reader ORDER BY Address"));
        QStringList ids;
        while (q.next())
            ids << q.value(0).toString();
        QCOMPARE(ids, QStringList({"Local", "Imported"}));
    }

    // Only the program's own settings file is kept owner-only, at every
    // start; a file the operator imports from keeps its permissions.
    void onlyTheOwnFileIsOwnerOnly()
    {
        // all covers the six owner, group and other read/write bits, so masking with it ignores
        // any other permission flags.
        constexpr auto all = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                             QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
        // shared is owner read-write plus read for group and others.
        constexpr auto shared = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                QFileDevice::ReadOther;
        TestHome other;
        other.put("Communication", "PollDelay", "250");
        // Both files start shared. Start must tighten only home's file to owner read-write, while
        // the import must leave other's file unchanged.
        QVERIFY(QFile::setPermissions(other.databasePath(), shared));
        TestHome home;
        QVERIFY(QFile::setPermissions(home.databasePath(), shared));
        QVERIFY(home.start());
        QCOMPARE(QFile::permissions(home.databasePath()) & all,
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QVERIFY(ImportSettingsDatabase(*home.ctx, other.databasePath()));
        QCOMPARE(QFile::permissions(other.databasePath()) & all, shared);
    }

    // A setting changes in one step: the store and the record that mirrors it.
    void changeSettingStoresAndMirrors()
    {
        TestHome home;
        QVERIFY(home.start());
        AppContext& c = *home.ctx;
        // ChangeSetting takes an int, a bool or a string, and its result is true only when the
        // value was both stored and mirrored.
        QVERIFY(ChangeSetting(c, "Communication", "Port", 7));
        // Port is held as a qint16, so the expected 7 is cast to match.
        QCOMPARE(c.CommSettings.Port, qint16(7));
        QCOMPARE(c.SettingsDb.value("Communication", "Port"), QStringLiteral("7"));
        QVERIFY(ChangeSetting(c, "Application", "Auto Import", false));
        QCOMPARE(c.DatabaseSettings.AutoImport, false);
        // A value the setting cannot hold is refused: neither stored nor mirrored.
        QVERIFY(ChangeSetting(c, "Application", "Mode", ModeJ));
        // Clears earlier messages so that last() is the refusal.
        home.op.clear();
        QVERIFY(!ChangeSetting(c, "Application", "Mode", 9));
        QCOMPARE(c.AppSettings.ReaderMode, ModeJ);
        QCOMPARE(c.SettingsDb.value("Application", "Mode"), QString::number(ModeJ));
        // The refusal text quotes the rejected value.
        QVERIFY(home.op.last().text.contains(QStringLiteral("cannot be \"9\"")));
        QVERIFY(ChangeSetting(c, "Communication", "PortDevice4", "/dev/ttyUSB0")); // no record mirrors it
        QCOMPARE(c.SettingsDb.value("Communication", "PortDevice4"), QStringLiteral("/dev/ttyUSB0"));

        // A value the store refuses leaves the record as it was.
        QSqlQuery q(c.SettingsDb.db());
        // With Registry renamed, every write to the store fails.
        QVERIFY(q.exec("ALTER TABLE Registry RENAME TO Gone"));
        home.op.clear();
        QVERIFY(!ChangeSetting(c, "Communication", "Port", 9));
        QCOMPARE(c.CommSettings.Port, qint16(7));
        // The failed write shows exactly one critical message, and Port keeps the 7 set earlier.
        QCOMPARE(home.op.transcript.size(), 1);
        QCOMPARE(home.op.last().icon, Icon::Critical);
    }

    // A copy that fails half-way (a reader row the program's table refuses)
    // changes nothing, and the message says so.
    void failedImportChangesNothing()
    {
        // The other file's Reader table is rebuilt without its usual column types, so it holds an
        // address of 99999. The home file's table refuses that address, so the import fails
        // part-way. Home's PollDelay must then still read 120, and no Far row may appear.
        TestHome other;
        other.put("Communication", "PollDelay", "250");
        {
            SettingsStore store;
            QVERIFY(!store.open(other.databasePath()));
            QSqlQuery q(store.db());
            QVERIFY(q.exec("DROP TABLE Reader"));
            QVERIFY(q.exec("CREATE TABLE Reader (ID VARCHAR(50), Address INTEGER)"));
            QVERIFY(q.exec("INSERT INTO Reader (ID, Address) VALUES ('Far', 99999)"));
        }
        TestHome home;
        home.put("Communication", "PollDelay", "120");
        QVERIFY(home.start());
        QVERIFY(!ImportSettingsDatabase(*home.ctx, other.databasePath()));
        QCOMPARE(home.op.last().icon, Icon::Critical);
        QVERIFY2(home.op.last().text.startsWith("Nothing was imported; the settings are as they were. "),
                 qPrintable(home.op.last().text));
        // The registry row keeps the home value, even though the other file's PollDelay would have
        // been copied.
        QCOMPARE(home.ctx->SettingsDb.value("Communication", "PollDelay"), QStringLiteral("120"));
        QSqlQuery q(home.ctx->SettingsDb.db());
        QVERIFY(q.exec("SELECT COUNT(*) FROM Reader WHERE ID = 'Far'"));
        QVERIFY(q.next());
        // A count of zero Far rows shows the failed reader copy left no trace.
        QCOMPARE(q.value(0).toInt(), 0);
        // The store is usable afterwards.
        QVERIFY(ChangeSetting(*home.ctx, "Communication", "Port", 3));
    }

    // Both a text file and a missing path must be refused. The text file must also produce a
    // critical message and leave the busy state off; the missing path only needs a false result.
    void importOfAForeignFileFails()
    {
        TestHome home;
        QVERIFY(home.start());
        const QString bogus = home.path() + "/bogus.db";
        QFile file(bogus);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The text is long enough that the refusal cannot rest on the file being tiny.
        file.write("not a database at all, just text that is long enough to be read");
        file.close();
        QVERIFY(!ImportSettingsDatabase(*home.ctx, bogus));
        QCOMPARE(home.op.last().icon, Icon::Critical);
        QVERIFY(!home.op.busyNow);
        QVERIFY(!ImportSettingsDatabase(*home.ctx, home.path() + "/missing.db"));
    }

    // A settings file whose tables lack the columns the program reads is
    // refused when opened, at start-up too, with the file and what to do.
    void wrongSchemaRefused_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("names");
        QTest::newRow("Registry without RegValue")
            << R"(CREATE TABLE "Registry" ("RegKey" TEXT, "RegField" TEXT))"
            << "\"RegValue\"";
        QTest::newRow("Reader in the wrong order")
            << R"(CREATE TABLE "Reader" ("Address" SMALLINT, "ID" TEXT))"
            << "\"Reader\"";
        QTest::newRow("Internet Reader without password")
            << R"(CREATE TABLE "Internet Reader" ("Name" TEXT, "IP Address" TEXT, "User" TEXT))"
            << "\"password\"";
        QTest::newRow("no Reader table") << ""
                                         << "\"Reader\"";
    }

    void wrongSchemaRefused()
    {
        QFETCH(QString, statement);
        QFETCH(QString, names);
        // As in startWithoutDatabase, this home starts with no settings file, so the test writes
        // one itself.
        TestHome home(fastTiming(), false);
        {
            // A separately named connection avoids clashing with the default one. It is closed and
            // removed before SettingsStore opens the same file.
            QSqlDatabase db =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("wrong-schema"));
            db.setDatabaseName(home.databasePath());
            QVERIFY(db.open());
            QSqlQuery q(db);
            // Splitting on the double quote takes the text between the first pair of quotes, which
            // is the table name. An empty statement gives an empty name, so no good table is
            // replaced.
            const QString table = statement.section(QLatin1Char('"'), 1, 1);
            const QStringList good = {
                R"(CREATE TABLE "Registry" ("RegKey" TEXT, "RegField" TEXT, "RegValue" TEXT))",
                R"(CREATE TABLE "Reader" ("ID" TEXT, "Address" SMALLINT))",
                R"(CREATE TABLE "Internet Reader" ("Name" TEXT, "IP Address" TEXT, "User" TEXT, "password" TEXT))",
            };
            for (const QString& create : good) {
                const QString name = create.section(QLatin1Char('"'), 1, 1);
                // The no-Reader row skips Reader. Every other table comes from the good list
                // unless the row's statement replaces it.
                if (statement.isEmpty() && name == QLatin1String("Reader"))
                    continue;
                QVERIFY(q.exec(name == table ? statement : create));
            }
            db.close();
        }
        // The connection is removed only after its QSqlDatabase handle has gone out of scope, as
        // Qt requires to avoid an in-use warning.
        QSqlDatabase::removeDatabase(QStringLiteral("wrong-schema"));

        SettingsStore store;
        // An engaged result means the file was refused.
        const auto error = store.open(home.databasePath());
        QVERIFY(error);
        QCOMPARE(error->number, dberr::NotSettingsDatabase);
        QVERIFY2(error->text.contains(names), qPrintable(error->text));
        // The text must name the file with native separators and mention init, and the store must
        // be left closed.
        QVERIFY(error->text.contains(QDir::toNativeSeparators(home.databasePath())));
        QVERIFY(error->text.contains(QStringLiteral("init")));
        QVERIFY(!store.isOpen());

        // Start must fail and show that same text as a critical message.
        QVERIFY(!home.start());
        QCOMPARE(home.op.last().text, error->text);
        QCOMPARE(home.op.last().icon, Icon::Critical);
    }

    // A value typed for a setting is checked against what the setting holds.
    void settingValuesChecked_data()
    {
        // Each row gives a key, a field, the typed text and whether CheckSetting should accept it.
        // Port 3 passes, but non-numbers, 17, oversized values and trailing text fail. Machine
        // speed 0 passes and 51 fails. Poll delay refuses negatives and anything over 32767. Line
        // settings need four comma parts with a known parity letter. Device fields exist for port
        // 3 but not 17.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("port") << "Communication"
                              << "Port"
                              << "3" << true;
        QTest::newRow("port not a number") << "Communication"
                                           << "Port"
                                           << "abc" << false;
        QTest::newRow("port too big") << "Communication"
                                      << "Port"
                                      << "99999999" << false;
        QTest::newRow("port 17") << "Communication"
                                 << "Port"
                                 << "17" << false;
        QTest::newRow("port with text after") << "Communication"
                                              << "Port"
                                              << "3x" << false;
        QTest::newRow("interface 2") << "Communication"
                                     << "Interface"
                                     << "2" << true;
        QTest::newRow("interface 5") << "Communication"
                                     << "Interface"
                                     << "5" << false;
        QTest::newRow("machine speed 0") << "Communication"
                                         << "MachineSpeed"
                                         << "0" << true;
        QTest::newRow("machine speed 51") << "Communication"
                                          << "MachineSpeed"
                                          << "51" << false;
        QTest::newRow("poll delay 16-bit") << "Communication"
                                           << "PollDelay"
                                           << "32767" << true;
        QTest::newRow("poll delay over 16 bits") << "Communication"
                                                 << "PollDelay"
                                                 << "40000" << false;
        QTest::newRow("poll delay negative") << "Communication"
                                             << "PollDelay"
                                             << "-5" << false;
        QTest::newRow("line settings") << "Communication"
                                       << "Settings"
                                       << "19200,e,7,1" << true;
        QTest::newRow("line settings parity x") << "Communication"
                                                << "Settings"
                                                << "9600,x,8,1" << false;
        QTest::newRow("line settings three parts") << "Communication"
                                                   << "Settings"
                                                   << "9600,n,8" << false;
        QTest::newRow("device") << "Communication"
                                << "PortDevice3"
                                << "/dev/ttyUSB0" << true;
        QTest::newRow("device empty") << "Communication"
                                      << "PortDevice3"
                                      << "" << false;
        QTest::newRow("device 17 unknown") << "Communication"
                                           << "PortDevice17"
                                           << "/dev/ttyUSB0" << false;
        // Mode accepts 3 but not 4. Type refuses 2, even though loading maps a stored 2 to 0.
        QTest::newRow("mode 3") << "Application"
                                << "Mode"
                                << "3" << true;
        QTest::newRow("mode 4") << "Application"
                                << "Mode"
                                << "4" << false;
        QTest::newRow("type 2") << "Application"
                                << "Type"
                                << "2" << false;
        QTest::newRow("data source") << "Application"
                                     << "Data Source"
                                     << "Varkel-Pelto 2.6" << true;
        QTest::newRow("data source unknown") << "Application"
                                             << "Data Source"
                                             << "Excel" << false;
        QTest::newRow("auto import off") << "Application"
                                         << "Auto Import"
                                         << "0" << true;
        QTest::newRow("web page") << "Application"
                                  << "WebFAQ"
                                  << "https://example.test/faq" << true;
        QTest::newRow("web page not http") << "Application"
                                           << "WebFAQ"
                                           << "ftp://example.test" << false;
        // DefaultAddr accepts -2 but refuses 127.
        QTest::newRow("default address none") << "Reader"
                                              << "DefaultAddr"
                                              << "-2" << true;
        QTest::newRow("default address 127") << "Reader"
                                             << "DefaultAddr"
                                             << "127" << false;
        // A network address is a host with an optional port, and an empty value clears it. Dashes
        // are refused, and so is a port over 65535.
        QTest::newRow("network address") << "Reader"
                                         << "DefaultIAddr"
                                         << "127.0.0.1:2300" << true;
        QTest::newRow("network address cleared") << "Reader"
                                                 << "DefaultIAddr"
                                                 << "" << true;
        QTest::newRow("network address with dash") << "Reader"
                                                   << "DefaultIAddr"
                                                   << "10-0-0-1" << false;
        QTest::newRow("network address bad port") << "Reader"
                                                  << "DefaultIAddr"
                                                  << "10.0.0.1:70000" << false;
        // The form alone would take these; the link cannot use them.
        QTest::newRow("network address colons not IPv6") << "Reader"
                                                         << "DefaultIAddr"
                                                         << "1:2:3" << false;
        QTest::newRow("network address port without host") << "Reader"
                                                           << "DefaultIAddr"
                                                           << ":23" << false;
        // IPv6 hosts are accepted only in brackets; bare forms with colons are refused.
        QTest::newRow("network address IPv6") << "Reader"
                                              << "DefaultIAddr"
                                              << "[fe80::1]:2300" << true;
        QTest::newRow("login user") << "Reader"
                                    << "LoginUser"
                                    << "wlx" << true;
        // A carriage return inside the password is refused.
        QTest::newRow("login password with a line end") << "Reader"
                                                        << "LoginPassword"
                                                        << "tulip\rbay" << false;
        // Misspelt fields and unknown keys are refused rather than stored.
        QTest::newRow("unknown field") << "Communication"
                                       << "Prot"
                                       << "3" << false;
        QTest::newRow("unknown key") << "Comm"
                                     << "Port"
                                     << "3" << false;
    }

    void settingValuesChecked()
    {
        QFETCH(QString, key);
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(bool, accepted);
        // The result is an optional refusal text, so having a value must be the opposite of
        // accepted. On failure the message shows the refusal, or "accepted" when there was none.
        const auto refused = CheckSetting(key, field, value);
        QVERIFY2(refused.has_value() != accepted, qPrintable(refused.value_or(QStringLiteral("accepted"))));
        // A refusal names the setting and what it takes.
        if (refused)
            QVERIFY2(refused->contains(field) || refused->contains(key), qPrintable(*refused));
    }

    // Readers on one line never share an ID or an address.
    void addSerialReaderRefusesDuplicates()
    {
        // AddSerialReader gives no value on success and a refusal text otherwise. Front at 5 is
        // added, and Back at 5 is refused with a text naming Front. Front at 6, Roof at 127 and an
        // empty ID are refused. Back at 6 is added, so exactly two rows remain.
        TestHome home;
        QVERIFY(home.start());
        const AppContext& ctx = *home.ctx;
        QVERIFY(!AddSerialReader(ctx, QStringLiteral("Front"), 5));
        const auto sameAddress = AddSerialReader(ctx, QStringLiteral("Back"), 5);
        QVERIFY(sameAddress);
        QVERIFY2(sameAddress->contains(QStringLiteral("Front")), qPrintable(*sameAddress));
        QVERIFY(AddSerialReader(ctx, QStringLiteral("Front"), 6));
        QVERIFY(AddSerialReader(ctx, QStringLiteral("Roof"), 127));
        QVERIFY(AddSerialReader(ctx, QString(), 7));
        QVERIFY(!AddSerialReader(ctx, QStringLiteral("Back"), 6));
        QCOMPARE(ReaderIdByAddress(ctx, 5), QStringLiteral("Front"));
        QCOMPARE(ReaderIdByAddress(ctx, 6), QStringLiteral("Back"));
        QSqlQuery count(ctx.SettingsDb.db());
        QVERIFY(count.exec(QStringLiteral("SELECT COUNT(*) FROM \"Reader\"")) && count.next());
        QCOMPARE(count.value(0).toInt(), 2);
    }

    void startWithoutDatabase()
    {
        // With no settings file, start must fail with a single critical message.
        TestHome home(fastTiming(), false);
        QVERIFY(!home.start());
        QCOMPARE(home.op.transcript.size(), 1);
        // The text names the missing file and its folder, and how to make one.
        const QString text = home.op.last().text;
        // The first line must match exactly, including its CR LF ending.
        QVERIFY(text.startsWith(QStringLiteral("Cannot start the application. Database is not found!\r\n")));
        QVERIFY2(text.contains(QStringLiteral("Clock02.db in ") + QDir::toNativeSeparators(home.path())),
                 qPrintable(text));
        QVERIFY(text.contains(
            QStringLiteral("tikora-cli --home \"%1\" init").arg(QDir::toNativeSeparators(home.path()))));
        QCOMPARE(home.op.last().title, QStringLiteral("Varkel Error#: 3024"));
        QCOMPARE(home.op.last().icon, Icon::Critical);
    }

    void programFolderRule()
    {
        // resolveProgramFolder is given either a folder or the executable's folder. A folder that
        // holds Clock02.db is used as is, with a slash added. Otherwise it falls back to a
        // per-user folder seeded with a copy of the installed template, and that copy must not be
        // readable by others.
        QTemporaryDir exe;
        QTemporaryDir user;
        // Pointing XDG_DATA_HOME at a temporary directory, and setting the organization and
        // application names, puts the per-user folder inside the test's own directory.
        qputenv("XDG_DATA_HOME", user.path().toLocal8Bit());
        QCoreApplication::setOrganizationName("Varkel");
        QCoreApplication::setApplicationName("Tikora");
        // A portable folder holding the database is used as it is.
        QVERIFY(!SettingsStore::create(exe.filePath("Clock02.db")));
        QCOMPARE(resolveProgramFolder({}, exe.path()), exe.path() + "/");
        QCOMPARE(resolveProgramFolder(exe.path() + "/", {}), exe.path() + "/");
        // Otherwise the per-user folder, seeded from the installed template.
        QTemporaryDir install;
        // The layout mimics an install tree: bin next to share/tikora, which holds the template
        // file.
        QVERIFY(QDir().mkpath(install.filePath("bin")));
        QVERIFY(QDir().mkpath(install.filePath("share/tikora")));
        QVERIFY(!SettingsStore::create(install.filePath("share/tikora/Clock02.db")));
        const QString folder = resolveProgramFolder({}, install.filePath("bin"));
        QVERIFY(folder.startsWith(user.path()));
        QVERIFY(QFile::exists(folder + "Clock02.db"));
        QCOMPARE(QFile::permissions(folder + "Clock02.db") & QFileDevice::ReadOther,
                 QFileDevice::Permissions());
    }
};

// Runs without a GUI, needing only QCoreApplication, whose names programFolderRule sets.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
