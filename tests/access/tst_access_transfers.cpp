// The access-list transfers against the reader simulator: people and
// schedules written into readers on RS232, RS485 (one reader and all) and
// TCP/IP, read back, erased; stopped and failing transfers.
#include "PollFileLines.h"
#include "SimRig.h"
#include "access/AccessLists.h"
#include "access/AccessTransfers.h"
#include "attendance/Companion.h"
#include "attendance/ProductSettings.h"
#include "core/AppContext.h"
#include "core/CompanionDatabase.h"
#include "core/Settings.h"
#include "core/Wait.h"
#include "link/TextSink.h"
#include "session/ReaderSession.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTest>

using namespace tikora;
using namespace tikora::test;
using readersim::ReaderMode;

namespace {

// Which data source makeRig fills: the text files written by setTextSource, or a companion
// database of one of the two products built by setCompanionSource.
enum class Source { Text, Pelto, Gardo };

// One row of a data-driven test. Rows fill the fields in declaration order, so Setup{L::RS485,
// true} sets only the line and allReaders and keeps the other defaults. Reordering the fields
// would silently change every row.
struct Setup
{
    // Serial or network link of the rig. On Tcp the pacing flag and the serial settings string are
    // not applied.
    SimRig::Line line = SimRig::Line::RS232;
    // Walk every reader in the Reader table; it only changes which readers are served on RS485
    // (see servedReaders).
    bool allReaders = false;
    Source source = Source::Text;
    // Given to every simulated reader and, on serial lines, written into the communication setting
    // as "<baud>,n,8,1", so both ends agree.
    int baud = 9600;
    // Simulator pacing on the serial line; makeRig ignores it for TCP/IP.
    bool pacing = false;
    // When positive, set as a reader fault after the rig starts; zero leaves the readers without
    // this fault.
    int splitGapMs = 0;
    readersim::Dialect dialect = {}; // how the readers end their list entries
};

// The people and schedules every source holds: schedules whose numbers are
// control characters in a list entry (3 ETX, 10 LF, 13 CR), one person
// without a schedule, and a person whose ID no reader can take.
const QList<std::pair<QString, QString>> People = {
    {"4471", "3"}, {"1010", "010"}, {"1313", "013"}, {"7777", ""}};
// One schedule day as both sources store it. The day is 1 to 7 for Monday to Sunday, matching
// Schedule3Back, where day 1 is Monday and day 2 is Tuesday. Times are HH:MM; the companion tables
// get ":00" appended.
struct Day
{
    const char* schedule;
    int day;
    const char* start;
    const char* end;
};
// Schedule 003 has days 1 and 2, 010 has day 7, and 013 has day 3. Four rows in all, so a schedule
// upload sends 4 lines, as silentReader expects.
const Day Days[] = {{"003", 1, "08:00", "17:00"},
                    {"003", 2, "00:05", "12:00"},
                    {"010", 7, "00:00", "23:59"},
                    {"013", 3, "09:00", "10:00"}};
// With a grace period of 10 minutes.
const QStringList ListBack = {"4471,003", "1010,010", "1313,013", "7777,000"};
// What ReadSchedule(3) should give after the 10-minute grace. Monday 08:00–17:00 widens to
// 07:50–17:10. Tuesday 00:05 minus 10 wraps to 23:55 while the end becomes 12:10. The five days
// schedule 3 lacks come back as 00:00--00:00.
const QStringList Schedule3Back = {
    "Monday    07:50--17:10", "Tuesday   23:55--12:10", "Wednesday 00:00--00:00", "Thursday  00:00--00:00",
    "Friday    00:00--00:00", "Saturday  00:00--00:00", "Sunday    00:00--00:00"};

// On open failure QVERIFY records the failure and returns from this helper only; the caller
// carries on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

void setTextSource(AppContext& ctx, const QString& folder)
{
    // UTF-8 byte order mark, header row and CR LF line ends, so the reader of the text source has
    // to cope with all three.
    QByteArray emp = "\xEF\xBB\xBFID,FirstName,LastName,ScheduleNo,DepartmentNo\r\n";
    for (const auto& [id, schedule] : People)
        emp += id.toLatin1() + ",\"First\",Last," + schedule.toLatin1() + ",01\r\n";
    // A sixth row, in the text source only, whose quoted ID holds a comma. The upload must leave
    // it out and name it ("the ID holds a comma"). That is why a person upload still counts 4
    // lines, not 5.
    emp += "\"12,34\",Comma,Person,003,01\r\n";
    QByteArray sch = "ScheduleNo,Description,TheDay,StartTime,EndTime\r\n";
    for (const Day& d : Days)
        sch += QByteArray(d.schedule) + ",\"Shift, " + d.schedule + "\"," + QByteArray::number(d.day) + "," +
               d.start + "," + d.end + "\r\n";
    writeFile(folder + "/emp.csv", emp);
    writeFile(folder + "/sch.csv", sch);
    ctx.AppSettings.DataSource = DataSourceText;
    ctx.TextFileSettings.TextSourceFile = {folder + "/emp.csv", folder + "/sch.csv", QString()};
    // Grace of 10 minutes, which the expected ListBack and Schedule3Back times are computed from.
    ctx.AttendanceSettings.GraceP = 10;
}

// Builds a companion database for the product, selects it as the data source, stores GraceP=10 in
// its product settings, and fills it with the same people and schedule days as the text files.
// createCompanionDatabase signals success with a false value, hence the negation.
void setCompanionSource(AppContext& ctx, const QString& folder, Product product)
{
    const QString path = folder + "/companion.db";
    QVERIFY(!createCompanionDatabase(ctx, path, product, false));
    ctx.AppSettings.DataSource = product == Product::Pelto ? DataSourcePelto : DataSourceGardo;
    ctx.DatabaseSettings.DataFile = path;
    QVERIFY(OpenCompanionDatabase(ctx));
    const QString productPath = product == Product::Pelto ? PeltoProductPath : GardoProductPath;
    const QString section = product == Product::Pelto ? PeltoSection : GardoSection;
    QVERIFY(WriteProductSetting(ctx, productPath, section, QStringLiteral("GraceP"), QStringLiteral("10")));
    QSqlQuery q(CompanionDb(ctx));
    // Prepares one statement, binds the values positionally in the given order, and runs it. On
    // failure the SQL is printed, and only the lambda returns.
    const auto exec = [&q](const QString& sql, const QVariantList& values) {
        QVERIFY(q.prepare(sql));
        for (const QVariant& v : values)
            q.addBindValue(v);
        QVERIFY2(q.exec(), qPrintable(sql));
    };
    // The per-day rows go to "Schedule Days" for Pelto and to "Schedule" for Gardo. For Pelto,
    // "Schedule" is instead the table of schedule headers.
    const QString dayTable =
        product == Product::Pelto ? QStringLiteral("\"Schedule Days\"") : QStringLiteral("\"Schedule\"");
    for (const Day& d : Days)
        exec(
            QStringLiteral("INSERT INTO %1 (\"ScheduleNo\", \"TheDay\", \"StartTime\", \"EndTime\") "
                           "VALUES (?, ?, ?, ?)")
                .arg(dayTable),
            {QLatin1String(d.schedule), d.day, QLatin1String(d.start) + ":00", QLatin1String(d.end) + ":00"});
    // Pelto holds one header row per schedule number and one Employee row per person. The empty
    // schedule becomes SQL NULL, and the trailing true fills the last column.
    if (product == Product::Pelto) {
        for (const char* s : {"003", "010", "013"})
            exec(QStringLiteral("INSERT INTO \"Schedule\" VALUES (?, ?)"),
                 {QLatin1String(s), QStringLiteral("x")});
        for (const auto& [id, schedule] : People)
            exec(QStringLiteral("INSERT INTO \"Employee\" VALUES (?, 'First', 'Last', ?, '01', ?)"),
                 {id, schedule.isEmpty() ? QVariant() : QVariant(schedule), true});
    } else {
        // Gardo has no schedule column on the person: each scheduled person gets a group "G<id>"
        // carrying the schedule, plus a membership row. 7777 gets neither, so it reaches the
        // reader as schedule 000.
        for (const auto& [id, schedule] : People) {
            exec(QStringLiteral("INSERT INTO \"Members\" VALUES (?, 'First', 'Last', ?)"), {id, true});
            if (schedule.isEmpty())
                continue;
            exec(QStringLiteral("INSERT INTO \"Groups\" VALUES (?, ?, ?)"),
                 {"G" + id, "Group " + id, schedule});
            exec(QStringLiteral("INSERT INTO \"MembGroup\" VALUES (?, ?)"), {id, "G" + id});
        }
    }
    CloseCompanionDatabase(ctx);
}

// A rig with the readers of the setup in the directory (and one row whose
// address is unreadable), the data source filled.
std::unique_ptr<SimRig> makeRig(const Setup& s)
{
    // Simulated readers 1 and 2 in STA mode. Baud and dialect are set on every reader before the
    // rig starts.
    auto rig = std::make_unique<SimRig>(s.line, ReaderMode::STA, QList<int>{1, 2});
    for (const QString& reader : rig->sim().readerNames())
        rig->sim().modifyReader(reader, [&](readersim::ReaderState& r) {
            r.line.baud = s.baud;
            r.dialect = s.dialect;
        });
    // Pacing and the serial line settings only make sense on RS232 and RS485, so TCP/IP skips
    // both.
    if (s.line != SimRig::Line::Tcp) {
        rig->sim().setPacing(QStringLiteral("line"), s.pacing);
        rig->home.put(setting::Communication, QStringLiteral("Settings"),
                      QStringLiteral("%1,n,8,1").arg(s.baud));
    }
    // A failed start or a failed Reader insert yields nullptr, which each test checks with
    // QVERIFY(rig).
    if (!rig->start(2))
        return nullptr;
    // The split-gap fault goes on every reader only after start, with all other fault fields left
    // at their defaults.
    if (s.splitGapMs > 0) {
        readersim::Faults f;
        f.splitGapMs = s.splitGapMs;
        for (const QString& reader : rig->sim().readerNames())
            rig->sim().setFaults(reader, f);
    }
    AppContext& ctx = rig->ctx();
    // Three Reader rows: addresses 1 and 2, and "Lost" with a NULL address. The all-readers walk
    // must skip and name that row; purge's expected text quotes it as "" against the range 0-126.
    QSqlQuery q(ctx.SettingsDb.db());
    for (const auto& [id, address] :
         {std::pair<const char*, QVariant>{"Door one", 1}, {"Door two", 2}, {"Lost", QVariant()}}) {
        q.prepare(QStringLiteral("INSERT INTO \"Reader\" VALUES (?, ?)"));
        q.addBindValue(QLatin1String(id));
        q.addBindValue(address);
        if (!q.exec())
            return nullptr;
    }
    // The source files or companion database live under the rig's home, in a "source" folder
    // created here.
    const QString folder = rig->home.path() + "/source";
    QDir().mkpath(folder);
    switch (s.source) {
    case Source::Text:
        setTextSource(ctx, folder);
        break;
    case Source::Pelto:
        setCompanionSource(ctx, folder, Product::Pelto);
        break;
    case Source::Gardo:
        setCompanionSource(ctx, folder, Product::Gardo);
        break;
    }
    return rig;
}

// The readers a transfer of the setup serves.
QStringList servedReaders(const Setup& s)
{
    // TCP/IP and RS232 serve the single reader. RS485 serves reader 2 alone (the tests expect "at
    // address 2"), or readers 1 and 2 when walking all readers.
    if (s.line != SimRig::Line::RS485)
        return {SimRig::readerName()};
    return s.allReaders ? QStringList{SimRig::readerName(1), SimRig::readerName(2)}
                        : QStringList{SimRig::readerName(2)};
}

// Checks only the entries whose parent is negative, one call per such row.
void checkAllPeople(AccessLists& lists)
{
    for (qsizetype i = 0; i < lists.people.size(); ++i)
        if (lists.people.at(i).parent < 0)
            lists.personChecked(int(i), true);
}

// Stops the transfer after `after` lines, as the Stop button does.
class StopAfter final : public TransferProgress
{
  public:
    StopAfter(AppContext& ctx, int after) : m_ctx(ctx), m_after(after) {}
    // Labels are kept in call order. roundTrip expects exactly two, the second naming
    // DldEmployees.txt.
    void showProgress(const QString& label) override
    {
        labels << label;
        shown = true;
    }
    // Sets the context's StopRequested once the reported count reaches m_after. With m_after 0 it
    // never stops and only records.
    void linesDone(int count) override
    {
        if (m_after > 0 && count >= m_after)
            m_ctx.StopRequested = true;
    }
    // roundTrip asserts shown is false after the upload, so hideProgress must come after the last
    // showProgress.
    void hideProgress() override { shown = false; }
    QStringList labels;
    bool shown = false;

  private:
    AppContext& m_ctx;
    int m_after;
};

} // namespace

// Lets QTest::addColumn<Setup> and QFETCH(Setup, …) carry the struct in test data.
Q_DECLARE_METATYPE(Setup)

class TestAccessTransfers : public QObject
{
    Q_OBJECT
  private slots:
    // Upload the people with their schedules, then read the list and a
    // schedule back: the same IDs, schedule numbers and day times.
    void roundTrip_data()
    {
        QTest::addColumn<Setup>("setup");
        using L = SimRig::Line;
        QTest::newRow("RS232, text files") << Setup{L::RS232, false, Source::Text};
        QTest::newRow("RS232 1200 baud paced, Pelto") << Setup{L::RS232, false, Source::Pelto, 1200, true};
        QTest::newRow("RS485 one reader, Gardo") << Setup{L::RS485, false, Source::Gardo};
        QTest::newRow("RS485 all readers 1200 baud paced, text files")
            << Setup{L::RS485, true, Source::Text, 1200, true};
        QTest::newRow("TCP/IP, Pelto") << Setup{L::Tcp, false, Source::Pelto};
        // TCP/IP with a 40 ms split-gap fault on each reader, at the default 9600 baud without
        // pacing.
        QTest::newRow("TCP/IP split segments, Gardo") << Setup{L::Tcp, false, Source::Gardo, 9600, false, 40};
        // Readers that end their entries their own way; schedules 10 and 13
        // are line-end bytes themselves.
        using readersim::LineEnd;
        // Designated initializers set one dialect field and leave the others default, here
        // recordEnd. The loop below varies frameEnd instead.
        QTest::newRow("RS232 entries without a line end")
            << Setup{L::RS232, false, Source::Text, 9600, false, 0, {.recordEnd = LineEnd::None}};
        QTest::newRow("RS232 1200 baud paced, entries end in CR LF")
            << Setup{L::RS232, false, Source::Text, 1200, true, 0, {.recordEnd = LineEnd::CRLF}};
        QTest::newRow("RS232 split, entries end in CR LF")
            << Setup{L::RS232, false, Source::Text, 9600, false, 150, {.recordEnd = LineEnd::CRLF}};
        QTest::newRow("TCP/IP entries without a line end")
            << Setup{L::Tcp, false, Source::Text, 9600, false, 0, {.recordEnd = LineEnd::None}};
        for (const auto& [name, end] :
             {std::pair{"CR", LineEnd::CR}, {"LF", LineEnd::LF}, {"CR LF", LineEnd::CRLF}})
            QTest::addRow("RS485 all readers, %s inside the frame", name)
                << Setup{L::RS485, true, Source::Text, 9600, false, 0, {.frameEnd = end}};
    }
    // Uploads the checked people with their schedules, inspects the simulator state of each served
    // reader, then reads the whole list and schedule 3 back into files. Each phase clears the
    // terminal log before checking its own messages.
    void roundTrip()
    {
        QFETCH(Setup, setup);
        auto rig = makeRig(setup);
        QVERIFY(rig);
        AppContext& ctx = rig->ctx();
        StringSink term, response;
        AccessLists lists(ctx, term);
        lists.open();
        QVERIFY(lists.loadPeople(0));
        checkAllPeople(lists);
        // Zero means this progress object never requests a stop; it only records labels and
        // visibility.
        StopAfter progress(ctx, 0);
        AccessTransfers transfers(rig->session(), lists, term, response, &progress);
        transfers.allReaders = setup.allReaders;
        // The walk frames for the list's addresses, whatever the current reader is.
        if (setup.allReaders)
            ctx.CurrentReader.Address = NoAddress;

        rig->op().answer(Button::Ok); // upload the schedules first
        transfers.uploadPeople();
        QVERIFY2(transfers.allOk(), qPrintable(term.text()));
        QVERIFY(!progress.shown);
        QCOMPARE(progress.labels.size(), 2);
        QVERIFY(progress.labels.at(1).startsWith(QStringLiteral("Transmitting File - ")));
        QVERIFY(progress.labels.at(1).endsWith(QStringLiteral("DldEmployees.txt")));

        // The simulator's list is formatted as "card,schedule" with the schedule zero-padded to 3
        // digits, so 7777 with no schedule shows as 000. At index 6 (Sunday), schedule 10 keeps
        // its end at 2359 instead of wrapping past midnight the way Tuesday's start does.
        for (const QString& reader : servedReaders(setup)) {
            const readersim::ReaderState state = rig->sim().readerState(reader);
            QStringList cards;
            for (const readersim::AccessEntry& e : state.accessList)
                cards << QStringLiteral("%1,%2").arg(e.cardId).arg(e.schedule, 3, 10, QLatin1Char('0'));
            QCOMPARE(cards, ListBack);
            QCOMPARE(state.schedules.keys(), (QList<int>{3, 10, 13}));
            QCOMPARE(state.schedules.value(3).at(1).start, QStringLiteral("2355"));
            QCOMPARE(state.schedules.value(10).at(6).end, QStringLiteral("2359"));
        }
        if (setup.line == SimRig::Line::RS485 && setup.allReaders) {
            // The row without an address is skipped and named; nothing goes to address 0.
            QVERIFY(term.text().contains(QStringLiteral("Reader Lost skipped")));
            QVERIFY(!rig->received().contains(char(0x80)));
            QVERIFY(term.text().contains(QStringLiteral("Downloading schedule data to address 1\r\n")));
            QVERIFY(term.text().contains(QStringLiteral("Uploading member data to address 2\r\n")));
        }
        QVERIFY(!rig->received().contains("AC00312")); // the ID with a comma never goes, not even half
        if (setup.source == Source::Text)
            QVERIFY(term.text().contains(
                QStringLiteral("Not uploaded: 12,34,Comma Person - the ID holds a comma")));
        // Log lines name the schedule padded to 3 digits before the ID. The schedule line carries
        // the grace-adjusted times, 23:55 and 12:10.
        QVERIFY(term.text().contains(QStringLiteral("003,4471 - ID Added\r\n")));
        QVERIFY(term.text().contains(QStringLiteral("003,2,23:55,12:10 - Schedule Added\r\n")));

        // The list back, into a file.
        term.clear();
        const QString out = rig->home.path() + "/list.txt";
        // Every served reader's list is written to the one file, one after another; hence the
        // expected content is ListBack repeated per reader.
        transfers.ReadListsFromReaders(out);
        QVERIFY2(transfers.allOk(), qPrintable(term.text()));
        QVERIFY(transfers.EndOfList);
        QStringList expected;
        for (int i = 0; i < servedReaders(setup).size(); ++i)
            expected << ListBack;
        QCOMPARE(fileLines(out), expected);
        // END is shown where the line is not addressed.
        QCOMPARE(term.text().contains(QStringLiteral("END\r\n")), setup.line != SimRig::Line::RS485);

        // Schedule 3 back.
        term.clear();
        const QString sch = rig->home.path() + "/schedule.txt";
        transfers.ReadSchedule(3, sch);
        QVERIFY2(transfers.allOk(), qPrintable(term.text()));
        expected.clear();
        for (int i = 0; i < servedReaders(setup).size(); ++i)
            expected << Schedule3Back;
        QCOMPARE(fileLines(sch), expected);
        // Only RS485 headings name the address.
        QVERIFY(term.text().contains(setup.line == SimRig::Line::RS485
                                         ? QStringLiteral("Schedule# 003 at address 2\r\n")
                                         : QStringLiteral("Schedule# 003\r\n")));
    }

    // Stopped part-way: the log says how many lines reached each reader,
    // readers after the stop included.
    void stoppedUpload_data()
    {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QStringList>("lines");
        // Stopping after 2 lines: the single reader reports 2 of 4. In the walk, the stop also
        // covers address 002, which is reported with 0 lines rather than omitted.
        QTest::newRow("RS232") << Setup{SimRig::Line::RS232}
                               << QStringList{
                                      "2 of 4 lines of the person list reached the reader (stopped)."};
        QTest::newRow("RS485 all readers")
            << Setup{SimRig::Line::RS485, true}
            << QStringList{"2 of 4 lines of the person list reached the reader at address 001 (stopped).",
                           "0 of 4 lines of the person list reached the reader at address 002 (stopped)."};
    }
    void stoppedUpload()
    {
        QFETCH(Setup, setup);
        QFETCH(QStringList, lines);
        auto rig = makeRig(setup);
        QVERIFY(rig);
        AppContext& ctx = rig->ctx();
        StringSink term, response;
        AccessLists lists(ctx, term);
        lists.open();
        QVERIFY(lists.loadPeople(0));
        checkAllPeople(lists);
        StopAfter progress(ctx, 2);
        AccessTransfers transfers(rig->session(), lists, term, response, &progress);
        transfers.allReaders = setup.allReaders;
        // The same call as in refusedLines, where the reader refuses the scheduled people. So the
        // two lines that went before the stop leave the reader's list empty.
        transfers.uploadPeople(false);
        QVERIFY(!transfers.allOk());
        for (const QString& line : lines)
            QVERIFY2(term.text().contains(line), qPrintable(term.text()));
        // The flag set by StopAfter is still set after the transfer returns.
        QVERIFY(ctx.StopRequested);
        QCOMPARE(rig->sim().readerState(servedReaders(setup).front()).accessList.size(),
                 0); // no schedules: "S"
    }

    // People whose schedules the reader does not hold: it refuses them, and
    // the upload says so and fails (the command line's exit status).
    void refusedLines()
    {
        auto rig = makeRig(Setup{SimRig::Line::RS232});
        QVERIFY(rig);
        AppContext& ctx = rig->ctx();
        StringSink term, response;
        AccessLists lists(ctx, term);
        lists.open();
        QVERIFY(lists.loadPeople(0));
        checkAllPeople(lists);
        AccessTransfers transfers(rig->session(), lists, term, response);
        // Three of the four people name schedules 3, 10 and 13, which this reader was never given,
        // so they are refused. Only 7777 without a schedule is kept, and allOk turns false.
        transfers.uploadPeople(false);
        QVERIFY(!transfers.allOk());
        QVERIFY2(term.text().contains(QStringLiteral(
                     "4 of 4 lines of the person list reached the reader (3 refused by the reader).")),
                 qPrintable(term.text()));
        QVERIFY(term.text().contains(QStringLiteral("003,4471 - Invalid Schedule\r\n")));
        const auto held = rig->sim().readerState(SimRig::readerName()).accessList;
        QCOMPARE(held.size(), 1); // the person without a schedule
        QCOMPARE(held.front().cardId, QStringLiteral("7777"));
    }

    // A port that does not open is reported, also for the walk over the
    // reader list, and nothing is counted as transferred.
    void portThatDoesNotOpen_data()
    {
        QTest::addColumn<Setup>("setup");
        QTest::newRow("RS232") << Setup{SimRig::Line::RS232};
        QTest::newRow("RS485, all readers") << Setup{SimRig::Line::RS485, true};
    }
    void portThatDoesNotOpen()
    {
        QFETCH(Setup, setup);
        auto rig = makeRig(setup);
        QVERIFY(rig);
        AppContext& ctx = rig->ctx();
        // Close the open port and clear the recorded traffic, so that received() afterwards shows
        // only what this transfer sends. Then point the port's device at a path that does not
        // exist.
        QVERIFY(rig->session().ClosePort());
        rig->sim().clearTraffic(rig->trafficName());
        PutSetting(ctx, setting::Communication, setting::portDeviceField(ctx.CommSettings.Port),
                   rig->home.path() + "/no-such-tty");
        StringSink term, response;
        AccessLists lists(ctx, term);
        lists.open();
        lists.schedules.setAll(true);
        AccessTransfers transfers(rig->session(), lists, term, response);
        transfers.allReaders = setup.allReaders;
        transfers.uploadSchedules();
        QVERIFY(!transfers.allOk());
        // A port that never opens records no per-reader outcomes at all, not even failed ones.
        QVERIFY(transfers.outcomes().isEmpty());
        const QStringList shown = rig->op().texts();
        QVERIFY2(!shown.isEmpty() &&
                     shown.last().startsWith(QStringLiteral("Unable to open the communication port.")),
                 qPrintable(shown.join('|')));
        QVERIFY(rig->received().isEmpty());
    }

    // A reader that stops answering: the message, and how far it got.
    void silentReader()
    {
        auto rig = makeRig(Setup{SimRig::Line::Tcp});
        QVERIFY(rig);
        AppContext& ctx = rig->ctx();
        StringSink term, response;
        AccessLists lists(ctx, term);
        lists.open();
        lists.schedules.setAll(true);
        readersim::Faults f;
        // The reader stops answering after two commands, so two of the four schedule-day lines get
        // through before the "no answer" report.
        f.dropAfterCommands = 2;
        rig->sim().setFaults(SimRig::readerName(), f);
        AccessTransfers transfers(rig->session(), lists, term, response);
        transfers.uploadSchedules();
        QVERIFY(!transfers.allOk());
        QVERIFY(rig->op().texts().contains(QStringLiteral("Reader did not respond!")));
        QVERIFY2(term.text().contains(QStringLiteral(
                     "2 of 4 lines of the schedule list reached the network reader (no answer).")),
                 qPrintable(term.text()));
    }

    void scheduleNumberInput_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("sent");
        // Numbers 1 to 100 are accepted and sent zero-padded to 3 digits with a trailing CR. 0,
        // 101 and text send nothing and show "Invalid Schedule#.".
        QTest::newRow("7") << "7" << QByteArray("SR007\r");
        QTest::newRow("100") << "100" << QByteArray("SR100\r");
        QTest::newRow("0") << "0" << QByteArray();
        QTest::newRow("101") << "101" << QByteArray();
        QTest::newRow("text") << "abc" << QByteArray();
    }
    // The operator answers are queued first: no output file, then the typed number.
    // downloadSchedule consumes them in that order.
    void scheduleNumberInput()
    {
        QFETCH(QString, typed);
        QFETCH(QByteArray, sent);
        auto rig = makeRig(Setup{SimRig::Line::RS232});
        QVERIFY(rig);
        StringSink term, response;
        AccessLists lists(rig->ctx(), term);
        AccessTransfers transfers(rig->session(), lists, term, response);
        rig->op().answerFile(QString()); // no output file
        rig->op().answerText(typed);
        transfers.downloadSchedule();
        QCOMPARE(rig->received(), sent);
        QCOMPARE(rig->op().texts().contains(QStringLiteral("Invalid Schedule#.")), sent.isEmpty());
    }

    // A silent reader asked for a schedule: addressed readers get a line in
    // the response box (kept in the log too, as the box is cleared at the
    // end); an unaddressed one gets the heading and the message.
    void silentScheduleReader_data()
    {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QString>("responded");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QStringList>("messages");
        const QStringList unable{QStringLiteral("Unable to retrieve schedule. Try again.")};
        QTest::newRow("RS232") << Setup{SimRig::Line::RS232} << ""
                               << "Schedule# 001\r\n"
                               << unable;
        QTest::newRow("TCP/IP") << Setup{SimRig::Line::Tcp} << ""
                                << "Schedule# 001\r\n"
                                << unable;
        QTest::newRow("RS485 selected reader") << Setup{SimRig::Line::RS485} << "Reader did not respond!\r\n"
                                               << "" << QStringList{};
        QTest::newRow("RS485 all readers")
            << Setup{SimRig::Line::RS485, true}
            << "Reader at address 001 did not respond.\r\nReader at address 002 did not respond.\r\n"
            << "" << QStringList{};
    }
    void silentScheduleReader()
    {
        QFETCH(Setup, setup);
        QFETCH(QString, responded);
        QFETCH(QString, heading);
        QFETCH(QStringList, messages);
        auto rig = makeRig(setup);
        QVERIFY(rig);
        for (const QString& reader : rig->sim().readerNames())
            rig->sim().setFaults(reader, {.silent = true});
        // The response box as the operator sees it during the read-out.
        struct Watched final : TextSink
        {
            QString seen;
            QString now;
            QString text() const override { return now; }
            qsizetype length() const override { return now.size(); }
            void append(const QString& text) override { now += text, seen += text; }
            void removeFirst(qsizetype count) override { now.remove(0, count); }
            void clear() override { now.clear(); }
        } response;
        StringSink term;
        AccessLists lists(rig->ctx(), term);
        AccessTransfers transfers(rig->session(), lists, term, response);
        transfers.allReaders = setup.allReaders;
        // An empty path asks for no output file.
        transfers.ReadSchedule(1, QString());
        QVERIFY(!transfers.allOk());
        QCOMPARE(response.seen, responded);
        // An empty heading means RS485: nothing starting "Schedule#" may reach the log. Otherwise
        // the log must start with the heading.
        if (heading.isEmpty())
            QVERIFY2(!term.text().contains(QStringLiteral("Schedule#")), qPrintable(term.text()));
        else
            QVERIFY2(term.text().startsWith(heading), qPrintable(term.text()));
        QCOMPARE(rig->op().texts(), messages);
    }

    void purge_data()
    {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QString>("response");
        QTest::newRow("RS232: no confirmation") << Setup{SimRig::Line::RS232} << "";
        QTest::newRow("TCP/IP: no confirmation") << Setup{SimRig::Line::Tcp} << "";
        // Serial and TCP/IP show no confirmation text in the response box. RS485 confirms once for
        // one reader, or per address after naming the skipped row.
        QTest::newRow("RS485 one reader") << Setup{SimRig::Line::RS485} << "List erased!";
        QTest::newRow("RS485 all readers")
            << Setup{SimRig::Line::RS485, true}
            << "Reader Lost skipped: its address \"\" is not a reader address (0-126)\r\n"
               "List Erased at address 001\r\nList Erased at address 002\r\n";
    }
    void purge()
    {
        QFETCH(Setup, setup);
        QFETCH(QString, response);
        auto rig = makeRig(setup);
        QVERIFY(rig);
        // Each reader is seeded with an entry, so an empty list afterwards proves it was erased.
        for (const QString& reader : rig->sim().readerNames())
            rig->sim().modifyReader(reader, [](readersim::ReaderState& r) {
                r.accessList.append({"55", 0});
            });
        StringSink term, resp;
        AccessLists lists(rig->ctx(), term);
        AccessTransfers transfers(rig->session(), lists, term, resp);
        transfers.allReaders = setup.allReaders;

        // A cancelled warning must send nothing at all, and the warning must be the last operator
        // message.
        rig->op().answer(Button::Cancel);
        transfers.purge();
        QVERIFY(rig->received().isEmpty());
        QVERIFY(
            rig->op().texts().back().startsWith(QStringLiteral("WARNING: This command will erase exiting")));

        rig->op().answer(Button::Ok);
        transfers.purge();
        // Polls up to 3000 ms until the last served reader's list is empty; reader 2 on an RS485
        // walk.
        QVERIFY(pumpUntil(
            [&] { return rig->sim().readerState(servedReaders(setup).back()).accessList.isEmpty(); }, 3000));
        QCOMPARE(resp.text(), response);
        // Purge reports only in the response box and writes nothing to the terminal log.
        QVERIFY(term.text().isEmpty());
    }
};

// QTEST_MAIN supplies main(). The moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestAccessTransfers)
#include "tst_access_transfers.moc"
