// Other programs at the poll file while a poll writes it: the editor, a log
// rotation, a clean-up script, the operator. A reader is erased only when
// every record of its listing is in the file at the day's path; otherwise the
// operator is told, nothing is imported and the run fails.
#include "PollFileLines.h"
#include "SimRig.h"
#include "core/SharedFile.h"
#include "editor/Editor.h"
#include "editor/TextFile.h"
#include "link/TextSink.h"
#include "polling/PollEngine.h"
#include "polling/PollFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace tikora;
using namespace tikora::test;

namespace {

constexpr int Records = 300;
constexpr int ActAt = 100; // the hazard strikes when this many records have come

QList<readersim::Record> manyRecords()
{
    QList<readersim::Record> records;
    const QDateTime first(QDate(2026, 12, 10), QTime(7, 0));
    for (int i = 0; i < Records; ++i)
        records.append({QString::number(4000 + i), first.addSecs(i * 7), i % 2 ? 'O' : 'I'});
    return records;
}

// Runs `act` once, when the poll has taken `at` records.
struct ActDuringPoll final : PollProgress
{
    int at = ActAt;
    std::function<void()> act;
    void showProgress(const QString&) override {}
    void recordsArrived(int count) override
    {
        if (count == at && act)
            act();
    }
    void hideProgress() override {}
};

struct MemoryView final : EditorView
{
    QString content;
    QString text() const override { return content; }
    void setText(const QString& text) override { content = text; }
    int caretPosition() const override { return 0; }
    QString selectedText() const override { return {}; }
    void select(int, int) override {}
    void setCaption(const QString&) override {}
    void setReadOnly(bool) override {}
};

// A folder on another file system than `path`, when the machine has one.
QString otherFileSystem(const QString& path)
{
    const auto here = identityOfPath(path);
    for (const QString& candidate :
         {QStringLiteral("/dev/shm"), QDir::tempPath(), QStringLiteral("/var/tmp")}) {
        const auto there = identityOfPath(candidate);
        if (QFileInfo(candidate).isWritable() && here && there && there->device != here->device)
            return candidate;
    }
    return {};
}

std::unique_ptr<SimRig> makeRig()
{
    auto rig = std::make_unique<SimRig>(SimRig::Line::RS232);
    rig->sim().modifyReader(SimRig::readerName(),
                            [](readersim::ReaderState& r) { r.records = manyRecords(); });
    if (!rig->start())
        return nullptr;
    rig->ctx().CommSettings.PollDelay = 0;
    rig->ctx().CommSettings.MachineSpeed = 0;
    return rig;
}

} // namespace

class TestPollHazards : public QObject
{
    Q_OBJECT
    QTemporaryDir m_elsewhere;

  private slots:
    void fileChangedDuringPoll_data()
    {
        QTest::addColumn<QString>("hazard");
        for (const char* h : {"rename", "move to another folder", "move to another file system", "delete",
                              "truncate", "copy then truncate", "replace like an editor"})
            QTest::newRow(h) << QString::fromLatin1(h);
    }

    void fileChangedDuringPoll()
    {
        QFETCH(QString, hazard);
        auto rig = makeRig();
        QVERIFY(rig);
        const QString path = rig->ctx().DataFolder + pollFileName(rig->ctx().clock.now().date());
        QString otherFs;
        if (hazard == "move to another file system") {
            otherFs = otherFileSystem(rig->ctx().DataFolder);
            if (otherFs.isEmpty())
                QSKIP("no second file system here");
        }
        ActDuringPoll progress;
        progress.act = [&] {
            const QString aside = m_elsewhere.filePath(QStringLiteral("moved.log"));
            QFile::remove(aside);
            if (hazard == "rename") {
                QVERIFY(QFile::rename(path, path + ".old"));
            } else if (hazard == "move to another folder") {
                QVERIFY(QFile::rename(path, aside));
            } else if (hazard == "move to another file system") {
                const QString there =
                    otherFs + "/tikora-hazard-" + QString::number(QCoreApplication::applicationPid());
                QFile::remove(there);
                QVERIFY(QFile::copy(path, there));
                QVERIFY(QFile::remove(path));
                QFile::remove(there);
            } else if (hazard == "delete") {
                QVERIFY(QFile::remove(path));
            } else if (hazard == "truncate") {
                QVERIFY(QFile::resize(path, 0));
            } else if (hazard == "copy then truncate") {
                QVERIFY(QFile::copy(path, path + ".1"));
                QVERIFY(QFile::resize(path, 0));
            } else if (hazard == "replace like an editor") {
                // What a program that ignores the poll's lock does: a new file renamed over the old.
                QFile old(path);
                QVERIFY(old.open(QIODevice::ReadOnly));
                QString error;
                QVERIFY2(writeFileAtomically(path, old.readAll(), &error), qPrintable(error));
            }
        };
        StringSink term, response;
        PollEngine engine(rig->session(), term, response, &progress);
        rig->op().answer(Button::Yes);
        engine.PollAndPurge();

        QCOMPARE(rig->sim().recordsLeft(SimRig::readerName()), Records);
        QVERIFY(!rig->sim().commandTexts(SimRig::readerName()).contains("cl"));
        QVERIFY(!engine.allReadersOk()); // tikora-cli ends with status 1
        QVERIFY(!engine.importDue());
        const QString told = rig->op().texts().join('\n');
        QVERIFY2(told.contains(QStringLiteral("The poll file %1 was changed by another program during the "
                                              "poll; the reader was not erased")
                                   .arg(QDir::toNativeSeparators(path))),
                 qPrintable(told));
        QVERIFY(response.text().contains("was changed by another program"));
    }

    // The same poll left alone erases the reader: the check does not get in
    // the way of a file that only this poll wrote.
    void untouchedFileIsErased()
    {
        auto rig = makeRig();
        QVERIFY(rig);
        StringSink term, response;
        PollEngine engine(rig->session(), term, response);
        rig->op().answer(Button::Yes);
        engine.PollAndPurge();
        QVERIFY2(engine.allReadersOk(), qPrintable(response.text()));
        QTRY_COMPARE(rig->sim().recordsLeft(SimRig::readerName()), 0);
        QCOMPARE(pollFileLines(rig->ctx()).size(), Records);
    }

    // The editor does not save over the file a poll writes: it says so and
    // offers another file, and the poll goes on to erase the reader.
    void editorDoesNotSaveOverThePoll()
    {
        auto rig = makeRig();
        QVERIFY(rig);
        const QString path = rig->ctx().DataFolder + pollFileName(rig->ctx().clock.now().date());
        const QString other = m_elsewhere.filePath(QStringLiteral("edited.txt"));
        EditorState state;
        MemoryView view;
        Editor editor(rig->ctx(), state, view);
        bool refused = false;
        ActDuringPoll progress;
        progress.act = [&] {
            QVERIFY(editor.openFile(path));
            view.content += QStringLiteral("typed by the operator\n");
            editor.textEdited();
            rig->op().answer(Button::Yes); // save it elsewhere
            rig->op().answerFile(other);
            editor.EditorSave();
            refused = rig->op().texts().join('\n').contains(QStringLiteral("is being written by a poll"));
        };
        StringSink term, response;
        PollEngine engine(rig->session(), term, response, &progress);
        rig->op().answer(Button::Yes);
        engine.PollAndPurge();

        QVERIFY(refused);
        QVERIFY(QFile::exists(other));
        QVERIFY2(engine.allReadersOk(), qPrintable(response.text()));
        QTRY_COMPARE(rig->sim().recordsLeft(SimRig::readerName()), 0);
        QCOMPARE(pollFileLines(rig->ctx()).size(), Records);
        // Once the poll has ended, the file is the editor's to save.
        QVERIFY(!writerHoldsLock(path));
    }
};

QTEST_GUILESS_MAIN(TestPollHazards)
#include "tst_poll_hazards.moc"
