// The access-list transfers against readers that fail: silent, refusing
// every command, answering in pieces, noise in front of every answer, a TCP
// connection dropped and a pseudo-terminal closed part-way. A failure is
// reported as one, with a message the operator can read, and what the log
// says reached a reader is what the reader holds, never more; a list cut
// short is never called complete; every loop ends. The same failures end
// tikora-cli with a non-zero status.
#include "CliProcess.h"
#include "PollFileLines.h"
#include "access/AccessLists.h"
#include "access/AccessTransfers.h"
#include "core/AppContext.h"
#include "core/Settings.h"
#include "link/TextSink.h"
#include "session/ReaderSession.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTest>

using namespace tikora;
using namespace tikora::test;
using readersim::ReaderMode;
using Line = SimRig::Line;

namespace {

enum class Op { People, Schedules, ListBack, ScheduleBack, Purge };
enum class Fault { Silent, Nak, Pieces, Garbage, Drop };

struct Case
{
    Line line = Line::RS232;
    bool allReaders = false;
    Op op = Op::People;
    Fault fault = Fault::Silent;
    int dropAfter = -1; // Drop: commands the reader takes before the line closes
    QString message;    // what the operator is shown (a box or the log; a pattern); "" when it succeeds
};

const QStringList Ids = {"4471", "1010", "1313", "7777"};
const QList<int> ScheduleNumbers = {3, 10, 13};
// Four day lines of three schedules.
const char* const ScheduleFile = "ScheduleNo,Description,TheDay,StartTime,EndTime\r\n"
                                 "003,Early,1,08:00,17:00\r\n"
                                 "003,Early,2,07:00,12:00\r\n"
                                 "010,Night,7,20:00,23:00\r\n"
                                 "013,Short,3,09:00,10:00\r\n";
const QStringList ListBack = {"4471,003", "1010,010", "1313,013", "7777,000"};
const QStringList Schedule3Back = {
    "Monday    08:00--17:00", "Tuesday   07:00--12:00", "Wednesday 00:00--00:00", "Thursday  00:00--00:00",
    "Friday    00:00--00:00", "Saturday  00:00--00:00", "Sunday    00:00--00:00"};

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

// The people and schedule files of the text source, named in the program's settings.
void writeSource(SimRig& rig)
{
    QByteArray people = "ID,FirstName,LastName,ScheduleNo,DepartmentNo\r\n";
    const QStringList schedules = {"003", "010", "013", ""};
    for (qsizetype i = 0; i < Ids.size(); ++i)
        people += Ids.at(i).toLatin1() + ",First,Last," + schedules.at(i).toLatin1() + ",01\r\n";
    const QString emp = rig.home.path() + "/emp.csv";
    const QString sch = rig.home.path() + "/sch.csv";
    writeFile(emp, people);
    writeFile(sch, ScheduleFile);
    rig.home.put(setting::Application, QStringLiteral("TextSourceFile1"), emp);
    rig.home.put(setting::Application, QStringLiteral("TextSourceFile2"), sch);
}

// What the readers hold before the operation: the schedules the people
// need; for a read-back or an erase also the people.
void fillReader(readersim::ReaderState& r, Op op)
{
    if (op == Op::Schedules)
        return;
    for (const int number : ScheduleNumbers)
        r.schedules.insert(number, readersim::Schedule{});
    r.schedules[3][0] = {"0800", "1700"};
    r.schedules[3][1] = {"0700", "1200"};
    if (op == Op::People)
        return;
    for (const QString& line : ListBack)
        r.accessList.append({line.section(',', 0, 0), line.section(',', 1).toInt()});
}

readersim::Faults faultsOf(const Case& c)
{
    readersim::Faults f;
    switch (c.fault) {
    case Fault::Silent:
        f.silent = true;
        break;
    case Fault::Nak:
        f.nakAll = true;
        break;
    case Fault::Pieces:
        if (c.line == Line::Tcp)
            f.splitGapMs = 40;
        break;
    case Fault::Garbage:
        f.garbageBytes = 3;
        break;
    case Fault::Drop:
        f.dropAfterCommands = c.dropAfter;
        break;
    }
    return f;
}

// The rig of a case: RS485 readers at 1 and 2 in the reader list (the
// default reader is 1); the fault on reader 1 or the only reader. Pieces
// on a serial line: 1200 baud, the answers paced at the line's speed.
std::unique_ptr<SimRig> makeRig(const Case& c)
{
    auto rig = std::make_unique<SimRig>(c.line, ReaderMode::STA, QList<int>{1, 2});
    const bool slow = c.fault == Fault::Pieces && c.line != Line::Tcp;
    for (const QString& reader : rig->sim().readerNames())
        rig->sim().modifyReader(reader, [&](readersim::ReaderState& r) {
            fillReader(r, c.op);
            if (slow)
                r.line.baud = 1200;
        });
    if (slow) {
        rig->sim().setPacing(QStringLiteral("line"), true);
        rig->home.put(setting::Communication, QStringLiteral("Settings"), QStringLiteral("1200,n,8,1"));
    }
    writeSource(*rig);
    if (c.line == Line::RS485 && !rig->listReaders({1, 2}))
        return nullptr;
    return rig;
}

void setFault(SimRig& rig, const Case& c)
{
    rig.sim().setFaults(c.line == Line::RS485 ? SimRig::readerName(1) : SimRig::readerName(), faultsOf(c));
}

// The simulated reader a transfer outcome names.
QString simReader(const QString& reader)
{
    static const QRegularExpression address(QStringLiteral("address (\\d+)$"));
    const QRegularExpressionMatch m = address.match(reader);
    return m.hasMatch() ? SimRig::readerName(m.captured(1).toInt()) : SimRig::readerName();
}

int daysHeld(const readersim::ReaderState& r)
{
    int days = 0;
    for (const readersim::Schedule& s : r.schedules)
        for (const readersim::ScheduleDay& d : s)
            days += d != readersim::ScheduleDay{} ? 1 : 0;
    return days;
}

QString opName(Op op)
{
    switch (op) {
    case Op::People:
        return QStringLiteral("upload people");
    case Op::Schedules:
        return QStringLiteral("upload schedules");
    case Op::ListBack:
        return QStringLiteral("read the list");
    case Op::ScheduleBack:
        return QStringLiteral("read schedule 3");
    case Op::Purge:
        return QStringLiteral("purge");
    }
    return {};
}

QString lineName(const Case& c)
{
    switch (c.line) {
    case Line::RS232:
        return QStringLiteral("RS232");
    case Line::RS485:
        return c.allReaders ? QStringLiteral("RS485 all readers") : QStringLiteral("RS485");
    case Line::Tcp:
        return QStringLiteral("TCP/IP");
    }
    return {};
}

void addCase(const QString& fault, const Case& c)
{
    QTest::newRow(qPrintable(lineName(c) + ", " + fault + ", " + opName(c.op))) << c;
}

} // namespace

Q_DECLARE_METATYPE(Case)

class TestListFaults : public QObject
{
    Q_OBJECT
  private slots:
    void transfer_data()
    {
        QTest::addColumn<Case>("c");
        const QString noAnswer = QStringLiteral("Reader did not respond!");
        // Answers in pieces: everything arrives whole.
        for (const Op op : {Op::People, Op::Schedules, Op::ListBack, Op::ScheduleBack, Op::Purge}) {
            addCase("pieces", {Line::RS232, false, op, Fault::Pieces, -1, {}});
            addCase("pieces", {Line::Tcp, false, op, Fault::Pieces, -1, {}});
        }
        addCase("pieces", {Line::RS485, true, Op::People, Fault::Pieces, -1, {}});
        addCase("pieces", {Line::RS485, true, Op::ListBack, Fault::Pieces, -1, {}});

        // A reader that answers nothing.
        addCase("silent", {Line::RS232, false, Op::People, Fault::Silent, -1, noAnswer});
        addCase("silent", {Line::Tcp, false, Op::Schedules, Fault::Silent, -1, noAnswer});
        addCase("silent", {Line::RS232, false, Op::ListBack, Fault::Silent, -1, noAnswer});
        addCase("silent",
                {Line::Tcp, false, Op::ScheduleBack, Fault::Silent, -1, "Unable to retrieve schedule"});
        addCase("silent", {Line::RS232, false, Op::Purge, Fault::Silent, -1, "not confirmed"});
        addCase("silent", {Line::Tcp, false, Op::Purge, Fault::Silent, -1, "not confirmed"});
        // Reader 1 is silent; reader 2 is served all the same.
        addCase("silent", {Line::RS485, true, Op::People, Fault::Silent, -1, noAnswer});
        addCase("silent", {Line::RS485, true, Op::ListBack, Fault::Silent, -1, "Reader did not respond"});
        addCase("silent", {Line::RS485, true, Op::ScheduleBack, Fault::Silent, -1, "did not respond."});
        addCase("silent", {Line::RS485, true, Op::Purge, Fault::Silent, -1, "did not respond."});

        // A reader that refuses every command.
        addCase("NAK", {Line::RS232, false, Op::People, Fault::Nak, -1, "Reader did not recognize command."});
        addCase("NAK",
                {Line::Tcp, false, Op::Schedules, Fault::Nak, -1, "Reader did not acknowledge command."});
        addCase("NAK", {Line::RS232, false, Op::ListBack, Fault::Nak, -1, "Reader did not respond"});
        addCase("NAK", {Line::Tcp, false, Op::ScheduleBack, Fault::Nak, -1, "Unable to retrieve schedule"});
        addCase("NAK", {Line::RS232, false, Op::Purge, Fault::Nak, -1, "not confirmed"});
        addCase("NAK", {Line::RS485, false, Op::People, Fault::Nak, -1, "Reader did not recognize command."});
        addCase("NAK", {Line::RS485, false, Op::ListBack, Fault::Nak, -1, "Reader did not respond"});
        addCase("NAK", {Line::RS485, false, Op::Purge, Fault::Nak, -1, "Reader did not respond."});

        // Noise in front of every answer. Unaddressed answers are taken as
        // they come (the reader holds what the log counts); a schedule with
        // noise is refused rather than read with shifted times; a frame with
        // noise in front is not read as data. (Unaddressed list entries
        // cannot be told from noise at all: no row for them.)
        addCase("garbage", {Line::RS232, false, Op::People, Fault::Garbage, -1, {}});
        addCase("garbage",
                {Line::RS232, false, Op::ScheduleBack, Fault::Garbage, -1, "Unable to retrieve schedule"});
        addCase("garbage", {Line::RS485, false, Op::People, Fault::Garbage, -1, {}});
        addCase("garbage", {Line::RS485, false, Op::ListBack, Fault::Garbage, -1, "Reader did not respond"});
        addCase("garbage",
                {Line::RS485, false, Op::ScheduleBack, Fault::Garbage, -1, "Unable to retrieve schedule"});

        // The connection dropped part-way.
        addCase("dropped", {Line::Tcp, false, Op::People, Fault::Drop, 2, noAnswer});
        addCase("dropped", {Line::Tcp, false, Op::Schedules, Fault::Drop, 0, noAnswer});
        addCase("dropped", {Line::Tcp, false, Op::ListBack, Fault::Drop, 3, noAnswer});
        addCase("dropped",
                {Line::Tcp, false, Op::ScheduleBack, Fault::Drop, 0, "Unable to retrieve schedule"});
        addCase("dropped", {Line::Tcp, false, Op::Purge, Fault::Drop, 0, "not confirmed"});

        // The pseudo-terminal closed part-way (by the reader's side): the
        // exchange under way gets no answer, the ones after it find the port closed.
        // Which of these the operator is shown depends on when the program notices.
        const QString closed = QStringLiteral(
            "Reader did not respond|is no longer available|The communication port is not open");
        addCase("pty closed", {Line::RS232, false, Op::People, Fault::Drop, 2, closed});
        addCase("pty closed", {Line::RS232, false, Op::ListBack, Fault::Drop, 3, closed});
        addCase("pty closed", {Line::RS232, false, Op::Purge, Fault::Drop, 0, closed});
        addCase("pty closed", {Line::RS485, true, Op::Schedules, Fault::Drop, 1, closed});
        addCase("pty closed", {Line::RS485, true, Op::ListBack, Fault::Drop, 2, closed});
        addCase("pty closed",
                {Line::RS485, false, Op::ScheduleBack, Fault::Drop, 0, "Reader did not respond!"});
    }

    void transfer()
    {
        QFETCH(Case, c);
        auto rig = makeRig(c);
        QVERIFY(rig);
        QVERIFY(rig->start(1));
        AppContext& ctx = rig->ctx();
        StringSink term, response;
        AccessLists lists(ctx, term);
        AccessTransfers transfers(rig->session(), lists, term, response);
        transfers.allReaders = c.allReaders;
        if (c.allReaders)
            ctx.CurrentReader.Address = NoAddress;
        setFault(*rig, c);

        const QString out = rig->home.path() + "/out.txt";
        switch (c.op) {
        case Op::People:
            lists.open();
            QVERIFY(lists.loadPeople(0));
            for (qsizetype i = 0; i < lists.people.size(); ++i)
                if (lists.people.at(i).parent < 0)
                    lists.personChecked(int(i), true);
            transfers.uploadPeople(false);
            break;
        case Op::Schedules:
            lists.open();
            lists.schedules.setAll(true);
            transfers.uploadSchedules();
            break;
        case Op::ListBack:
            transfers.ReadListsFromReaders(out);
            break;
        case Op::ScheduleBack:
            transfers.ReadSchedule(3, out);
            break;
        case Op::Purge:
            transfers.PurgeLists();
            break;
        }
        const QString log = term.text() + response.text();
        const QString shown = rig->op().texts().join('\n') + '\n' + log;
        const QString what = c.op == Op::People ? QStringLiteral("lines of the person list")
                                                : QStringLiteral("lines of the schedule list");
        const QStringList served = c.line != Line::RS485 ? QStringList{SimRig::readerName()}
                                   : c.allReaders ? QStringList{SimRig::readerName(1), SimRig::readerName(2)}
                                                  : QStringList{SimRig::readerName(1)};

        // Each reader served has its outcome; the claims match what the reader holds.
        QCOMPARE(transfers.outcomes().size(), served.size());
        QStringList fileExpected;
        bool allWhole = true;
        for (const ReaderTransfer& t : transfers.outcomes()) {
            const QString name = simReader(t.reader);
            QVERIFY(served.contains(name));
            const readersim::ReaderState r = rig->sim().readerState(name);
            allWhole = allWhole && t.complete;
            // Every loop ended after a few commands, not after retrying without end.
            QVERIFY2(rig->sim().commandTexts(name).size() <= 2 * Ids.size() + 2, qPrintable(t.reader));
            switch (c.op) {
            case Op::People:
            case Op::Schedules: {
                const int held = c.op == Op::People ? int(r.accessList.size()) : daysHeld(r);
                QCOMPARE(t.reached, held);
                QCOMPARE(t.complete, held == t.lines);
                if (!t.complete)
                    QVERIFY2(log.contains(QStringLiteral("%1 of %2 %3 reached %4")
                                              .arg(held)
                                              .arg(t.lines)
                                              .arg(what, t.reader)),
                             qPrintable(log));
                break;
            }
            case Op::ListBack:
                QVERIFY(t.reached <= ListBack.size());
                fileExpected += ListBack.mid(0, t.reached);
                QCOMPARE(t.complete, t.reached == ListBack.size() && t.problem.isEmpty());
                if (!t.complete)
                    QVERIFY2(log.contains(QStringLiteral("The list of %1 is not complete: %2 entries read")
                                              .arg(t.reader)
                                              .arg(t.reached)),
                             qPrintable(log));
                break;
            case Op::ScheduleBack:
                if (t.complete)
                    fileExpected += Schedule3Back;
                break;
            case Op::Purge:
                QCOMPARE(t.complete, r.accessList.isEmpty() && r.schedules.isEmpty());
                break;
            }
        }
        if (c.op == Op::ListBack || c.op == Op::ScheduleBack)
            QCOMPARE(fileLines(out), fileExpected);

        if (c.message.isEmpty()) {
            QVERIFY2(transfers.allOk(), qPrintable(shown));
            return;
        }
        QVERIFY2(!transfers.allOk(), qPrintable(shown));
        QVERIFY2(shown.contains(QRegularExpression(c.message)), qPrintable(shown));
    }

    // tikora-cli on the same failures: status 1 and the message on its output.
    void cliStatus_data()
    {
        QTest::addColumn<Case>("c");
        QTest::addColumn<QStringList>("args");
        QTest::newRow("RS232 silent, upload-list")
            << Case{Line::RS232, false, Op::People, Fault::Silent, -1, "Reader did not respond!"}
            << QStringList{"upload-list", "--all"};
        QTest::newRow("TCP/IP NAK, upload-schedules")
            << Case{Line::Tcp, false, Op::Schedules, Fault::Nak, -1, "Reader did not acknowledge command."}
            << QStringList{"upload-schedules", "3", "10", "13"};
        QTest::newRow("RS232 NAK, download-list")
            << Case{Line::RS232, false, Op::ListBack, Fault::Nak, -1, "Reader did not respond"}
            << QStringList{"download-list"};
        QTest::newRow("TCP/IP dropped, download-schedule")
            << Case{Line::Tcp, false, Op::ScheduleBack, Fault::Drop, 0, "Unable to retrieve schedule"}
            << QStringList{"download-schedule", "3"};
        QTest::newRow("RS232 silent, purge-lists")
            << Case{Line::RS232,   false, Op::Purge,
                    Fault::Silent, -1,    "The erase was not confirmed by the reader."}
            << QStringList{"--yes", "purge-lists"};
        QTest::newRow("RS485 pty closed, download-list --all-readers")
            << Case{Line::RS485,
                    true,
                    Op::ListBack,
                    Fault::Drop,
                    2,
                    "Reader did not respond|is no longer available|The communication port is not open"}
            << QStringList{"download-list", "--all-readers"};
    }
    void cliStatus()
    {
        QFETCH(Case, c);
        QFETCH(QStringList, args);
        auto rig = makeRig(c);
        QVERIFY(rig);
        QVERIFY(rig->prepare(1));
        setFault(*rig, c);
        const CliResult run = cli(*rig, args);
        QVERIFY2(run.status == 1, qPrintable(QString::number(run.status) + '\n' + run.out + run.err));
        QVERIFY2((run.out + run.err).contains(QRegularExpression(c.message)), qPrintable(run.out + run.err));
    }
};

QTEST_MAIN(TestListFaults)
#include "tst_list_faults.moc"
