// The lists of the access-control window: the text tables, the loaders of the
// three data sources, the trees with their check marks, and the two upload files.
#include "CompanionFixture.h"
#include "TestHome.h"
#include "access/AccessLists.h"
#include "access/CsvTable.h"
#include "core/AppContext.h"
#include "core/CompanionDatabase.h"
#include "link/TextSink.h"
#include "session/ReaderList.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTest>

using namespace tikora;
using namespace tikora::test;

// Registers the enum so that QTest can use it as a data column.
Q_DECLARE_METATYPE(CompanionFixture::Backend)

namespace {

// Reads the file as Latin-1 and splits it on CRLF, dropping the empty piece after the final line
// end. A missing file gives "<missing>", so the comparison fails and shows why.
QStringList fileLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {QStringLiteral("<missing>")};
    QStringList lines = QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

// A failed open records a test failure and returns from this helper only.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The tree as "text [tag]" for people and "text" for groups, indented by level.
QStringList treeText(const CheckTree& tree)
{
    // Nodes with a parent are people and get their tag in brackets; roots are groups.
    QStringList out;
    for (const TreeNode& n : tree.nodes())
        out << (n.parent >= 0
                    ? QStringLiteral("  ") + n.text + QStringLiteral(" [") + n.tag + QLatin1Char(']')
                    : n.text);
    return out;
}

// Checks each unchecked group through personChecked, which also checks that group's people and
// updates total.
void checkAll(AccessLists& lists)
{
    for (qsizetype i = 0; i < lists.people.size(); ++i)
        if (lists.people.at(i).parent < 0 && !lists.people.at(i).checked)
            lists.personChecked(int(i), true);
}

} // namespace

class TestAccessLists : public QObject
{
    Q_OBJECT
  private slots:
    void csv_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("rows"); // fields joined by "|"; the header first
        // Fields are joined with "|", so a comma inside a field stays visible.
        QTest::newRow("plain, LF") << QByteArray("ID,Name\n1,Ann\n2,Bo\n")
                                   << QStringList{"ID|Name", "1|Ann", "2|Bo"};
        // The UTF-8 byte-order mark is dropped, CRLF ends rows, and a last row without a line end
        // is kept.
        QTest::newRow("byte-order mark, CRLF, no final line end")
            << QByteArray("\xEF\xBB\xBFID,Name\r\n1,Ann\r\n2,Bo") << QStringList{"ID|Name", "1|Ann", "2|Bo"};
        // Quotes keep commas and CRLF inside a field, and a doubled quote becomes one quote.
        QTest::newRow("quotes hold commas, line ends and doubled quotes")
            << QByteArray("ID,Name\r\n\"12,34\",\"Lee, \"\"Ann\"\"\"\r\n5,\"two\r\nlines\"\r\n")
            << QStringList{"ID|Name", "12,34|Lee, \"Ann\"", "5|two\r\nlines"};
        // A row is padded or cut to the header's three columns: "1" becomes "1||" and "1,2,3,4"
        // becomes "1|2|3".
        QTest::newRow("blank lines skipped, short rows filled, long rows cut")
            << QByteArray("A,B,C\r\n\r\n1\r\n1,2,3,4\r\n") << QStringList{"A|B|C", "1||", "1|2|3"};
        QTest::newRow("an empty quoted field is a row") << QByteArray("A\n\"\"\n") << QStringList{"A", ""};
        // Byte 0xF6 is read as Latin-1 ö.
        QTest::newRow("Latin-1 text")
            << QByteArray("ID,Name\n7,J\xF6rg\n") << QStringList{"ID|Name", "7|J\u00f6rg"};
    }
    void csv()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, rows);
        const auto table = readCsv(text);
        QVERIFY(table);
        QStringList got{table->columns.join(QLatin1Char('|'))};
        for (const QStringList& r : table->rows)
            got << r.join(QLatin1Char('|'));
        QCOMPARE(got, rows);
    }
    void csvErrors()
    {
        QString why;
        // An unclosed quote fails, and the reason mentions quoting.
        QVERIFY(!readCsv("ID,Name\n\"open,Ann\n", &why));
        QVERIFY(why.contains(QStringLiteral("quoted")));
        // A byte-order mark and a blank line leave no header, so reading fails.
        QVERIFY(!readCsv("\xEF\xBB\xBF\r\n", &why));
    }

    void grace_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<int>("grace");
        QTest::addColumn<QString>("window");
        // Grace moves the start earlier and the end later: 08:00 - 15 = 07:45 and 17:00 + 15 =
        // 17:15.
        QTest::newRow("day shift") << "08:00"
                                   << "17:00" << 15 << "07:45-17:15";
        QTest::newRow("no grace") << "08:00"
                                  << "17:00" << 0 << "08:00-17:00";
        // 00:05 - 10 wraps back to 23:55.
        QTest::newRow("start wraps before midnight") << "00:05"
                                                     << "10:00" << 10 << "23:55-10:10";
        // 23:55 + 10 wraps forward to 00:05.
        QTest::newRow("end wraps after midnight") << "18:00"
                                                  << "23:55" << 10 << "17:50-00:05";
        QTest::newRow("night shift keeps its shape") << "22:00"
                                                     << "06:00" << 30 << "21:30-06:30";
        QTest::newRow("all day stays all day") << "00:00"
                                               << "23:59" << 15 << "00:00-23:59";
        // 00:10 - 10 = 00:00 and 23:50 + 10 reaches midnight, so the window becomes the whole day
        // 00:00-23:59 instead of 00:00-00:00.
        QTest::newRow("widened to a whole day") << "00:10"
                                                << "23:50" << 10 << "00:00-23:59";
        // 00:00-00:00 is a closed day and gets no grace.
        QTest::newRow("a closed day stays closed") << "00:00"
                                                   << "00:00" << 15 << "00:00-00:00";
    }
    void grace()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(int, grace);
        QFETCH(QString, window);
        // Both sides use HH:mm, so a bad format would give invalid times and fail the comparison.
        const GraceWindow w = applyGrace(QTime::fromString(start, QStringLiteral("HH:mm")),
                                         QTime::fromString(end, QStringLiteral("HH:mm")), grace);
        QCOMPARE(w.start.toString(QStringLiteral("HH:mm")) + QLatin1Char('-') +
                     w.end.toString(QStringLiteral("HH:mm")),
                 window);
    }

    void cardIds_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("refused");
        QTest::newRow("digits") << "4471" << false;
        // An apostrophe is allowed in an ID.
        QTest::newRow("letters and a quote") << "O'NEIL" << false;
        QTest::newRow("forty characters") << QString(40, QLatin1Char('9')) << false;
        // Refused IDs are empty, hold a comma, CR or ETX, are longer than 40 characters, or are
        // outside Latin-1.
        QTest::newRow("empty") << "" << true;
        QTest::newRow("comma") << "44,71" << true;
        QTest::newRow("carriage return") << "4471\r" << true;
        // The literal is split so that the hex escape \x03 does not take in the hex digits 7 and 1
        // that follow it.
        QTest::newRow("ETX") << "44\x03"
                                "71"
                             << true;
        QTest::newRow("forty-one characters") << QString(41, QLatin1Char('9')) << true;
        QTest::newRow("outside Latin-1") << QStringLiteral("44\u20ac") << true;
    }
    void cardIds()
    {
        QFETCH(QString, id);
        QFETCH(bool, refused);
        QCOMPARE(cardIdProblem(id).has_value(), refused);
    }

    void scheduleTags_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("tag");
        // Numbers are trimmed and padded to three digits, empty becomes "000", and text that is
        // not a number stays as it is.
        QTest::newRow("7") << "7"
                           << "007";
        QTest::newRow("007") << "007"
                             << "007";
        QTest::newRow("empty") << ""
                               << "000";
        QTest::newRow("12 with spaces") << " 12 "
                                        << "012";
        QTest::newRow("not a number stays") << "A1"
                                            << "A1";
    }
    void scheduleTags()
    {
        QFETCH(QString, stored);
        QFETCH(QString, tag);
        QCOMPARE(scheduleTag(stored), tag);
    }

    // Checking a group of three with one checked raises the total by 2;
    // unchecking it lowers the total by the people that were checked.
    void checkMarksAndTotal()
    {
        TestHome home;
        QVERIFY(home.start());
        StringSink log;
        AccessLists lists(*home.ctx, log);
        // A node's key is "Node" followed by its index plus one: the group at index 0 is Node1 and
        // the one at index 4 is Node5.
        const int g1 = lists.people.addGroup(QStringLiteral("001 Day"));
        const int a = lists.people.addPerson(g1, "1", "1,A A", "001");
        lists.people.addPerson(g1, "2", "2,B B", "001");
        lists.people.addPerson(g1, "3", "3,C C", "001");
        const int g2 = lists.people.addGroup(QStringLiteral("002 Night"));
        lists.people.addPerson(g2, "4", "4,D D", "002");
        QCOMPARE(lists.people.at(g1).key, QStringLiteral("Node1"));
        QCOMPARE(lists.people.at(g2).key, QStringLiteral("Node5"));

        lists.personChecked(a, true);
        QCOMPARE(lists.total, 1);
        // Checking the group checks its two remaining people, so the total goes from 1 to 3.
        lists.personChecked(g1, true);
        QCOMPARE(lists.total, 3);
        // Index g2 + 1 is the person under the second group.
        QVERIFY(!lists.people.at(g2 + 1).checked); // the next group's people are not touched
        lists.personChecked(a, false);
        QCOMPARE(lists.total, 2);
        // Unchecking the group subtracts only the two people still checked, 2 - 2 = 0.
        lists.personChecked(g1, false);
        QCOMPARE(lists.total, 0);
    }

    void selEmpSch()
    {
        CheckTree people, schedules;
        const int g = people.addGroup(QStringLiteral("ALL"), true, QStringLiteral("Node1"));
        // The five people take indices 1 to 5, with tags 007, 007, 000, 009 and 003.
        for (const char* tag : {"007", "007", "000", "009", "003"})
            people.addPerson(g, "id", "id,x y", QLatin1String(tag));
        for (const char* text : {"003 Early", "007 Day", "007 Day (copy)", "008 Late"})
            schedules.addRoot(QLatin1String(text));
        schedules.setChecked(3, true); // unchecked first
        for (int i = 1; i <= 5; ++i)
            people.setChecked(i, i != 5); // the 003 person is not checked
        // A schedule node is checked when its leading number matches the tag of a checked person,
        // so both "007" nodes are checked and "008 Late", checked earlier, is cleared.
        SelEmpSch(people, schedules);
        QList<bool> marks;
        for (const TreeNode& n : schedules.nodes())
            marks << n.checked;
        // Two people of 007 check both 007 nodes; 000, an unknown 009 and an unchecked person check none.
        QCOMPARE(marks, (QList<bool>{false, true, true, false}));
    }

    void readerWalkSkipsUnreadableAddresses()
    {
        TestHome home;
        QVERIFY(home.start());
        QSqlQuery q(home.ctx->SettingsDb.db());
        // Gate (2) and Door (5) are usable; a null address, 300 and -1 are skipped.
        for (const auto& [id, address] : {std::pair<const char*, QVariant>{"Gate", 2},
                                          {"Door", 5},
                                          {"Broken", QVariant()},
                                          {"Far", 300},
                                          {"Negative", -1}}) {
            q.prepare(QStringLiteral("INSERT INTO \"Reader\" VALUES (?, ?)"));
            q.addBindValue(QLatin1String(id));
            q.addBindValue(address);
            QVERIFY(q.exec());
        }
        const auto list = GetRecordset(*home.ctx);
        QVERIFY(list);
        // Only the usable addresses, in row order.
        QCOMPARE(list->addresses(), (QList<qint16>{2, 5}));
        QCOMPARE(list->skipped.size(), 3);
        StringSink log;
        // Writes one "Reader <id> skipped" line for each skipped row.
        list->logSkipped(log);
        for (const char* id : {"Broken", "Far", "Negative"})
            QVERIFY2(log.text().contains(QStringLiteral("Reader %1 skipped").arg(QLatin1String(id))),
                     qPrintable(log.text()));
    }

    // Text files with a byte-order mark, quotes and CRLF drive the trees and
    // both upload files; a value that looks like SQL stays a value.
    void textFiles()
    {
        TestHome home;
        QVERIFY(home.start());
        AppContext& ctx = *home.ctx;
        // The apostrophe in the folder name makes the file paths themselves contain a quote.
        const QString dir = home.path() + QStringLiteral("/it's files/");
        QDir().mkpath(dir);
        // The ID column holds a quoted comma, apostrophes and an SQL-like string, all of which
        // must stay as plain values.
        writeFile(dir + "emp.csv", "\xEF\xBB\xBF"
                                   "ID,FirstName,LastName,ScheduleNo,DepartmentNo\r\n"
                                   "4471,Ann,Lee,007,01\r\n"
                                   "\"12,34\",\"Comma\",Person,007,01\r\n"
                                   "O'NEIL,Pat,\"O'Neil\",008,\r\n"
                                   "\"x'); DROP TABLE \"\"Registry\"\"; --\",Evil,Name,000,02\r\n");
        // Schedule 007 has two days, and 008's description holds a quoted comma.
        writeFile(dir + "sch.csv", "ScheduleNo,Description,TheDay,StartTime,EndTime\r\n"
                                   "007,Day,1,08:00,17:00\r\n"
                                   "007,Day,2,00:05,17:00\r\n"
                                   "008,\"Late, long\",1,12:00,23:59\r\n");
        // This file uses LF line ends only, unlike the other two.
        writeFile(dir + "dep.csv", "DepartmentNo,Description\n01,Front\n02,\"Back\"\n");
        ctx.AppSettings.DataSource = DataSourceText;
        // The paths are given in the order employee, schedule, department.
        ctx.TextFileSettings.TextSourceFile = {dir + "emp.csv", dir + "sch.csv", dir + "dep.csv"};
        // GraceP 10 widens every window written to the schedule file.
        ctx.AttendanceSettings.GraceP = 10;

        StringSink log;
        {
            AccessLists lists(ctx, log);
            // open reads the three files and writes Employee.txt into the data folder.
            lists.open();
            QVERIFY(lists.EmpTableReady && lists.SchTableReady && lists.DeptTableReady);
            QVERIFY(QFile::exists(ctx.DataFolder + "Employee.txt"));
            // One node per schedule number, shown as number and description, although 007 has two
            // rows.
            QCOMPARE(treeText(lists.schedules), (QStringList{"007 Day", "008 Late, long"}));

            // Grouping 0 is a single "ALL" group; a person shows as "ID,First Last" with the
            // schedule as tag.
            QVERIFY(lists.loadPeople(0));
            QCOMPARE(treeText(lists.people),
                     (QStringList{"ALL", "  4471,Ann Lee [007]", "  12,34,Comma Person [007]",
                                  "  O'NEIL,Pat O'Neil [008]",
                                  "  x'); DROP TABLE \"Registry\"; --,Evil Name [000]"}));
            QCOMPARE(lists.people.at(0).key, QStringLiteral("Node1"));
            QVERIFY(lists.people.at(0).expanded);

            // Grouping 1 groups by schedule, with "No Schedule" for tag 000 first.
            QVERIFY(lists.loadPeople(1));
            QCOMPARE(treeText(lists.people),
                     (QStringList{"No Schedule", "  x'); DROP TABLE \"Registry\"; --,Evil Name [000]",
                                  "007 Day", "  4471,Ann Lee [007]", "  12,34,Comma Person [007]",
                                  "008 Late, long", "  O'NEIL,Pat O'Neil [008]"}));
            // Node index 2 gives key Node3, since the key is the index plus one.
            QCOMPARE(lists.people.at(2).key, QStringLiteral("Node3"));

            // Grouping 2 groups by department, and O'NEIL's blank department goes to "No
            // Department".
            QVERIFY(lists.loadPeople(2));
            QCOMPARE(treeText(lists.people),
                     (QStringList{"No Department", "  O'NEIL,Pat O'Neil [008]", "01 Front",
                                  "  4471,Ann Lee [007]", "  12,34,Comma Person [007]", "02 Back",
                                  "  x'); DROP TABLE \"Registry\"; --,Evil Name [000]"}));

            // Everyone, their schedules with them.
            checkAll(lists);
            QCOMPARE(lists.total, 4);
            // true also checks the schedules of the uploaded people. The comma ID is the one
            // refused and logged.
            const auto file = lists.WriteEmployeeFile(true);
            QVERIFY(file.written);
            QCOMPARE(file.refused, 1);
            QVERIFY(file.schedulesChecked);
            // Lines are "tag,ID" in tree order, which here is the department grouping loaded last.
            QCOMPARE(fileLines(lists.employeeFilePath()),
                     (QStringList{"008,O'NEIL", "007,4471", "000,x'); DROP TABLE \"Registry\"; --"}));
            QVERIFY2(log.text().contains(
                         QStringLiteral("Not uploaded: 12,34,Comma Person - the ID holds a comma")),
                     qPrintable(log.text()));
            QVERIFY(lists.schedules.at(0).checked && lists.schedules.at(1).checked);

            // Each line is "number,day,start,end" widened by 10 minutes: 12:00-23:59 becomes
            // 11:50-00:09, not a whole day, because the start did not reach 00:00.
            QVERIFY(lists.WriteScheduleFile());
            QCOMPARE(fileLines(lists.scheduleFilePath()),
                     (QStringList{"007,1,07:50,17:10", "007,2,23:55,17:10", "008,1,11:50,00:09"}));
            // The command is "SA", the number, the day and both times with the colons removed:
            // 007, 2, 2355, 1710.
            QCOMPARE(*addScheduleCommand(QStringLiteral("007,2,23:55,17:10")), QByteArray("SA007223551710"));
        }
        // The tables go when the window closes; the settings are whole.
        QSqlQuery q(ctx.SettingsDb.db());
        QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM \"Registry\"")));
        QVERIFY(!q.exec(QStringLiteral("SELECT * FROM \"Employee\"")));
    }

    void missingTextFiles()
    {
        TestHome home;
        QVERIFY(home.start());
        AppContext& ctx = *home.ctx;
        ctx.AppSettings.DataSource = DataSourceText;
        // Only the schedule path is set, and it points to a file that does not exist.
        ctx.TextFileSettings.TextSourceFile = {QString(), home.path() + "/none.csv", QString()};
        StringSink log;
        AccessLists lists(ctx, log);
        lists.open();
        // Exactly one message is shown; the empty employee and department paths add none.
        QCOMPARE(home.op.texts(), QStringList{"Schedule file does not exist!"});
        QVERIFY(!lists.EmpTableReady && !lists.SchTableReady);
        // Without the employee table, loadPeople fails and leaves the tree empty.
        QVERIFY(!lists.loadPeople(0));
        QVERIFY(lists.people.isEmpty());
    }

    void companion_data()
    {
        QTest::addColumn<CompanionFixture::Backend>("backend");
        // Each companion test runs on both backends and is skipped with the fixture's reason when
        // one is not available.
        QTest::newRow("SQLite") << CompanionFixture::Backend::SQLite;
        QTest::newRow("PostgreSQL") << CompanionFixture::Backend::PostgreSQL;
    }

    // Pelto: stored schedule numbers become three-digit tags; only active
    // employees; a schedule without days gives no line.
    void pelto_data() { companion_data(); }
    void pelto()
    {
        QFETCH(CompanionFixture::Backend, backend);
        CompanionFixture f(Product::Pelto, backend);
        if (!f.ready())
            QSKIP(qPrintable(f.problem));
        f.exec("INSERT INTO \"Schedule\" VALUES ('007', 'Seven'), ('009', 'No days')");
        // 007 has days 2 and 1, in that order; 009 has no days.
        f.exec("INSERT INTO \"Schedule Days\" VALUES ('007', 2, '08:00:00', '17:00:00'), "
               "('007', 1, '00:00:00', '23:59:00')");
        f.exec("INSERT INTO \"Department\" VALUES ('01', 'Front')");
        // The stored schedule numbers are "7", NULL and "12", and 6000 is inactive, so it must not
        // appear.
        f.exec("INSERT INTO \"Employee\" (\"ID\", \"FirstName\", \"LastName\", \"ScheduleNo\", "
               "\"DepartmentNo\", "
               "\"Status\") VALUES ('4471', 'Ann', 'Lee', '7', '01', TRUE), ('5000', 'Bo', 'Ek', NULL, NULL, "
               "TRUE), "
               "('6000', 'Gone', 'Away', '007', '01', FALSE), ('7000', 'Cy', 'Do', '12', '01', TRUE)");
        StringSink log;
        AccessLists lists(f.ctx(), log);
        lists.open();
        // GraceP is set after open and still takes effect, so grace is read when the file is
        // written: 08:00-17:00 becomes 07:45-17:15.
        f.ctx().AttendanceSettings.GraceP = 15;
        QVERIFY(lists.SchListReady);
        // The schedule tree shows the numbers alone.
        QCOMPARE(treeText(lists.schedules), (QStringList{"007", "009"}));

        QVERIFY(lists.loadPeople(0));
        // NULL gives tag 000, "7" gives 007 and "12" gives 012; the inactive 6000 is missing.
        QCOMPARE(treeText(lists.people),
                 (QStringList{"ALL", "  4471,Ann Lee [007]", "  5000,Bo Ek [000]", "  7000,Cy Do [012]"}));
        QVERIFY(lists.loadPeople(1));
        // Groups by the number as stored (no schedule row matches "7" or "12"), tags in three digits.
        const QStringList bySchedule = treeText(lists.people);
        // Membership checks are used because the order of these groups is not fixed. The "7 " and
        // "12 " groups are a number, a space and an empty description.
        for (const char* line :
             {"7 ", "  4471,Ann Lee [007]", "12 ", "  7000,Cy Do [012]", "  5000,Bo Ek [000]"})
            QVERIFY2(bySchedule.contains(QLatin1String(line)), qPrintable(bySchedule.join('\n')));
        QVERIFY(lists.loadPeople(2));
        QCOMPARE(treeText(lists.people), (QStringList{"No Department", "  5000,Bo Ek [000]", "01 Front",
                                                      "  4471,Ann Lee [007]", "  7000,Cy Do [012]"}));

        // 009 has no days and gives no line. Day 1, 00:00-23:59, stays the whole day, and the
        // lines come in day order although day 2 was inserted first.
        lists.schedules.setAll(true);
        QVERIFY(lists.WriteScheduleFile());
        QCOMPARE(fileLines(lists.scheduleFilePath()),
                 (QStringList{"007,1,00:00,23:59", "007,2,07:45,17:15"}));
    }

    // Gardo: tags from the member's group; a member without a group has "000",
    // not the schedule of the member before; the schedule tree gives one node
    // per run of equal numbers.
    void gardo_data() { companion_data(); }
    void gardo()
    {
        QFETCH(CompanionFixture::Backend, backend);
        CompanionFixture f(Product::Gardo, backend);
        if (!f.ready())
            QSKIP(qPrintable(f.problem));
        f.exec("INSERT INTO \"Members\" (\"MemID\", \"FirstName\", \"LastName\", \"Status\") VALUES "
               "('100', 'Ann', 'Lee', TRUE), ('200', 'No', 'Group', TRUE), ('300', 'Old', 'One', FALSE), "
               "('400', 'Bo', 'Ek', TRUE)");
        // The groups' schedule numbers are '3', '004' and '005', and '3' turns into tag 003.
        f.exec("INSERT INTO \"Groups\" VALUES ('01', 'Front', '3'), ('02', 'Empty', '004'), ('03', 'Back', "
               "'005')");
        // Member 200 has no group row, so it gets tag 000.
        f.exec("INSERT INTO \"MembGroup\" VALUES ('100', '01'), ('300', '01'), ('400', '03')");
        // 003 rows come both before and after the 005 row, which gives the second "003" node.
        f.exec("INSERT INTO \"Schedule\" VALUES ('003', 1, '08:00:00', '17:00:00'), "
               "('003', 2, '08:00:00', '17:00:00'), ('005', 1, '06:00:00', '14:00:00'), "
               "('003', 3, '09:00:00', '12:00:00')");
        StringSink log;
        AccessLists lists(f.ctx(), log);
        lists.open();
        QVERIFY(lists.SchListReady);
        QCOMPARE(treeText(lists.schedules), (QStringList{"003", "005", "003"}));
        // Gardo offers two groupings, so loadPeople takes indices 0 and 1.
        QCOMPARE(lists.groupings(), (QStringList{"Member", "Group"}));

        QVERIFY(lists.loadPeople(0));
        QCOMPARE(treeText(lists.people),
                 (QStringList{"ALL", "  100,Ann Lee [003]", "  200,No Group [000]", "  400,Bo Ek [005]"}));
        QVERIFY(lists.loadPeople(1));
        // Only groups with active members appear: "02 Empty", the groupless 200 and the inactive
        // 300 are absent.
        QCOMPARE(treeText(lists.people),
                 (QStringList{"01 Front", "  100,Ann Lee [003]", "03 Back", "  400,Bo Ek [005]"}));
        QCOMPARE(lists.people.at(2).key, QStringLiteral("Node3"));

        // Index 1 is the 005 node, so only its one day is written.
        lists.schedules.setChecked(1, true);
        QVERIFY(lists.WriteScheduleFile());
        QCOMPARE(fileLines(lists.scheduleFilePath()), (QStringList{"005,1,06:00,14:00"}));
    }
};

// A GUI-less test main, since the lists and files need no widgets.
QTEST_GUILESS_MAIN(TestAccessLists)
#include "tst_access_lists.moc"
