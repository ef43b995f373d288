// The editor without windows: which files it opens, how it saves them, the
// unsaved-change question, searching and the print layout.
#include "TestHome.h"
#include "editor/Editor.h"
#include "editor/PrintLayout.h"
#include "editor/TextFile.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <functional>

#ifndef Q_OS_WIN
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>
#endif

using namespace tikora;
using namespace tikora::test;

namespace {

// The text box, in memory.
struct MemoryView final : EditorView
{
    // The whole text the editor sees; tests read it directly to check what openFile or EditorNew
    // put into the view.
    QString content;
    int start = 0;
    int length = 0;
    QString caption;
    bool readOnly = false;
    // Rig wires this to editor.textEdited(), so both the operator typing and the editor's own
    // setText report an edit.
    std::function<void()> changed;

    QString text() const override { return content; }
    void setText(const QString& text) override
    {
        content = text;
        // Replacing the text puts the caret at 0 with an empty selection, as a freshly loaded
        // document would have.
        start = length = 0;
        if (changed)
            changed();
    }
    int caretPosition() const override { return start; }
    // QString::mid returns an empty or shorter string when the selection reaches past the text, so
    // a stale selection cannot fail here.
    QString selectedText() const override { return content.mid(start, length); }
    // Stores the position and length as given, without clamping; findNext uses this to move the
    // caret the way the operator would.
    void select(int at, int count) override
    {
        start = at;
        length = count;
    }
    void setCaption(const QString& text) override { caption = text; }
    void setReadOnly(bool on) override { readOnly = on; }
    // The operator types at the end.
    void type(const QString& text)
    {
        // Appends and then notifies unconditionally, so changed must already be set; Rig sets it
        // in its constructor.
        content += text;
        changed();
    }
};

// A program folder, the editor state and an editor on a memory view.
struct Rig
{
    // Each test builds its own Rig, so the folders, editor state and transcript never carry over
    // between tests or data rows.
    Rig()
    {
        // The folder paths end in a separator; the unsaved-change test expects DataFolder +
        // "Untitled.txt" to be a path inside the folder.
        home.ctx->ProgramFolder = home.path() + QLatin1Char('/');
        // Open and Save As start in the data folder, where the poll files are.
        home.ctx->DataFolder = home.path() + QStringLiteral("/Data/");
        // The data folder must exist before the editor offers it as the starting folder of the
        // Open and Save dialogs.
        QDir().mkpath(home.ctx->DataFolder);
        // Without this link, typing would never mark the text as changed, and neither the " *"
        // caption nor the unsaved-change question would appear.
        view.changed = [this] { editor.textEdited(); };
        // Called once, before any test step; notTextAndUnreadable expects the untitled caption to
        // be in place already.
        editor.windowOpened();
    }

    // Joins a bare name onto the test home folder, whether or not the file exists.
    QString file(const QString& name) const { return home.path() + QLatin1Char('/') + name; }
    // Stops the test run if the file cannot be fully written, so no later check passes or fails
    // against a half-written fixture.
    QString write(const QString& name, const QByteArray& bytes) const
    {
        QFile f(file(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write a test file");
        return f.fileName();
    }
    // A missing file reads as "<missing>" rather than as empty bytes, so an expected empty file
    // (the "empty" save row) cannot be matched by a file that is gone.
    static QByteArray read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Returns the scripted operator, which holds the queued answers (answer, answerFile) and the
    // transcript of messages and dialogs the editor showed.
    ScriptedOperator& op() { return home.op; }

    TestHome home{fastTiming(), false};
    // Members are built in declaration order, so home, state and view all exist before editor,
    // which is given references to them.
    EditorState state;
    MemoryView view;
    Editor editor{*home.ctx, state, view};
};

// The caption of a document with no path; tests compare against it after EditorNew and after an
// open that failed.
const QString untitled = QStringLiteral("Tikora Text Editor - Untitled");

} // namespace

class TestEditor : public QObject
{
    Q_OBJECT
  private slots:
    // The rows straddle the 65000-byte limit; the last is 3500 records of 26 bytes, 91000 bytes in
    // all.
    void sizeLimit_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("empty") << 0 << false;
        QTest::newRow("65000 bytes") << 65000 << false;
        QTest::newRow("65001 bytes") << 65001 << true;
        QTest::newRow("a day of 3500 records") << 3500 * 26 << true;
    }

    // Up to the limit a file opens for editing; a larger one (a busy day's
    // poll file) opens whole and read-only, the caption saying so, and
    // nothing saves over it.
    void sizeLimit()
    {
        QFETCH(int, bytes);
        QFETCH(bool, readOnly);
        Rig rig;
        // Builds 26-byte records: 24 'x' and then CRLF. For 65000 bytes the last pair goes at
        // 64998 and ends exactly at the final byte.
        QByteArray content(bytes, 'x');
        for (int i = 24; i < bytes; i += 26)
            content.replace(i, 2, "\r\n");
        const QString path = rig.write("Data11211.log", content);
        // The typed text and the cleared flag show that openFile replaces the view's text, and
        // that with no pending change it asks nothing (the transcript stays empty).
        rig.view.type("kept");
        rig.state.EditorChanged = false;
        QVERIFY(rig.editor.openFile(path));
        // The operator's busy state must be off again once the file has loaded, whatever its size.
        QVERIFY(!rig.op().busyNow);
        QVERIFY(rig.op().transcript.isEmpty());
        // Each CRLF becomes one character in the view. For 65000 bytes there are 2500 pairs, which
        // leaves 62500 characters.
        QCOMPARE(rig.view.content.size(), bytes - content.count("\r\n"));
        QCOMPARE(rig.view.readOnly, readOnly);
        QCOMPARE(rig.editor.readOnly(), readOnly);
        const QString caption = "Tikora Text Editor - " + QDir::toNativeSeparators(path);
        QCOMPARE(rig.view.caption, readOnly ? caption + " (read-only: larger than 65000 bytes)" : caption);
        if (readOnly) {
            // On a read-only file, Save and Save As do nothing: no dialog, no message, and the
            // bytes on disk stay as they were.
            rig.editor.EditorSave();
            QVERIFY(!rig.editor.EditorSaveAs());
            QVERIFY(rig.op().transcript.isEmpty());
            QCOMPARE(Rig::read(path), content);
            // A new document must drop the read-only state left over from the large file.
            rig.editor.EditorNew();
            QVERIFY(!rig.view.readOnly);
        }
    }

    void notTextAndUnreadable()
    {
        Rig rig;
        // The explicit length of 20 keeps the bytes after the embedded NUL, which the literal
        // would otherwise cut off; the NUL marks the file as not text.
        const QString binary = rig.write("Clock02.db", QByteArray("SQLite format 3\0\x10\x00\r\n", 20));
        QVERIFY(!rig.editor.openFile(binary));
        QVERIFY(rig.op().last().text.contains("is not a text file"));
        // A rejected open leaves the current document alone, so the caption is still the untitled
        // one.
        QCOMPARE(rig.view.caption, untitled);

        // A file that does not exist gives a critical error whose text starts with the native path
        // and a CRLF, and the busy state is cleared afterwards.
        QVERIFY(!rig.editor.openFile(rig.file("missing.txt")));
        QCOMPARE(rig.op().last().title, QStringLiteral("Varkel Error#: E527-0"));
        QVERIFY2(rig.op().last().text.startsWith(QDir::toNativeSeparators(rig.file("missing.txt")) + "\r\n"),
                 qPrintable(rig.op().last().text));
        QCOMPARE(rig.op().last().icon, Icon::Critical);
        QVERIFY(!rig.op().busyNow);
    }

    // A file opened and saved without a change comes back byte for byte, and
    // a file without a final line end gains exactly one.
    void saveRoundTrip_data()
    {
        // Rows cover CRLF and LF files, a byte-order mark, non-UTF-8 bytes and an empty file;
        // notUtf8 says whether one notice is expected when the file opens.
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<bool>("notUtf8");
        QTest::newRow("poll file") << QByteArray("4711,12/11/26,08:30:15\r\n4712,12/11/26,08:31:00\r\n")
                                   << QByteArray("4711,12/11/26,08:30:15\r\n4712,12/11/26,08:31:00\r\n")
                                   << false;
        // The only change a plain save makes: a missing final line end is added, in the file's own
        // CRLF style.
        QTest::newRow("no final line end") << QByteArray("a\r\nb") << QByteArray("a\r\nb\r\n") << false;
        QTest::newRow("empty lines kept")
            << QByteArray("a\r\n\r\n\r\n") << QByteArray("a\r\n\r\n\r\n") << false;
        // A file that uses LF keeps LF; the editor writes back the line-end style the file was
        // read with.
        QTest::newRow("LF file") << QByteArray("a\nb\n") << QByteArray("a\nb\n") << false;
        QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBFJos\xC3\xA9\r\n")
                                        << QByteArray("\xEF\xBB\xBFJos\xC3\xA9\r\n") << false;
        // These bytes are not valid UTF-8, so the file opens with one notice and is written back
        // in the same single-byte encoding, gaining only the final CRLF.
        QTest::newRow("Latin-1") << QByteArray("Caf\xE9\xA0\x01\r\nna\xEFve")
                                 << QByteArray("Caf\xE9\xA0\x01\r\nna\xEFve\r\n") << true;
        // An empty file stays empty; no line end is added when there is no line.
        QTest::newRow("empty") << QByteArray() << QByteArray() << false;
    }

    void saveRoundTrip()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QFETCH(bool, notUtf8);
        Rig rig;
        const QString path = rig.write("file.txt", before);
        QVERIFY(rig.editor.openFile(path));
        // The not-UTF-8 notice comes only when the file opens; neither save adds to the
        // transcript.
        QCOMPARE(rig.op().transcript.size(), notUtf8 ? 1 : 0);
        if (notUtf8)
            QVERIFY(rig.op().last().text.startsWith("The file is not UTF-8 text."));
        rig.editor.EditorSave();
        QCOMPARE(Rig::read(path), after);
        // Saving again adds nothing more.
        rig.editor.EditorSave();
        QCOMPARE(Rig::read(path), after);
        QCOMPARE(rig.op().transcript.size(), notUtf8 ? 1 : 0);
    }

    void latin1CannotTakeEveryCharacter()
    {
        Rig rig;
        const QString path = rig.write("old.txt", "na\xEFve\r\n");
        QVERIFY(rig.editor.openFile(path));
        // The euro sign has no Latin-1 byte, so writing in the file's encoding must fail.
        rig.view.type(QStringLiteral("5 \u20AC"));
        // The failure is reported as E429-0 quoting the character; the file keeps its old bytes
        // and the text stays marked as changed.
        QVERIFY(!rig.editor.EditorWriteFile(path));
        QCOMPARE(rig.op().last().title, QStringLiteral("Varkel Error#: E429-0"));
        QVERIFY(rig.op().last().text.contains(QStringLiteral("\"\u20AC\"")));
        QCOMPARE(Rig::read(path), QByteArray("na\xEFve\r\n"));
        QVERIFY(rig.state.EditorChanged);
    }

    // Saving writes a new file and renames it over the old one: a reader of
    // the old file (a second name of it here) keeps it whole.
    void saveReplacesByRename()
    {
#ifdef Q_OS_WIN
        QSKIP("hard links: POSIX");
#else
        // A hard link gives one file a second name. After the save, only the saved path shows the
        // new text, so the save made a new file rather than rewriting the old one in place.
        Rig rig;
        const QString path = rig.write("file.txt", "old\r\n");
        const QString other = rig.file("second-name.txt");
        QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
        QVERIFY(rig.editor.openFile(path));
        // The typed LF is written as CRLF, following the file's style: "old\r\nnew\r\n".
        rig.view.type("new\n");
        QVERIFY(rig.editor.EditorWriteFile(path));
        QCOMPARE(Rig::read(path), QByteArray("old\r\nnew\r\n"));
        QCOMPARE(Rig::read(other), QByteArray("old\r\n"));
        // Exactly the two names remain, so no temporary file is left beside them.
        QCOMPARE(QDir(rig.home.path()).entryList(QDir::Files).size(), 2); // no temporary file left
#endif
    }

    // A save that fails (the disk refuses the bytes) leaves the old file as it
    // was, is reported, and the text stays unsaved: closing asks again.
    void failedSaveKeepsFileAndChanges()
    {
#ifdef Q_OS_WIN
        QSKIP("file size limit: POSIX");
#else
        Rig rig;
        const QByteArray old = "4711,12/11/26,08:30:15\r\n";
        const QString path = rig.write("Data11211.log", old);
        QVERIFY(rig.editor.openFile(path));
        // 20000 characters cannot fit under the 4096-byte file size limit set below, so writing
        // the new file must fail.
        rig.view.type(QString(20000, QLatin1Char('x')));
        // Taken while the text is unsaved, so it includes the " *" mark that must still be there
        // after the failed save.
        const QString caption = rig.view.caption; // still marked as changed afterwards

        struct rlimit saved;
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
        // process.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved;
        small.rlim_cur = 4096;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        // The limit is put back right after the save, before the checks below write or read any
        // files.
        rig.editor.EditorSave();
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);

        QCOMPARE(rig.op().last().title, QStringLiteral("Varkel Error#: E429-0"));
        QVERIFY(!rig.op().busyNow);
        QCOMPARE(Rig::read(path), old);
        // Only the original file is left: the partly written new file is gone.
        QCOMPARE(QDir(rig.home.path()).entryList(QDir::Files), QStringList{"Data11211.log"});
        QCOMPARE(rig.view.caption, caption);
        QVERIFY(rig.state.EditorChanged);
        // Cancel on the unsaved-change question keeps the editor open, because the changes were
        // never saved.
        rig.op().answer(Button::Cancel);
        QVERIFY(!rig.editor.canClose());
        QVERIFY(rig.op().last().text.startsWith("The text in ["));
#endif
    }

    // The caption shows the opened path as it is named, marked while the text
    // has unsaved changes; saving goes to that file.
    void saveGoesToTheRealPath()
    {
        // The file is created with an exact-case name; the save must go back to that same path.
        Rig rig;
        const QString path = rig.write("Data11211.log", "4711\r\n");
        QVERIFY(rig.editor.openFile(path));
        QCOMPARE(rig.view.caption, "Tikora Text Editor - " + QDir::toNativeSeparators(path));
        rig.view.type("4712\n");
        QCOMPARE(rig.view.caption, "Tikora Text Editor - " + QDir::toNativeSeparators(path) + " *");
        rig.editor.EditorSave();
        QCOMPARE(Rig::read(path), QByteArray("4711\r\n4712\r\n"));
        // No upper-case name was created, so the save used the path as it was opened.
        QVERIFY(!QFileInfo::exists(rig.file("DATA11211.LOG")));
        // After a successful save the " *" mark is gone and the text counts as unchanged.
        QCOMPARE(rig.view.caption, "Tikora Text Editor - " + QDir::toNativeSeparators(path));
        QVERIFY(!rig.state.EditorChanged);
    }

    void unsavedChangeQuestion_data()
    {
        QTest::addColumn<bool>("named");
        QTest::addColumn<int>("answer");
        // "SAME" makes the dialog return the opened path; any other non-empty name is a file in
        // the test home.
        QTest::addColumn<QString>("dialogAnswer"); // "" cancels the save dialog
        QTest::addColumn<bool>("closes");
        QTest::addColumn<bool>("saved");
        QTest::newRow("Cancel") << true << int(Button::Cancel) << "" << false << false;
        QTest::newRow("No") << true << int(Button::No) << "" << true << false;
        QTest::newRow("Yes, named: dialog with its path")
            << true << int(Button::Yes) << "SAME" << true << true;
        QTest::newRow("Yes, dialog cancelled") << true << int(Button::Yes) << "" << false << false;
        // The untitled row answers "notes" with no extension, which is saved as notes.txt.
        QTest::newRow("Yes, untitled") << false << int(Button::Yes) << "notes" << true << true;
    }

    void unsavedChangeQuestion()
    {
        QFETCH(bool, named);
        QFETCH(int, answer);
        QFETCH(QString, dialogAnswer);
        QFETCH(bool, closes);
        QFETCH(bool, saved);
        Rig rig;
        const QString path = rig.write("names.txt", "Ann\r\n");
        if (named)
            QVERIFY(rig.editor.openFile(path));
        rig.view.type("Bob\n");
        // The caption without the " *" mark; the question's title and text quote it in that form.
        const QString caption = rig.editor.caption();
        QCOMPARE(rig.view.caption, caption + " *");
        rig.op().answer(Button(answer));
        // Nothing queued for the dialog counts as the operator cancelling it.
        if (!dialogAnswer.isEmpty())
            rig.op().answerFile(dialogAnswer == "SAME" ? path : rig.file(dialogAnswer));

        QCOMPARE(rig.editor.canClose(), closes);
        // The question is always the first transcript entry; on Yes the save dialog is the second.
        const auto& box = rig.op().transcript.first().message;
        QCOMPARE(box.text, "The text in [" + caption + "] has changed.\r\nDo you want to save the changes?");
        QCOMPARE(box.title, caption);
        QCOMPARE(box.icon, Icon::Warning);
        QCOMPARE(box.buttons, Button::Yes | Button::No | Button::Cancel);
        if (answer == int(Button::Yes)) {
            // Save As, even for a named document: pre-filled with its path.
            const auto& dialog = rig.op().transcript.at(1).file;
            QCOMPARE(dialog.kind, FileRequest::Kind::Save);
            // A named document offers its own path; an untitled one offers Untitled.txt in the
            // data folder.
            QCOMPARE(dialog.folder, named ? path : rig.home.ctx->DataFolder + "Untitled.txt");
            QCOMPARE(dialog.filter, QStringLiteral("Poll Files (*.log);;Text Files (*.txt);;All Files (*)"));
        }
        // The text is unchanged only after a save; Cancel, No and a cancelled dialog all leave it
        // marked as changed.
        QCOMPARE(rig.state.EditorChanged, !saved);
        if (saved) {
            const QString target = named ? path : rig.file("notes.txt"); // the default extension
            // The typed "Bob\n" is written with CRLF in both cases, so an untitled document also
            // saves with CRLF.
            QCOMPARE(Rig::read(target), named ? QByteArray("Ann\r\nBob\r\n") : QByteArray("Bob\r\n"));
            QCOMPARE(rig.view.caption, "Tikora Text Editor - " + QDir::toNativeSeparators(target));
        } else {
            // On every path that does not save, the file and the starred caption stay as they
            // were.
            QCOMPARE(Rig::read(path), QByteArray("Ann\r\n"));
            QCOMPARE(rig.view.caption, caption + " *");
        }
    }

    void newAndOpenAskFirst()
    {
        Rig rig;
        const QString path = rig.write("a.txt", "A\r\n");
        rig.view.type("draft");
        rig.op().answer(Button::Cancel);
        // Cancel stops Open after the question: there is one transcript entry and the draft text
        // stays.
        rig.editor.EditorOpen();
        QCOMPARE(rig.op().transcript.size(), 1); // no file dialog after Cancel
        QCOMPARE(rig.view.content, QStringLiteral("draft"));

        rig.op().answer(Button::No);
        rig.op().answerFile(path);
        rig.editor.EditorOpen();
        // Entries 0 and 1 are the two questions and entry 2 is the Open dialog, which starts in
        // the data folder.
        QCOMPARE(rig.op().transcript.at(2).file.folder, rig.home.ctx->DataFolder);
        QCOMPARE(rig.op().transcript.at(2).file.kind, FileRequest::Kind::Open);
        // The CRLF on disk shows as a single LF in the view.
        QCOMPARE(rig.view.content, QStringLiteral("A\n"));
        QVERIFY(!rig.state.EditorChanged);

        // With no pending change, New asks nothing, so the transcript still holds three entries.
        rig.editor.EditorNew(); // nothing changed: no question
        QCOMPARE(rig.op().transcript.size(), 3);
        QCOMPARE(rig.view.caption, untitled);
        QVERIFY(rig.view.content.isEmpty());
        QVERIFY(!rig.state.EditorChanged);
        QVERIFY(rig.editor.path().isEmpty());
    }

    // Save of an untitled document asks for a name in the data folder;
    // another existing file is replaced only when the operator agrees.
    void saveUntitledAndReplaceQuestion()
    {
        Rig rig;
        const QString other = rig.write("other.txt", "keep\r\n");
        rig.view.type("new");
        // The dialog returns an existing file, so a replace question follows; No here cancels the
        // whole save.
        rig.op().answerFile(other);
        rig.op().answer(Button::No);
        rig.editor.EditorSave();
        QCOMPARE(rig.op().transcript.at(0).file.folder, rig.home.ctx->DataFolder);
        QCOMPARE(rig.op().last().text,
                 QDir::toNativeSeparators(other) + " already exists.\r\nDo you want to replace it?");
        QCOMPARE(Rig::read(other), QByteArray("keep\r\n"));
        QVERIFY(rig.state.EditorChanged);

        rig.op().answerFile(other);
        rig.op().answer(Button::Yes);
        rig.editor.EditorSave();
        QCOMPARE(Rig::read(other), QByteArray("new\r\n"));
        QVERIFY(!rig.state.EditorChanged);
        rig.op().clear();
        // The document now has a path of its own, so Save asks nothing and opens no dialog.
        rig.editor.EditorSave(); // its own file now: no question
        QVERIFY(rig.op().transcript.isEmpty());
    }

    // The day's poll file grows while it is shown: saving over what a poll
    // added needs the operator's word.
    void fileChangedOnDisk()
    {
        Rig rig;
        const QString path = rig.write("Data11211.log", "4711,12/11/26,08:30:15\r\n");
        QVERIFY(rig.editor.openFile(path));
        QFile poll(path);
        QVERIFY(poll.open(QIODevice::Append));
        // A poll appends a record after the file was opened, so the file on disk no longer matches
        // what was loaded.
        poll.write("4712,12/11/26,08:31:00\r\n");
        poll.close();
        rig.view.type("note\n");
        // No to the changed-on-disk question leaves the appended record on disk and the text still
        // unsaved.
        rig.op().answer(Button::No);
        rig.editor.EditorSave();
        QVERIFY(rig.op().last().text.endsWith(" has changed on disk since it was opened.\r\nDo you want to "
                                              "replace it with the text in the editor?"));
        QCOMPARE(Rig::read(path), QByteArray("4711,12/11/26,08:30:15\r\n4712,12/11/26,08:31:00\r\n"));
        QVERIFY(rig.state.EditorChanged);
        rig.op().answer(Button::Yes);
        rig.editor.EditorSave();
        // Yes writes only the editor's text, so the record the poll added is lost: "4711..."
        // followed by "note".
        QCOMPARE(Rig::read(path), QByteArray("4711,12/11/26,08:30:15\r\nnote\r\n"));
    }

    void findInText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("caret");
        QTest::addColumn<bool>("repeat");
        QTest::addColumn<bool>("down");
        QTest::addColumn<bool>("matchCase");
        QTest::addColumn<int>("found");
        // "abc ABC abc" has candidates at 0, 4 and 8; only 0 and 8 match with case.
        const QString t = QStringLiteral("abc ABC abc");
        // A match right at the caret counts on the first search. With repeat it is skipped, so the
        // same text gives 4.
        QTest::newRow("down at the caret") << t << "abc" << 0 << false << true << false << 0;
        QTest::newRow("down, repeated: the next one") << t << "abc" << 0 << true << true << false << 4;
        QTest::newRow("down, match case") << t << "abc" << 1 << false << true << true << 8;
        QTest::newRow("down, past the last") << t << "abc" << 9 << false << true << false << -1;
        QTest::newRow("up from a match") << t << "abc" << 8 << true << false << false << 4;
        QTest::newRow("up, match case") << t << "abc" << 8 << false << false << true << 0;
        QTest::newRow("up from the start") << t << "abc" << 0 << false << false << false << -1;
        // Upward search counts a match that ends at the caret: in "xy" with the caret at 1, "x" is
        // found at 0.
        QTest::newRow("up, just before the caret")
            << QStringLiteral("xy") << "x" << 1 << false << false << true << 0;
        // An empty search text finds nothing instead of matching at the caret.
        QTest::newRow("nothing to find") << t << "" << 0 << false << true << false << -1;
    }

    void findInText()
    {
        QFETCH(QString, text);
        QFETCH(QString, what);
        QFETCH(int, caret);
        QFETCH(bool, repeat);
        QFETCH(bool, down);
        QFETCH(bool, matchCase);
        QFETCH(int, found);
        QCOMPARE(tikora::findInText(text, what, caret, repeat, down, matchCase), found);
    }

    void findNext()
    {
        Rig rig;
        // "4711" stands at 0, 7 and 14.
        rig.view.type("4711 x 4711 y 4711");
        rig.state.FindText = "4711";
        // A changed search text makes the first search include the caret position, so it finds 0;
        // later searches are repeats and move on to 7 and then 14.
        rig.state.FindTextChanged = true; // the find window was opened
        QList<int> found;
        for (int i = 0; i < 3; ++i) {
            rig.editor.EditorFindNext();
            found << rig.view.start;
        }
        QCOMPARE(found, (QList<int>{0, 7, 14}));
        QCOMPARE(rig.view.length, 4);
        QVERIFY(rig.op().transcript.isEmpty());
        // A fourth search past the last match shows one information message with only OK and
        // leaves the selection at 14.
        rig.editor.EditorFindNext();
        QCOMPARE(rig.op().last().text, QStringLiteral("The document has been searched."));
        QCOMPARE(rig.op().last().title, QStringLiteral("Varkel Tikora"));
        QCOMPARE(rig.op().last().buttons, Button::Ok);
        QCOMPARE(rig.view.start, 14); // the selection stays

        // A caret the operator moved is the new starting point: from 3 the next match is at 7.
        rig.view.select(3, 0); // the operator moves the caret
        rig.editor.EditorFindNext();
        QCOMPARE(rig.view.start, 7);
        // Direction 0 searches up: from the match at 7 it finds 0, and the search after that
        // reports the end.
        rig.state.FindDirection = 0;
        rig.editor.EditorFindNext();
        QCOMPARE(rig.view.start, 0);
        rig.op().clear();
        rig.editor.EditorFindNext();
        QCOMPARE(rig.op().texts(), QStringList{"The document has been searched."});

        // Another document starts a new search: its first word is found.
        rig.state.FindDirection = 1;
        // No answers the unsaved-change question that the typed text raises, so the file opens
        // with its text discarded.
        rig.op().answer(Button::No);
        QVERIFY(rig.editor.openFile(rig.write("b.txt", "4711\r\n")));
        // The search restarts in the new document and finds its first word at 0.
        rig.editor.EditorFindNext();
        QCOMPARE(rig.view.start, 0);
        QCOMPARE(rig.view.length, 4);
    }

    void printPages_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("pages");   // printed lines on each page
        QTest::addColumn<QList<int>>("lengths"); // each printed line's length, when given
        const auto lines = [](int count) {
            QStringList all;
            for (int i = 1; i <= count; ++i)
                all << QStringLiteral("line %1").arg(i);
            return all.join(QLatin1Char('\n'));
        };
        // Empty text still gives one page, with no lines on it.
        QTest::newRow("empty: one empty page") << QString() << QList<int>{0} << QList<int>{};
        QTest::newRow("one line") << "abc" << QList<int>{1} << QList<int>{3};
        QTest::newRow("a final line end starts no line") << "abc\r\n" << QList<int>{1} << QList<int>{3};
        QTest::newRow("empty lines are printed") << "a\n\nb\n" << QList<int>{3} << QList<int>{1, 0, 1};
        // Lines are cut every 105 characters: 250 = 105 + 105 + 40.
        QTest::newRow("250 characters: 105 + 105 + 40")
            << QString(250, 'x') << QList<int>{3} << QList<int>{105, 105, 40};
        QTest::newRow("105 characters") << QString(105, 'x') << QList<int>{1} << QList<int>{105};
        QTest::newRow("106 characters") << QString(106, 'x') << QList<int>{2} << QList<int>{105, 1};
        QTest::newRow("30 lines") << lines(30) << QList<int>{30} << QList<int>{};
        // A page holds 30 lines, or 31 when the 31st is the last line: 31 fit on one page, 32 give
        // 30 + 2, and 61 give 30 + 31.
        QTest::newRow("31 lines: the last as the 31st") << lines(31) << QList<int>{31} << QList<int>{};
        QTest::newRow("32 lines") << lines(32) << QList<int>{30, 2} << QList<int>{};
        QTest::newRow("61 lines") << lines(61) << QList<int>{30, 31} << QList<int>{};
        // The 250-character last line becomes three printed lines, which go onto a second page: 30
        // + 3.
        QTest::newRow("30 lines and a long last one")
            << lines(30) + "\n" + QString(250, 'x') << QList<int>{30, 3} << QList<int>{};
    }

    void printPages()
    {
        QFETCH(QString, text);
        QFETCH(QList<int>, pages);
        QFETCH(QList<int>, lengths);
        const QList<QStringList> printed = tikora::printPages(text);
        QList<int> sizes;
        QList<int> widths;
        for (const QStringList& page : printed) {
            sizes << int(page.size());
            for (const QString& line : page)
                widths << int(line.size());
        }
        QCOMPARE(sizes, pages);
        // Rows with an empty lengths list check only the page sizes.
        if (!lengths.isEmpty())
            QCOMPARE(widths, lengths);
        // Every character is printed, in order.
        QString back;
        for (const QStringList& page : printed)
            back += page.join(QString());
        // Joining every printed line back together must give the text with only CR and LF removed,
        // so wrapping loses and reorders nothing.
        QCOMPARE(back, QString(text).remove('\r').remove('\n'));
    }
};

QTEST_GUILESS_MAIN(TestEditor)
#include "tst_editor.moc"
