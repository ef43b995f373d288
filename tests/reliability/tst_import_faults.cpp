// The import when the PostgreSQL server stops in the middle of it: a clear
// error and a failed exit status, nothing half-stored, and the next import,
// with the server back, finishes where an uninterrupted one does. The test
// runs a server of its own (scripts/pg-test-server), which it stops and
// starts again.
#include "ImportRig.h"
#include "KillPoints.h"
#include "attendance/Companion.h"
#include "core/CompanionDatabase.h"
#include "core/Settings.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace tikora;
using namespace tikora::test;

namespace {

constexpr int People = 80;

QByteArray pollFile()
{
    QByteArray text;
    for (QDate day(2026, 3, 2); day <= QDate(2026, 3, 27); day = day.addDays(1)) {
        if (day.dayOfWeek() > 5)
            continue;
        const QByteArray date = day.toString(QStringLiteral("MM/dd/yy")).toLatin1();
        for (int p = 0; p < People; ++p) {
            const QByteArray id = QByteArray::number(5000 + p);
            text += id + ',' + date + ',' +
                    QTime(7, 0).addSecs((p * 13 + day.day()) % 90 * 60).toString("HH:mm:ss").toLatin1() +
                    "\r\n";
            text += id + ',' + date + ',' +
                    QTime(16, 0).addSecs((p * 7 + day.day()) % 120 * 60).toString("HH:mm:ss").toLatin1() +
                    "\r\n";
        }
    }
    return text;
}

// scripts/pg-test-server on a folder of the test.
bool server(const QString& action, const QString& dir, QString* out = nullptr)
{
    QProcess process;
    process.start(QStringLiteral("bash"),
                  {qEnvironmentVariable("TIKORA_SOURCE_DIR") + "/scripts/pg-test-server", action, dir});
    if (!process.waitForFinished(120000))
        return false;
    if (out)
        *out = QString::fromUtf8(process.readAllStandardOutput());
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The import of four weeks of punches into a Pelto database on the server.
ImportRig importRig()
{
    QStringList ids;
    for (int p = 0; p < People; ++p)
        ids << QString::number(5000 + p);
    return ImportRig(Product::Pelto, CompanionFixture::Backend::PostgreSQL, ids,
                     QStringLiteral("Data10302.log"), pollFile());
}

} // namespace

class TestImportFaults : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_serverDir;

  private slots:
    void initTestCase()
    {
        // The server may run under an account of its own: it must reach the folder.
        QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                QFile::ExeOther);
        m_serverDir = m_dir.filePath(QStringLiteral("server"));
        QString assignments;
        if (!server(QStringLiteral("start"), m_serverDir, &assignments))
            QSKIP("no PostgreSQL server could be started here");
        // The fixtures create their databases on this server.
        for (const QString& line : assignments.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            qputenv(line.left(eq).toLatin1(), line.mid(eq + 1).toUtf8());
        }
    }

    void cleanupTestCase() { server(QStringLiteral("stop"), m_serverDir); }

    void serverStoppedMidway()
    {
        QStringList emptyRecords;
        QStringList records;
        QStringList hours;
        int span = 0;
        {
            ImportRig reference = importRig();
            QVERIFY2(reference.f.ready(), qPrintable(reference.f.problem));
            emptyRecords = reference.f.records();
            QElapsedTimer timer;
            timer.start();
            const CliResult run = reference.import();
            span = int(timer.elapsed());
            QVERIFY2(run.status == 0, qPrintable(run.out + run.err));
            records = reference.f.records();
            hours = reference.f.hours();
        }

        QRandomGenerator random = crashRandom("import faults");
        const int runs = crashRuns(3);
        for (int faulted = 0, attempt = 0; faulted < runs; ++attempt) {
            QVERIFY2(attempt < runs * 5, "the import always ended before the server stopped");
            ImportRig rig = importRig();
            QVERIFY2(rig.f.ready(), qPrintable(rig.f.problem));
            QProcess process;
            rig.start(process);
            QVERIFY(process.waitForStarted(10000));
            const bool ended = process.waitForFinished(span / 4 + random.bounded(span * 3 / 4));
            if (!ended)
                QVERIFY(server(QStringLiteral("halt"), m_serverDir));
            const CliResult run = finishCli(process);
            if (!ended) {
                // The import ends by itself, with the failure said.
                QVERIFY2(run.status == 1 || run.status == 0,
                         qPrintable(QStringLiteral("the import hung or crashed when the server stopped "
                                                   "(status %1)\n%2%3")
                                        .arg(run.status)
                                        .arg(run.out, run.err)));
                QVERIFY(server(QStringLiteral("resume"), m_serverDir));
            }
            if (run.status == 0)
                continue; // it had finished before the server went
            ++faulted;
            // The failure, and why. A server gone before the import began is
            // a database that does not open, said as such.
            QVERIFY2(run.status == 1, qPrintable(run.out + run.err));
            if (run.out.contains(QStringLiteral("Clock data was NOT imported successfully!"))) {
                const auto reason =
                    QRegularExpression(QStringLiteral("The import failed: (\\S.*)\n")).match(run.err);
                QVERIFY2(reason.hasMatch(), qPrintable(run.err));
                qInfo("said: %s", qPrintable(reason.captured(1)));
                QVERIFY(!run.out.contains(QStringLiteral("Punches read:")));
            } else {
                QVERIFY2(run.out.contains(QStringLiteral("Varkel Error#")), qPrintable(run.out + run.err));
                qInfo("said: %s", qPrintable(run.out.simplified()));
            }
            QVERIFY(rig.reopen());
            const QStringList after = rig.f.records();
            QVERIFY2(after == emptyRecords || after == records,
                     qPrintable(QStringLiteral("%1 of %2 records after the fault")
                                    .arg(after.size())
                                    .arg(records.size())));

            const CliResult again = rig.import();
            QVERIFY2(again.status == 0, qPrintable(again.out + again.err));
            QVERIFY(rig.reopen());
            QCOMPARE(rig.f.records(), records);
            QCOMPARE(rig.f.hours(), hours);
        }
    }
};

QTEST_GUILESS_MAIN(TestImportFaults)
#include "tst_import_faults.moc"
