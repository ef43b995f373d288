// Whole answers: how the assembler cuts answers out of a byte stream, and how
// the links wait for them at a slow line's speed and across TCP segments.
#include "LinkFixture.h"
#include "core/ControlChars.h"
#include "core/Wait.h"
#include "link/AnswerAssembler.h"
#include "link/LineGuard.h"
#include "link/NetLink.h"
#include "link/SerialLink.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTest>

using namespace tikora;
using namespace tikora::test;
using readersim::LineKind;

// Registering the fault set as a metatype lets it serve as a data column in serialFailures_data
// and be read back with QFETCH.
Q_DECLARE_METATYPE(readersim::Faults)

namespace {

// Each control character is kept as a one-byte array so that rows can build streams with plain
// concatenation, such as STX + "I26".
const QByteArray STX(1, ctl::STX);
const QByteArray ETX(1, ctl::ETX);
const QByteArray ACK(1, ctl::ACK);
const QByteArray NAK(1, ctl::NAK);
const QByteArray NUL(1, ctl::NUL);

// Feeds the pieces one after the other and takes every whole answer as soon as it is there.
QList<QByteArray> answersOf(const QList<QByteArray>& pieces, const AnswerShape& shape,
                            QByteArray* rest = nullptr)
{
    // A fresh assembler per call means nothing carries over between rows or rounds.
    AnswerAssembler assembler;
    QList<QByteArray> answers;
    for (const QByteArray& piece : pieces) {
        assembler.feed(piece);
        // After each piece, the loop drains every whole answer before the next piece is fed. One
        // read holding several answers, such as ACK + NAK, therefore gives them all, and an answer
        // split over pieces comes out once its last piece arrives.
        while (assembler.scan(shape) == AnswerAssembler::Scan::Whole)
            answers << assembler.take(shape);
    }
    // The bytes the assembler still holds become the rest, and the rows compare them. With a null
    // pointer, those bytes are dropped.
    if (rest)
        *rest = assembler.takeAll();
    return answers;
}

} // namespace

class TestAnswers : public QObject
{
    Q_OBJECT
  private slots:
    void assembler_data()
    {
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("minBody");
        QTest::addColumn<QByteArray>("until");
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<QList<QByteArray>>("answers");
        QTest::addColumn<QByteArray>("rest");
        // The end kinds are stored as plain ints in the column and turned back into AnswerEnd when
        // the shape is built in assembler().
        const int framed = int(AnswerEnd::Framed), line = int(AnswerEnd::Line), quiet = int(AnswerEnd::Quiet);
        using L = QList<QByteArray>;

        // The three pieces only make one answer together. Neither the first nor the second holds
        // the ETX, so scan stays short of Whole until the third is fed.
        QTest::newRow("frame in three pieces")
            << framed << 0 << QByteArray() << L{STX + "I26", "1211083015", "4711" + ETX}
            << L{STX + "I261211083015" + "4711" + ETX} << QByteArray();
        QTest::newRow("noise before the frame stays with it")
            << framed << 0 << QByteArray() << L{"#x" + STX + "END" + ETX} << L{"#x" + STX + "END" + ETX}
            << QByteArray();
        // A bare ACK or NAK ends at its own byte, so one read of both gives two answers.
        QTest::newRow("bare ACK and NAK are whole")
            << framed << 0 << QByteArray() << L{ACK + NAK} << L{ACK, NAK} << QByteArray();
        // Nothing is whole without the ETX, so every byte fed comes back as the rest.
        QTest::newRow("a frame without its ETX is not whole")
            << framed << 0 << QByteArray() << L{STX + "I2612"} << L{} << QByteArray(STX + "I2612");
        // A list entry: six ID characters, then a schedule byte that may be ETX itself.
        QTest::newRow("fixed body: schedule 3 is data")
            << framed << 7 << QByteArray() << L{STX + "  4471" + ETX, ETX} << L{STX + "  4471" + ETX + ETX}
            << QByteArray();
        QTest::newRow("line ends at CR") << line << 0 << QByteArray() << L{"I2612110830154711\r"}
                                         << L{"I2612110830154711\r"} << QByteArray();
        // Neither expected answer holds the LF. The LF leading the second piece is dropped, so
        // that answer starts at "def", and the final LF leaves the rest empty.
        QTest::newRow("CR LF split: the LF goes with the answer")
            << line << 0 << QByteArray() << L{"abc\r", "\ndef\r\n"} << L{"abc\r", "def\r"} << QByteArray();
        QTest::newRow("two records and END in one read")
            << line << 0 << QByteArray() << L{"rec1\r\nrec2\r\nEND\r\n"} << L{"rec1\r", "rec2\r", "END\r"}
            << QByteArray();
        // The complete record comes out, and the unfinished "re" stays in the assembler as the
        // rest.
        QTest::newRow("a record cut short waits")
            << line << 0 << QByteArray() << L{"rec1\r\nre"} << L{"rec1\r"} << QByteArray("re");
        // When the until text is set, it ends an answer with no CR, but only once both halves of
        // "password:" have arrived.
        QTest::newRow("prompt without line end")
            << line << 0 << QByteArray("password:") << L{"pass", "word:"} << L{"password:"} << QByteArray();
        // A line end still closes an answer even when the shape waits for a prompt.
        QTest::newRow("a refusal line before any prompt")
            << line << 0 << QByteArray("password:") << L{"Access Denied\r\n"} << L{"Access Denied\r"}
            << QByteArray();
        // A bare byte in front of a prompt is whole on its own, however the
        // stream was cut (found by fuzzing: it went with the prompt when
        // both came in one read).
        QTest::newRow("NUL before a prompt, one read")
            << line << 0 << QByteArray("login:") << L{NUL + "login:"} << L{NUL, "login:"} << QByteArray();
        // Fed as two reads, the stream must give the same two answers as the single read above.
        QTest::newRow("NUL before a prompt, two reads")
            << line << 0 << QByteArray("login:") << L{NUL, "login:"} << L{NUL, "login:"} << QByteArray();
        // With the quiet shape, a CR does not end the answer, so scan never reports Whole here and
        // the whole text stays as the rest.
        QTest::newRow("quiet answers end only by silence")
            << quiet << 0 << QByteArray() << L{"KVT V4.12\r"} << L{} << QByteArray("KVT V4.12\r");
    }

    void assembler()
    {
        QFETCH(int, end);
        QFETCH(int, minBody);
        QFETCH(QByteArray, until);
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(QList<QByteArray>, answers);
        QFETCH(QByteArray, rest);
        QByteArray left;
        // The shape is built from the row's end kind, minimum body and until text, in that order.
        QCOMPARE(answersOf(pieces, {AnswerEnd(end), minBody, until}, &left), answers);
        QCOMPARE(left, rest);
    }

    void floodIsTooLong()
    {
        AnswerAssembler assembler;
        assembler.feed(QByteArray(AnswerAssembler::MaxAnswer, 'x'));
        // Exactly MaxAnswer bytes with no end is still only partial, so the limit itself is
        // allowed.
        QCOMPARE(assembler.scan(AnswerShape::line()), AnswerAssembler::Scan::Partial);
        assembler.feed("x");
        // One byte past MaxAnswer turns the scan into TooLong.
        QCOMPARE(assembler.scan(AnswerShape::line()), AnswerAssembler::Scan::TooLong);
        // A line end past the limit does not make it a record either.
        assembler.feed("\r");
        QCOMPARE(assembler.scan(AnswerShape::line()), AnswerAssembler::Scan::TooLong);
    }

    // The same stream cut anywhere gives the same answers.
    void cutsDoNotMatter()
    {
        // A fixed seed makes all 300 rounds repeat exactly from run to run, so a failure can be
        // reproduced.
        QRandomGenerator random(20261213);
        for (int round = 0; round < 300; ++round) {
            // Even rounds build framed streams and odd rounds build line streams, so both shapes
            // get 150 rounds.
            const bool framed = round % 2 == 0;
            QByteArray stream;
            const int count = random.bounded(1, 12);
            for (int i = 0; i < count; ++i) {
                QByteArray body;
                // Body bytes stay within 0x20 to 0x7e, so they never hold STX, ETX, CR, LF, ACK or
                // NAK, and every answer boundary is the one the generator put there.
                for (int n = random.bounded(0, 30); n > 0; --n)
                    body.append(char(random.bounded(0x20, 0x7f)));
                // About one answer in eight is a bare ACK or NAK in place of a body.
                if (random.bounded(8) == 0)
                    stream += random.bounded(2) ? ACK : NAK;
                else if (framed)
                    stream += STX + body + ETX;
                else
                    stream += body + (random.bounded(2) ? "\r\n" : "\r");
            }
            const AnswerShape shape = framed ? AnswerShape::framed() : AnswerShape::line();
            // The reference is the same stream fed as a single piece.
            const QList<QByteArray> whole = answersOf({stream}, shape);
            QList<QByteArray> pieces;
            for (qsizetype at = 0; at < stream.size();) {
                // Pieces are 1 to 7 bytes long. For the last piece, mid stops at the end of the
                // stream, so no bytes are lost or doubled.
                const qsizetype n = random.bounded(1, 8);
                pieces << stream.mid(at, n);
                at += n;
            }
            QByteArray rest;
            QCOMPARE(answersOf(pieces, shape, &rest), whole);
            // Every generated stream ends on a complete answer, so any leftover byte means a cut
            // changed how the stream was split.
            QVERIFY(rest.isEmpty());
        }
    }

    // A slow line: each answer is read whole, at the line's speed, in one receive.
    void pacedSerialAnswers_data()
    {
        QTest::addColumn<int>("baud");
        QTest::newRow("300") << 300;
        QTest::newRow("1200") << 1200;
        QTest::newRow("2400") << 2400;
    }

    void pacedSerialAnswers()
    {
        QFETCH(int, baud);
        LinkFixture f;
        readersim::ReaderState reader = simReader(QStringLiteral("r"), 5);
        reader.line.baud = baud;
        f.addLine(QStringLiteral("line"), LineKind::RS485, {reader}, 1);
        // Pacing makes the simulator send at the reader's baud rate, which is what the timing
        // check at the end relies on.
        f.simulator().setPacing(QStringLiteral("line"), true);
        AppContext& ctx = *f.home.ctx;
        ctx.CommSettings = {RS485, 1, QStringLiteral("%1,n,8,1").arg(baud), 100, 100, 5};
        LineGuard lineGuard(ctx);
        SerialLink link(ctx, lineGuard);
        QVERIFY(link.OpenPort());
        // OpenPort's opening bytes must reach the simulator before the traffic is cleared.
        // Otherwise they would later mix with what is sent.
        QTRY_COMPARE(f.simulator().bytesReceived(QStringLiteral("line")).size(), 2); // the opening ACKs
        // After clearing, bytesSent holds only the answer to the request below.
        f.simulator().clearTraffic(QStringLiteral("line"));

        QElapsedTimer clock;
        clock.start();
        // The explicit length keeps all four bytes exactly as written.
        QVERIFY(link.SendSerial(QByteArray("\x85\x02V\x03", 4)));
        const Answer answer = link.ReceiveSerial(AnswerShape::framed());
        QCOMPARE(answer.status, Answer::Status::Whole);
        // The answer equals everything the simulator sent, so one receive got the whole answer and
        // nothing beyond it.
        QCOMPARE(answer.bytes, f.simulator().bytesSent(QStringLiteral("line")));
        QVERIFY(answer.bytes.startsWith(STX) && answer.bytes.endsWith(ETX));
        // It took about the answer's wire time, not a fixed wait.
        const qint64 wire = answer.bytes.size() * 10 * 1000 / baud;
        // Allowing 80 % of the wire time absorbs rounding and timer jitter. In the example above,
        // that means at least 532 ms.
        QVERIFY2(clock.elapsed() >= wire * 8 / 10, qPrintable(QString::number(clock.elapsed())));
    }

    void serialFailures_data()
    {
        QTest::addColumn<readersim::Faults>("faults");
        QTest::addColumn<int>("status");
        QTest::newRow("silent") << readersim::Faults{.silent = true} << int(Answer::Status::Silent);
        QTest::newRow("stops mid-answer")
            << readersim::Faults{.cutAfterBytes = 4} << int(Answer::Status::Incomplete);
        QTest::newRow("floods") << readersim::Faults{.floodBytes = 200000} << int(Answer::Status::TooLong);
    }

    void serialFailures()
    {
        QFETCH(readersim::Faults, faults);
        QFETCH(int, status);
        LinkFixture f;
        f.addLine(QStringLiteral("line"), LineKind::RS232, {simReader(QStringLiteral("r"))}, 1);
        AppContext& ctx = *f.home.ctx;
        ctx.CommSettings = {RS232, 1, QStringLiteral("9600,n,8,1"), 0, 50, 0};
        LineGuard lineGuard(ctx);
        SerialLink link(ctx, lineGuard);
        QVERIFY(link.OpenPort());
        QVERIFY(f.simulator().setFaults(QStringLiteral("r"), faults));
        QVERIFY(link.SendSerial("V\r"));
        QElapsedTimer clock;
        clock.start();
        const Answer answer = link.ReceiveSerial(AnswerShape::line());
        QCOMPARE(int(answer.status), status);
        // Even the 200000-byte flood must not pass more than MaxAnswer bytes back to the caller.
        QVERIFY(answer.bytes.size() <= AnswerAssembler::MaxAnswer);
        // Each failure has to end the receive within 5 seconds, not leave it waiting indefinitely.
        QVERIFY(clock.elapsed() < 5000);
        QVERIFY(f.home.op.transcript.isEmpty()); // the caller judges; the receive reports nothing
    }

    // TCP: answers split across segments and merged into one.
    void networkSegments()
    {
        LinkFixture f;
        const quint16 port = f.addNetworkReader(QStringLiteral("gate"));
        AppContext& ctx = *f.home.ctx;
        ctx.CommSettings.Interface = TcpIp;
        ctx.CommSettings.MachineSpeed = 0;
        ctx.CurrentNetReader = {QStringLiteral("gate"), QStringLiteral("127.0.0.1:%1").arg(port),
                                QStringLiteral("wlx"), QStringLiteral("tulipbay")};
        // The greeting and the log-in answers arrive in halves too.
        QVERIFY(f.simulator().setFaults(QStringLiteral("gate"), {.splitGapMs = 120}));
        LineGuard lineGuard(ctx);
        NetLink net(ctx, lineGuard);
        net.Connect();
        // The event loop is pumped for up to 10 seconds until the simulator sees the log-in.
        QVERIFY(pumpUntil([&] { return f.simulator().loggedIn(QStringLiteral("gate")); }, 10000));
        QTRY_COMPARE(f.home.op.texts().value(0),
                     QStringLiteral("Connection to the server is successful\r\nAccess Granted"));

        QVERIFY(net.SendNet("V\r"));
        const Answer split = net.ReceiveNet(AnswerShape::line());
        QCOMPARE(split.status, Answer::Status::Whole);
        QVERIFY(split.bytes.startsWith("WLX 100") && split.bytes.endsWith("\r"));

        // With three records per answer, both records and END come in one merged segment, and
        // ReceiveNet has to hand them out one line at a time.
        QVERIFY(f.simulator().setFaults(QStringLiteral("gate"), {.recordsPerAnswer = 3}));
        f.simulator().modifyReader(QStringLiteral("gate"), [](readersim::ReaderState& r) {
            r.records = {{"1", QDateTime(QDate(2026, 3, 2), QTime(7, 0)), 'I'},
                         {"2", QDateTime(QDate(2026, 3, 2), QTime(7, 1)), 'I'}};
        });
        // Both commands are sent before any receive, so their answers pile up in the link's input.
        QVERIFY(net.SendNet("lr\r\n"));
        QVERIFY(net.SendNet("l\r\n"));
        QCOMPARE(net.ReceiveNet(AnswerShape::line()).bytes, QByteArray("I2603020700001\r"));
        // After the first line is taken, the rest of the merged segment is still waiting in the
        // link.
        QVERIFY(net.hasPendingInput());
        QCOMPARE(net.ReceiveNet(AnswerShape::line()).bytes, QByteArray("I2603020701002\r"));
        QCOMPARE(net.ReceiveNet(AnswerShape::line()).bytes, QByteArray("END\r"));
        // The END line was the last of the merged input, so nothing is left pending.
        QVERIFY(!net.hasPendingInput());
    }
};

// The test runs with no GUI application object. Including the .moc file is what builds the
// meta-object for a Q_OBJECT class defined in a .cpp file.
QTEST_GUILESS_MAIN(TestAnswers)
#include "tst_answers.moc"
