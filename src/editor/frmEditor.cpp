/*
 * The editor window that serves as the EditorView of its Editor. The Editor decides what is
 * opened, saved and searched, and it reads and changes the text box only through the overrides at
 * the end. The constructor has to build the menus before the toolbar, because each toolbar button
 * looks up a menu action by name in m_items. The Editor is created only after both exist. Menu
 * commands call the Editor, the text box or this window's own find and print. Printing takes the
 * pages from printPages and draws them in printText.
 */
#include "editor/frmEditor.h"

#include "core/AppContext.h"
#include "core/CloseWindow.h"
#include "editor/PrintLayout.h"
#include "editor/frmFind.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextBlock>
#include <QToolBar>
#include <QVBoxLayout>

namespace tikora {

namespace {

// Toolbar buttons in order: key, tool tip, picture, the menu item it stands for.
struct ToolRow
{
    const char* key;
    const char* tip;
    const char* icon;
    // The object name of the menu action that the button triggers, looked up in m_items.
    const char* item;
};

// buildToolBar puts a separator before Copy and before Find, which gives three groups.
constexpr ToolRow toolRows[] = {
    {"New", "New File", "new", "mnuFileNew"},     {"Open", "Open File", "open", "mnuFileOpen"},
    {"Save", "Save File", "save", "mnuFileSave"}, {"Copy", "Copy", "copy", "mnuEditCopy"},
    {"Cut", "Cut", "cut", "mnuEditCut"},          {"Paste", "Paste", "paste", "mnuEditPaste"},
    {"Find", "Find", "find", "mnuSearchFind"},
};

// The text document gives U+2029 for each block break. Each one becomes "\n", one character for
// one, so the offsets match those that select() and caretPosition() use.
QString fromDocument(QString text)
{
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

// Twips (1440 an inch) in the printer's units.
qreal twips(const QPrinter& printer, int value)
{
    // printer.resolution() is in dots per inch. At 1200 dpi, 500 twips is 500 × 1200 / 1440 ≈
    // 416.7 device units.
    return value * printer.resolution() / 1440.0;
}

} // namespace

frmEditor::frmEditor(AppContext& ctx, EditorState& state, QWidget* parent)
    : QWidget(parent), m_ctx(ctx), m_state(state)
{
    setObjectName(QStringLiteral("frmEditor"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/open.png")));

    txtNote = new QPlainTextEdit(this);
    txtNote->setObjectName(QStringLiteral("txtNote"));
    txtNote->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(7.5);
    txtNote->setFont(font);
    // The selection stays visible while the find window has the focus.
    QPalette palette = txtNote->palette();
    // Inactive colours are copied from the active ones. Without this, the highlight fades as soon
    // as focus moves to another window.
    for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    txtNote->setPalette(palette);

    // buildToolBar reads the actions that buildMenus put into m_items, so this order must stay.
    buildMenus();
    buildToolBar();
    // The cast hands the Editor this window through its private EditorView base.
    m_editor = std::make_unique<Editor>(ctx, state, static_cast<EditorView&>(*this));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(menuBar);
    layout->addWidget(Toolbar1);
    layout->addWidget(txtNote, 1);
    resize(760, 520);

    // Printing to file, printing the selection and page ranges are turned off, so only a printer
    // and its settings can be chosen.
    choosePrinter = [this](QPrinter& printer) {
        QPrintDialog dialog(&printer, this);
        dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
        dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
        return dialog.exec() == QDialog::Accepted;
    };

    m_editor->windowOpened();
    // The connection is made after windowOpened(), so any text it sets is not reported as an edit.
    connect(txtNote, &QPlainTextEdit::textChanged, this, [this] { m_editor->textEdited(); });
}

// m_editor is destroyed with the members, before QWidget's destructor deletes txtNote. A
// textChanged emitted then would reach an Editor that is already gone.
frmEditor::~frmEditor()
{
    // The text box goes after the editor operations it reports to.
    disconnect(txtNote, nullptr, this, nullptr);
}

// An empty command connects nothing, so the caller handles the action's signals itself, as the
// Toolbar item does.
QAction* frmEditor::addItem(QMenu* menu, const char* name, const QString& caption,
                            std::function<void()> command)
{
    auto* action = menu->addAction(caption);
    action->setObjectName(QLatin1String(name));
    // Shortcuts reach the editor that has the focus, whichever others are open.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // The action is also added to the window so that its shortcut works while the focus is
    // anywhere inside it.
    addAction(action);
    if (command)
        connect(action, &QAction::triggered, this, std::move(command));
    m_items.insert(action->objectName(), action);
    return action;
}

void frmEditor::buildMenus()
{
    menuBar = new QMenuBar(this);
    menuBar->setObjectName(QStringLiteral("menuBar"));
    // Inside the main window the editor keeps its menus to itself.
    menuBar->setNativeMenuBar(false);
    // Both the menu and its menu action are stored under one name, so item() also finds menus, for
    // example to disable one.
    const auto addMenu = [this](QMenu* parent, const char* name, const QString& caption) {
        QMenu* menu = parent ? parent->addMenu(caption) : menuBar->addMenu(caption);
        menu->setObjectName(QLatin1String(name));
        menu->menuAction()->setObjectName(QLatin1String(name));
        m_menus.insert(menu->objectName(), menu);
        m_items.insert(menu->objectName(), menu->menuAction());
        return menu;
    };

    QMenu* file = addMenu(nullptr, "mnuFile", QStringLiteral("&File"));
    addItem(file, "mnuFileNew", QStringLiteral("&New"), [this] {
        m_editor->EditorNew();
    })->setShortcut(QKeySequence::New);
    addItem(file, "mnuFileOpen", QStringLiteral("&Open"), [this] {
        m_editor->EditorOpen();
    })->setShortcut(QKeySequence::Open);
    addItem(file, "mnuFileSave", QStringLiteral("&Save"), [this] {
        m_editor->EditorSave();
    })->setShortcut(QKeySequence::Save);
    addItem(file, "mnuFileSaveAs", QStringLiteral("Save &As..."), [this] { m_editor->EditorSaveAs(); });
    file->addSeparator();
    addItem(file, "mnuFilePrint", QStringLiteral("&Print..."), [this] {
        print();
    })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    file->addSeparator();
    addItem(file, "mnuFileExit", QStringLiteral("E&xit"), [this] { CloseWindow(this); });

    QMenu* edit = addMenu(nullptr, "mnuEdit", QStringLiteral("&Edit"));
    QAction* undo = addItem(edit, "mnuEditUndo", QStringLiteral("&Undo"), [this] { txtNote->undo(); });
    undo->setShortcut(QKeySequence::Undo);
    // Undo and Redo start disabled and follow the text box's undoAvailable and redoAvailable
    // signals from then on.
    undo->setEnabled(false);
    connect(txtNote, &QPlainTextEdit::undoAvailable, undo, &QAction::setEnabled);
    QAction* redo = addItem(edit, "mnuEditRedo", QStringLiteral("&Redo"), [this] { txtNote->redo(); });
    redo->setShortcut(QKeySequence::Redo);
    redo->setEnabled(false);
    connect(txtNote, &QPlainTextEdit::redoAvailable, redo, &QAction::setEnabled);
    edit->addSeparator();
    addItem(edit, "mnuEditCut", QStringLiteral("Cu&t"), [this] {
        txtNote->cut();
    })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
    addItem(edit, "mnuEditCopy", QStringLiteral("&Copy"), [this] {
        txtNote->copy();
    })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    addItem(edit, "mnuEditPaste", QStringLiteral("&Paste"), [this] {
        txtNote->paste();
    })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    edit->addSeparator();
    addItem(edit, "mnuEditSelectAll", QStringLiteral("Select &All"), [this] { txtNote->selectAll(); });

    QMenu* search = addMenu(nullptr, "mnuSearch", QStringLiteral("&Search"));
    addItem(search, "mnuSearchFind", QStringLiteral("&Find"), [this] {
        showFind();
    })->setShortcut(QKeySequence::Find);
    addItem(search, "mnuSearchFindNext", QStringLiteral("Find &Next"), [this] {
        findNext();
    })->setShortcut(QKeySequence(Qt::Key_F3));

    QMenu* options = addMenu(nullptr, "mnuOptions", QStringLiteral("&Options"));
    QMenu* fonts = addMenu(options, "mnuOptionsFonts", QStringLiteral("&Fonts"));
    const QStringList families = QFontDatabase::families();
    for (const QString& family : families) {
        // Each '&' is doubled so that a family name containing one shows it and does not turn the
        // next letter into a mnemonic.
        QAction* action = fonts->addAction(QString(family).replace(QLatin1Char('&'), QLatin1String("&&")));
        connect(action, &QAction::triggered, this, [this, family] { setFontFamily(family); });
    }
    QMenu* sizes = addMenu(options, "mnuOptionsFontSize", QStringLiteral("Font &Size"));
    // This makes seventeen entries, for 8 to 24 points.
    for (int points = 8; points <= 24; ++points) {
        QAction* action = sizes->addAction(QString::number(points));
        connect(action, &QAction::triggered, this, [this, points] { setFontSize(points); });
    }
    options->addSeparator();
    QAction* toolbar = addItem(options, "mnuOptionsToolbar", QStringLiteral("&Toolbar"), {});
    toolbar->setCheckable(true);
    toolbar->setChecked(true);

    // The layout gives the text box the room the toolbar leaves.
    connect(toolbar, &QAction::toggled, this, [this](bool shown) { Toolbar1->setVisible(shown); });
}

void frmEditor::buildToolBar()
{
    Toolbar1 = new QToolBar(this);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setIconSize(QSize(24, 24));
    Toolbar1->setToolButtonStyle(Qt::ToolButtonIconOnly);
    for (const ToolRow& row : toolRows) {
        const QString key = QLatin1String(row.key);
        if (key == QLatin1String("Copy") || key == QLatin1String("Find"))
            Toolbar1->addSeparator();
        auto* button =
            new QAction(QIcon(QStringLiteral(":/icons/%1.png").arg(QLatin1String(row.icon))), key, Toolbar1);
        button->setObjectName(key);
        button->setToolTip(QLatin1String(row.tip));
        // This is nullptr if buildMenus has not created that item yet.
        QAction* target = m_items.value(QLatin1String(row.item));
        // The button fires the menu action, so both run the same command.
        connect(button, &QAction::triggered, target, &QAction::trigger);
        Toolbar1->addAction(button);
        // The buttons are kept apart from m_items because setReadOnly() has to disable them
        // separately from their menu items.
        m_toolButtons.insert(key, button);
    }
}

void frmEditor::setFontFamily(const QString& family)
{
    QFont font = txtNote->font();
    font.setFamily(family);
    txtNote->setFont(font);
}

void frmEditor::setFontSize(int points)
{
    QFont font = txtNote->font();
    font.setPointSize(points);
    txtNote->setFont(font);
}

// A non-empty selection is offered in place of the last search text. The dialog deletes itself
// when closed and blocks every other window while open.
frmFind* frmEditor::showFind()
{
    const QString selected = selectedText();
    auto* find = new frmFind(
        m_state, selected.isEmpty() ? m_state.FindText : selected, [this] { m_editor->EditorFindNext(); },
        this);
    find->setAttribute(Qt::WA_DeleteOnClose);
    find->setWindowModality(Qt::ApplicationModal);
    find->show();
    return find;
}

void frmEditor::findNext()
{
    // With no search text yet, Find Next opens the dialog instead of searching.
    if (m_state.FindText.isEmpty())
        showFind();
    else
        m_editor->EditorFindNext();
}

void frmEditor::print()
{
    QPrinter printer(QPrinter::HighResolution);
    // An unset choosePrinter and a cancelled dialog both return silently.
    if (!choosePrinter || !choosePrinter(printer))
        return;
    // Orientation as chosen; the paper is letter.
    printer.setPageSize(QPageSize(QPageSize::Letter));
    QString error;
    if (!printText(printer, text(), &error))
        m_ctx.op.showError(QString(), error);
}

// QPainter::begin() fails when the printer cannot start. The message then names either the output
// file or the printer.
bool printText(QPrinter& printer, const QString& text, QString* error)
{
    const QList<QStringList> pages = printPages(text);
    QPainter painter;
    if (!painter.begin(&printer)) {
        *error = printer.outputFileName().isEmpty()
                     ? QStringLiteral("The printer %1 could not be started.").arg(printer.printerName())
                     : QStringLiteral("The file %1 could not be written.").arg(printer.outputFileName());
        return false;
    }
    painter.setFont(QFont(QStringLiteral("Arial"), 10));
    // The metrics are taken for the printer device, so ascent and line spacing are in the same
    // units as twips().
    const QFontMetricsF metrics(painter.font(), &printer);
    const qreal left = twips(printer, 500);
    const qreal top = twips(printer, 1000);
    for (qsizetype page = 0; page < pages.size(); ++page) {
        // newPage() runs only between pages, so N pages make N-1 calls. A failure ends the painter
        // and gives the failing page's number.
        if (page > 0 && !printer.newPage()) {
            *error = QStringLiteral("The printer could not start page %1.").arg(page + 1);
            painter.end();
            return false;
        }
        // drawText places the baseline, so adding the ascent puts the top of the header at the
        // page's top edge.
        painter.drawText(QPointF(0, metrics.ascent()), QStringLiteral("Page - %1").arg(page + 1));
        qreal y = top;
        for (const QString& line : pages.at(page)) {
            // At 600 dpi, the first line's top is at 1000 × 600 / 1440 ≈ 416.7, and each next line
            // is one lineSpacing lower.
            painter.drawText(QPointF(left, y + metrics.ascent()), line);
            y += metrics.lineSpacing();
        }
    }
    if (!painter.end()) {
        *error = QStringLiteral("The printer could not finish the document.");
        return false;
    }
    return true;
}

void frmEditor::closeEvent(QCloseEvent* event)
{
    // Ignoring the event keeps the window open when the Editor refuses, for example on unsaved
    // changes.
    if (!m_editor->canClose()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

QString frmEditor::text() const
{
    return fromDocument(txtNote->document()->toRawText());
}

void frmEditor::setText(const QString& text)
{
    txtNote->setPlainText(text);
}

int frmEditor::caretPosition() const
{
    // With a selection this is its start, whichever end the caret is on.
    return txtNote->textCursor().selectionStart();
}

QString frmEditor::selectedText() const
{
    return fromDocument(txtNote->textCursor().selectedText());
}

void frmEditor::select(int start, int length)
{
    // The anchor is set at `start` and the cursor moves to start + length, which selects the range
    // with the caret at its end.
    QTextCursor cursor = txtNote->textCursor();
    cursor.setPosition(start);
    cursor.setPosition(start + length, QTextCursor::KeepAnchor);
    txtNote->setTextCursor(cursor);
    txtNote->ensureCursorVisible();
}

void frmEditor::setCaption(const QString& caption)
{
    setWindowTitle(caption);
}

void frmEditor::setReadOnly(bool readOnly)
{
    txtNote->setReadOnly(readOnly);
    // Reading, searching and printing stay; nothing changes what is shown.
    for (const char* name : {"mnuFileSave", "mnuFileSaveAs", "mnuEditCut", "mnuEditPaste"})
        m_items.value(QLatin1String(name))->setEnabled(!readOnly);
    // The toolbar buttons are disabled on their own, because disabling a menu action does not
    // disable a button that triggers it.
    for (const char* key : {"Save", "Cut", "Paste"})
        m_toolButtons.value(QLatin1String(key))->setEnabled(!readOnly);
}

} // namespace tikora
