// Scenarios, generated records and the tikora-readersim executable.

#include "SimTestSupport.h"

#include "readersim/RecordGenerator.h"

#include <QFile>
#include <QProcess>
#include <QtTest>

#include <csignal>

using namespace readersim;
using namespace simtest;

namespace {

QString demoScenario()
{
    // READERSIM_SCENARIO_DIR is a string literal joined to the file name at compile time, so the
    // path is fixed when the test is built.
    return QStringLiteral(READERSIM_SCENARIO_DIR "/demo.json");
}

QByteArray readDemo()
{
    QFile file(demoScenario());
    // An unreadable file yields an empty array, which makes the callers' parseScenario fail with
    // an error text.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestScenario final : public QObject
{
    Q_OBJECT

  private slots:
    void generatorIsDeterministicAndPlausible()
    {
        // generateRecords(seed, count): the same seed must give the same list, and another seed a
        // different one.
        const QList<Record> a = generateRecords(42, 500);
        QCOMPARE(a.size(), 500);
        QCOMPARE(generateRecords(42, 500), a);
        QVERIFY(generateRecords(43, 500) != a);
        for (qsizetype i = 0; i < a.size(); ++i) {
            const Record& r = a.at(i);
            // Every generated record falls on Monday to Friday, with an 'I' between 07:00 and
            // 09:00 and any other code between 16:00 and 18:00, four characters of data, and times
            // never decreasing along the list.
            QVERIFY(r.time.date().dayOfWeek() <= 5);
            const QTime t = r.time.time();
            QVERIFY(r.code == 'I' ? t >= QTime(7, 0) && t < QTime(9, 0)
                                  : t >= QTime(16, 0) && t < QTime(18, 0));
            QCOMPARE(r.data.size(), 4);
            if (i > 0)
                QVERIFY(a.at(i - 1).time <= r.time);
        }
    }

    void demoScenarioHoldsWhatItPromises()
    {
        Scenario s;
        QString error;
        QVERIFY2(parseScenario(readDemo(), &s, &error), qPrintable(error));
        // The demo holds two serial lines: an RS485 chain of three addressed STA readers at
        // addresses 1 to 3 with at least 2000 records between them, and an RS232 line with a J
        // reader; it also holds one networked Wlx100 STA reader with records.
        QCOMPARE(s.lines.size(), 2);
        const LineConfig& chain = s.lines.at(0);
        QCOMPARE(chain.kind, LineKind::RS485);
        QCOMPARE(chain.readers.size(), 3);
        qsizetype total = 0;
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(chain.readers.at(i).mode, ReaderMode::STA);
            QVERIFY(chain.readers.at(i).addressing);
            QCOMPARE(chain.readers.at(i).address, i + 1);
            total += chain.readers.at(i).records.size();
        }
        QVERIFY(total >= 2000);
        QCOMPARE(s.lines.at(1).kind, LineKind::RS232);
        QCOMPARE(s.lines.at(1).readers.first().mode, ReaderMode::J);
        QCOMPARE(s.network.size(), 1);
        QCOMPARE(s.network.first().reader.type, ReaderType::Wlx100);
        QCOMPARE(s.network.first().reader.mode, ReaderMode::STA);
        QVERIFY(!s.network.first().reader.records.isEmpty());

        // Parsing again without a seed repeats the records of the chain's second reader, while the
        // explicit seed 99u changes them.
        Scenario same;
        Scenario other;
        QVERIFY(parseScenario(readDemo(), &same, &error));
        QVERIFY(parseScenario(readDemo(), &other, &error, 99u));
        QCOMPARE(same.lines.at(0).readers.at(1).records, chain.readers.at(1).records);
        QVERIFY(other.lines.at(0).readers.at(1).records != chain.readers.at(1).records);
    }

    // "count" makes alike network readers, each with a name and port of its own.
    void networkReaderCount()
    {
        Scenario s;
        QString error;
        // count 3 expands "door" into door-01 to door-03 on ports 4100 to 4102, each with the
        // shared faults and five generated records of its own; "gate" has no count and keeps its
        // name, giving four readers.
        QVERIFY2(
            parseScenario(R"({"network":[{"name":"door","count":3,"port":4100,"faults":{"switchedOff":true},
                                  "generate":{"records":5}},{"name":"gate"}]})",
                          &s, &error),
            qPrintable(error));
        QCOMPARE(s.network.size(), 4);
        QCOMPARE(s.network.at(2).name, QStringLiteral("door-03"));
        QCOMPARE(s.network.at(2).port, quint16(4102));
        QVERIFY(s.network.at(0).reader.faults.switchedOff);
        QCOMPARE(s.network.at(1).reader.records.size(), 5);
        QVERIFY(s.network.at(0).reader.records != s.network.at(1).reader.records);
        QCOMPARE(s.network.at(3).name, QStringLiteral("gate"));
        // A count of 0 is rejected.
        QVERIFY(!parseScenario(R"({"network":[{"name":"door","count":0}]})", &s, &error));
    }

    void scenarioErrors_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("not json") << QByteArray("{");
        QTest::newRow("bad kind") << QByteArray(R"({"lines":[{"name":"a","kind":"rs422"}]})");
        QTest::newRow("address out of range") << QByteArray(
            R"({"lines":[{"name":"a","kind":"rs485","readers":[{"name":"r","address":127}]}]})");
        // With no "kind" given the line is RS232, which allows only one reader.
        QTest::newRow("two readers on rs232")
            << QByteArray(R"({"lines":[{"name":"a","readers":[{"name":"r"},{"name":"s"}]}]})");
        // A reader may not share the name of a line.
        QTest::newRow("name twice") << QByteArray(R"({"lines":[{"name":"a","readers":[{"name":"a"}]}]})");
        QTest::newRow("bad mode") << QByteArray(R"({"network":[{"name":"n","mode":"XY"}]})");
    }

    void scenarioErrors()
    {
        QFETCH(QByteArray, json);
        Scenario s;
        QString error;
        // Each row must fail and leave a non-empty error text.
        QVERIFY(!parseScenario(json, &s, &error));
        QVERIFY(!error.isEmpty());
    }

    void executableRunsTheDemo()
    {
        QProcess process;
        // The executable is looked up in a bin directory beside the test's own directory.
        process.start(
            QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/tikora-readersim"),
            {QStringLiteral("--scenario"), demoScenario(), QStringLiteral("--seed"), QStringLiteral("5")});
        QVERIFY(process.waitForStarted(kDeadlineMs));
        QByteArray output;
        QDeadlineTimer deadline(kDeadlineMs);
        // Standard output is gathered until the "ready" line, then split into one line per serial
        // line or network reader, each giving the path or address the program would use.
        while (!output.contains("ready\n") && !deadline.hasExpired()) {
            process.waitForReadyRead(100);
            output += process.readAllStandardOutput();
        }
        const QList<QByteArray> lines = output.trimmed().split('\n');
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines.at(0).startsWith("line rs485 /dev/pts/"));
        QVERIFY(lines.at(1).startsWith("line rs232 /dev/pts/"));
        QVERIFY(lines.at(2).startsWith("net gate 127.0.0.1:"));
        QCOMPARE(lines.at(3), QByteArray("ready"));

        {
            // The third space-separated field of the rs485 line is the pseudo-terminal path.
            SerialHost host(QString::fromLatin1(lines.at(0).split(' ').at(2)));
            QVERIFY(host.isOpen());
            QCOMPARE(host.exchangeFramed(2, "V"), framed("KVT V4.12 STA"));
            // The seed given on the command line fixes the records.
            const QList<Record> expected =
                generateRecords(readerSeed(5, QStringLiteral("warehouse")), 1200,
                                {30, 4, QDateTime(QDate(2026, 3, 2), QTime(18, 0)), QStringLiteral("4501")});
            QCOMPARE(host.exchangeFramed(2, "lr"), framed(QByteArray(1, kAck)));
            // Records come from generateRecords seeded by readerSeed of the command-line seed 5
            // and the name "warehouse", so the first "l" after "lr" must give the first generated
            // record as code letter, yyMMddHHmmss time and data.
            const Record& first = expected.first();
            QCOMPARE(host.exchangeFramed(2, "l"),
                     framed(QByteArray(1, first.code) +
                            first.time.toString(QStringLiteral("yyMMddHHmmss")).toLatin1() +
                            first.data.toLatin1()));
        }
        NetHost net(quint16(lines.at(2).split(':').at(1).toUInt()));
        QVERIFY(net.login());

        ::kill(pid_t(process.processId()), SIGTERM);
        // On SIGTERM the executable must finish normally with exit code 0 within the deadline.
        QVERIFY(process.waitForFinished(kDeadlineMs));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
    }
};

QTEST_MAIN(TestScenario)
#include "tst_scenario.moc"
