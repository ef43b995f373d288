// tikora-cli's option rows and reader clocks as a real process against
// simulated readers: what the readers hold afterwards, what was printed and
// the exit status.
#include "CliProcess.h"
#include "core/SettingsStore.h"

#include <QSqlQuery>
#include <QTest>

using namespace tikora;
using namespace tikora::test;

namespace {

using Run = CliResult;

void addLineRows()
{
    QTest::addColumn<int>("line");
    QTest::newRow("RS232") << int(SimRig::Line::RS232);
    QTest::newRow("RS485") << int(SimRig::Line::RS485);
    QTest::newRow("TCP/IP") << int(SimRig::Line::Tcp);
}

QString readerOf(const SimRig& rig)
{
    return rig.line() == SimRig::Line::RS485 ? SimRig::readerName(2) : SimRig::readerName();
}

bool prepareRig(SimRig& rig)
{
    return rig.prepare(rig.line() == SimRig::Line::RS485 ? 2 : -1);
}

QStringList args(std::initializer_list<const char*> words)
{
    QStringList list;
    for (const char* w : words)
        list << QString::fromUtf8(w);
    return list;
}

// A run on the rig's program folder with `input` on standard input.
Run cliWithInput(const SimRig& rig, const QStringList& arguments, const QByteArray& input)
{
    return cli(QStringList{QStringLiteral("--home"), rig.home.path()} + arguments, input);
}

} // namespace

class TestCliOptions : public QObject
{
    Q_OBJECT
  private slots:
    void listNamesEveryRow()
    {
        const Run run = cli(args({"option", "--list"}));
        QCOMPARE(run.status, 0);
        for (const char* name : {"code-39.enable-code", "code-128.set-barcode-length-to VALUE",
                                 "track-1-2.set-intertrack-delimiter-to VALUE", "relay.test.off",
                                 "display.wlx.idle-message-line-1 VALUE", "record-size VALUE",
                                 "device-ip VALUE", "login-password VALUE", "inactivity-timeout VALUE"})
            QVERIFY2(run.out.contains(QLatin1String(name)), name);
    }

    // The same row names and builders as the windows, on every interface.
    void rowReachesTheReader_data() { addLineRows(); }
    void rowReachesTheReader()
    {
        QFETCH(int, line);
        SimRig rig(static_cast<SimRig::Line>(line), readersim::ReaderMode::STA, {1, 2});
        QVERIFY(prepareRig(rig));

        Run run = cli(rig, args({"option", "code-128.set-barcode-length-to", "7"}));
        QCOMPARE(run.status, 0);
        // Only an addressed reader's verdict is read (a network reader's greeting comes first).
        if (rig.line() != SimRig::Line::Tcp)
            QCOMPARE(run.out, rig.line() == SimRig::Line::RS485 ? QStringLiteral("Command Acknowledged!\n")
                                                                : QString());
        QTRY_COMPARE(rig.sim().readerState(readerOf(rig)).options.value(QStringLiteral("barcode.B.length")),
                     QStringLiteral("07"));

        run = cli(rig, args({"option", "upca.set-prefix-to", "Carriage Return"}));
        QCOMPARE(run.status, 0);
        QTRY_COMPARE(rig.sim().readerState(readerOf(rig)).options.value(QStringLiteral("barcode.N.prefix")),
                     QStringLiteral("013"));

        // Refused before anything is sent: a "D" would make the command BED.
        rig.clearTraffic();
        run = cli(rig, args({"option", "code-128.set-extra-bars-max-to", "D"}));
        QCOMPARE(run.status, 1);
        QVERIFY2(run.out.contains(QLatin1String("Extra bars maximum should be a digit between 0 and 9!")) ||
                     run.err.contains(QLatin1String("Extra bars maximum should be a digit between 0 and 9!")),
                 qPrintable(run.out + run.err));
        QVERIFY(
            !rig.sim().readerState(readerOf(rig)).options.contains(QStringLiteral("barcode.B.extraBarsMax")));

        // A row without a value takes none.
        QCOMPARE(cli(rig, args({"option", "code-39.enable-code", "1"})).status, 2);
    }

    // A network reader's password never stands on the command line and is
    // never printed.
    void loginPasswordFromStandardInput()
    {
        SimRig rig(SimRig::Line::Tcp);
        QVERIFY(prepareRig(rig));
        Run run = cli(rig, args({"option", "login-password", "n3wpass"}));
        QCOMPARE(run.status, 2);
        QVERIFY(!run.err.contains(QLatin1String("n3wpass")));

        run = cliWithInput(rig, args({"--yes", "option", "login-password", "-"}), "n3wpass\n");
        QVERIFY2(run.status == 0, qPrintable(run.out + run.err));
        QTRY_COMPARE(rig.sim().readerState(SimRig::readerName()).network.password, QStringLiteral("n3wpass"));
        QVERIFY(!run.out.contains(QLatin1String("n3wpass")));
        QVERIFY(!run.err.contains(QLatin1String("n3wpass")));

        // The new password was stored for the reader (--yes): the next run logs in with it.
        run = cli(rig, args({"option", "inactivity-timeout", "45.6"}));
        QVERIFY2(run.status == 0, qPrintable(run.out + run.err));
        QTRY_COMPARE(rig.sim().readerState(SimRig::readerName()).network.inactivityTimeoutSec, 46);
    }

    // Every reader of the chain ends within a second of the computer, with
    // the true weekday; get-time then shows each clock and its offset.
    void setTimeOnTheChain()
    {
        SimRig rig(SimRig::Line::RS485, readersim::ReaderMode::STA, {1, 2, 5});
        QVERIFY(prepareRig(rig));
        for (int address : {1, 2, 5}) {
            QVERIFY(rig.sim().setClock(SimRig::readerName(address), QDateTime(QDate(2020, 1, 1), QTime(3, 0)),
                                       true, 3));
            QCOMPARE(cli(rig, {QStringLiteral("readers"), QStringLiteral("add"),
                               QStringLiteral("R%1").arg(address), QString::number(address)})
                         .status,
                     0);
        }

        Run run = cli(rig, args({"set-time", "--all-readers"}));
        QCOMPARE(run.status, 0);
        QCOMPARE(run.out.count(QLatin1String("offset ")), 3);
        for (int address : {1, 2, 5}) {
            const readersim::ReaderState state = rig.sim().readerState(SimRig::readerName(address));
            const QDateTime now = QDateTime::currentDateTime();
            QVERIFY2(qAbs(state.clock.msecsTo(now)) <= 1000,
                     qPrintable(state.clock.toString(Qt::ISODateWithMs) + " vs " +
                                now.toString(Qt::ISODateWithMs)));
            QCOMPARE(state.weekday, state.clock.date().dayOfWeek());
        }

        run = cli(rig, args({"get-time", "--all-readers"}));
        QCOMPARE(run.status, 0);
        const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines.at(2).startsWith(QLatin1String("R5 (address 5): ")), qPrintable(lines.at(2)));
        for (const QString& line : lines)
            QVERIFY2(line.endsWith(QLatin1String("offset 0 s")) ||
                         line.endsWith(QLatin1String("offset -1 s")),
                     qPrintable(line));
    }

    // A list row whose address names no reader is skipped and named, never
    // taken for reader 0; the run says not every row was served.
    void setTimeSkipsARowWithoutAReaderAddress()
    {
        SimRig rig(SimRig::Line::RS485, readersim::ReaderMode::STA, {0, 2});
        QVERIFY(prepareRig(rig));
        const QDateTime old(QDate(2020, 1, 1), QTime(3, 0));
        QVERIFY(rig.sim().setClock(SimRig::readerName(0), old, true, 3));
        {
            SettingsStore store;
            QVERIFY(!store.open(rig.home.databasePath()));
            QSqlQuery insert(store.db());
            insert.prepare(QStringLiteral("INSERT INTO \"Reader\" (\"ID\", \"Address\") VALUES (?, ?)"));
            for (const auto& [id, address] :
                 {std::pair<QString, QVariant>{"Gate", 2}, {"Broken", QVariant()}}) {
                insert.addBindValue(id);
                insert.addBindValue(address);
                QVERIFY(insert.exec());
            }
        }

        const Run run = cli(rig, args({"set-time", "--all-readers"}));
        QCOMPARE(run.status, 1);
        QVERIFY2(run.out.contains(
                     QLatin1String("Broken: skipped, its address \"\" is not a reader address (0-126)\n")),
                 qPrintable(run.out));
        QVERIFY2(run.out.contains(QLatin1String("Gate (address 2): ")), qPrintable(run.out));
        QVERIFY(
            qAbs(rig.sim().readerState(SimRig::readerName(2)).clock.secsTo(QDateTime::currentDateTime())) <=
            1);
        QCOMPARE(rig.sim().readerState(SimRig::readerName(0)).clock.date(), old.date());
    }

    void setTimeAtAGivenTime_data() { addLineRows(); }
    void setTimeAtAGivenTime()
    {
        QFETCH(int, line);
        SimRig rig(static_cast<SimRig::Line>(line));
        QVERIFY(prepareRig(rig));
        const Run run = cli(rig, args({"set-time", "--at", "2025-12-31 12:00:00"}));
        QCOMPARE(run.status, 0);
        const readersim::ReaderState state = rig.sim().readerState(readerOf(rig));
        // The true weekday of the date: a Wednesday.
        QCOMPARE(state.weekday, 3);
        QVERIFY2(qAbs(state.clock.secsTo(QDateTime(QDate(2025, 12, 31), QTime(12, 0, 0)))) <= 2,
                 qPrintable(state.clock.toString(Qt::ISODate)));
        QVERIFY2(run.out.contains(QLatin1String("offset 0 s")) ||
                     run.out.contains(QLatin1String("offset -1 s")),
                 qPrintable(run.out));

        QCOMPARE(cli(rig, args({"set-time", "--at", "31.12.2025"})).status, 2);
    }
};

QTEST_GUILESS_MAIN(TestCliOptions)
#include "tst_cli_options.moc"
