// The poll engine against simulated readers: every row of the dispatch by
// mode and interface, stopping, and the rules that keep polled records safe.
#include "PollFileLines.h"
#include "SimRig.h"
#include "attendance/ClockImport.h"
#include "core/Settings.h"
#include "link/TextSink.h"
#include "polling/PollEngine.h"
#include "polling/PollFile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTest>

using namespace tikora;
using namespace tikora::test;
using readersim::ReaderMode;

namespace {

// The Cancel window as the tests see it; runs `onRecord` for each record.
struct Progress final : PollProgress
{
    // Each label passed to showProgress is kept in call order, so value(0) is the first one the
    // engine showed.
    QStringList labels;
    int shown = 0;
    int hidden = 0;
    // Overwritten with the latest count rather than summed, so it holds the last value the engine
    // reported.
    int arrived = 0;
    // Optional hook, run with the same count as recordsArrived. Tests use it to set StopRequested
    // at a chosen count, synchronously, before the engine reads its next record.
    std::function<void(int)> onRecord;
    void showProgress(const QString& label) override
    {
        labels << label;
        ++shown;
    }
    void recordsArrived(int count) override
    {
        arrived = count;
        if (onRecord)
            onRecord(count);
    }
    // Counted so a test can check the window is closed exactly once per run.
    void hideProgress() override { ++hidden; }
};

// Inserts one row into the Reader table per address, with ID "Reader N" (address 2 gives "Reader
// 2"). An empty list inserts nothing. A failed QVERIFY returns only from this helper, so the
// calling test is marked failed but keeps running.
void addReaderRows(AppContext& ctx, const QList<int>& addresses)
{
    QSqlQuery insert(ctx.SettingsDb.db());
    for (int address : addresses) {
        insert.prepare("INSERT INTO Reader (ID, Address) VALUES (?, ?)");
        insert.addBindValue(QStringLiteral("Reader %1").arg(address));
        insert.addBindValue(address);
        QVERIFY(insert.exec());
    }
}

// Sets StopRequested when a reader has handled its n-th command of `text`.
void stopAfter(SimRig& rig, QObject* context, const QString& reader, const QByteArray& text, int n)
{
    // The counter lives on the heap and is shared by the connected lambda's copies, so it outlasts
    // this function and counts across every signal.
    auto count = std::make_shared<int>(0);
    // The connection is queued, so the flag is set only when the event loop next runs after the
    // n-th command. The engine may handle more commands before it sees the stop, which is why some
    // tests accept a range of counts.
    QObject::connect(
        &rig.sim(), &readersim::Simulator::commandHandled, context,
        [&rig, reader, text, n, count](const QString& who, const QByteArray& command) {
            // The counter only advances on commands that match both the reader and the text. With
            // n = 3, the third matching command sets the flag, and later matches pass n without
            // setting it again.
            if (who == reader && command == text && ++*count == n)
                rig.ctx().StopRequested = true;
        },
        Qt::QueuedConnection);
}

// A stored line is any text without CR or LF, then a comma, a date of three two-digit groups, a
// comma and hh:mm:ss, anchored at both ends. For example, "4711,12/11/26,08:30:15" matches, while
// a line with a trailing CR does not.
const QRegularExpression StoredLine(QStringLiteral(R"(^[^\r\n]+,\d\d/\d\d/\d\d,\d\d:\d\d:\d\d$)"));

} // namespace

// Drives PollEngine against a SimRig that simulates readers on RS232, RS485 or TCP/IP. Each slot
// checks what the engine sends, what it writes to the day's poll file, what it tells the operator
// and what is left in the readers.
class TestPoll : public QObject
{
    Q_OBJECT
  private slots:
    // Poll keeps the records in the reader; Poll & Purge erases them; both
    // append to the day's file.
    void pollThenPollAndPurge_data()
    {
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("all");
        QTest::addColumn<QList<int>>("addresses");
        // An empty address list means an unaddressed line: the rig builds readers 1 and 2, and
        // only the default-named reader gets records.
        QTest::newRow("STA RS232") << int(SimRig::Line::RS232) << int(ReaderMode::STA) << false
                                   << QList<int>{};
        QTest::newRow("STA RS485 selected")
            << int(SimRig::Line::RS485) << int(ReaderMode::STA) << false << QList<int>{2};
        QTest::newRow("STA RS485 all")
            << int(SimRig::Line::RS485) << int(ReaderMode::STA) << true << QList<int>{1, 2, 3};
        QTest::newRow("STA TCP/IP") << int(SimRig::Line::Tcp) << int(ReaderMode::STA) << false
                                    << QList<int>{};
        QTest::newRow("DC RS232") << int(SimRig::Line::RS232) << int(ReaderMode::DC) << false << QList<int>{};
    }

    void pollThenPollAndPurge()
    {
        QFETCH(int, line);
        QFETCH(int, mode);
        QFETCH(bool, all);
        QFETCH(QList<int>, addresses);
        // Without addresses the rig still gets two readers, so the test can show that only the
        // default one is polled.
        SimRig rig(SimRig::Line(line), ReaderMode(mode), addresses.isEmpty() ? QList<int>{1, 2} : addresses);
        // -1 is passed for an unaddressed line. Otherwise the first address is used, except that 1
        // becomes 2, so both RS485 rows start with address 2.
        QVERIFY(rig.start(addresses.isEmpty() ? -1 : addresses.first() == 1 ? 2 : addresses.first()));
        addReaderRows(rig.ctx(), addresses);
        QStringList readers;
        // Picks the readers expected to be polled: the default one, every address when all is set,
        // or address 2 alone, which matches the address passed to start.
        if (addresses.isEmpty())
            readers << SimRig::readerName();
        else if (all)
            for (int a : addresses)
                readers << SimRig::readerName(a);
        else
            readers << SimRig::readerName(2);
        for (const QString& reader : readers)
            QVERIFY(rig.sim().generateRecords(reader, 4));
        // Four records per polled reader. For example, the "STA RS485 all" row expects 12 and
        // every other row expects 4.
        const int expected = 4 * int(readers.size());

        StringSink term, response;
        Progress progress;
        PollEngine engine(rig.session(), term, response, &progress);
        engine.allReaders = all;
        engine.Poll();
        // The engine's own count must equal the lines actually in the file, so nothing counted was
        // lost and nothing extra was written.
        QCOMPARE(engine.recordsWritten(), expected);
        QStringList lines = pollFileLines(rig.ctx());
        QCOMPARE(lines.size(), expected);
        for (const QString& l : lines)
            QVERIFY2(StoredLine.match(l).hasMatch(), qPrintable(l));
        // The end marker is neither a record shown nor one written.
        QVERIFY(!term.text().contains("END"));
        QVERIFY(!lines.join('\n').contains("END"));
        for (const QString& reader : readers)
            QCOMPARE(rig.sim().recordsLeft(reader), 4); // Poll keeps them
        // The first label names the full path: the data folder plus the file name of the fixed day
        // these tests expect.
        QCOMPARE(progress.labels.value(0),
                 "Polling data into file - " + rig.ctx().DataFolder + pollFileName(QDate(2026, 12, 11)));
        // One hide per run, even when three readers are polled.
        QCOMPARE(progress.hidden, 1);
        // Poll leaves the flag set, yet the PollAndPurge below still reads and erases. A flag left
        // over from the last run therefore does not stop the next one.
        QVERIFY(rig.ctx().StopRequested);

        // Queued answer to the confirmation question that PollAndPurge asks.
        rig.op().answer(Button::Yes);
        engine.PollAndPurge();
        // The second run adds to the same day's file. For example, 4 lines become 8, and 12 become
        // 24.
        QCOMPARE(pollFileLines(rig.ctx()).size(), 2 * expected); // the same day appends
        for (const QString& reader : readers)
            QTRY_COMPARE(rig.sim().recordsLeft(reader), 0);
        // The question names the readers to be erased; No is its default.
        QVERIFY2(rig.op().texts().first().startsWith(
                     "WARNING: This command will poll the data and then erase it from the reader memory. "
                     "Continue?\r\nErased: "),
                 qPrintable(rig.op().texts().first()));
        // The first question's default button is No, so accepting it by default erases nothing.
        QCOMPARE(rig.op().transcript.first().message.defaultButton, Button::No);
    }

    void dcBytesOnRs232()
    {
        SimRig rig(SimRig::Line::RS232, ReaderMode::DC);
        QVERIFY(rig.start());
        QVERIFY(rig.sim().generateRecords(SimRig::readerName(), 2));
        StringSink term, response;
        PollEngine engine(rig.session(), term, response);
        rig.op().answer(Button::Yes);
        engine.PollAndPurge();
        // The exact bytes sent are one rewind, three "l" commands for two records (the last one
        // answered by the end of the listing), then one erase. All are unaddressed and end in CR.
        QTRY_COMPARE(rig.received(), QByteArray("lr\rl\rl\rl\rcl\r"));
        QTRY_COMPARE(rig.sim().recordsLeft(SimRig::readerName()), 0);
    }

    void stopDuringAllReadersPollAndPurge()
    {
        SimRig rig(SimRig::Line::RS485, ReaderMode::STA, {1, 2, 3});
        QVERIFY(rig.start(1));
        addReaderRows(rig.ctx(), {1, 2, 3});
        for (int a : {1, 2, 3})
            QVERIFY(rig.sim().generateRecords(SimRig::readerName(a), 6));
        // Reader 2 is stopped at its third "l", mid-listing, so its poll is incomplete.
        stopAfter(rig, this, SimRig::readerName(2), "l", 3);
        StringSink term, response;
        PollEngine engine(rig.session(), term, response);
        engine.allReaders = true;
        rig.op().answer(Button::Yes);
        engine.PollAndPurge();
        QCOMPARE(rig.sim().recordsLeft(SimRig::readerName(1)), 0); // finished: erased
        QCOMPARE(rig.sim().recordsLeft(SimRig::readerName(2)), 6); // stopped: kept
        QCOMPARE(rig.sim().recordsLeft(SimRig::readerName(3)), 6); // never reached
        // No erase command ever reached the stopped reader.
        QVERIFY(!rig.sim().commandTexts(SimRig::readerName(2)).contains("cl"));
        QVERIFY(rig.sim().commandTexts(SimRig::readerName(3)).isEmpty());
        // At least reader 1's six records plus two from reader 2. The queued stop makes the exact
        // number from reader 2 vary.
        QVERIFY(pollFileLines(rig.ctx()).size() >= 6 + 2);
    }

    void silentAndRefusingRs485ReadersAreSkipped()
    {
        SimRig rig(SimRig::Line::RS485, ReaderMode::STA, {1, 2, 3});
        QVERIFY(rig.start(1));
        addReaderRows(rig.ctx(), {1, 2, 3});
        // One reader never answers and another refuses every command. Only reader 3 has records.
        readersim::Faults silent;
        silent.silent = true;
        readersim::Faults refusing;
        refusing.nakAll = true;
        QVERIFY(rig.sim().setFaults(SimRig::readerName(1), silent));
        QVERIFY(rig.sim().setFaults(SimRig::readerName(2), refusing));
        QVERIFY(rig.sim().generateRecords(SimRig::readerName(3), 3));
        StringSink term, response;
        PollEngine engine(rig.session(), term, response);
        engine.allReaders = true;
        engine.Poll();
        // Addresses are printed with three digits. Each reader gets a polling line, a failed
        // reader gets one failure line, and reader 3 adds nothing on success. The whole text must
        // match exactly.
        QCOMPARE(response.text(), QStringLiteral("Polling reader at address 001...\r\n"
                                                 "Reader at address 001 is not responding.\r\n"
                                                 "Polling reader at address 002...\r\n"
                                                 "Reader at address 002 did not acknowledge the command.\r\n"
                                                 "Polling reader at address 003...\r\n"));
        // Only reader 3's three records reach the file.
        QCOMPARE(pollFileLines(rig.ctx()).size(), 3);
    }

    // A row of the reader list whose address no reader can have (stored
    // before addresses were checked) is named where the operator looks: the
    // failure line, the summary and the notice of readers not erased.
    void rowOutsideTheAddressRange()
    {
        SimRig rig(SimRig::Line::RS485, ReaderMode::STA, {1});
        QVERIFY(rig.start(1));
        // Address 200 exists only as a table row and has no simulated reader.
        addReaderRows(rig.ctx(), {1, 200});
        QVERIFY(rig.sim().generateRecords(SimRig::readerName(1), 2));
        StringSink term, response;
        PollEngine engine(rig.session(), term, response);
        engine.allReaders = true;
        rig.op().answer(Button::Yes);
        engine.PollAndPurge();
        // Reader 200 is checked last, so its failure ends the response. The allowed range is from
        // 0 to 126.
        QVERIFY2(response.text().endsWith("Polling reader at address 200...\r\n"
                                          "Reader at address 200 cannot be polled: the address is not from "
                                          "0 to 126.\r\n"),
                 qPrintable(response.text()));
        // There is one outcome per table row, including the row that could not be polled.
        QCOMPARE(engine.outcomes().size(), 2);
        QCOMPARE(outcomeLine(engine.outcomes().at(0)),
                 QStringLiteral("Reader at address 001: 2 records, erased."));
        QCOMPARE(
            outcomeLine(engine.outcomes().at(1)),
            QStringLiteral("Reader at address 200: 0 records, poll not complete, not erased: the address is "
                           "not from 0 to 126."));
        // The final notice names only the reader that was not erased.
        QCOMPARE(rig.op().texts().last(),
                 QStringLiteral(
                     "Reader data was not erased: reader at address 200: the address is not from 0 to 126."));
        QVERIFY(!engine.allReadersOk());
    }

    // An RS485 reader whose first answer to the rewind is noise: the answer is
    // shown, the rewind asked again, and the listing is read whole.
    void noisyRewindIsAskedAgain()
    {
        SimRig rig(SimRig::Line::RS485, ReaderMode::STA, {1});
        QVERIFY(rig.start(1));
        QVERIFY(rig.sim().generateRecords(SimRig::readerName(1), 3));
        // Reader 1 answers the rewind with the given text until the faults are cleared.
        QVERIFY(rig.sim().setFaults(SimRig::readerName(1), {.ackAnswer = "#?!"}));
        QObject::connect(
            &rig.sim(), &readersim::Simulator::commandHandled, this,
            [&rig](const QString&, const QByteArray& command) {
                // Clears the fault after the first rewind is handled. The connection is queued, so
                // the repeated rewind gets a clean answer.
                if (command == "lr")
                    rig.sim().setFaults(SimRig::readerName(1), {});
            },
            Qt::QueuedConnection);
        StringSink term, response;
        PollEngine engine(rig.session(), term, response);
        rig.op().answer(Button::Yes);
        engine.PollAndPurge();
        QVERIFY2(engine.allReadersOk(), qPrintable(response.text()));
        // Exactly two rewinds: the noisy one and the one asked again.
        QCOMPARE(rig.sim().commandTexts(SimRig::readerName(1)).count("lr"), 2);
        QVERIFY2(
            response.text().contains("Reader at address 001 sent an incomplete answer to the rewind (lr)."),
            qPrintable(response.text()));
        QCOMPARE(pollFileLines(rig.ctx()).size(), 3);
        QTRY_COMPARE(rig.sim().recordsLeft(SimRig::readerName(1)), 0);
    }

    void purgeButton_data()
    {
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("STA RS232 unaddressed")
            << int(SimRig::Line::RS232) << int(ReaderMode::STA) << QByteArray("cl\r");
        QTest::newRow("STA RS485 framed") << int(SimRig::Line::RS485) << int(ReaderMode::STA)
                                          << QByteArray("\x82\x02"
                                                        "cl\x03");
        QTest::newRow("DC RS232") << int(SimRig::Line::RS232) << int(ReaderMode::DC) << QByteArray("cl\r");
        // DC readers hear the erase unaddressed, also on a chain where a
        // reader is selected.
        QTest::newRow("DC RS485 unaddressed")
            << int(SimRig::Line::RS485) << int(ReaderMode::DC) << QByteArray("cl\r");
        // On TCP/IP the erase ends in CR LF instead of CR.
        QTest::newRow("STA TCP/IP") << int(SimRig::Line::Tcp) << int(ReaderMode::STA) << QByteArray("cl\r\n");
    }

    void purgeButton()
    {
        QFETCH(int, line);
        QFETCH(int, mode);
        QFETCH(QByteArray, sent);
        SimRig rig{SimRig::Line(line), ReaderMode(mode)};
        // Address 2 is selected, so the framed RS485 row carries that selection.
        QVERIFY(rig.start(2));
        StringSink term, response;
        PollEngine engine(rig.session(), term, response);
        rig.op().answer(Button::No);
        engine.Purge();
        // Answering No must send nothing. qWaitFor returns false when 300 ms pass with nothing
        // received.
        QVERIFY(!QTest::qWaitFor([&] { return !rig.received().isEmpty(); }, 300));
        rig.op().answer(Button::Yes);
        engine.Purge();
        // Answering Yes must send exactly the expected bytes within 5 s.
        QVERIFY(QTest::qWaitFor([&] { return rig.received() == sent; }, 5000));
        // An erase alone creates no poll file for the day.
        QVERIFY(!QFile::exists(rig.ctx().DataFolder + pollFileName(QDate(2026, 12, 11))));
    }

    // J readers on all readers: one question per address per cycle until Stop;
    // a silent reader is reported each time, NUL answers are not shown but
    // still acknowledged.
    void jAllReadersCycle()
    {
        SimRig rig(SimRig::Line::RS485, ReaderMode::J, {1, 2, 3});
        QVERIFY(rig.start(1));
        addReaderRows(rig.ctx(), {1, 2, 3});
        readersim::Faults silent;
        silent.silent = true;
        // Reader 2 never answers and reader 3 has one swipe waiting. Reader 1 stops the cycle
        // after its third question.
        QVERIFY(rig.sim().setFaults(SimRig::readerName(2), silent));
        QVERIFY(rig.sim().swipe(SimRig::readerName(3), "4711"));
        stopAfter(rig, this, SimRig::readerName(1), "?", 3);
        StringSink term, response;
        PollEngine engine(rig.session(), term, response);
        engine.allReaders = true;
        engine.Poll();
        // Reader 1 is asked exactly three times. Reader 3 comes after it in each cycle, so the
        // queued stop lets it be asked either two or three times.
        const int asked1 = rig.sim().commandTexts(SimRig::readerName(1)).count("?");
        const int asked3 = rig.sim().commandTexts(SimRig::readerName(3)).count("?");
        QCOMPARE(asked1, 3);
        QVERIFY(asked3 == 2 || asked3 == 3);
        QVERIFY(response.text().count("Reader at address 002 is not responding.") >= 2);
        // J records are stored with a four-digit year.
        QCOMPARE(pollFileLines(rig.ctx()), QStringList{"4711,12/11/2026,08:30:15"});
        QCOMPARE(term.text().count("4711"), 1);
        // NUL answers never reach the terminal text.
        QVERIFY(!term.text().contains(QChar(0)));
        // Every answer, NUL included, gets its acknowledgement.
        QCOMPARE(rig.sim().missedAcks(SimRig::readerName(1)), 0); // NUL answers acknowledged too
        QStringList summary;
        for (const ReaderPollOutcome& o : engine.outcomes())
            summary << outcomeLine(o);
        // The silent reader appears as incomplete. Readers 1 and 3 report their counts, with
        // "record" singular for 1.
        QCOMPARE(summary,
                 QStringList({"Reader at address 001: 0 records.",
                              "Reader at address 002: 0 records, poll not complete: the reader did not "
                              "respond.",
                              "Reader at address 003: 1 record."}));
    }

    // A J reader with nothing waiting answers a NUL, in a frame or bare, or a
    // bare ACK: nothing is shown or written, and the answer is acknowledged.
    void jNothingWaitingOnRs485_data()
    {
        QTest::addColumn<QByteArray>("idle");
        // The row name says which answer each value stands for. The empty value is the framed NUL
        // row.
        QTest::newRow("framed NUL") << QByteArray();
        QTest::newRow("bare NUL") << QByteArray(1, '\0');
        QTest::newRow("bare ACK") << QByteArray(1, '\x06');
    }

    void jNothingWaitingOnRs485()
    {
        QFETCH(QByteArray, idle);
        SimRig rig(SimRig::Line::RS485, ReaderMode::J, {1});
        QVERIFY(rig.start(1));
        QVERIFY(rig.sim().modifyReader(SimRig::readerName(1),
                                       [&](readersim::ReaderState& s) { s.jIdleAnswer = idle; }));
        // Stops after the third question, but the queued stop allows more questions before the
        // engine notices.
        stopAfter(rig, this, SimRig::readerName(1), "?", 3);
        StringSink term, response;
        PollEngine engine(rig.session(), term, response);
        engine.Poll();
        const int asked = int(rig.sim().commandTexts(SimRig::readerName(1)).count("?"));
        QVERIFY(asked >= 3);
        // Each question adds only its polling line, whatever the idle answer, so the text is that
        // line repeated once per question.
        QCOMPARE(response.text(), QStringLiteral("Polling reader at address 001...\r\n").repeated(asked));
        QVERIFY(term.text().isEmpty());
        // The engine sends one ACK byte (0x06) per answer received, so the count of those bytes
        // must reach the number of questions.
        QVERIFY(QTest::qWaitFor([&] { return rig.received().count('\x06') == asked; }, 3000));
        QCOMPARE(rig.sim().missedAcks(SimRig::readerName(1)), 0);
        QVERIFY(pollFileLines(rig.ctx()).isEmpty());
        // Idle answers count as a good poll.
        QVERIFY(engine.allReadersOk());
    }

    void jSelectedReaderOnRs232()
    {
        SimRig rig(SimRig::Line::RS232, ReaderMode::J);
        QVERIFY(rig.start());
        QVERIFY(rig.sim().swipe(SimRig::readerName(), "1001"));
        QVERIFY(rig.sim().swipe(SimRig::readerName(), "1002"));
        StringSink term, response;
        Progress progress;
        // The stop is set synchronously inside recordsArrived, at the second record, so both
        // swipes are written before the engine checks the flag.
        progress.onRecord = [&](int n) {
            if (n == 2)
                rig.ctx().StopRequested = true;
        };
        PollEngine engine(rig.session(), term, response, &progress);
        engine.Poll();
        QCOMPARE(pollFileLines(rig.ctx()),
                 QStringList({"1001,12/11/2026,08:30:15", "1002,12/11/2026,08:30:15"}));
        QVERIFY(rig.received().startsWith("?\r")); // no address byte on RS232
    }

    void listeningVariants_data()
    {
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("mode");
        QTest::newRow("SA serial") << int(SimRig::Line::RS232) << int(ReaderMode::SA);
        QTest::newRow("SA TCP/IP") << int(SimRig::Line::Tcp) << int(ReaderMode::SA);
        QTest::newRow("J TCP/IP") << int(SimRig::Line::Tcp) << int(ReaderMode::J);
    }

    void listeningVariants()
    {
        QFETCH(int, line);
        QFETCH(int, mode);
        SimRig rig{SimRig::Line(line), ReaderMode(mode)};
        QVERIFY(rig.start());
        rig.ctx().CommSettings.PollDelay = 10;
        QVERIFY(rig.sim().generateRecords(SimRig::readerName(), 3));
        StringSink term, response;
        Progress progress;
        progress.onRecord = [&](int n) {
            if (n == 3)
                rig.ctx().StopRequested = true;
        };
        PollEngine engine(rig.session(), term, response, &progress);
        // These listening variants offer no erase.
        QVERIFY(!engine.purgeAvailable());
        engine.Poll();
        const QStringList lines = pollFileLines(rig.ctx());
        QCOMPARE(lines.size(), 3);
        for (const QString& l : lines)
            QVERIFY2(!l.contains('\r') && !l.contains('\n') && !l.isEmpty(), qPrintable(l));
        // The poll took every record, so none are left in the reader even though no erase was
        // asked.
        QCOMPARE(rig.sim().recordsLeft(SimRig::readerName()), 0);
    }

    // Nothing polled is lost: without a poll file the reader is not erased.
    void noEraseWithoutPollFile()
    {
        SimRig rig(SimRig::Line::RS232, ReaderMode::STA);
        QVERIFY(rig.start());
        QVERIFY(
            QDir().mkpath(rig.ctx().DataFolder + pollFileName(QDate(2026, 12, 11)))); // a folder: cannot open
        QVERIFY(rig.sim().generateRecords(SimRig::readerName(), 3));
        StringSink term, response;
        Progress progress;
        PollEngine engine(rig.session(), term, response, &progress);
        rig.op().answer(Button::Yes);
        engine.PollAndPurge();
        // When the file cannot be opened, the label has no path.
        QCOMPARE(progress.labels.value(0), QStringLiteral("Polling data... "));
        // All three records stay in the reader and no erase is sent.
        QCOMPARE(rig.sim().recordsLeft(SimRig::readerName()), 3);
        QVERIFY(!rig.received().contains("cl"));
        QCOMPARE(rig.op().texts().last(),
                 "Reader data was not erased: a record could not be written to the poll file.");
        QCOMPARE(engine.outcomes().size(), 1);
        // The single outcome records that the reader was not erased.
        QCOMPARE(engine.outcomes().first().erase, ReaderPollOutcome::Erase::NotErased);
    }

    // A write that fails and is cancelled closes the file: no erase either.
    void noEraseAfterCancelledWrite()
    {
        // /dev/full is a Linux device on which writes fail for lack of space. Without it, the case
        // is skipped.
        if (!QFile::exists("/dev/full"))
            QSKIP("needs /dev/full");
        SimRig rig(SimRig::Line::RS232, ReaderMode::STA);
        QVERIFY(rig.start());
        // A symbolic link at the day's path makes every write to the poll file fail.
        QVERIFY(QFile::link("/dev/full", rig.ctx().DataFolder + pollFileName(QDate(2026, 12, 11))));
        QVERIFY(rig.sim().generateRecords(SimRig::readerName(), 3));
        StringSink term, response;
        PollEngine engine(rig.session(), term, response);
        // Answers are queued in the order the questions come.
        rig.op().answer(Button::Yes);    // Poll & Purge
        rig.op().answer(Button::Retry);  // the write fails again
        rig.op().answer(Button::Cancel); // give up: the file closes
        engine.PollAndPurge();
        QCOMPARE(rig.sim().recordsLeft(SimRig::readerName()), 3);
        QVERIFY(!rig.received().contains("cl"));
        const QStringList texts = rig.op().texts();
        QCOMPARE(
            texts.last(),
            QStringLiteral("Reader data was not erased: a record could not be written to the poll file."));
        // The second question is the write-failure one, and it offers only Retry and Cancel.
        QCOMPARE(rig.op().transcript.at(1).message.buttons, Buttons(Button::Retry | Button::Cancel));
    }

    // The poll engine says when its file is to be imported; its caller
    // converts it into Clock.txt and imports it.
    void pollReportsTheFileToImport()
    {
        SimRig rig(SimRig::Line::RS232, ReaderMode::STA);
        // Sets the Data Source setting before start, so the context is built with it.
        rig.home.put(setting::Application, "Data Source", DataSourcePelto);
        QVERIFY(rig.start());
        // Two records, each with an I/O letter.
        QVERIFY(rig.sim().addRecords(SimRig::readerName(),
                                     {{"000123", QDateTime(QDate(2026, 12, 10), QTime(7, 58, 12)), 'I'},
                                      {"000124", QDateTime(QDate(2026, 12, 10), QTime(16, 2, 0)), 'O'}}));
        StringSink term, response;
        PollEngine engine(rig.session(), term, response);
        engine.Poll();
        QVERIFY(engine.importDue());
        // Poll only flags the import. It does not make Clock.txt itself.
        QVERIFY(!QFile::exists(rig.ctx().DataFolder + "Clock.txt"));
        // Conversion reads the path the engine reports for the file it wrote.
        QVERIFY(ConvertPollFile(rig.ctx(), engine.PollFilePath));
        QFile clock(rig.ctx().DataFolder + "Clock.txt");
        QVERIFY(clock.open(QIODevice::ReadOnly));
        // Each record becomes id, date with a two-digit year, and time, ending in CR LF. The I/O
        // letter is not carried over.
        QCOMPARE(clock.readAll(), QByteArray("000123,12/10/26,07:58:12\r\n000124,12/10/26,16:02:00\r\n"));
        // An erase afterwards reads nothing, so nothing is imported again.
        rig.op().answer(Button::Yes);
        engine.Purge();
        // After the erase read nothing, no import is due.
        QVERIFY(!engine.importDue());
    }
};

// Runs the slots under a QCoreApplication with no GUI. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestPoll)
#include "tst_poll.moc"
