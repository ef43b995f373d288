// The answers of the access-list transfers: whole list entries out of a byte
// stream, entries taken by position, the short answers and the schedule lines.
#include "core/ControlChars.h"
#include "link/AnswerAssembler.h"
#include "protocol/AccessAnswers.h"

#include <QTest>

using namespace tikora;

namespace {

// One-byte arrays, so frames can be built by joining them with + to other byte arrays.
const QByteArray STX(1, ctl::STX);
const QByteArray ETX(1, ctl::ETX);

// An ID followed by one raw byte holding the schedule number; entry("  4471", 12) is the six ID
// bytes then the byte 12, not the text "12".
QByteArray entry(const char* id, int schedule)
{
    return QByteArray(id) + char(schedule);
}

} // namespace

class TestAccessAnswers : public QObject
{
    Q_OBJECT
  private slots:
    // An entry's schedule byte may be the end byte of its line: the entry is
    // not ended on it.
    void wholeEntries_data()
    {
        // Chooses AnswerEnd::Framed (STX ... ETX) or AnswerEnd::Line for the shape.
        QTest::addColumn<bool>("framed");
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<QByteArray>("whole"); // "" when it waits for more or for quiet
        QTest::addColumn<QByteArray>("afterQuiet");
        using L = QList<QByteArray>;
        QTest::newRow("frame, schedule 12")
            << true << L{STX + entry("  4471", 12) + ETX} << STX + entry("  4471", 12) + ETX << QByteArray();
        // ETX is ASCII 3, so with schedule 3 the first ETX after the ID is the schedule byte and
        // only the second one closes the frame, even when it arrives in a separate piece.
        QTest::newRow("frame, schedule 3 in pieces")
            << true << L{STX + "  4471" + ETX, ETX} << STX + "  4471" + ETX + ETX << QByteArray();
        // Only one ETX has arrived, which can only be the schedule byte, so scan must report
        // Partial and a quiet take returns the buffer.
        QTest::newRow("frame, schedule 3 not yet all here")
            << true << L{STX + "  4471" + ETX} << QByteArray() << STX + "  4471" + ETX;
        QTest::newRow("frame, END") << true << L{STX + "END" + ETX} << STX + "END" + ETX << QByteArray();
        QTest::newRow("frame, schedule 3 then CR LF inside")
            << true << L{STX + "  4471" + ETX + "\r", "\n" + ETX} << STX + "  4471" + ETX + "\r\n" + ETX
            << QByteArray();
        QTest::newRow("frame, schedule 3 then LF inside")
            << true << L{STX + "  4471" + ETX + "\n" + ETX} << STX + "  4471" + ETX + "\n" + ETX
            << QByteArray();
        QTest::newRow("frame, schedule 12 then CR inside")
            << true << L{STX + entry("  4471", 12) + "\r" + ETX} << STX + entry("  4471", 12) + "\r" + ETX
            << QByteArray();
        // Schedule 13 is the CR byte, so the first CR belongs to the entry and the second ends the
        // line.
        QTest::newRow("line, schedule 13")
            << false << L{"  4471\r", "\r"} << QByteArray("  4471\r\r") << QByteArray();
        // The LF after the line end is not part of the answer, yet the buffer is empty afterwards,
        // so it is dropped together with the answer.
        QTest::newRow("network line, schedule 13")
            << false << L{"  4471\r\r\n"} << QByteArray("  4471\r\r") << QByteArray();
        QTest::newRow("network line, schedule 65 ('A')")
            << false << L{"  4471A\r", "\n"} << QByteArray("  4471A\r") << QByteArray();
        // Schedule 10 is the LF byte; it is read as the schedule, not as a line end.
        QTest::newRow("line, schedule 10")
            << false << L{entry("  4471", 10) + "\r"} << entry("  4471", 10) + "\r" << QByteArray();
        QTest::newRow("line, END") << false << L{"END\r"} << QByteArray("END\r") << QByteArray();
        // With nothing after the CR, the assembler reports Partial; only a take after quiet yields
        // these bytes.
        QTest::newRow("line, printable schedule, nothing after")
            << false << L{"  44714\r"} << QByteArray() << QByteArray("  44714\r");
    }
    void wholeEntries()
    {
        QFETCH(bool, framed);
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(QByteArray, whole);
        QFETCH(QByteArray, afterQuiet);
        // Both framings use the same entry shape, and only the end rule changes.
        const AnswerShape shape = AnswerShape::entry(framed ? AnswerEnd::Framed : AnswerEnd::Line, 4);
        AnswerAssembler a;
        for (const QByteArray& p : pieces)
            a.feed(p);
        // An empty expected whole marks the rows that must stay incomplete.
        if (!whole.isEmpty()) {
            QCOMPARE(a.scan(shape), AnswerAssembler::Scan::Whole);
            QCOMPARE(a.take(shape), whole);
            // A whole answer removes everything it used, including trailing line-end bytes, from
            // the buffer.
            QVERIFY(a.isEmpty());
        } else {
            QCOMPARE(a.scan(shape), AnswerAssembler::Scan::Partial);
            // The true argument asks for what is buffered after quiet, which here is expected to
            // be the whole unfinished answer.
            QCOMPARE(a.take(shape, true), afterQuiet);
        }
    }

    // The record is taken by position: the final byte is the schedule,
    // whatever its value, on every line and with every line end the reader
    // uses (which its END shows).
    void listEntries_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("framed");
        QTest::addColumn<QByteArray>("lineEnd");
        QTest::addColumn<QString>("line"); // "END", "-" for no entry
        // The schedules include bytes that also mean something on the link: 2 and 3 (STX, ETX), 8
        // (backspace), 10 and 13 (LF, CR), 65 ('A') and 200, above ASCII.
        const int schedules[] = {0, 2, 3, 6, 8, 10, 12, 13, 65, 200};
        for (int s : schedules) {
            // The ID loses its leading spaces and the schedule is padded to three digits, so s = 6
            // gives "4471,006" and s = 200 gives "4471,200".
            const QString expected = QStringLiteral("4471,%1").arg(s, 3, 10, QLatin1Char('0'));
            for (const QByteArray& end :
                 {QByteArray(), QByteArray("\r"), QByteArray("\n"), QByteArray("\r\n")}) {
                // Percent-encoding keeps row names printable, so a CR LF end is shown as "%0D%0A".
                const QByteArray shown = end.toPercentEncoding();
                // lineEnd is the end the reader's END showed, which readListEntry strips before
                // taking the last byte as the schedule.
                QTest::addRow("framed %d, %s inside", s, shown.constData())
                    << STX + entry("  4471", s) + end + ETX << true << end << expected;
            }
            QTest::addRow("serial %d", s)
                << entry("  4471", s) + "\r" << false << QByteArray("\r") << expected;
            // A serial entry with no line end at all still yields the same line.
            QTest::addRow("serial %d, no line end", s)
                << entry("  4471", s) << false << QByteArray() << expected;
        }
        // The backspace erases the X before it, and the leading spaces are trimmed, leaving ID
        // 4471 with schedule 7.
        QTest::newRow("backspace in the ID")
            << STX + "  44X\b71" + char(7) + ETX << true << QByteArray() << "4471,007";
        QTest::newRow("END framed") << STX + "END" + ETX << true << QByteArray() << "END";
        QTest::newRow("END framed with CR LF") << STX + "END\r\n" + ETX << true << QByteArray() << "END";
        QTest::newRow("END on a line") << QByteArray("END\r") << false << QByteArray("\r") << "END";
        // An ID made only of spaces gives no entry.
        QTest::newRow("only spaces and a schedule")
            << QByteArray("    \x05\r") << false << QByteArray("\r") << "-";
        // A stray byte before STX and no closing ETX make the frame unreadable.
        QTest::newRow("a broken frame")
            << QByteArray("x") + STX + "  4471\x05" << true << QByteArray() << "-";
        // The reader's END promised a CR before ETX, and this frame has none, so it is refused
        // rather than read with a different end.
        QTest::newRow("not the END's line end")
            << STX + "  4471\x05" + ETX << true << QByteArray("\r") << "-";
    }
    void listEntries()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, framed);
        QFETCH(QByteArray, lineEnd);
        QFETCH(QString, line);
        const ListEntry e = readListEntry(answer, framed, lineEnd);
        // Maps the result to one string so that the entry, END and nothing cases can share one
        // column.
        const QString got = e.kind == ListEntry::End     ? QStringLiteral("END")
                            : e.kind == ListEntry::Entry ? e.line()
                                                         : QStringLiteral("-");
        QCOMPARE(got, line);
    }

    // END tells the line end a reader puts after its entries.
    void endLineEnd_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("framed");
        QTest::addColumn<QByteArray>("lineEnd"); // "-": not END
        QTest::newRow("frame") << STX + "END" + ETX << true << QByteArray();
        QTest::newRow("frame with CR") << STX + "END\r" + ETX << true << QByteArray("\r");
        QTest::newRow("frame with LF") << STX + "END\n" + ETX << true << QByteArray("\n");
        QTest::newRow("frame with CR LF") << STX + "END\r\n" + ETX << true << QByteArray("\r\n");
        QTest::newRow("line with CR") << QByteArray("END\r") << false << QByteArray("\r");
        QTest::newRow("line without") << QByteArray("END") << false << QByteArray();
        // "ENDS" followed by a schedule byte is an entry, not END, so no line end is returned.
        QTest::newRow("an entry") << STX + "ENDS\x05" + ETX << true << QByteArray("-");
        // Without STX and ETX, a framed END is not recognised.
        QTest::newRow("END in a broken frame") << QByteArray("END") << true << QByteArray("-");
    }
    void endLineEnd()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, framed);
        QFETCH(QByteArray, lineEnd);
        const auto got = listEndLineEnd(answer, framed);
        // value_or turns "not END" into "-" so it can be compared with the column.
        QCOMPARE(got.value_or("-"), lineEnd);
    }

    void shortAnswers_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("framed");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("schedule");
        // Each one-letter code is read twice: A means added for both; N is a card answer only; S
        // is an invalid schedule for both; T is a schedule answer only. An answer a reader does
        // not map becomes "No Response".
        QTest::newRow("added, framed") << STX + "A" + ETX << true << "ID Added"
                                       << "Schedule Added";
        QTest::newRow("not added, line") << QByteArray("N\r") << false << "ID Not Added"
                                         << "No Response";
        QTest::newRow("invalid schedule, network") << QByteArray("S\r\n") << false << "Invalid Schedule"
                                                   << "Invalid Schedule";
        QTest::newRow("invalid time") << STX + "T" + ETX << true << "No Response"
                                      << "Invalid Time";
        // The backspace erases the x, leaving the code A.
        QTest::newRow("a backspace before the code") << QByteArray("x\bA\r") << false << "ID Added"
                                                     << "Schedule Added";
        // An empty answer gives "No Response" to both readers.
        QTest::newRow("nothing") << QByteArray() << false << "No Response"
                                 << "No Response";
    }
    void shortAnswers()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, framed);
        QFETCH(QString, card);
        QFETCH(QString, schedule);
        // The cleaned text has its framing, line end and backspaced bytes removed before the two
        // lookups.
        const QString clean = CleanListAnswer(answer, framed);
        QCOMPARE(GetEmployeeDldResponse(clean), card);
        QCOMPARE(GetScheduleDldResponse(clean), schedule);
    }

    void scheduleLines()
    {
        // Seven days of HHMMHHMM, 8 + 8 + 40 = 56 bytes: Monday 0800-1700, Tuesday 0745-1715 and
        // five zero days.
        const QByteArray body = "08001700" + QByteArray("07451715") + QByteArray(40, '0');
        QCOMPARE(scheduleDayLines(body),
                 (QStringList{"Monday    08:00--17:00", "Tuesday   07:45--17:15", "Wednesday 00:00--00:00",
                              "Thursday  00:00--00:00", "Friday    00:00--00:00", "Saturday  00:00--00:00",
                              "Sunday    00:00--00:00"}));
        // 55 bytes is one short of seven whole days, so no lines at all are returned, not six.
        QVERIFY(scheduleDayLines(body.left(55)).isEmpty());
    }
};

// A GUI-less test main, since none of these functions needs widgets.
QTEST_GUILESS_MAIN(TestAccessAnswers)
#include "tst_access_answers.moc"
