// The editor's windows offscreen: opened from the main window and the poll
// window, its menus and toolbar, the clipboard, the find window, the question
// on closing, and printing into a PDF file read back with pdftotext.
#include "MainFixture.h"
#include "editor/frmEditor.h"
#include "editor/frmFind.h"
#include "polling/frmPoll.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFontDatabase>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTest>
#include <QToolBar>

using namespace tikora;
using namespace tikora::test;

namespace {

// The name is appended to DataFolder with no separator added, so DataFolder must already end with
// one for the file to land inside the data folder.
QString todaysPollFile(const AppContext& ctx)
{
    return ctx.DataFolder + QStringLiteral("Data11211.log"); // the fixed clock's 11 December
}

// WriteOnly truncates any earlier content. A failed open or a short write stops the whole test run
// through qFatal, so no later comparison runs against a missing or partial file. The QFile closes
// when it goes out of scope, before the caller opens the editor on it.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Runs the main window's notepad command by its action name, then takes the first frmEditor child.
// This is null if none was made. A second call returns the editor already open, as
// dataMenuOpensTodaysPollFile checks.
frmEditor* openEditor(MainFixture& f)
{
    f.window->runCommand(QStringLiteral("mnuTerminalDataTikoraNotepad"));
    return f.window->findChild<frmEditor*>();
}

// Editors and poll windows sit inside an MDI frame. The cast gives null if the parent widget is
// anything else, so callers rely on the window being shown in the MDI area.
QMdiSubWindow* frameOf(QWidget* window)
{
    return qobject_cast<QMdiSubWindow*>(window->parentWidget());
}

// Windows closed with deleteLater stay children until their DeferredDelete events are delivered.
// Without this, findChild would still find an editor or find window that has been closed.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Places the caret (and selection) in the text box.
void selectText(frmEditor* editor, int start, int length = 0)
{
    // The first setPosition moves the anchor and the second keeps it, so the cursor spans start to
    // start + length. For example, selectText(editor, 6, 4) on "alpha beta" selects "beta". With
    // the default length of 0 it only places the caret.
    QTextCursor cursor = editor->txtNote->textCursor();
    cursor.setPosition(start);
    cursor.setPosition(start + length, QTextCursor::KeepAnchor);
    editor->txtNote->setTextCursor(cursor);
}

// Waits at most 30000 ms. A timeout or a nonzero exit code returns a bracketed marker with the
// program's stderr instead of failing. The callers' pattern checks then fail, and the QVERIFY2
// message shows that text.
QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>")
            .arg(program, QString::fromLocal8Bit(process.readAllStandardError()));
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

// Each private slot is one test function. Each one builds its own MainFixture, drives the widgets
// directly or through QTest key and mouse events, and checks the result in widget state, the
// editor state or the recorded messages.
class TestEditorWindow : public QObject
{
    Q_OBJECT
  private slots:
    void dataMenuOpensTodaysPollFile()
    {
        MainFixture f;
        // The notepad item is checked before use, because openEditor runs the command without
        // looking at whether it is enabled.
        QVERIFY(f.window->item("mnuTerminalDataTikoraNotepad")->isEnabled());
        const QString poll = todaysPollFile(f.ctx());
        // The lines are written with CRLF endings, and the text box is expected to hold them with
        // LF only.
        writeFile(poll, "4711,12/11/26,08:30:15\r\n4712,12/11/26,08:31:00\r\n");
        frmEditor* editor = openEditor(f);
        QVERIFY(editor);
        QVERIFY(frameOf(editor)->isMaximized());
        // The title shows the path with native separators, whereas editor().path() in the next
        // test is compared with the path as built.
        QCOMPARE(editor->windowTitle(), "Tikora Text Editor - " + QDir::toNativeSeparators(poll));
        QCOMPARE(editor->txtNote->toPlainText(),
                 QStringLiteral("4711,12/11/26,08:30:15\n4712,12/11/26,08:31:00\n"));

        // One editor: the item brings it forward as it is.
        QTest::keyClicks(editor->txtNote, "x");
        // The second call must return the same pointer and must not reload the file. The typed "x"
        // still leads the text afterwards, which proves no reload happened.
        QCOMPARE(openEditor(f), editor);
        QCOMPARE(f.window->findChildren<frmEditor*>().size(), 1);
        QVERIFY(editor->txtNote->toPlainText().startsWith('x'));
        // The transcript stays empty: bringing the editor forward asks no question even though its
        // text has changed.
        QVERIFY(f.home.op.transcript.isEmpty());

        // No poll file today: an untitled document.
        MainFixture g;
        QCOMPARE(openEditor(g)->windowTitle(), QStringLiteral("Tikora Text Editor - Untitled"));
    }

    void pollWindowOpensThePollFile()
    {
        MainFixture f;
        const QString poll = todaysPollFile(f.ctx());
        writeFile(poll, "4711,12/11/26,08:30:15\r\n");
        f.window->runCommand(QStringLiteral("mnuTerminalDataPoll"));
        auto* pollWindow = f.window->findChild<frmPoll*>();
        QVERIFY(pollWindow);
        // The Edit File button is enabled only once the poll file exists, so it is checked before
        // clicking.
        QVERIFY(pollWindow->cmdEditFile->isEnabled());
        pollWindow->cmdEditFile->click();
        frmEditor* editor = f.window->findChild<frmEditor*>();
        QVERIFY(editor);
        QCOMPARE(editor->editor().path(), poll);
        QCOMPARE(editor->txtNote->toPlainText(), QStringLiteral("4711,12/11/26,08:30:15\n"));

        // Asked again with unsaved edits: the question comes first.
        QTest::keyClicks(editor->txtNote, "note ");
        // Cancel is set as the answer before the click, so the question raised by the unsaved
        // "note " is declined.
        f.home.op.answer(Button::Cancel);
        pollWindow->cmdEditFile->click();
        // The message text starts with the unsaved-changes wording, so the question came before
        // any reload. The next check shows the edit survived the Cancel.
        QVERIFY(f.home.op.last().text.startsWith("The text in ["));
        QVERIFY(editor->txtNote->toPlainText().startsWith("note "));
    }

    // What the text box holds goes back to the file unchanged: no-break
    // spaces, tabs, control characters, bytes that are not UTF-8.
    // A busy day's poll file is larger than the editor edits: View Poll File
    // shows it read-only; closing the editor leaves the poll window as it was.
    void largePollFileFromThePollWindow()
    {
        MainFixture f;
        // The main window is shown and exposed first, because the mouse click and the active sub
        // window check below need a window that is really on screen.
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        const QString poll = todaysPollFile(f.ctx());
        QByteArray day;
        // Each record is 24 bytes including CRLF. The loop stops at the first size above 84000:
        // 3500 records give exactly 84000, so a 3501st is added, for 84024 bytes. That is well
        // over the 65000-byte limit named in the title.
        while (day.size() <= 84000)
            day += "4711,12/11/26,08:30:15\r\n";
        writeFile(poll, day);
        f.window->runCommand(QStringLiteral("mnuTerminalDataPoll"));
        auto* pollWindow = f.window->findChild<frmPoll*>();
        QVERIFY(pollWindow);
        // The poll frame's geometry and the main caption are recorded now, so the checks after the
        // editor closes can show that both came back unchanged.
        const QRect pollFrame = frameOf(pollWindow)->geometry();
        const QString caption = f.window->windowTitle();

        QTest::mouseClick(pollWindow->cmdEditFile, Qt::LeftButton);
        frmEditor* editor = f.window->findChild<frmEditor*>();
        QVERIFY(editor);
        // Opening an oversized file raises no message; the read-only state is reported only in the
        // title.
        QCOMPARE(f.home.op.texts(), QStringList());
        QCOMPARE(editor->windowTitle(), "Tikora Text Editor - " + QDir::toNativeSeparators(poll) +
                                            " (read-only: larger than 65000 bytes)");
        // Each CRLF becomes one character in the text box: 84024 bytes minus 3501 line ends gives
        // 80523 characters.
        QCOMPARE(editor->txtNote->toPlainText().size(), day.size() - day.count("\r\n"));
        QVERIFY(editor->txtNote->isReadOnly());
        // Save is disabled while Print stays enabled, so a read-only document can still be
        // printed.
        QVERIFY(!editor->item("mnuFileSave")->isEnabled());
        QVERIFY(editor->item("mnuFilePrint")->isEnabled());
        // Typing into the read-only box changes neither the text nor the EditorChanged flag, so
        // closing it later asks nothing.
        QTest::keyClicks(editor->txtNote, "x");
        QVERIFY(!editor->txtNote->toPlainText().contains('x'));
        QVERIFY(!editor->editor().state().EditorChanged);
        QTest::keyClick(editor->txtNote, Qt::Key_F, Qt::ControlModifier);
        // QTRY_VERIFY polls with event processing, since the find window may appear only after the
        // shortcut's events are handled.
        QTRY_VERIFY(editor->findChild<frmFind*>());
        editor->findChild<frmFind*>()->close();

        // The frame is closed rather than the editor widget, as a user would close it. The
        // deferred deletes are then flushed, so findChild reflects the close.
        frameOf(editor)->close();
        flushDeletes();
        QVERIFY(!f.window->findChild<frmEditor*>());
        QMdiSubWindow* frame = frameOf(pollWindow);
        // Activation of the remaining frame may come through queued events, so QTRY_COMPARE polls.
        // The frame must come back neither maximized nor moved, even though the editor had been
        // maximized.
        QTRY_COMPARE(f.window->mdiArea()->activeSubWindow(), frame);
        QVERIFY(!frame->isMaximized());
        QCOMPARE(frame->geometry(), pollFrame);
        QCOMPARE(f.window->windowTitle(), caption);
    }

    // The keys an editor is used with: Ctrl+N, Ctrl+O, Ctrl+S, Ctrl+F and
    // Undo; Open starts among the poll files of the data folder.
    void editorKeys()
    {
        MainFixture f;
        f.window->show();
        // Shortcuts reach the editor only in the active window, so the test waits for activation
        // before sending any key chords.
        f.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        frmEditor* editor = openEditor(f);
        editor->txtNote->setFocus();
        QTest::keyClicks(editor->txtNote, "4711");
        // The title gains " *" as soon as the text changes.
        QVERIFY(editor->windowTitle().endsWith(" *"));
        // Ctrl+Z removes all four typed characters at once, leaving the box empty.
        QTest::keyClick(editor->txtNote, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(editor->txtNote->toPlainText().isEmpty());
        QTest::keyClicks(editor->txtNote, "4712");

        const QString saved = f.ctx().DataFolder + "cards";
        // The file answer is set before Ctrl+S. An untitled document asks for a name with a Save
        // request, and the reply "cards" gets ".txt" appended, as the title check shows.
        f.home.op.answerFile(saved);
        QTest::keyClick(editor->txtNote, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(f.home.op.transcript.last().file.kind, FileRequest::Kind::Save);
        QCOMPARE(editor->windowTitle(), "Tikora Text Editor - " + QDir::toNativeSeparators(saved + ".txt"));

        // An empty file answer leaves the Open request without a file. The test only inspects the
        // request: its kind, its starting folder and its filter.
        f.home.op.answerFile(QString());
        QTest::keyClick(editor->txtNote, Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(f.home.op.transcript.last().file.kind, FileRequest::Kind::Open);
        QCOMPARE(f.home.op.transcript.last().file.folder, f.ctx().DataFolder);
        QVERIFY(f.home.op.transcript.last().file.filter.startsWith("Poll Files (*.log)"));

        // The document was just saved, so Ctrl+N clears it to Untitled without a question.
        QTest::keyClick(editor->txtNote, Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(editor->windowTitle(), QStringLiteral("Tikora Text Editor - Untitled"));
        QTest::keyClick(editor->txtNote, Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(editor->findChild<frmFind*>());
    }

    void savesTheFileAsRead()
    {
        MainFixture f;
        // The bytes include values that are not valid UTF-8, a tab, two control characters, CRLF
        // line ends, an empty line and leading and trailing spaces. Each one must survive the
        // round trip.
        const QByteArray bytes = "Caf\xE9\xA0 4711\t\x01\x02\r\n\r\n  end \r\n";
        const QString path = f.ctx().ProgramFolder + "latin.txt";
        writeFile(path, bytes);
        frmEditor* editor = openEditor(f);
        QVERIFY(editor->editor().openFile(path));
        QCOMPARE(f.home.op.transcript.size(), 1); // shown as Latin-1
        // Saving right after opening must write back byte for byte, including the CRLFs that the
        // text box holds as LF.
        editor->toolButton("Save")->trigger();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), bytes);
        // Saving adds no message; the only one is the one raised when the file was opened.
        QCOMPARE(f.home.op.transcript.size(), 1);
    }

    void menusAndToolbar()
    {
        MainFixture f;
        frmEditor* editor = openEditor(f);
        struct Row
        {
            const char* name;
            const char* caption;
            QKeySequence keys;
        };
        // Each row gives an action's object name, its caption with the & mnemonic marker, and its
        // shortcut. An empty key sequence means the action must have no shortcut.
        const Row rows[] = {
            {"mnuFile", "&File", {}},
            {"mnuFileNew", "&New", QKeySequence(Qt::CTRL | Qt::Key_N)},
            {"mnuFileOpen", "&Open", QKeySequence(Qt::CTRL | Qt::Key_O)},
            {"mnuFileSave", "&Save", QKeySequence(Qt::CTRL | Qt::Key_S)},
            {"mnuFileSaveAs", "Save &As...", {}},
            {"mnuFilePrint", "&Print...", QKeySequence(Qt::CTRL | Qt::Key_P)},
            {"mnuFileExit", "E&xit", {}},
            {"mnuEdit", "&Edit", {}},
            {"mnuEditUndo", "&Undo", QKeySequence(Qt::CTRL | Qt::Key_Z)},
            {"mnuEditRedo", "&Redo", QKeySequence(QKeySequence::Redo)},
            {"mnuEditCut", "Cu&t", QKeySequence(Qt::CTRL | Qt::Key_X)},
            {"mnuEditCopy", "&Copy", QKeySequence(Qt::CTRL | Qt::Key_C)},
            {"mnuEditPaste", "&Paste", QKeySequence(Qt::CTRL | Qt::Key_V)},
            {"mnuEditSelectAll", "Select &All", {}},
            {"mnuSearch", "&Search", {}},
            {"mnuSearchFind", "&Find", QKeySequence(Qt::CTRL | Qt::Key_F)},
            {"mnuSearchFindNext", "Find &Next", QKeySequence(Qt::Key_F3)},
            {"mnuOptions", "&Options", {}},
            {"mnuOptionsFonts", "&Fonts", {}},
            {"mnuOptionsFontSize", "Font &Size", {}},
            {"mnuOptionsToolbar", "&Toolbar", {}},
        };
        for (const Row& row : rows) {
            QAction* action = editor->item(QLatin1String(row.name));
            // QVERIFY2 stops the test with the action name when the lookup fails, before the null
            // action is used.
            QVERIFY2(action, row.name);
            QCOMPARE(action->text(), QLatin1String(row.caption));
            QCOMPARE(action->shortcut(), row.keys);
        }
        QStringList keys;
        QStringList tips;
        // Separators are skipped, so only the seven real buttons are compared, in order. Each one
        // must carry an icon.
        for (QAction* action : editor->Toolbar1->actions()) {
            if (!action->isSeparator()) {
                keys << action->objectName();
                tips << action->toolTip();
                QVERIFY(!action->icon().isNull());
            }
        }
        QCOMPARE(keys, (QStringList{"New", "Open", "Save", "Copy", "Cut", "Paste", "Find"}));
        QCOMPARE(tips, (QStringList{"New File", "Open File", "Save File", "Copy", "Cut", "Paste", "Find"}));

        // Fonts and sizes change the text box, not the document.
        const QList<QAction*> fonts = editor->menu("mnuOptionsFonts")->actions();
        // The Fonts menu has one entry per family known to QFontDatabase. The list must not be
        // empty, or fonts.last() below would have nothing to take.
        QCOMPARE(fonts.size(), QFontDatabase::families().size());
        QVERIFY(!fonts.isEmpty());
        QStringList sizes;
        for (QAction* action : editor->menu("mnuOptionsFontSize")->actions())
            sizes << action->text();
        // There are 17 entries from "8" to "24". The test then needs index 4 to be 12, as in the
        // run 8, 9, 10, 11, 12.
        QCOMPARE(sizes.size(), 17);
        QCOMPARE(sizes.first(), QStringLiteral("8"));
        QCOMPARE(sizes.last(), QStringLiteral("24"));
        // The text box starts at 7.5 points, a size that is not among the menu entries.
        QCOMPARE(editor->txtNote->font().pointSizeF(), 7.5);
        fonts.last()->trigger();
        QCOMPARE(editor->txtNote->font().family(), QFontDatabase::families().last());
        editor->menu("mnuOptionsFontSize")->actions().at(4)->trigger();
        QCOMPARE(editor->txtNote->font().pointSize(), 12);
        // Picking a size keeps the family chosen just before, and neither choice marks the
        // document as changed.
        QCOMPARE(editor->txtNote->font().family(), QFontDatabase::families().last());
        QVERIFY(!editor->editor().state().EditorChanged);

        // The toolbar hides and the text box takes its room.
        f.window->resize(900, 700);
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        QAction* toolbar = editor->item("mnuOptionsToolbar");
        QVERIFY(toolbar->isChecked());
        const int before = editor->txtNote->height();
        toolbar->trigger();
        // Events are processed so the layout reflects the hidden toolbar before the heights are
        // read.
        QApplication::processEvents();
        QVERIFY(!toolbar->isChecked());
        QVERIFY(editor->Toolbar1->isHidden());
        // The toolbar's height is read after it is hidden; a hidden widget keeps its last
        // geometry. The text box must have grown by exactly that amount.
        QCOMPARE(editor->txtNote->height(), before + editor->Toolbar1->height());
        toolbar->trigger();
        QVERIFY(editor->Toolbar1->isVisible());
    }

    void clipboard()
    {
        MainFixture f;
        frmEditor* editor = openEditor(f);
        // A reference to the live state, so the later checks see EditorChanged as it is at that
        // moment.
        const EditorState& state = editor->editor().state();
        QVERIFY(!state.EditorChanged);
        QTest::keyClicks(editor->txtNote, "alpha beta");
        QVERIFY(state.EditorChanged);

        // Positions 6 to 10 of "alpha beta" are "beta". Cutting it leaves "alpha " with its
        // trailing space.
        selectText(editor, 6, 4);
        editor->toolButton("Cut")->trigger();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("beta"));
        QCOMPARE(editor->txtNote->toPlainText(), QStringLiteral("alpha "));
        // Positions 0 to 5 select "alpha". Pasting "beta" over them gives "beta ".
        selectText(editor, 0, 5);
        editor->item("mnuEditPaste")->trigger(); // replaces the selection
        QCOMPARE(editor->txtNote->toPlainText(), QStringLiteral("beta "));
        editor->item("mnuEditSelectAll")->trigger();
        editor->item("mnuEditCopy")->trigger();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("beta "));

        // New after a change asks first; No clears without saving.
        f.home.op.answer(Button::No);
        editor->toolButton("New")->trigger();
        QCOMPARE(f.home.op.texts().size(), 1);
        QVERIFY(editor->txtNote->toPlainText().isEmpty());
        QVERIFY(!state.EditorChanged);
        QCOMPARE(editor->windowTitle(), QStringLiteral("Tikora Text Editor - Untitled"));
    }

    // The editor's keys act only while the editor has the focus.
    void shortcutsStayInTheEditor()
    {
        MainFixture f;
        f.window->show();
        f.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        frmEditor* editor = openEditor(f);
        QTest::keyClicks(editor->txtNote, "4711 4711");
        // The clipboard holds a known text, so a paste into the editor would show up in its text.
        QApplication::clipboard()->setText(QStringLiteral("pasted"));
        f.window->runCommand(QStringLiteral("mnuTerminalDataPoll"));
        auto* pollWindow = f.window->findChild<frmPoll*>();
        // With the poll window active and its text box focused, Ctrl+V and F3 must reach neither
        // the editor's text nor its find window.
        pollWindow->txtTerm->setFocus();
        QTest::keyClick(pollWindow->txtTerm, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(pollWindow->txtTerm, Qt::Key_F3);
        QCOMPARE(editor->txtNote->toPlainText(), QStringLiteral("4711 4711"));
        QVERIFY(!editor->findChild<frmFind*>());

        // The editor's frame is made active again and its text box focused. The same keys then
        // act, and the paste is appended at the caret after "4711 4711".
        f.window->mdiArea()->setActiveSubWindow(frameOf(editor));
        editor->txtNote->setFocus();
        QTest::keyClick(editor->txtNote, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(editor->txtNote->toPlainText(), QStringLiteral("4711 4711pasted"));
        QTest::keyClick(editor->txtNote, Qt::Key_F3); // nothing to find yet: the find window
        QVERIFY(editor->findChild<frmFind*>());
    }

    void findWindow()
    {
        MainFixture f;
        const QString path = f.ctx().ProgramFolder + "cards.txt";
        // In the text box each line is 10 characters with LF, so the lines start at positions 0,
        // 10 and 20. Without match case, "card" matches at all three.
        writeFile(path, "Card 4711\r\nCARD 4712\r\ncard 4713\r\n");
        frmEditor* editor = openEditor(f);
        QVERIFY(editor->editor().openFile(path));
        const EditorState& state = editor->editor().state();

        // Find Next with nothing to find opens the find window.
        editor->item("mnuSearchFindNext")->trigger();
        auto* find = editor->findChild<frmFind*>();
        QVERIFY(find);
        QCOMPARE(find->windowTitle(), QStringLiteral("Find Text"));
        QVERIFY(find->isModal());
        QVERIFY(find->txtFind->text().isEmpty());
        // Find is disabled while the search text is empty and becomes enabled once text is typed.
        // Direction 1 is the down option.
        QVERIFY(!find->cmdFind->isEnabled());
        QVERIFY(find->optDirection1->isChecked());
        QTest::keyClicks(find->txtFind, "card");
        QVERIFY(find->cmdFind->isEnabled());

        QList<int> found;
        for (int i = 0; i < 3; ++i) {
            find->cmdFind->click();
            found << editor->txtNote->textCursor().selectionStart();
        }
        // Each click selects the next match down from the current selection, giving positions 0,
        // 10 and 20.
        QCOMPARE(found, (QList<int>{0, 10, 20}));
        QCOMPARE(editor->txtNote->textCursor().selectedText(), QStringLiteral("card"));
        QVERIFY(find->isVisible()); // Find keeps the window open
        find->cmdFind->click();
        // A fourth click, with no match below position 20, reports that the document has been
        // searched.
        QCOMPARE(f.home.op.last().text, QStringLiteral("The document has been searched."));

        // Match case, then up from the last match.
        find->chkCase->click();
        QCOMPARE(state.FindMatchCase, 1);
        // With match case on and the caret at 0, only the lowercase "card" at position 20 matches.
        selectText(editor, 0);
        find->cmdFind->click();
        QCOMPARE(editor->txtNote->textCursor().selectionStart(), 20);
        find->optDirection0->click();
        QCOMPARE(state.FindDirection, 0);
        f.home.op.clear();
        // Searching up from position 20 with match case on finds no lowercase "card" above it, so
        // the searched message is the only text recorded.
        find->cmdFind->click();
        QCOMPARE(f.home.op.texts(), QStringList{"The document has been searched."});
        find->chkCase->click();
        // With match case off, the search up from 20 stops at "CARD" on position 10.
        find->cmdFind->click();
        QCOMPARE(editor->txtNote->textCursor().selectionStart(), 10);

        // Cancel keeps the text and the case for the next search.
        find->chkCase->click();
        find->cmdCancel->click();
        flushDeletes();
        QVERIFY(!editor->findChild<frmFind*>());
        QCOMPARE(state.FindText, QStringLiteral("card"));
        QCOMPARE(state.FindMatchCase, 1);

        // F3 searches again without the window (up, case: nothing above "CARD").
        f.home.op.clear();
        editor->item("mnuSearchFindNext")->trigger();
        QCOMPARE(f.home.op.texts(), QStringList{"The document has been searched."});
        QVERIFY(!editor->findChild<frmFind*>());

        // The find window starts from the selection when there is one.
        selectText(editor, 5, 4);
        find = editor->showFind();
        QCOMPARE(find->txtFind->text(), QStringLiteral("4711"));
        QVERIFY(find->chkCase->isChecked());
        QVERIFY(find->optDirection0->isChecked());
        find->close(); // as Cancel: "4711" is the text to find now
        flushDeletes();

        // A new editor window searches down again, with the same text and case.
        frameOf(editor)->close();
        flushDeletes();
        editor = openEditor(f);
        QVERIFY(editor != nullptr);
        QCOMPARE(editor->editor().state().FindDirection, 1);
        find = editor->showFind();
        QCOMPARE(find->txtFind->text(), QStringLiteral("4711"));
        QVERIFY(find->chkCase->isChecked());
        QVERIFY(find->optDirection1->isChecked());
        find->close();
    }

    void closingAsksWhenChanged()
    {
        MainFixture f;
        frmEditor* editor = openEditor(f);
        QTest::keyClicks(editor->txtNote, "unsaved");
        // Cancel is set before the frame closes. The editor and its text must survive both the
        // close and the flush of deferred deletes.
        f.home.op.answer(Button::Cancel);
        frameOf(editor)->close();
        flushDeletes();
        QCOMPARE(f.window->findChild<frmEditor*>(), editor);
        QCOMPARE(editor->txtNote->toPlainText(), QStringLiteral("unsaved"));
        const Message question = f.home.op.last();
        // The question quotes the window title in brackets and splits its two sentences with CRLF.
        // It uses that title as its own title too.
        QCOMPARE(question.text, QStringLiteral("The text in [Tikora Text Editor - Untitled] has changed.\r\n"
                                               "Do you want to save the changes?"));
        QCOMPARE(question.title, QStringLiteral("Tikora Text Editor - Untitled"));

        // The main window does not close over it either.
        f.home.op.answer(Button::Cancel);
        // Closing the main window puts the same question to the editor. With Cancel, close()
        // returns false and the editor stays.
        QVERIFY(!f.window->close());
        QCOMPARE(f.window->findChild<frmEditor*>(), editor);

        // Exit, answered No: closed without saving.
        f.home.op.answer(Button::No);
        editor->item("mnuFileExit")->trigger();
        // The frame leaves the MDI area's list at once, before the deferred deletes are flushed.
        // The editor object itself goes only after the flush.
        QVERIFY(f.window->mdiArea()->subWindowList().isEmpty()); // its frame went with it
        flushDeletes();
        QVERIFY(!f.window->findChild<frmEditor*>());
        // Answering No writes no file into the program folder.
        QCOMPARE(QDir(f.ctx().ProgramFolder).entryList({"*.txt"}), QStringList());
    }

    void printsToPdf()
    {
        // findExecutable returns an empty string when the tool is not on the search path, and the
        // test then stops with the install hint.
        const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
        const QString pdfinfo = QStandardPaths::findExecutable("pdfinfo");
        QVERIFY2(!pdftotext.isEmpty() && !pdfinfo.isEmpty(),
                 "poppler-utils is missing: run scripts/install-deps");
        MainFixture f;
        frmEditor* editor = openEditor(f);
        // 250 characters (105 + 105 + 40 printed), then 58 short lines: 61
        // printed lines, 30 on the first page and the last one as the 31st.
        const QString longLine = 'a' + QString(104, 'i') + 'b' + QString(104, 'i') + 'c' + QString(39, 'i');
        QStringList lines{longLine};
        for (int i = 2; i <= 59; ++i)
            lines << QStringLiteral("line %1").arg(i, 2, 10, QLatin1Char('0'));
        const QString source = f.ctx().ProgramFolder + "print.txt";
        writeFile(source, lines.join("\r\n").toUtf8());
        QVERIFY(editor->editor().openFile(source));

        const QString pdf = f.home.path() + "/out.pdf";
        QPageLayout::Orientation orientation = QPageLayout::Portrait;
        // The lambda captures pdf and orientation by reference, so setting orientation to
        // Landscape later changes the next print without replacing the callback.
        editor->choosePrinter = [&](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            printer.setPageSize(QPageSize(QPageSize::A4)); // the editor prints on letter
            printer.setPageOrientation(orientation);
            return true;
        };
        editor->item("mnuFilePrint")->trigger();
        // A successful print raises no message.
        QVERIFY(f.home.op.transcript.isEmpty());
        const QString info = run(pdfinfo, {pdf});
        QVERIFY2(info.contains(QRegularExpression("Pages:\\s+2\\n")), qPrintable(info));
        QVERIFY2(info.contains("612 x 792 pts (letter)"), qPrintable(info));

        // With -layout, pdftotext ends each page with a form feed. Splitting on it can leave an
        // empty last piece, which is dropped before counting pages.
        QStringList pages = run(pdftotext, {"-layout", pdf, "-"}).split('\f');
        if (pages.last().trimmed().isEmpty())
            pages.removeLast();
        QCOMPARE(pages.size(), 2);
        QList<QStringList> printed;
        for (const QString& page : std::as_const(pages)) {
            QStringList rows;
            // Blank rows are dropped and the rest trimmed, so each page list holds the header row
            // followed by the printed lines.
            for (const QString& row : page.split('\n')) {
                if (!row.trimmed().isEmpty())
                    rows << row.trimmed();
            }
            printed << rows;
        }
        QCOMPARE(printed.at(0).first(), QStringLiteral("Page - 1"));
        QCOMPARE(printed.at(1).first(), QStringLiteral("Page - 2"));
        QCOMPARE(printed.at(0).size(), 1 + 30);
        QCOMPARE(printed.at(1).size(), 1 + 31);
        QCOMPARE(printed.at(0).at(1), longLine.left(105));
        QCOMPARE(printed.at(0).at(2), longLine.mid(105, 105));
        QCOMPARE(printed.at(0).at(3), longLine.mid(210));
        QCOMPARE(printed.at(0).last(), QStringLiteral("line 28"));
        QCOMPARE(printed.at(1).at(1), QStringLiteral("line 29"));
        QCOMPARE(printed.at(1).last(), QStringLiteral("line 59"));

        // The orientation chosen in the dialog holds.
        orientation = QPageLayout::Landscape;
        editor->item("mnuFilePrint")->trigger();
        // Landscape swaps the letter page to 792 by 612 points. The same file is overwritten, so
        // pdfinfo reads the new print.
        QVERIFY(run(pdfinfo, {pdf}).contains("792 x 612 pts (letter)"));

        // Cancelled: nothing printed, nothing said.
        QFile::remove(pdf);
        // Returning false from choosePrinter cancels the print. No file is written and no message
        // is recorded.
        editor->choosePrinter = [](QPrinter&) { return false; };
        editor->item("mnuFilePrint")->trigger();
        QVERIFY(!QFileInfo::exists(pdf));
        QVERIFY(f.home.op.transcript.isEmpty());

        // A printer that fails: reported with an empty code.
        editor->choosePrinter = [&](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            // The output folder "missing" is never created, so writing the PDF fails.
            printer.setOutputFileName(f.home.path() + "/missing/out.pdf");
            return true;
        };
        editor->item("mnuFilePrint")->trigger();
        // The failure message carries the code 0 in its title and names the output file in its
        // text.
        QCOMPARE(f.home.op.last().title, QStringLiteral("Varkel Error#: 0"));
        QVERIFY(f.home.op.last().text.contains("out.pdf"));
    }
};

// QTEST_MAIN creates the application object and runs each private slot as a test function. The moc
// include supplies the Q_OBJECT code for this class, which is defined in this source file.
QTEST_MAIN(TestEditorWindow)
#include "tst_editorwindow.moc"
