// The directory, selection and detection windows, offscreen, against the
// simulated readers and a real settings database.
#include "FramingGate.h"
#include "SimRig.h"
#include "core/Settings.h"
#include "core/Wait.h"
#include "link/PortSettings.h"
#include "link/SerialLink.h"
#include "readers/PortCombo.h"
#include "readers/ReaderGrid.h"
#include "readers/frmCommTest.h"
#include "readers/frmInternetReader.h"
#include "readers/frmReaderSetup.h"
#include "readers/frmSelReader.h"
#include "readers/frmSelTCPReader.h"
#include "session/ReaderSession.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>
#include <QTest>
#include <QTimer>

using namespace tikora;
using namespace tikora::test;

namespace {

// Inserts a row into the Reader table with bound values, leaving other columns to their defaults.
// A failed insert is recorded as a test failure, but QVERIFY returns only from this helper, so the
// calling test goes on and its own checks then fail.
void addReader(AppContext& ctx, const QString& id, int address)
{
    QSqlQuery q(ctx.SettingsDb.db());
    q.prepare(QStringLiteral("INSERT INTO \"Reader\" (\"ID\", \"Address\") VALUES (?, ?)"));
    q.addBindValue(id);
    q.addBindValue(address);
    QVERIFY(q.exec());
}

// Adds a network reader; the User column always gets "wlx", so every reader added here shares that
// user and only name, address and password differ. As with addReader, a failed insert fails the
// test but does not stop the caller.
void addNetReader(AppContext& ctx, const QString& name, const QString& ip, const QString& password)
{
    QSqlQuery q(ctx.SettingsDb.db());
    q.prepare(QStringLiteral("INSERT INTO \"Internet Reader\" (\"Name\", \"IP Address\", \"User\", "
                             "\"password\") VALUES (?, ?, ?, ?)"));
    q.addBindValue(name);
    q.addBindValue(ip);
    q.addBindValue(QStringLiteral("wlx"));
    q.addBindValue(password);
    QVERIFY(q.exec());
}

// Runs the statement and returns the first column of every result row as text, in result order; a
// COUNT(*) query gives a one-item list such as {"3"}. A statement that fails to run returns an
// empty list, so a comparison with an expected list fails rather than crashing.
QStringList column(AppContext& ctx, const QString& sql)
{
    QStringList values;
    QSqlQuery q(ctx.SettingsDb.db());
    if (q.exec(sql)) {
        while (q.next())
            values << q.value(0).toString();
    }
    return values;
}

// Scans rows in model order and returns the first row whose EditRole value in the given column
// equals the value by QVariant comparison, or -1. Example: with Front at address 5 in row 0 and
// Back at 7 in row 1, rowOf(model, 1, 7) returns 1.
int rowOf(const QAbstractItemModel* model, int column, const QVariant& value)
{
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->index(row, column).data(Qt::EditRole) == value)
            return row;
    }
    return -1;
}

// Key under setting::Reader that holds the stored reader address; selectReaderStoresOrNot reads it
// back to tell a choice that is stored from one that is not.
const QString DefaultAddr = QStringLiteral("DefaultAddr");

// Types as the operator does: each key goes to the widget that has the focus
// (the grid, then the cell editor the first key opened).
void type(const QString& text)
{
    // The focus widget is looked up again for every character, so once the first key opens a cell
    // editor the remaining keys land in that editor. Each character is sent through toLatin1, so
    // only Latin-1 text types as written.
    for (const QChar c : text)
        QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
}

// Return in a cell editor: the grid takes the value once events run.
void enter()
{
    // Processing events after Return lets the editor's commit reach the model before the caller's
    // next click or check.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCoreApplication::processEvents();
}

void clickCell(QTableView* grid, int row, int column, Qt::MouseButton button = Qt::LeftButton)
{
    // The click goes to the viewport at the cell's centre, because item views take their mouse
    // events on the viewport and visualRect is in viewport coordinates.
    const QPoint at = grid->visualRect(grid->model()->index(row, column)).center();
    QTest::mouseClick(grid->viewport(), button, {}, at);
    if (button == Qt::RightButton) {
        // The request the system makes of a right click.
        QContextMenuEvent request(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
        // sendEvent delivers at once; pickFromNextMenu queues its keys before this call, so they
        // run once the menu is up even if this call does not return while the menu is open.
        QApplication::sendEvent(grid->viewport(), &request);
    }
}

// Picks an entry of the context menu that is about to open, by keys.
void pickFromNextMenu(const QString& entry)
{
    // A zero-delay timer runs on the next event-loop pass, by which time the menu opened by the
    // following right click is the active popup.
    QTimer::singleShot(0, [entry] {
        QWidget* menu = QApplication::activePopupWidget();
        QVERIFY(menu);
        // One Down per action until the wanted one: for the first action that is one Down, for the
        // third three. If nothing matches, Down is pressed once per action and Return picks
        // whatever is then highlighted.
        for (QAction* action : menu->actions()) {
            QTest::keyClick(menu, Qt::Key_Down);
            if (action->text() == entry)
                break;
        }
        QTest::keyClick(menu, Qt::Key_Return);
    });
}

// The window that holds a reader grid: the network readers' window, or the
// reader list's tab of Reader Settings.
struct GridWindow
{
    // Owns the window; grid points into it and stays valid only while window lives.
    std::unique_ptr<QWidget> window;
    ReaderGrid* grid = nullptr;
};
// For network readers the grid is the network reader window's own; otherwise Reader Settings is
// opened and switched to tab index 1, where the reader list grid sits. Ownership passes to the
// caller through the returned struct.
GridWindow openGrid(bool internet, ReaderSession& session)
{
    GridWindow opened;
    if (internet) {
        auto* w = new frmInternetReader(session.ctx());
        opened.grid = w->TDBGrid1;
        opened.window.reset(w);
    } else {
        auto* w = new frmReaderSetup(session);
        w->SSTab1->setCurrentIndex(1);
        opened.grid = w->TDBGrid1;
        opened.window.reset(w);
    }
    return opened;
}

} // namespace

// Each private slot is one test run by QTEST_MAIN; a slot ending in _data supplies the rows its
// same-named test runs once per row.
class TestConfigWindows final : public QObject
{
    Q_OBJECT

  private slots:
    void deleteGuardKeepsSelectedReader();
    void refusedRows_data();
    void refusedRows();
    void headerSortsByFieldOnly();
    void passwordNeverShownInClear();
    void focusLossSavesRow();
    void gridAddEditRemoveByKeys_data();
    void gridAddEditRemoveByKeys();
    void gridRefusesAddressOutOfRange_data();
    void gridRefusesAddressOutOfRange();
    void networkGridFitsAndWaitsForTyping();
    void selectionWindowsCentredWithPictureButtons();
    void applicationTabSave();
    void selectReaderStoresOrNot();
    void selectReaderModal();
    void selectReaderByKeys();
    void selectTcpReader();
    void commTestWindow();
    void commTestCancel();
    void commTestOnRS485ShowsProbes();
    void readerSetupTestFillsCurrentFrame();
    void readerSetupSet();
};

void TestConfigWindows::deleteGuardKeepsSelectedReader()
{
    // A simulated RS485 line with readers at addresses 5 and 7; the start argument is the stored
    // reader address, as selectReaderStoresOrNot reads back -2 after start(-2).
    SimRig rig(SimRig::Line::RS485, readersim::ReaderMode::STA, {5, 7});
    QVERIFY(rig.start(5));
    addReader(rig.ctx(), "Front", 5);
    addReader(rig.ctx(), "Back", 7);
    frmReaderSetup window(rig.session());
    ReaderGrid* grid = window.TDBGrid1;
    QVERIFY(!grid->isHidden());
    // In this window the reader grid is shown and the single Reader ID field hidden;
    // applicationTabSave shows the opposite case.
    QVERIFY(window.txtReaderID->isHidden());

    // The Delete key on the selected reader's row is refused.
    grid->setCurrentIndex(grid->model()->index(rowOf(grid->model(), 1, 5), 0));
    QTest::keyClick(grid, Qt::Key_Delete);
    // Exactly one message, and the table still holds both readers.
    QCOMPARE(rig.op().texts(), QStringList{QStringLiteral("You cannot delete the selected reader!")});
    QCOMPARE(rig.op().last().icon, Icon::None);
    QCOMPARE(column(rig.ctx(), "SELECT \"ID\" FROM \"Reader\" ORDER BY \"ID\""),
             (QStringList{"Back", "Front"}));

    // Deleting another reader (address 7) goes through deleteRow directly and succeeds; the
    // transcript still holds one entry, so this delete shows no message of its own.
    QVERIFY(grid->deleteRow(rowOf(grid->model(), 1, 7)));
    QCOMPARE(column(rig.ctx(), "SELECT \"ID\" FROM \"Reader\""), QStringList{"Front"});
    QCOMPARE(rig.op().transcript.size(), 1);
}

void TestConfigWindows::refusedRows_data()
{
    // Each row gives the window type, the values set column by column into a new row, and the last
    // line the refusal message must end with. Reader rows fill ID and Address (9); network rows
    // fill Name, IP Address, User and password.
    QTest::addColumn<bool>("internet");
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<QString>("lastLine");
    QTest::newRow("reader ID blank") << false << QVariantList{"", 9}
                                     << "- No existing record has the same Reader identifier.";
    QTest::newRow("reader ID taken") << false << QVariantList{"Front", 9}
                                     << "- No existing record has the same Reader identifier.";
    QTest::newRow("reader ID too long") << false << QVariantList{QString(51, 'x'), 9}
                                        << "- No existing record has the same Reader identifier.";
    QTest::newRow("name blank") << true << QVariantList{"", "10.0.0.8", "u", "p"}
                                << "- No existing record has the same Reader address.";
    QTest::newRow("address taken") << true << QVariantList{"Other", "10.0.0.1", "u", "p"}
                                   << "- No existing record has the same Reader address.";
}

void TestConfigWindows::refusedRows()
{
    QFETCH(bool, internet);
    QFETCH(QVariantList, values);
    QFETCH(QString, lastLine);
    TestHome home;
    home.put(setting::Communication, "Interface", "1");
    QVERIFY(home.start());
    addReader(*home.ctx, "Front", 5);
    addNetReader(*home.ctx, "Office", "10.0.0.1", "pw");
    ReaderSession session(*home.ctx);
    const GridWindow opened = openGrid(internet, session);
    ReaderGrid* const grid = opened.grid;
    const QString table = internet ? "\"Internet Reader\"" : "\"Reader\"";
    // column keeps only the first column, so this is the list of existing IDs or Names; it serves
    // both to show the table is unchanged and to count its rows.
    const QStringList before = column(*home.ctx, "SELECT * FROM " + table);

    // The new row is appended last, so its index is rowCount minus one.
    grid->addRow();
    const int row = grid->model()->rowCount() - 1;
    for (int c = 0; c < values.size(); ++c)
        QVERIFY(grid->model()->setData(grid->model()->index(row, c), values.at(c)));
    // The refused save must return false, and after it neither the table nor the model may keep
    // the new row.
    QVERIFY(!grid->save());

    // The refusal is one message whose lines are joined with CRLF; only the field-name line (Name
    // or Reader ID) and the final line vary with the case.
    const QStringList expected{
        "An error has occurred. ",
        "Please make sure all the following conditions are true:",
        internet ? "- The Name field is not left blank." : "- The Reader ID field is not left blank.",
        "- The data entered for any of the fields does not exceed the size of the field.",
        lastLine,
    };
    QCOMPARE(home.op.texts(), QStringList{expected.join("\r\n")});
    QCOMPARE(home.op.last().icon, Icon::Critical);
    QCOMPARE(column(*home.ctx, "SELECT * FROM " + table), before);
    QCOMPARE(grid->model()->rowCount(), int(before.size()));
}

void TestConfigWindows::headerSortsByFieldOnly()
{
    TestHome home;
    home.put(setting::Communication, "Interface", "1");
    QVERIFY(home.start());
    addReader(*home.ctx, "A", 30);
    addReader(*home.ctx, "B", 10);
    addReader(*home.ctx, "C", 20);
    ReaderSession session(*home.ctx);
    frmReaderSetup window(session);
    ReaderGrid* grid = window.TDBGrid1;
    // Emitting the header signal sorts by column 1, the address: 30, 10, 20 becomes 10 (B), 20
    // (C), 30 (A).
    emit grid->horizontalHeader()->sectionClicked(1);
    QStringList order;
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        order << grid->model()->index(r, 0).data().toString();
    QCOMPARE(order, (QStringList{"B", "C", "A"}));
    // Only the table's own field names are taken.
    QVERIFY(!grid->sortByField("Address]; DROP TABLE [Reader"));
    QVERIFY(!grid->sortByField("RegValue"));
    QCOMPARE(column(*home.ctx, "SELECT COUNT(*) FROM \"Reader\""), QStringList{"3"});

    // The network reader directory does not sort.
    frmInternetReader internet(*home.ctx);
    // In the network directory the headers are not clickable and sortByField refuses even a real
    // column such as Name.
    QVERIFY(!internet.TDBGrid1->horizontalHeader()->sectionsClickable());
    QVERIFY(!internet.TDBGrid1->sortByField("Name"));
}

void TestConfigWindows::passwordNeverShownInClear()
{
    TestHome home;
    QVERIFY(home.start());
    addNetReader(*home.ctx, "Office", "10.0.0.1", "s3cret");
    frmInternetReader window(*home.ctx);
    ReaderGrid* grid = window.TDBGrid1;
    // The password column is found by name in the table record, not by position, so the test holds
    // whatever the column order.
    const int pw = grid->tableModel()->record().indexOf("password");
    QVERIFY(pw >= 0);
    const QModelIndex cell = grid->model()->index(0, pw);
    // What a view shows: the text, the tip, the status and accessibility texts.
    for (int role :
         {Qt::DisplayRole, Qt::ToolTipRole, Qt::StatusTipRole, Qt::WhatsThisRole, Qt::AccessibleTextRole})
        QVERIFY2(!grid->model()->data(cell, role).toString().contains("s3cret"),
                 qPrintable(QString::number(role)));
    // The display text is the fixed mask, whatever the stored password.
    QCOMPARE(cell.data().toString(), ReaderTableModel::Mask);

    // Editing it sets a new password; the editor starts empty and masked.
    window.show();
    // The editor is built and driven by hand through the column's delegate, with the window shown
    // so it has a live viewport as parent.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QAbstractItemDelegate* delegate = grid->itemDelegateForColumn(pw);
    QVERIFY(delegate);
    // The editor is made outside the view's own editing, so the unique_ptr owns and deletes it.
    std::unique_ptr<QWidget> editor(delegate->createEditor(grid->viewport(), {}, cell));
    auto* line = qobject_cast<QLineEdit*>(editor.get());
    QVERIFY(line);
    delegate->setEditorData(line, cell);
    QCOMPARE(line->text(), QString());
    QCOMPARE(line->echoMode(), QLineEdit::Password);
    line->setText("n3w");
    // Writing the editor back to the model and saving stores the typed text as the new password.
    delegate->setModelData(line, grid->model(), cell);
    QVERIFY(grid->save());
    QCOMPARE(column(*home.ctx, "SELECT \"password\" FROM \"Internet Reader\""), QStringList{"n3w"});
    // An editor left empty keeps the password.
    line->clear();
    // An empty editor written back leaves the stored password as it was, so the saved value is
    // still n3w.
    delegate->setModelData(line, grid->model(), cell);
    QVERIFY(grid->save());
    QCOMPARE(column(*home.ctx, "SELECT \"password\" FROM \"Internet Reader\""), QStringList{"n3w"});
}

// The grid shows every address whole, keeps the password column as narrow
// as its mask, and edits a cell only when the operator types or asks.
void TestConfigWindows::networkGridFitsAndWaitsForTyping()
{
    TestHome home;
    QVERIFY(home.start());
    // One address with a port and a longer one, so the width check covers both forms.
    addNetReader(*home.ctx, "Gate", "127.0.0.1:42424", "tulipbay");
    addNetReader(*home.ctx, "Warehouse north", "192.168.100.200:23", "x");
    frmInternetReader window(*home.ctx);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    ReaderGrid* grid = window.TDBGrid1;
    const QSqlRecord fields = grid->tableModel()->record();
    const int ip = fields.indexOf("IP Address");
    const int pw = fields.indexOf("password");
    const QFontMetrics metrics(grid->font());
    for (int row = 0; row < 2; ++row) {
        const QString text = grid->model()->index(row, ip).data().toString();
        // The IP column must be wider than the drawn width of each address in the grid's font.
        QVERIFY2(grid->columnWidth(ip) > metrics.horizontalAdvance(text), qPrintable(text));
    }
    // The password column stays narrower than twice the mask's drawn width and narrower than the
    // IP column.
    QVERIFY(grid->columnWidth(pw) < 2 * metrics.horizontalAdvance(ReaderTableModel::Mask));
    QVERIFY(grid->columnWidth(pw) < grid->columnWidth(ip));
    // Every column in view without scrolling.
    QVERIFY(grid->horizontalHeader()->length() <= grid->viewport()->width());

    // True while a QLineEdit inside the grid has the focus, which is how an open cell editor shows
    // itself.
    const auto editing = [grid] {
        QWidget* focus = QApplication::focusWidget();
        return qobject_cast<QLineEdit*>(focus) && grid->isAncestorOf(focus);
    };
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(0, 0));
    QVERIFY(!editing());
    // Tab moves the current cell to column 1 without opening an editor; only the typed key below
    // opens one.
    QTest::keyClick(grid, Qt::Key_Tab);
    QCOMPARE(grid->currentIndex().column(), 1);
    QVERIFY(!editing());
    QTest::keyClicks(grid, "1");
    QVERIFY(editing());
}

// The selection and detection windows centre themselves on the screen; their
// square buttons show a picture, with the caption as tip and accessible name.
void TestConfigWindows::selectionWindowsCentredWithPictureButtons()
{
    TestHome home;
    home.put(setting::Communication, "Interface", "1");
    QVERIFY(home.start());
    addReader(*home.ctx, "Front", 5);
    // Checks that the window's top-left (frame included) sits where the frame is centred on its
    // screen, using integer halves: a 1920-wide screen and a 400-wide frame give a left of 760.
    // Each named button must have no text, an icon, the caption as tooltip and accessible name,
    // and equal width and height.
    const auto check = [](QDialog& window, const QList<QPair<const char*, const char*>>& buttons) {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QRect screen = window.screen()->geometry();
        const QSize size = window.frameGeometry().size();
        QCOMPARE(window.pos(), QPoint(screen.left() + (screen.width() - size.width()) / 2,
                                      screen.top() + (screen.height() - size.height()) / 2));
        for (const auto& [name, caption] : buttons) {
            auto* button = window.findChild<QPushButton*>(QLatin1String(name));
            QVERIFY2(button, name);
            QVERIFY2(button->text().isEmpty(), name);
            QVERIFY2(!button->icon().isNull(), name);
            QCOMPARE(button->toolTip(), QLatin1String(caption));
            QCOMPARE(button->accessibleName(), QLatin1String(caption));
            QCOMPARE(button->width(), button->height());
        }
    };
    ReaderSession session(*home.ctx);
    // In this window cmdSelReader1 is the Default button and cmdSelReader0 the Select button.
    frmSelReader select(session);
    check(select, {{"cmdClear", "Clear"},
                   {"cmdSelReader1", "Default"},
                   {"cmdSelReader0", "Select"},
                   {"cmdCancel", "Cancel"}});
    frmSelTCPReader net(session);
    check(net, {{"cmdClear", "Clear"}, {"cmdSave", "Save"}, {"cmdCancel", "Cancel"}});
    // Connect is not in the checked list: it keeps its text caption, access key included.
    QCOMPARE(net.cmdConnect->text(), QStringLiteral("&Connect"));
    frmCommTest test(session);
    check(test, {{"cmdTest", "Test"}, {"cmdCancel", "Cancel"}, {"cmdClose", "Close"}});
    // The access key still presses a button without caption.
    QSignalSpy cleared(select.cmdClear, &QPushButton::clicked);
    select.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&select));
    QTest::keyClick(&select, Qt::Key_L, Qt::AltModifier);
    QTRY_COMPARE(cleared.count(), 1);
}

void TestConfigWindows::focusLossSavesRow()
{
    TestHome home;
    home.put(setting::Communication, "Interface", "1");
    QVERIFY(home.start());
    addReader(*home.ctx, "Front", 5);
    ReaderSession session(*home.ctx);
    frmReaderSetup window(session);
    window.SSTab1->setCurrentIndex(1);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    ReaderGrid* grid = window.TDBGrid1;
    // Makes cell (0,0) current in a focused grid, opens its editor and returns the focused
    // QLineEdit, or null when the focus is not one.
    const auto editor = [&] {
        grid->setFocus();
        grid->setCurrentIndex(grid->model()->index(0, 0));
        grid->edit(grid->currentIndex());
        return qobject_cast<QLineEdit*>(QApplication::focusWidget());
    };
    // The grid opens an editor on the current cell; the operator types and
    // leaves the grid.
    QLineEdit* id = editor();
    QVERIFY(id && grid->isAncestorOf(id));
    id->setText("Gate");
    // Moving the focus to the Save button counts as leaving the grid; the save happens through
    // events, so the query is retried until it shows the new ID.
    window.cmdSave->setFocus();
    QTRY_COMPARE(column(*home.ctx, "SELECT \"ID\" FROM \"Reader\""), QStringList{"Gate"});

    // A refused row is not saved, and nothing is shown at that moment.
    id = editor();
    QVERIFY(id);
    id->clear();
    window.cmdSave->setFocus();
    // The wait lets any save or message run; the empty transcript and unchanged ID show a blank ID
    // is dropped silently on focus loss.
    QTest::qWait(50);
    QVERIFY(home.op.texts().isEmpty());
    QCOMPARE(column(*home.ctx, "SELECT \"ID\" FROM \"Reader\""), QStringList{"Gate"});
}

void TestConfigWindows::gridAddEditRemoveByKeys_data()
{
    // first and second hold the values typed cell by cell, in column order; network rows stop at
    // the user, so no password is typed.
    QTest::addColumn<bool>("internet");
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<QStringList>("second");
    QTest::newRow("RS485 readers") << false << QStringList{"Gate", "12"} << QStringList{"Door", "13"};
    QTest::newRow("network readers") << true << QStringList{"Gate", "10.0.0.12", "wlx"}
                                     << QStringList{"Door", "10.0.0.13:2323", "wlx"};
}

// Insert and the context menu add a row the operator fills in; it is saved
// when the operator leaves it, never while blank; a cell typed over is saved
// the same way; Delete removes a row.
void TestConfigWindows::gridAddEditRemoveByKeys()
{
    QFETCH(bool, internet);
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    TestHome home;
    home.put(setting::Communication, "Interface", "1");
    QVERIFY(home.start());
    addReader(*home.ctx, "Front", 5);
    addNetReader(*home.ctx, "Office", "10.0.0.1", "pw");
    ReaderSession session(*home.ctx);
    const GridWindow opened = openGrid(internet, session);
    ReaderGrid* const grid = opened.grid;
    QWidget* const window = opened.window.get();
    // Ordering by rowid keeps insertion order, so readers added here follow the existing one.
    const QString select = internet ? "SELECT \"Name\" FROM \"Internet Reader\" ORDER BY rowid"
                                    : "SELECT \"ID\" FROM \"Reader\" ORDER BY rowid";
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window));
    // Types each value into the current cell, then Tab commits it and moves on to the next column.
    const auto fill = [](const QStringList& values) {
        for (int c = 0; c < values.size(); ++c) {
            type(values.at(c));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
    };

    // Insert: no message, an editor on the new row's first cell.
    clickCell(grid, 0, 0);
    QTest::keyClick(grid, Qt::Key_Insert);
    // A short wait lets any message or editor from Insert appear before the checks.
    QTest::qWait(20);
    QCOMPARE(home.op.texts(), QStringList());
    QCOMPARE(grid->model()->rowCount(), 2);
    QCOMPARE(grid->currentIndex().row(), 1);
    fill(first);
    // Escape leaves whatever editor the last Tab opened without typing into it; clicking row 0
    // then leaves the new row, which saves it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    clickCell(grid, 0, 0);
    QTRY_COMPARE(column(*home.ctx, select), (QStringList{internet ? "Office" : "Front", first.at(0)}));

    // The context menu adds the second reader.
    pickFromNextMenu("Add Row");
    clickCell(grid, 0, 0, Qt::RightButton);
    QTRY_COMPARE(grid->model()->rowCount(), 3);
    QCOMPARE(home.op.texts(), QStringList());
    // The window gets the focus back from the menu's.
    window->activateWindow();
    QTRY_VERIFY(QApplication::focusWidget() && grid->isAncestorOf(QApplication::focusWidget()));
    fill(second);
    clickCell(grid, 0, 0);
    QTRY_COMPARE(column(*home.ctx, select),
                 (QStringList{internet ? "Office" : "Front", first.at(0), second.at(0)}));
    if (!internet) {
        QCOMPARE(column(*home.ctx, "SELECT \"Address\" FROM \"Reader\" ORDER BY rowid"),
                 (QStringList{"5", first.at(1), second.at(1)}));
    } else {
        QCOMPARE(column(*home.ctx, "SELECT \"IP Address\" FROM \"Internet Reader\" ORDER BY rowid"),
                 (QStringList{"10.0.0.1", first.at(1), second.at(1)}));
    }

    // Typing over a cell edits the reader once the operator leaves the row.
    clickCell(grid, 1, 0);
    type("Gatehouse");
    enter();
    clickCell(grid, 0, 0);
    QTRY_COMPARE(column(*home.ctx, select),
                 (QStringList{internet ? "Office" : "Front", "Gatehouse", second.at(0)}));

    // A row added and left blank goes away without a word.
    QTest::keyClick(grid, Qt::Key_Insert);
    clickCell(grid, 0, 0);
    QTRY_COMPARE(grid->model()->rowCount(), 3);
    QCOMPARE(home.op.texts(), QStringList());

    // Delete removes the row under the cursor.
    clickCell(grid, 2, 0);
    QTest::keyClick(grid, Qt::Key_Delete);
    QCOMPARE(column(*home.ctx, select), (QStringList{internet ? "Office" : "Front", "Gatehouse"}));
    QCOMPARE(home.op.texts(), QStringList());
}

void TestConfigWindows::gridRefusesAddressOutOfRange_data()
{
    // Each row is text typed into the address cell; each lies outside 0 to 126 or is not a number.
    QTest::addColumn<QString>("typed");
    QTest::newRow("above the range") << "200";
    QTest::newRow("not a number") << "abc";
    QTest::newRow("negative") << "-1";
}

// An address no reader answers to is refused when typed, naming it and the
// range; the reader keeps its address.
void TestConfigWindows::gridRefusesAddressOutOfRange()
{
    QFETCH(QString, typed);
    TestHome home;
    home.put(setting::Communication, "Interface", "1");
    QVERIFY(home.start());
    addReader(*home.ctx, "Front", 5);
    ReaderSession session(*home.ctx);
    frmReaderSetup window(session);
    window.SSTab1->setCurrentIndex(1);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    ReaderGrid* grid = window.TDBGrid1;
    // Column 1 is the address cell of the only reader; the typed value is committed with Return
    // and Save is then clicked.
    clickCell(grid, 0, 1);
    type(typed);
    enter();
    window.cmdSave->click();
    QCOMPARE(home.op.texts(),
             QStringList{QStringLiteral("Address \"%1\" is refused: a reader's address is a number from 0 "
                                        "to 126.")
                             .arg(typed)});
    // The reader keeps its address 5 after the refusal.
    QCOMPARE(column(*home.ctx, "SELECT \"Address\" FROM \"Reader\""), QStringList{"5"});
}

void TestConfigWindows::applicationTabSave()
{
    TestHome home;
    QVERIFY(home.start()); // RS232, port 2, 9600,n,8,1
    ReaderSession session(*home.ctx);
    frmReaderSetup window(session);
    QVERIFY(window.TDBGrid1->isHidden());
    // The port combo index is the port number minus one: port 2 is index 1, and setting index 2
    // below saves port 3.
    QCOMPARE(window.cboPort->currentIndex(), 1);
    QVERIFY(window.cboPort->currentText().startsWith("Com 2"));
    QVERIFY(window.cboPort->currentText().contains(portDevice(*home.ctx, 2)));
    QCOMPARE(window.cboBaudRate->currentText(), QStringLiteral("9600"));
    // Data bits and parity run n,8,1 at index 0, e,7,1 at index 1 and o,7,1 at index 2, so index 2
    // with 4800 saves "4800,o,7,1".
    QCOMPARE(window.cboDataBitsParity->currentIndex(), 0);
    QSignalSpy status(&window, &frmReaderSetup::statusBarChanged);

    window.cboPort->setCurrentIndex(2);
    window.cboBaudRate->setCurrentText("4800");
    window.cboDataBitsParity->setCurrentIndex(2);
    window.txtReaderID->setText("Gate");
    window.cmdSave->click();
    QCOMPARE(home.ctx->CommSettings.Port, qint16(3));
    QCOMPARE(home.ctx->CommSettings.Settings, QStringLiteral("4800,o,7,1"));
    QCOMPARE(home.ctx->CurrentReader.ID, QStringLiteral("Gate"));
    QCOMPARE(home.ctx->SettingsDb.value(setting::Communication, "Port"), QStringLiteral("3"));
    QCOMPARE(home.ctx->SettingsDb.value(setting::Communication, "Settings"), QStringLiteral("4800,o,7,1"));
    QCOMPARE(home.ctx->SettingsDb.value(setting::Reader, "DefaultReader"), QStringLiteral("Gate"));
    // One save emits exactly one status bar change.
    QCOMPARE(status.count(), 1);

    // A device the system reports becomes the device of the number selected.
    portcombo::addDevice(window.cboPort, "/dev/ttyUSB7", "USB serial adapter");
    // Index 4 is Com 5; picking the added device entry then moves the selection back to index 4
    // and records the device as Com 5's in PortDevice5, in settings and in the label.
    window.cboPort->setCurrentIndex(4);
    window.cboPort->setCurrentIndex(window.cboPort->count() - 1);
    QCOMPARE(window.cboPort->currentIndex(), 4);
    QCOMPARE(portcombo::selectedPort(window.cboPort), 5);
    QCOMPARE(home.ctx->SettingsDb.value(setting::Communication, "PortDevice5"),
             QStringLiteral("/dev/ttyUSB7"));
    QCOMPARE(window.cboPort->currentText(), QStringLiteral("Com 5  (/dev/ttyUSB7)"));
    QCOMPARE(portDevice(*home.ctx, 5), QStringLiteral("/dev/ttyUSB7"));
}

void TestConfigWindows::selectReaderStoresOrNot()
{
    SimRig rig(SimRig::Line::RS485, readersim::ReaderMode::STA, {3, 5});
    QVERIFY(rig.start(-2));
    AppContext& ctx = rig.ctx();
    addReader(ctx, "A", 3);
    addReader(ctx, "B", 5);
    // B and C share address 5, so the selection window meets two rows answering to one address.
    addReader(ctx, "C", 5);
    const auto stored = [&] { return ctx.SettingsDb.value(setting::Reader, DefaultAddr); };
    {
        frmSelReader w(rig.session());
        w.show();
        QCOMPARE(w.windowTitle(), QStringLiteral("Select Reader"));
        // No row starts selected, since no reader has the stored address -2.
        QVERIFY(w.TDBGrid1->selectionModel()->selectedRows().isEmpty());
        w.cmdSelReader1->click();
        // With no row selected, Default and Select each warn and the window stays open.
        w.cmdSelReader0->click();
        QCOMPARE(rig.op().texts(), (QStringList{"No reader selected!", "No reader selected!"}));
        QCOMPARE(rig.op().last().icon, Icon::Warning);
        QVERIFY(w.isVisible());
        w.TDBGrid1->selectRow(0);
        w.cmdSelReader0->click(); // index 0: chosen, not stored
        QVERIFY(!w.isVisible());
        QCOMPARE(ctx.CurrentReader.Address, qint16(3));
        QCOMPARE(ctx.CurrentReader.ID, QStringLiteral("A"));
        QCOMPARE(stored(), QStringLiteral("-2"));
    }
    {
        frmSelReader w(rig.session());
        // The new window marks row 0, A, whose address 3 is the current reader's, while the stored
        // value is still -2.
        QCOMPARE(w.TDBGrid1->selectionModel()->selectedRows().value(0).row(), 0);
        QSignalSpy status(&w, &frmSelReader::statusBarChanged);
        w.TDBGrid1->selectRow(1);
        w.cmdSelReader1->click(); // index 1: chosen and stored
        QCOMPARE(ctx.CurrentReader.Address, qint16(5));
        QCOMPARE(stored(), QStringLiteral("5"));
        QCOMPARE(status.count(), 1);
    }
    PutSetting(ctx, setting::Reader, DefaultAddr, 9);
    {
        frmSelReader w(rig.session());
        // Two rows answer to 5: the first in table order is marked.
        QCOMPARE(w.TDBGrid1->selectionModel()->selectedRows().size(), 1);
        // Row 1 (B) is marked: it is the first row at the current address 5, although the stored
        // value is now 9.
        QCOMPARE(w.TDBGrid1->selectionModel()->selectedRows().first().row(), 1);
        w.TDBGrid1->selectRow(2);
        w.cmdSelReader1->click(); // same address as now: nothing changes, nothing stored
        QCOMPARE(ctx.CurrentReader.ID, QStringLiteral("B"));
        QCOMPARE(stored(), QStringLiteral("9"));
    }
    {
        frmSelReader w(rig.session());
        w.show();
        w.cmdClear->click();
        QVERIFY(!w.isVisible());
        // Clear hides the window and resets the current reader to NoReaderChosen with an empty ID,
        // but leaves the stored address at 9.
        QCOMPARE(ctx.CurrentReader.Address, NoReaderChosen);
        QCOMPARE(ctx.CurrentReader.ID, QString());
        QCOMPARE(stored(), QStringLiteral("9"));
    }
}

// Enter and a double click on a reader select it, as Select does.
void TestConfigWindows::selectReaderByKeys()
{
    TestHome home;
    home.put(setting::Communication, "Interface", "1");
    QVERIFY(home.start());
    addReader(*home.ctx, "Dock", 12);
    addReader(*home.ctx, "Gate", 14);
    ReaderSession session(*home.ctx);
    {
        frmSelReader w(session);
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // Row 1 is Gate; Return on the current row selects it and hides the window, as Select
        // does.
        clickCell(w.TDBGrid1, 1, 0);
        QTest::keyClick(w.TDBGrid1, Qt::Key_Return);
        QVERIFY(!w.isVisible());
        QCOMPARE(home.ctx->CurrentReader.ID, QStringLiteral("Gate"));
    }
    {
        frmSelReader w(session);
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        const QPoint at = w.TDBGrid1->visualRect(w.TDBGrid1->model()->index(0, 0)).center();
        // A double click: the first click, then the second as the system reports it.
        QTest::mouseClick(w.TDBGrid1->viewport(), Qt::LeftButton, {}, at);
        // QTest::mouseDClick sends only the double-click event, so a plain click goes before it,
        // as a real double click arrives.
        QTest::mouseDClick(w.TDBGrid1->viewport(), Qt::LeftButton, {}, at);
        QVERIFY(!w.isVisible());
        QCOMPARE(home.ctx->CurrentReader.ID, QStringLiteral("Dock"));
    }
}

void TestConfigWindows::selectReaderModal()
{
    TestHome home;
    home.put(setting::Communication, "Interface", "1");
    QVERIFY(home.start());
    addReader(*home.ctx, "Dock", 12);
    bool changed = false;
    // selectModal returns only once the dialog closes, so this timer, queued beforehand, runs
    // inside its loop, finds the dialog as the active modal widget and picks row 0.
    QTimer::singleShot(0, [] {
        auto* w = qobject_cast<frmSelReader*>(QApplication::activeModalWidget());
        QVERIFY(w);
        w->TDBGrid1->selectRow(0);
        w->cmdSelReader0->click();
    });
    ReaderSession session(*home.ctx);
    // The callback runs when the choice changes the current reader, which sets changed.
    frmSelReader::selectModal(session, nullptr, [&] { changed = true; });
    QVERIFY(changed);
    QCOMPARE(home.ctx->CurrentReader.Address, qint16(12));
    QCOMPARE(home.ctx->CurrentReader.ID, QStringLiteral("Dock"));
}

void TestConfigWindows::selectTcpReader()
{
    SimRig rig(SimRig::Line::Tcp);
    QVERIFY(rig.start());
    AppContext& ctx = rig.ctx();
    // The rig starts connected; disconnecting first lets the Connect step below be checked from a
    // disconnected state.
    rig.session().Disconnect();
    QVERIFY(!ctx.NetConnected);
    addNetReader(ctx, "Back-door", "10.0.0.9", "pw");
    rig.op().clear();
    // The simulated reader's local endpoint, expected in the status text and as the connected
    // address.
    const QString ip = QStringLiteral("127.0.0.1:%1").arg(rig.tcpPort());

    frmSelTCPReader w(rig.session());
    w.show();
    // Three entries: a blank entry at index 0, the rig's reader at index 1 (current), and each
    // directory entry as "address-name".
    QCOMPARE(w.cboReaderLst->count(), 3);
    QCOMPARE(w.cboReaderLst->itemText(0), QStringLiteral(" "));
    QCOMPARE(w.cboReaderLst->currentIndex(), 1);
    QCOMPARE(w.cboReaderLst->itemText(2), QStringLiteral("10.0.0.9-Back-door"));

    w.cboReaderLst->setCurrentIndex(0);
    w.cmdSave->click();
    w.cmdConnect->click();
    QCOMPARE(rig.op().texts(), (QStringList{"No reader selected!", "No reader selected!"}));
    QCOMPARE(rig.op().last().icon, Icon::Warning);

    // A name with "-" is still found by its address.
    w.cboReaderLst->setCurrentIndex(2);
    w.cmdSave->click();
    QCOMPARE(ctx.CurrentNetReader.IPAddress, QStringLiteral("10.0.0.9"));
    QCOMPARE(ctx.CurrentNetReader.Name, QStringLiteral("Back-door"));
    QCOMPARE(ctx.SettingsDb.value(setting::Reader, "DefaultIAddr"), QStringLiteral("10.0.0.9"));
    // Save stores the choice as DefaultIAddr and keeps the window open; a new window preselects
    // that entry.
    QVERIFY(w.isVisible());
    {
        frmSelTCPReader again(rig.session());
        QCOMPARE(again.cboReaderLst->currentIndex(), 2);
    }

    // Clear resets the combo to the blank entry and clears address and name; the user stays "wlx"
    // and the stored default is unchanged.
    w.cmdClear->click();
    QCOMPARE(w.cboReaderLst->currentIndex(), 0);
    QCOMPARE(ctx.CurrentNetReader.IPAddress, QString());
    QCOMPARE(ctx.CurrentNetReader.Name, QString());
    QCOMPARE(ctx.CurrentNetReader.User, QStringLiteral("wlx"));
    QCOMPARE(ctx.SettingsDb.value(setting::Reader, "DefaultIAddr"), QStringLiteral("10.0.0.9"));

    // Connect: the window waits in its connecting state until the reader greets.
    QSignalSpy statusText(&w, &frmSelTCPReader::statusTextChanged);
    w.cboReaderLst->setCurrentIndex(1);
    w.cmdConnect->click();
    // The first status text names the address being connected to.
    QCOMPARE(statusText.value(0).value(0).toString(), "Connecting to: " + ip);
    QVERIFY(!w.cmdConnect->isEnabled());
    QVERIFY(w.Timer1.isActive());
    // The event loop is pumped up to 15000 ms until the window hides once the connection is made.
    QVERIFY(pumpUntil([&] { return !w.isVisible(); }, 15000));
    QVERIFY(ctx.NetConnected);
    QCOMPARE(ctx.CurrentNetReader.IPAddress, ip);
    // Connecting to entry 1 does not replace the stored default, which is still 10.0.0.9.
    QCOMPARE(ctx.SettingsDb.value(setting::Reader, "DefaultIAddr"), QStringLiteral("10.0.0.9"));
}

void TestConfigWindows::commTestWindow()
{
    SimRig rig(SimRig::Line::RS232);
    QVERIFY(rig.start());
    // The simulated reader now answers only at 4800 baud, odd parity, 7 data bits.
    rig.sim().modifyReader(rig.readerName(), [](readersim::ReaderState& s) {
        s.line = {4800, readersim::Parity::Odd, 7};
    });
    QVERIFY(rig.session().portOpen());
    {
        frmCommTest w(rig.session());
        QCOMPARE(w.windowTitle(), QStringLiteral("Reader Settings"));
        // Opening the window closes the session's main port; it opens again when the window is
        // destroyed.
        QVERIFY(!rig.session().portOpen());
        QCOMPARE(w.cboBaudRate->currentText(), QStringLiteral("High(4800,9600,19200)"));
        QVERIFY(w.cboPort->currentText().startsWith("Com1"));
        QVERIFY(!w.cboRangeFrom->isEnabled());
        QVERIFY(!w.cmdCancel->isEnabled());
        // Turning the protocol check on enables the address range; it is turned off again so the
        // test searches without an address.
        w.chkProtocolOn->setChecked(true);
        QVERIFY(w.cboRangeTo->isEnabled());
        w.chkProtocolOn->setChecked(false);
        w.show();
        int probes = 0;
        // Runs before each probe: Test is disabled, Cancel enabled, the session's port is open at
        // the settings tried and the operator is shown busy.
        w.detector().onProbe = [&](const QString& settings, int) {
            ++probes;
            QVERIFY(!w.cmdTest->isEnabled());
            QVERIFY(w.cmdCancel->isEnabled());
            // The probes go out on the session's port, at the settings tried.
            QVERIFY(rig.session().portOpen());
            QCOMPARE(rig.session().serial().settingsText(), settings);
            QVERIFY(rig.op().busyNow);
        };
        w.cmdTest->click();
        QCOMPARE(w.tag(), QStringLiteral("1,4800,o,7,1,-1"));
        // Trying 19200, 9600 then 4800 baud, each with e,7,1, o,7,1 and n,8,1 (the order
        // commTestOnRS485ShowsProbes sees), 4800,o,7,1 is the eighth try.
        QCOMPARE(probes, 8);
        QVERIFY(!w.isVisible());
        QVERIFY(w.cmdTest->isEnabled());
        QVERIFY(!w.cmdCancel->isEnabled());
        QCOMPARE(rig.op().texts().size(), 1);
        QVERIFY(rig.op().texts().first().startsWith("Port: Com1\r\nBaud rate: 4800"));
        QVERIFY(!rig.session().portOpen());
    }
    // Unloading opens the main port again.
    QVERIFY(rig.session().portOpen());
}

// On RS485 the test offers the chosen reader's address, shows each probe as
// it goes and, when nothing answers, names what it tried.
void TestConfigWindows::commTestOnRS485ShowsProbes()
{
    SimRig rig(SimRig::Line::RS485, readersim::ReaderMode::STA, {5});
    QVERIFY(rig.start(5));
    // A short poll timeout keeps each unanswered probe brief.
    rig.ctx().CommSettings.PollTimeOut = 20;
    rig.sim().modifyReader(SimRig::readerName(5), [](readersim::ReaderState& s) { s.faults.silent = true; });
    frmCommTest w(rig.session());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // On RS485 the protocol check starts on, and the range is the chosen reader's address, 005 to
    // 005.
    QVERIFY(w.chkProtocolOn->isChecked());
    QCOMPARE(w.cboRangeFrom->currentText(), QStringLiteral("005"));
    QCOMPARE(w.cboRangeTo->currentText(), QStringLiteral("005"));
    QStringList shown;
    w.detector().onProbe = [&](const QString&, int) { shown << w.lblProbe->text(); };
    QTest::mouseClick(w.cmdTest, Qt::LeftButton);
    // Three baud rates times three framings at one address gives nine probes, from 19200,e,7,1 to
    // 4800,n,8,1.
    QCOMPARE(shown.size(), 9);
    QVERIFY2(shown.first().startsWith("Trying Com1") && shown.first().endsWith(": 19200,e,7,1, address 005"),
             qPrintable(shown.first()));
    QVERIFY(shown.last().endsWith(": 4800,n,8,1, address 005"));
    QCOMPARE(rig.op().texts().size(), 1);
    QVERIFY2(rig.op().texts().first().endsWith(" at 19200, 9600, 4800 baud, each with e,7,1, o,7,1, n,8,1; "
                                               "address 005."),
             qPrintable(rig.op().texts().first()));
    // The probe label is cleared once the search ends.
    QVERIFY(w.lblProbe->text().isEmpty());
}

void TestConfigWindows::commTestCancel()
{
    SimRig rig(SimRig::Line::RS232);
    QVERIFY(rig.start());
    rig.sim().modifyReader(rig.readerName(), [](readersim::ReaderState& s) { s.faults.silent = true; });
    rig.ctx().CommSettings.PollTimeOut = 20;
    frmCommTest w(rig.session());
    w.show();
    int probes = 0;
    // Cancel is clicked during the second probe; the search stops after it, so exactly two probes
    // run.
    w.detector().onProbe = [&](const QString&, int) {
        if (++probes == 2)
            w.cmdCancel->click();
    };
    w.cmdTest->click();
    QCOMPARE(probes, 2);
    QCOMPARE(w.tag(), QString());
    QCOMPARE(rig.op().texts().size(), 1);
    // A cancelled search still reports failure, followed by a blank line and what was tried; the
    // window stays open with Test enabled again.
    QVERIFY(rig.op().texts().first().startsWith(DetectFailedText + "\r\n\r\nTried Com1"));
    QVERIFY(w.isVisible());
    QVERIFY(w.cmdTest->isEnabled());

    // Closing the window during a search ends it after the running probe.
    rig.op().clear();
    probes = 0;
    w.detector().onProbe = [&](const QString&, int) {
        // Closing the window during the first probe ends the search after that probe, with the
        // same single failure message.
        if (++probes == 1)
            w.close();
    };
    w.cmdTest->click();
    QCOMPARE(probes, 1);
    QVERIFY(!w.isVisible());
    QCOMPARE(rig.op().texts().size(), 1);
    QVERIFY(rig.op().texts().first().startsWith(DetectFailedText));
}

void TestConfigWindows::readerSetupTestFillsCurrentFrame()
{
    SimRig rig(SimRig::Line::RS232);
    QVERIFY(rig.start());
    // The session's settings and address, which the reader-detection frame shows when the window
    // opens.
    rig.ctx().CommSettings.Settings = QStringLiteral("19200,e,7,1");
    rig.ctx().CurrentReader.Address = 5;
    frmReaderSetup window(rig.session());
    QCOMPARE(window.cboAddrGet->currentText(), QStringLiteral("005"));
    QCOMPARE(window.cboBaudRateGet->currentText(), QStringLiteral("19200"));
    // Index 1 is e,7,1, matching the session's "19200,e,7,1".
    QCOMPARE(window.cboDataBitsParityGet->currentIndex(), 1);
    QCOMPARE(window.cbobaudrateSet->currentText(), QStringLiteral("9600"));
    QCOMPARE(window.cboAddressSet->currentText(), QStringLiteral("None"));

    // Default-built, as the window's own defaults ask for; FramingGate's hook is installed as each
    // probe's callback in the test window.
    DetectRequest plan; // what the window's defaults ask for
    FramingGate gate(rig.sim(), rig.readerName(), plan);
    window.onCommTest = [&](frmCommTest& test) {
        test.detector().onProbe = gate.hook();
        // The test window is shown from cmdTest's click; the queued click on its Test button runs
        // once that window's event loop is up.
        QTimer::singleShot(0, &test, [&test] { test.cmdTest->click(); });
    };
    window.cmdTest->click();
    // After the search the detection fields hold what was found: port index 0, 9600 baud, n,8,1
    // (index 0) and no address.
    QCOMPARE(window.cboPortGet->currentIndex(), 0);
    QCOMPARE(window.cboBaudRateGet->currentText(), QStringLiteral("9600"));
    QCOMPARE(window.cboDataBitsParityGet->currentIndex(), 0);
    QCOMPARE(window.cboAddrGet->currentText(), QStringLiteral("None"));
    // The application's own settings are not touched.
    QCOMPARE(rig.ctx().CommSettings.Settings, QStringLiteral("19200,e,7,1"));
}

void TestConfigWindows::readerSetupSet()
{
    SimRig rig(SimRig::Line::RS232);
    QVERIFY(rig.start());
    frmReaderSetup window(rig.session());
    QCOMPARE(window.cboAddrGet->currentText(), QStringLiteral("None"));
    // Choosing 012 and Set sends the new address; the simulated reader acknowledges, turns
    // addressing on with address 12, and the port is closed afterwards.
    window.cboAddressSet->setCurrentText("012");
    window.cmdSet->click();
    QCOMPARE(rig.op().texts(), QStringList{"Command Acknowledged!"});
    const readersim::ReaderState state = rig.sim().readerState(rig.readerName());
    QVERIFY(state.addressing);
    QCOMPARE(state.address, 12);
    QVERIFY(!rig.session().portOpen());
}

// Creates the QApplication and runs every private slot in declaration order, each _data slot
// feeding its test.
QTEST_MAIN(TestConfigWindows)
#include "tst_reader_windows.moc"
