// Polls against readers that are slow, split or merge their answers, hold
// odd card data, or misbehave: every line in the poll file is a whole and
// right record, and a reader is erased only after its whole listing.
#include "PollFileLines.h"
#include "SimRig.h"
#include "core/Settings.h"
#include "link/TextSink.h"
#include "polling/PollEngine.h"
#include "polling/PollFile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTest>

#include <algorithm>
#include <span>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#endif

using namespace tikora;
using namespace tikora::test;
using readersim::Faults;
using readersim::ReaderMode;

Q_DECLARE_METATYPE(readersim::Faults)

namespace {

QDateTime at(int hour, int minute, int second)
{
    return QDateTime(QDate(2026, 12, 10), QTime(hour, minute, second));
}

// Card data that a careless reader of answers gets wrong: END inside the
// data, a comma, quotes, blanks, Latin-1 letters.
QList<readersim::Record> oddRecords()
{
    return {{"SENDAI7", at(7, 58, 12), 'I'},
            {"LEGEND9", at(7, 59, 1), 'I'},
            {"4711", at(16, 2, 0), 'O'},
            {QString::fromUtf8("A,B \"Ø\" 12"), at(16, 30, 45), 'O'},
            {"END", at(17, 0, 0), 'O'}};
}

// The poll lines the records must give (American dates).
QStringList expectedLines(const QList<readersim::Record>& records)
{
    QStringList lines;
    for (const readersim::Record& r : records)
        lines << r.data + r.time.toString(",MM/dd/yy,HH:mm:ss");
    return lines;
}

struct Setup
{
    SimRig::Line line = SimRig::Line::RS485;
    int baud = 9600;
    bool pacing = false;
    // The program's defaults unless a row says otherwise.
    int pollDelay = 100;
    int pollTimeOut = 100;
    int machineSpeed = 5;
    Faults faults;
    readersim::Dialect dialect;
};

struct DialectRow
{
    const char* name;
    readersim::Dialect dialect;
};

// The line ends readers use for their listings: after the text on an
// unaddressed line or the network, inside the frame on RS485.
const DialectRow unframedDialects[] = {{"no line end", {.recordEnd = readersim::LineEnd::None}},
                                       {"CR", {.recordEnd = readersim::LineEnd::CR}},
                                       {"CR LF", {.recordEnd = readersim::LineEnd::CRLF}}};
const DialectRow framedDialects[] = {{"CR in the frame", {.frameEnd = readersim::LineEnd::CR}},
                                     {"LF in the frame", {.frameEnd = readersim::LineEnd::LF}},
                                     {"CR LF in the frame", {.frameEnd = readersim::LineEnd::CRLF}}};

// Every row of `rows` again under each dialect of its line. Answers without a
// line end are whole only by the quiet after them: such a reader cannot
// pause inside an answer or send two at once, so those rows are left out.
template <typename Row> void acrossDialects(const QList<std::pair<QByteArray, Setup>>& rows, Row row)
{
    for (const auto& [name, setup] : rows) {
        row(name, setup);
        const bool framed = setup.line == SimRig::Line::RS485;
        for (const DialectRow& d : framed ? std::span(framedDialects) : std::span(unframedDialects)) {
            if (d.dialect.recordEnd == readersim::LineEnd::None &&
                (setup.faults.splitGapMs > 0 || setup.faults.recordsPerAnswer > 1))
                continue;
            Setup s = setup;
            s.dialect = d.dialect;
            row(name + ", " + d.name, s);
        }
    }
}

Setup on(SimRig::Line line, Faults faults = {})
{
    Setup s;
    s.line = line;
    s.faults = faults;
    return s;
}

// The reader's answers leave at the line's speed.
Setup paced(SimRig::Line line, int baud)
{
    Setup s = on(line);
    s.baud = baud;
    s.pacing = true;
    return s;
}

// What the demo sets: no pause before reading, none after sending.
Setup withoutPauses(SimRig::Line line)
{
    Setup s = paced(line, 9600);
    s.pollDelay = 0;
    s.machineSpeed = 0;
    return s;
}

// A rig with one reader holding `records`, its line at `baud`, ready to poll.
std::unique_ptr<SimRig> makeRig(const Setup& s, const QList<readersim::Record>& records)
{
    auto rig = std::make_unique<SimRig>(s.line, ReaderMode::STA, QList<int>{2});
    const QString reader = s.line == SimRig::Line::RS485 ? SimRig::readerName(2) : SimRig::readerName();
    rig->sim().modifyReader(reader, [&](readersim::ReaderState& r) {
        r.line.baud = s.baud;
        r.records = records;
        r.dialect = s.dialect;
    });
    if (s.line != SimRig::Line::Tcp) {
        rig->sim().setPacing(QStringLiteral("line"), s.pacing);
        rig->home.put(setting::Communication, QStringLiteral("Settings"),
                      QStringLiteral("%1,n,8,1").arg(s.baud));
    }
    if (!rig->start(2))
        return nullptr;
    rig->ctx().CommSettings.PollDelay = qint16(s.pollDelay);
    rig->ctx().CommSettings.PollTimeOut = qint16(s.pollTimeOut);
    rig->ctx().CommSettings.MachineSpeed = qint16(s.machineSpeed);
    rig->sim().setFaults(reader, s.faults);
    return rig;
}

QString onlyReader(const SimRig& rig)
{
    return rig.line() == SimRig::Line::RS485 ? SimRig::readerName(2) : SimRig::readerName();
}

} // namespace

Q_DECLARE_METATYPE(Setup)

class TestPollHostile : public QObject
{
    Q_OBJECT
  private slots:
    void wholeListingIsKeptThenErased_data()
    {
        QTest::addColumn<Setup>("setup");
        using L = SimRig::Line;
        const QList<std::pair<QByteArray, Setup>> rows = {
            {"RS485 300 baud paced", paced(L::RS485, 300)},
            {"RS485 1200 baud paced", paced(L::RS485, 1200)},
            {"RS485 2400 baud paced", paced(L::RS485, 2400)},
            {"RS232 1200 baud paced", paced(L::RS232, 1200)},
            {"RS232 2400 baud paced", paced(L::RS232, 2400)},
            {"RS485 9600 without pauses", withoutPauses(L::RS485)},
            {"RS232 9600 without pauses", withoutPauses(L::RS232)},
            {"RS485 answers in halves", on(L::RS485, {.splitGapMs = 150})},
            {"RS232 answers in halves", on(L::RS232, {.splitGapMs = 150})},
            {"TCP", on(L::Tcp)},
            {"TCP answers in two segments", on(L::Tcp, {.splitGapMs = 150})},
            {"TCP two records in a segment", on(L::Tcp, {.recordsPerAnswer = 2})},
            {"TCP three records in a segment", on(L::Tcp, {.recordsPerAnswer = 3})},
            {"RS232 records merged", on(L::RS232, {.recordsPerAnswer = 2})},
            {"TCP merged and split", on(L::Tcp, {.splitGapMs = 100, .recordsPerAnswer = 2})},
            // The rewind's ACK comes in whatever form holds it.
            {"RS485 rewind confirmed by a bare ACK", on(L::RS485, {.ackAnswer = "\x06"})},
            {"RS485 noise around the rewind's ACK", on(L::RS485, {.ackAnswer = "#\x02\x06\x03!"})},
        };
        acrossDialects(rows, [](const QByteArray& name, const Setup& s) { QTest::newRow(name) << s; });
    }

    void wholeListingIsKeptThenErased()
    {
        QFETCH(Setup, setup);
        const QList<readersim::Record> records = oddRecords();
        auto rig = makeRig(setup, records);
        QVERIFY(rig);
        StringSink term, response;
        PollEngine engine(rig->session(), term, response);
        rig->op().answer(Button::Yes);
        engine.PollAndPurge();
        QCOMPARE(pollFileLines(rig->ctx()), expectedLines(records));
        QTRY_COMPARE(rig->sim().recordsLeft(onlyReader(*rig)), 0);
        QVERIFY2(engine.allReadersOk(), qPrintable(response.text()));
        QCOMPARE(engine.outcomes().first().records, int(records.size()));
        QVERIFY(!rig->op().texts().join('\n').contains("not erased"));
    }

    // Readers whose listing never completes: nothing of their answers is a
    // punch, they keep their records, the operator is told, and it ends soon.
    void brokenListingIsNotErased_data()
    {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QString>("why");
        for (SimRig::Line line : {SimRig::Line::RS232, SimRig::Line::RS485, SimRig::Line::Tcp}) {
            const QByteArray where = line == SimRig::Line::RS232   ? "RS232 "
                                     : line == SimRig::Line::RS485 ? "RS485 "
                                                                   : "TCP ";
            const QList<std::pair<QByteArray, Setup>> rows = {
                {where + "NAK to everything", on(line, {.nakAll = true})},
                {where + "silent", on(line, {.silent = true})},
                {where + "noise before every answer", on(line, {.garbageBytes = 5})},
                {where + "stops mid-record", on(line, {.cutAfterBytes = 9})},
                {where + "floods", on(line, {.floodBytes = 300000})},
            };
            const char* whys[] = {"the reader did not acknowledge the command",
                                  "the reader is not responding", "not a record", "incomplete", "too long"};
            acrossDialects(rows, [&](const QByteArray& name, const Setup& s) {
                const auto at = std::find_if(rows.begin(), rows.end(),
                                             [&](const auto& r) { return name.startsWith(r.first); });
                QTest::newRow(name) << s << QString::fromLatin1(whys[at - rows.begin()]);
            });
        }
        QTest::newRow("RS485 rewind answered by noise")
            << on(SimRig::Line::RS485, {.ackAnswer = "#?!"})
            << QStringLiteral("the reader sent an incomplete answer to the rewind (lr)");
    }

    void brokenListingIsNotErased()
    {
        QFETCH(Setup, setup);
        QFETCH(QString, why);
        const QList<readersim::Record> records = oddRecords();
        auto rig = makeRig(setup, records);
        QVERIFY(rig);
        StringSink term, response;
        PollEngine engine(rig->session(), term, response);
        rig->op().answer(Button::Yes);
        QElapsedTimer clock;
        clock.start();
        engine.PollAndPurge();
        QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
        const QString problem = engine.outcomes().value(0).problem;
        QVERIFY2(problem.contains(why), qPrintable(problem));

        QCOMPARE(rig->sim().recordsLeft(onlyReader(*rig)), int(records.size()));
        QVERIFY(!rig->sim().commandTexts(onlyReader(*rig)).contains("cl"));
        QVERIFY(!engine.allReadersOk());
        QVERIFY(rig->op().texts().last().startsWith("Reader data was not erased: "));
        // Whatever reached the file is a whole, right record; noise never does.
        const QStringList lines = pollFileLines(rig->ctx());
        const QStringList expected = expectedLines(records);
        QVERIFY(lines.size() <= expected.size());
        QCOMPARE(lines, expected.mid(0, lines.size()));
        QVERIFY(!term.text().contains("Command Not Acknowledged!"));
        // Each retry is told once, with its number: no line repeats.
        const QStringList told = response.text().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(QSet<QString>(told.begin(), told.end()).size(), told.size());
    }

    // A write that fails part-way leaves no half line; the next poll starts
    // on a line of its own and keeps every record whole.
    void failedWriteThenSecondPoll()
    {
#ifndef Q_OS_UNIX
        QSKIP("needs a file size limit");
#else
        const QList<readersim::Record> records = oddRecords();
        auto rig = makeRig(withoutPauses(SimRig::Line::RS232), records);
        QVERIFY(rig);
        const QString path = rig->ctx().DataFolder + pollFileName(rig->ctx().clock.now().date());
        {
            // A day's file that already ends inside a line (a run killed while writing).
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("1234,12/09/26,07:03:39\r\n9507,01/2");
        }
        StringSink term, response;
        PollEngine engine(rig->session(), term, response);

        // Room for the old text and about two records: the disk is "full" then.
        rlimit before{};
        QVERIFY(getrlimit(RLIMIT_FSIZE, &before) == 0);
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = before;
        small.rlim_cur = 120;
        QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
        rig->op().answer(Button::Yes);    // Poll & Purge
        rig->op().answer(Button::Retry);  // the write fails again
        rig->op().answer(Button::Cancel); // give up: the file closes
        engine.PollAndPurge();
        QVERIFY(setrlimit(RLIMIT_FSIZE, &before) == 0);
        std::signal(SIGXFSZ, previousHandler);
        // The question says why the write failed, in the system's words.
        const QString asked = rig->op().texts().join('\n');
        QVERIFY2(asked.contains(QString::fromLocal8Bit(strerror(EFBIG))), qPrintable(asked));

        QCOMPARE(rig->sim().recordsLeft(SimRig::readerName()), int(records.size()));
        QStringList lines = pollFileLines(rig->ctx());
        QVERIFY(lines.size() >= 2);
        QCOMPARE(lines.mid(0, 2), QStringList({"1234,12/09/26,07:03:39", "9507,01/2"}));
        QCOMPARE(lines.mid(2), expectedLines(records).mid(0, lines.size() - 2));

        rig->op().answer(Button::Yes);
        engine.PollAndPurge();
        QVERIFY2(engine.allReadersOk(), qPrintable(response.text() + engine.outcomes().value(0).problem));
        QTRY_COMPARE(rig->sim().recordsLeft(SimRig::readerName()), 0);
        const QStringList after = pollFileLines(rig->ctx());
        QCOMPARE(after.mid(0, lines.size()), lines);
        QCOMPARE(after.mid(lines.size()), expectedLines(records));
#endif
    }
};

QTEST_GUILESS_MAIN(TestPollHostile)
#include "tst_poll_hostile.moc"
