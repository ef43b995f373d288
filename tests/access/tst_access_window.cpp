// The access-control window offscreen: its controls and menus for each data
// source, and the trees as the operator checks them.
#include "CompanionFixture.h"
#include "SimRig.h"
#include "TestHome.h"
#include "access/frmAccessCtrl.h"
#include "core/AppContext.h"
#include "polling/frmCancelSend.h"
#include "session/ReaderSession.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

using namespace tikora;
using namespace tikora::test;

namespace {

// Writes the bytes to the path and replaces anything already there. A QVERIFY failure here returns
// only from this helper, so the calling test goes on and fails later in its own checks.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Writes the employee, schedule and department sources under the home's src folder and points the
// context at them, in that order. These settings must be in place before a window is built,
// because the tests read the trees right after construction.
void setTextFiles(TestHome& home)
{
    const QString dir = home.path() + QStringLiteral("/src/");
    QDir().mkpath(dir);
    // Employee 1001 has schedule "7", which the upload log later shows as "007,1001". Employee
    // 1004 has schedule "000", which no schedule row defines, and an empty department.
    writeFile(dir + "emp.csv",
              "ID,FirstName,LastName,ScheduleNo,DepartmentNo\r\n"
              "1001,Ann,Lee,7,01\r\n1002,Bo,Ek,007,01\r\n1003,Cy,Do,008,01\r\n1004,Di,Fo,000,\r\n");
    writeFile(dir + "sch.csv", "ScheduleNo,Description,TheDay,StartTime,EndTime\r\n"
                               "007,Day,1,08:00,17:00\r\n008,Late,1,12:00,20:00\r\n");
    writeFile(dir + "dep.csv", "DepartmentNo,Description\r\n01,Front\r\n");
    home.ctx->AppSettings.DataSource = DataSourceText;
    // The index order matters: scheduleDaysByName later overwrites entry [1] as the schedule file.
    home.ctx->TextFileSettings.TextSourceFile = {dir + "emp.csv", dir + "sch.csv", dir + "dep.csv"};
}

// Keeps the texts of the visible actions and leaves out separators, so a menu is compared as the
// operator sees it. Entries hidden for the current data source drop out, and the '&' mnemonics
// stay in the texts.
QStringList visibleItems(const QMenu* menu)
{
    QStringList names;
    for (const QAction* a : menu->actions())
        if (a->isVisible() && !a->isSeparator())
            names << a->text();
    return names;
}

// Clicks an item's check box as the operator does.
void clickCheck(QTreeWidget* tree, QTreeWidgetItem* item)
{
    // Without this scroll, an item outside the viewport would give a rectangle the click could not
    // reach.
    tree->scrollToItem(item);
    const QRect rect = tree->visualItemRect(item);
    // The item rectangle's left edge already includes the indentation of child items. Ten pixels
    // to the right of it is expected to land on the check box of column 0.
    const int indent = rect.left();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(indent + 10, rect.center().y()));
}

} // namespace

class TestAccessWindow : public QObject
{
    Q_OBJECT
  private slots:
    // The window is never shown here, so every check runs on the state it has straight after
    // construction.
    void textFilesWindow()
    {
        TestHome home;
        QVERIFY(home.start());
        setTextFiles(home);
        // The interface is set before the session and the window exist, so the window reads TCP/IP
        // while it builds its controls.
        home.ctx->CommSettings.Interface = TcpIp;
        ReaderSession session(*home.ctx);
        frmAccessCtrl w(session);
        QCOMPARE(w.windowTitle(), QStringLiteral("Access Control List"));
        QCOMPARE(w.SSTab1->tabText(0), QStringLiteral("Employee"));
        QCOMPARE(w.CmdUEmpList->text(), QStringLiteral("Employee List"));
        QVERIFY(!w.optAllReaders->isEnabled()); // TCP/IP
        // With text-file sources, the Download menu keeps only Schedule List and Close, and the
        // Upload menu keeps only Schedule List. Compare the companion cases at the end of this
        // file.
        QCOMPARE(visibleItems(w.mnuDownload), (QStringList{"&Schedule List", "&Close"}));
        QCOMPARE(visibleItems(w.mnuUpload), QStringList{"&Schedule List"});
        QCOMPARE(w.cboEmpGroups->count(), 3);
        // There is one root for each row of the schedule CSV: 007 and 008.
        QCOMPARE(w.trvSch->topLevelItemCount(), 2);
        QCOMPARE(w.trvSch->topLevelItem(0)->text(0), QStringLiteral("007 Day"));
        QCOMPARE(w.trvEmp->topLevelItemCount(), 1);
        // The first grouping puts every employee under a single ALL root, which starts expanded.
        // Each child is labelled "ID,First Last".
        QTreeWidgetItem* all = w.trvEmp->topLevelItem(0);
        QCOMPARE(all->text(0), QStringLiteral("ALL"));
        QVERIFY(all->isExpanded());
        QCOMPARE(all->child(0)->text(0), QStringLiteral("1001,Ann Lee"));
        // Entry 1 is employee 1002, whose schedule field is already "007".
        QCOMPARE(w.lists().people.at(1).tag, QStringLiteral("007"));
    }

    // The operator's clicks: a person, then the group (the one already
    // checked is not counted again), then the schedules of the checked people.
    void checkingPeople()
    {
        TestHome home;
        QVERIFY(home.start());
        setTextFiles(home);
        ReaderSession session(*home.ctx);
        frmAccessCtrl w(session);
        // Real mouse clicks need the window on screen with its final geometry, so the test waits
        // until the window is exposed.
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.SSTab1->setCurrentIndex(0);
        QTreeWidgetItem* all = w.trvEmp->topLevelItem(0);
        clickCheck(w.trvEmp, all->child(0));
        QCOMPARE(all->child(0)->checkState(0), Qt::Checked);
        QCOMPARE(w.txtTotalEmp->text(), QStringLiteral("1"));
        // Checking ALL checks all four children. The total becomes 4 rather than 5 because the
        // child checked earlier is not counted twice.
        clickCheck(w.trvEmp, all);
        QCOMPARE(w.txtTotalEmp->text(), QStringLiteral("4"));
        for (int i = 0; i < all->childCount(); ++i)
            QCOMPARE(all->child(i)->checkState(0), Qt::Checked);
        // Child 3 is 1004; unchecking it takes the total from 4 to 3.
        clickCheck(w.trvEmp, all->child(3));
        QCOMPARE(w.txtTotalEmp->text(), QStringLiteral("3"));

        w.SSTab1->setCurrentIndex(1);
        // Schedule 008 is checked directly. chkEmpSch then checks the schedules of the checked
        // people: 1001 and 1002 have 007, and 1003 has 008.
        w.trvSch->topLevelItem(1)->setCheckState(0, Qt::Checked);
        w.chkEmpSch->click();
        QCOMPARE(w.trvSch->topLevelItem(0)->checkState(0), Qt::Checked);
        QCOMPARE(w.trvSch->topLevelItem(1)->checkState(0), Qt::Checked);
        // Deselect All clears the tree and also the checked flags in the window's lists().
        w.cmdDeselectallSch->click();
        QCOMPARE(w.trvSch->topLevelItem(0)->checkState(0), Qt::Unchecked);
        QVERIFY(!w.lists().schedules.at(1).checked);

        // Another grouping starts again from nothing.
        w.cboEmpGroups->setCurrentIndex(1);
        // setCurrentIndex does not emit activated, which fires only on user interaction. The test
        // emits it to run the window's regrouping.
        emit w.cboEmpGroups->activated(1);
        QCOMPARE(w.txtTotalEmp->text(), QStringLiteral("0"));
        QCOMPARE(w.trvEmp->topLevelItem(0)->text(0), QStringLiteral("No Schedule"));
    }

    // From the buttons and menus against a simulated reader: the upload with
    // the Cancel window up while it runs, the list back without a file.
    void transfersFromTheWindow()
    {
        // The simulated reader sits on an RS232 line, and the session comes from the rig.
        SimRig rig(SimRig::Line::RS232);
        QVERIFY(rig.start());
        setTextFiles(rig.home);
        frmAccessCtrl w(rig.session());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Checking the ALL root checks all four employees.
        clickCheck(w.trvEmp, w.trvEmp->topLevelItem(0));
        QCOMPARE(w.txtTotalEmp->text(), QStringLiteral("4"));

        QStringList cancelLabels;
        // The lambda is connected with the window as context, so the connection ends when the
        // window is destroyed. It samples the Cancel window's label each time the simulator
        // handles a command while that window is shown.
        QObject::connect(&rig.sim(), &readersim::Simulator::commandHandled, &w, [&] {
            if (w.cancelWindow().isVisible())
                cancelLabels << w.cancelWindow().Label1->text();
        });
        // The answer is queued before the click, so the operator prompt raised during the upload
        // finds it.
        rig.op().answer(Button::Ok); // the schedules first
        // The click runs the whole transfer before it returns. Afterwards the Cancel window is
        // hidden, but it has been seen at least once.
        w.CmdUEmpList->click();
        QVERIFY(!w.cancelWindow().isVisible());
        QVERIFY(!cancelLabels.isEmpty());
        const QString log = w.txtTerm->toPlainText();
        // The schedule line has the form number,day,start,end. Employee 1001's "7" goes out padded
        // as "007", and 1004's "000" is added even though no schedule row defines it.
        QVERIFY2(log.contains(QStringLiteral("007,1,08:00,17:00 - Schedule Added")), qPrintable(log));
        QVERIFY(log.contains(QStringLiteral("007,1001 - ID Added")));
        QVERIFY(log.contains(QStringLiteral("000,1004 - ID Added")));
        // The schedules of the checked people show checked.
        QCOMPARE(w.trvSch->topLevelItem(0)->checkState(0), Qt::Checked);
        // All four checked employees are in the simulated reader's access list.
        QCOMPARE(rig.sim().readerState(SimRig::readerName()).accessList.size(), 4);

        w.txtTerm->clear();
        // An empty file answer means the downloaded list goes only to txtTerm.
        rig.op().answerFile(QString()); // no output file: the list is only shown
        w.CmdDEmpList->click();
        // Each person comes back as "ID,schedule", in upload order, and the list ends with END.
        QCOMPARE(w.txtTerm->toPlainText(), QStringLiteral("1001,007\n1002,007\n1003,008\n1004,000\nEND\n"));
    }

    // A weekday schedule in the reader's day numbers: the window names its
    // days, the upload sends them as they stand, the read-back names them alike.
    void scheduleDaysByName()
    {
        SimRig rig(SimRig::Line::RS232);
        QVERIFY(rig.start());
        setTextFiles(rig.home);
        QByteArray schedule = "ScheduleNo,Description,TheDay,StartTime,EndTime\r\n";
        // Builds seven rows for schedule 001. Days 1 to 5 run 07:00 to 18:00, and days 6 and 7 run
        // 00:00 to 00:00.
        for (int day = 1; day <= 7; ++day)
            schedule += "001,Weekdays 07-18," + QByteArray::number(day) +
                        (day <= 5 ? ",07:00,18:00\r\n" : ",00:00,00:00\r\n");
        // This replaces the schedule source written by setTextFiles before the window reads it.
        writeFile(rig.ctx().TextFileSettings.TextSourceFile[1], schedule);
        frmAccessCtrl w(rig.session());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.SSTab1->setCurrentIndex(1);
        QTreeWidgetItem* weekdays = w.trvSch->topLevelItem(0);
        QCOMPARE(weekdays->text(0), QStringLiteral("001 Weekdays 07-18"));
        // A line for each run of days, the row as high as its lines, the
        // column as wide as its longest line (the tree scrolls): never cut off.
        QCOMPARE(weekdays->text(1), QStringLiteral("Monday-Friday 07:00-18:00\nSaturday-Sunday closed"));
        const QFontMetrics metrics(w.trvSch->font());
        // The row must be at least two lines high for the two lines of the column 1 text.
        QVERIFY(w.trvSch->visualItemRect(weekdays).height() >= 2 * metrics.lineSpacing());
        QVERIFY(metrics.horizontalAdvance(QStringLiteral("Monday-Friday 07:00-18:00")) <=
                w.trvSch->header()->sectionSize(1));

        clickCheck(w.trvSch, weekdays);
        QCOMPARE(weekdays->checkState(0), Qt::Checked);
        QTest::mouseClick(w.CmdUSchedList, Qt::LeftButton);
        // The upload sends day 1 as "1", unchanged.
        QVERIFY(w.txtTerm->toPlainText().contains("001,1,07:00,18:00 - Schedule Added"));

        w.txtTerm->clear();
        // This text answers the operator prompt raised by the schedule download.
        rig.op().answerText("1");
        QTest::mouseClick(w.cmdDSchedList, Qt::LeftButton);
        const QString back = w.txtTerm->toPlainText();
        // The read-back pads each day name to ten characters, then shows the times joined by "--".
        QVERIFY2(back.contains("Monday    07:00--18:00\nTuesday   07:00--18:00\nWednesday 07:00--18:00\n"
                               "Thursday  07:00--18:00\nFriday    07:00--18:00\nSaturday  00:00--00:00\n"
                               "Sunday    00:00--00:00"),
                 qPrintable(back));
        // The times stand in one column under each other, as the operator reads them.
        const QFontMetrics term(w.txtTerm->font());
        // Equal advances for names of different length hold only when txtTerm uses a fixed-pitch
        // font.
        const int column = term.horizontalAdvance(QStringLiteral("Monday    "));
        for (const char* day : {"Tuesday   ", "Wednesday ", "Thursday  ", "Friday    ", "Saturday  "})
            QCOMPARE(term.horizontalAdvance(QLatin1String(day)), column);
    }

    // Each block has its own scope, so the fixture, session and window are destroyed before the
    // next product's fixture is built.
    void companionWindows()
    {
        {
            CompanionFixture f(Product::Gardo, CompanionFixture::Backend::SQLite);
            QVERIFY2(f.ready(), qPrintable(f.problem));
            // The member row is inserted before the window is built, which loads it as "100,Ann
            // Lee".
            f.exec("INSERT INTO \"Members\" (\"MemID\", \"FirstName\", \"LastName\", \"Status\") VALUES "
                   "('100', 'Ann', 'Lee', 1)");
            ReaderSession session(f.ctx());
            frmAccessCtrl w(session);
            QCOMPARE(w.SSTab1->tabText(0), QStringLiteral("Members"));
            QCOMPARE(w.chkEmpSch->text(), QStringLiteral("Download selected Member schedules"));
            QCOMPARE(w.CmdUEmpList->text(), QStringLiteral("Member list"));
            QCOMPARE(w.CmdDEmpList->text(), QStringLiteral("Member list"));
            QCOMPARE(visibleItems(w.mnuUpload), (QStringList{"&Member List", "&Schedule List"}));
            // There are two groupings here, against three for text-file sources.
            QCOMPARE(w.cboEmpGroups->count(), 2);
            QCOMPARE(w.trvEmp->topLevelItem(0)->child(0)->text(0), QStringLiteral("100,Ann Lee"));
            // After the close, the context reports the companion database closed.
            w.close();
            QVERIFY(!f.ctx().CompanionOpen); // closing the window releases the database
        }
        {
            CompanionFixture f(Product::Pelto, CompanionFixture::Backend::SQLite);
            QVERIFY2(f.ready(), qPrintable(f.problem));
            ReaderSession session(f.ctx());
            frmAccessCtrl w(session);
            // Unlike the text-file case, the Download menu here also lists the Employee List.
            QCOMPARE(visibleItems(w.mnuDownload),
                     (QStringList{"&Employee List", "&Schedule List", "&Close"}));
            // In a menu text "&&" shows a single literal ampersand.
            QCOMPARE(w.mnuPurgeMemSchList->text(), QStringLiteral("Employee && Schedule List"));
            QCOMPARE(w.SSTab1->tabText(0), QStringLiteral("Employee"));
        }
    }
};

QTEST_MAIN(TestAccessWindow)
#include "tst_access_window.moc"
