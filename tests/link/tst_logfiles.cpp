// Log boxes, output lines, the file choices and the communications log.
#include "TestHome.h"
#include "link/LogFiles.h"
#include "link/TextEditSink.h"
#include "link/TextSink.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

using namespace tikora;
using namespace tikora::test;

namespace {

// Gives back a visible marker instead of empty bytes when the file cannot be opened, so a
// comparison against expected content fails with a readable difference instead of quietly matching
// an expected empty file.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    // QVERIFY inside a helper returns only from the helper; the failure is recorded, but the
    // calling test goes on unless it checks afterwards.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The exact question ChooseOutputFile must show for an existing file, CR LF included; it is
// compared character for character.
const QString ExistsQuestion = QStringLiteral("File exists! Would like to append data to it? \r\n"
                                              "Warning: If you select No, file will be replaced.");

} // namespace

class TestLogFiles : public QObject
{
    Q_OBJECT
  private slots:
    // A box holding up to 16000 characters takes new text untouched; one character more and the
    // first 4096 are cut first. For 16001 held characters the expected text is before.mid(4096) +
    // "new": 11905 + 3 = 11908 characters.
    void logBoxTrimming_data()
    {
        QTest::addColumn<int>("held");
        QTest::addColumn<int>("dropped");
        QTest::newRow("exactly 16000") << 16000 << 0;
        QTest::newRow("16001") << 16001 << 4096;
        QTest::newRow("small") << 10 << 0;
    }
    void logBoxTrimming()
    {
        QFETCH(int, held);
        QFETCH(int, dropped);
        QString before;
        // A repeating a..z run, so a cut at the wrong place shows up as a shifted letter in the
        // comparison.
        for (int i = 0; i < held; ++i)
            before += QChar(u'a' + i % 26);
        const QString expected = before.mid(dropped) + QStringLiteral("new");

        // The same trimming rule is checked first on a plain string sink, then on a window's box.
        StringSink sink;
        sink.append(before);
        AppendToLog(sink, QStringLiteral("new"));
        QCOMPARE(sink.text(), expected);

        // The same rule on a window's box, which scrolls to the new text.
        QPlainTextEdit box;
        TextEditSink boxSink(&box);
        boxSink.append(before);
        AppendToLog(boxSink, QStringLiteral("new"));
        QCOMPARE(box.toPlainText(), expected);
        // A cursor at position expected.size() shows that the box moved to the end, where the new
        // text is.
        QCOMPARE(box.textCursor().position(), int(expected.size()));
    }

    void boxSinkLineEnds()
    {
        QPlainTextEdit box;
        TextEditSink sink(&box);
        // CR LF, a lone CR and a lone LF must each become one LF in the box. The length is 3 + 1 +
        // 3 + 1 + 5 + 1 = 14, counted after conversion.
        AppendToLog(sink, QStringLiteral("one\r\ntwo\rthree\n"));
        QCOMPARE(box.toPlainText(), QStringLiteral("one\ntwo\nthree\n"));
        QCOMPARE(sink.length(), 14);
    }

    // WriteFileLine ends each line with exactly one CR LF. A closing CR LF is kept, a lone CR or
    // LF is completed or replaced, and "abc\n\r" gains only an LF after its final CR. Empty text
    // becomes a bare CR LF, and control and high bytes pass through unchanged.
    void writeFileLine_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("CR LF") << QByteArray("abc\r\n") << QByteArray("abc\r\n");
        QTest::newRow("LF CR") << QByteArray("abc\n\r") << QByteArray("abc\n\r\n");
        QTest::newRow("bare") << QByteArray("abc") << QByteArray("abc\r\n");
        QTest::newRow("LF") << QByteArray("abc\n") << QByteArray("abc\r\n");
        QTest::newRow("CR") << QByteArray("abc\r") << QByteArray("abc\r\n");
        QTest::newRow("two CR LF") << QByteArray("abc\r\n\r\n") << QByteArray("abc\r\n\r\n");
        QTest::newRow("empty") << QByteArray() << QByteArray("\r\n");
        QTest::newRow("control bytes") << QByteArray("\x02"
                                                     "a\xe9\x03")
                                       << QByteArray("\x02"
                                                     "a\xe9\x03\r\n");
    }
    void writeFileLine()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, written);
        TestHome home;
        const QString path = home.path() + QStringLiteral("/out.txt");
        auto file = std::make_unique<QFile>(path);
        QVERIFY(file->open(QIODevice::WriteOnly));
        QVERIFY(WriteFileLine(*home.ctx, file, text));
        QVERIFY(file);
        // readAll opens a second handle while this one is still open, so the bytes must already be
        // flushed.
        QCOMPARE(readAll(path), written); // flushed: on disk before the file closes
    }

    void failedWriteRetryThenCancel()
    {
        TestHome home;
        // /dev/full opens for writing, but every write to it fails, which drives the failure path;
        // where it is missing the test is skipped.
        auto file = std::make_unique<QFile>(QStringLiteral("/dev/full"));
        if (!file->open(QIODevice::WriteOnly))
            QSKIP("no /dev/full here");
        // Answers are used in order: the first failure box gets Retry, the second gets Cancel, so
        // exactly two boxes are expected.
        home.op.answer(Button::Retry);
        home.op.answer(Button::Cancel);
        QVERIFY(!WriteFileLine(*home.ctx, file, QByteArray("abc")));
        QVERIFY(!file); // closed: the caller's handle is gone
        QCOMPARE(home.op.transcript.size(), 2);
        const Message box = home.op.last();
        QCOMPARE(box.icon, Icon::Critical);
        QCOMPARE(box.buttons, Button::Retry | Button::Cancel);
        QVERIFY(!box.text.isEmpty());
        // Once the handle is gone, a further call fails at once without a box, so the transcript
        // stays at 2.
        QVERIFY(!WriteFileLine(*home.ctx, file, QByteArray("abc"))); // nothing more, no box
        QCOMPARE(home.op.transcript.size(), 2);
    }

    // Classic filters are "Description|pattern;pattern" pairs. In Qt's form each pair becomes
    // "Description (patterns)", pairs are joined by ";;", and several patterns in one pair are
    // separated by blanks.
    void fileFilters_data()
    {
        QTest::addColumn<QString>("classic");
        QTest::addColumn<QString>("qt");
        QTest::newRow("log") << LogFileFilter << "Log Files (*.log);;All Files (*)";
        QTest::newRow("database") << DatabaseFileFilter << "Database Files (*.mdb);;All Files (*)";
        QTest::newRow("text") << TextFileFilter
                              << "Text Files (*.txt);;Log Files (*.log);;Data Files (*.dat);;All Files (*)";
        QTest::newRow("several") << "Pictures|*.bmp;*.gif"
                                 << "Pictures (*.bmp *.gif)";
    }
    void fileFilters()
    {
        QFETCH(QString, classic);
        QFETCH(QString, qt);
        QCOMPARE(qtFileFilter(classic), qt);
    }

    // Yes returns the path and keeps the file for appending. No returns the path and removes the
    // old file. Cancel returns an empty string and leaves the file alone.
    void chooseOutputFileOnExistingFile_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("chosen");
        QTest::addColumn<bool>("kept");
        QTest::newRow("Yes appends") << int(Button::Yes) << true << true;
        QTest::newRow("No replaces") << int(Button::No) << true << false;
        QTest::newRow("Cancel") << int(Button::Cancel) << false << true;
    }
    void chooseOutputFileOnExistingFile()
    {
        QFETCH(int, answer);
        QFETCH(bool, chosen);
        QFETCH(bool, kept);
        TestHome home;
        QVERIFY(home.start());
        const QString path = home.ctx->DataFolder + QStringLiteral("old.log");
        // The data folder is created here because writeFile cannot create a missing folder.
        QDir().mkpath(home.ctx->DataFolder);
        writeFile(path, "old\r\n");
        home.op.answerFile(path);
        home.op.answer(Button(answer));
        QCOMPARE(ChooseOutputFile(*home.ctx, QStringLiteral("Log File")), chosen ? path : QString());
        QCOMPARE(QFile::exists(path), kept);

        // Entry 0 is the file dialog; it must open in DataFolder with the log filter and the given
        // title.
        const FileRequest dialog = home.op.transcript.at(0).file;
        QCOMPARE(dialog.title, QStringLiteral("Log File"));
        QCOMPARE(dialog.folder, home.ctx->DataFolder);
        QCOMPARE(dialog.filter, QStringLiteral("Log Files (*.log);;All Files (*)"));
        const Message question = home.op.last();
        QCOMPARE(question.text, ExistsQuestion);
        QCOMPARE(question.icon, Icon::Warning);
        QCOMPARE(question.buttons, Button::Yes | Button::No | Button::Cancel);
    }

    // Only one file answer is queued, so the second dialog finds none and counts as cancelled. The
    // new file does not exist, so no append-or-replace question is asked.
    void chooseOutputFileNewOrCancelled()
    {
        TestHome home;
        QVERIFY(home.start());
        const QString path = home.path() + QStringLiteral("/new.log");
        home.op.answerFile(path);
        QCOMPARE(ChooseOutputFile(*home.ctx, QStringLiteral("Log File")), path);
        QCOMPARE(ChooseOutputFile(*home.ctx, QStringLiteral("Log File")), QString()); // dialog cancelled
        QCOMPARE(home.op.transcript.size(), 2); // the two dialogs, no question
    }

    // A name that does not exist brings an error box and then another dialog; only an existing
    // file ends the loop. That gives three entries: dialog, error, dialog.
    void chooseInputFileAsksAgainForMissingFiles()
    {
        TestHome home;
        QVERIFY(home.start());
        const QString missing = home.path() + QStringLiteral("/missing.txt");
        const QString present = home.path() + QStringLiteral("/present.mdb");
        writeFile(present, "x");
        home.op.answerFile(missing);
        home.op.answerFile(present);
        QCOMPARE(ChooseInputFile(*home.ctx, home.path(), QStringLiteral("Data File"), 1), present);
        QCOMPARE(home.op.transcript.size(), 3);
        const auto& first = home.op.transcript.at(0).file;
        QCOMPARE(first.title, QStringLiteral("Data File"));
        QCOMPARE(first.folder, home.path());
        QCOMPARE(first.filter, QStringLiteral("Database Files (*.mdb);;All Files (*)"));
        const Message error = home.op.transcript.at(1).message;
        QCOMPARE(error.title, QStringLiteral("Varkel Error#: X202-0"));
        QCOMPARE(error.text, missing + QStringLiteral(" not found!"));
        QCOMPARE(error.icon, Icon::Critical);

        // No file answer is left, so the dialog cancels and an empty string comes back.
        QCOMPARE(ChooseInputFile(*home.ctx, home.path(), QStringLiteral("Text"), 0), QString());
        QCOMPARE(home.op.transcript.last().file.filter,
                 QStringLiteral("Text Files (*.txt);;Log Files (*.log);;Data Files (*.dat);;All Files (*)"));
    }

    void communicationsLog()
    {
        TestHome home;
        QVERIFY(home.start());
        AppContext& ctx = *home.ctx;
        QDir().mkpath(ctx.DataFolder);
        const QString path = ctx.DataFolder + QStringLiteral("comm.log");
        writeFile(path, "yesterday\r\n");

        // Replacing an existing log: it starts empty.
        home.op.answerFile(path);
        home.op.answer(Button::No);
        QVERIFY(OpenLogFile(ctx));
        QVERIFY(ctx.LogFile);
        // While a log is open, the caption carries its path; after CloseLogFile it falls back to
        // the bare title.
        QCOMPARE(LogCaption(ctx), ctx.ApplicationTitle + QStringLiteral(" Log File: ") + path);
        LogAnswer(ctx, "first\r\n");
        // Empty answers add nothing, unlike WriteFileLine, which writes a lone CR LF; "second" has
        // no line end and is given one.
        LogAnswer(ctx, QByteArray());
        LogAnswer(ctx, "second");
        CloseLogFile(ctx);
        QVERIFY(!ctx.LogFile);
        QCOMPARE(LogCaption(ctx), ctx.ApplicationTitle);
        QCOMPARE(readAll(path), QByteArray("first\r\nsecond\r\n"));

        // Appending to it.
        home.op.answerFile(path);
        home.op.answer(Button::Yes);
        QVERIFY(OpenLogFile(ctx));
        LogAnswer(ctx, "third");
        CloseLogFile(ctx);
        QCOMPARE(readAll(path), QByteArray("first\r\nsecond\r\nthird\r\n"));

        // A log that cannot be opened.
        home.op.clear();
        // A file in a folder that does not exist cannot be created: OpenLogFile fails, LogFile
        // stays empty and the caption is untouched.
        home.op.answerFile(home.path() + QStringLiteral("/no/such/folder/x.log"));
        QVERIFY(!OpenLogFile(ctx));
        QVERIFY(!ctx.LogFile);
        QCOMPARE(home.op.last().title, QStringLiteral("Varkel Error#: E326-0"));
        QCOMPARE(LogCaption(ctx), ctx.ApplicationTitle);
    }

    // The log never lands in a file the program writes itself: a poll file
    // would get every record twice, with END lines.
    void communicationsLogRefusesPollFiles()
    {
        TestHome home;
        QVERIFY(home.start());
        AppContext& ctx = *home.ctx;
        QDir().mkpath(ctx.DataFolder);
        const QString pollFile = ctx.DataFolder + QStringLiteral("Data11211.log");
        writeFile(pollFile, "4711,12/11/26,08:30:15\r\n");
        home.op.answerFile(pollFile);
        // Refused as well, even though the suffix is upper case.
        home.op.answerFile(ctx.DataFolder + QStringLiteral("clock.TXT"));
        home.op.answerFile(ctx.DataFolder + QStringLiteral("traffic")); // typed without a suffix
        QVERIFY(OpenLogFile(ctx));
        // The third answer has no suffix and is opened with ".log" added.
        QCOMPARE(ctx.LogFile->fileName(), ctx.DataFolder + QStringLiteral("traffic.log"));
        const auto& t = home.op.transcript;
        QCOMPARE(t.size(), 5); // dialog, refusal, dialog, refusal, dialog
        // The first dialog proposes the default log name inside the data folder.
        QCOMPARE(t[0].file.folder, ctx.DataFolder + CommLogDefaultName);
        QVERIFY(t[1].message.text.startsWith(QStringLiteral("Data11211.log is a file the program writes")));
        QVERIFY(t[3].message.text.startsWith(QStringLiteral("clock.TXT is a file the program writes")));
        LogAnswer(ctx, "answer");
        CloseLogFile(ctx);
        QCOMPARE(readAll(pollFile), QByteArray("4711,12/11/26,08:30:15\r\n"));
    }
};

QTEST_MAIN(TestLogFiles)
#include "tst_logfiles.moc"
