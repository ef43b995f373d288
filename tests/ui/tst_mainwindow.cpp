// The main window: menu rules, toolbar routing, child windows, help, web
// items, About, Import Database and the exit duties.
#include "MainFixture.h"
#include "access/frmAccessCtrl.h"
#include "core/Settings.h"
#include "core/SettingsStore.h"
#include "editor/frmEditor.h"
#include "link/NetLink.h"
#include "link/SerialLink.h"
#include "options/frmSendCmd.h"
#include "polling/frmPoll.h"
#include "readers/frmCommTest.h"
#include "readers/frmInternetReader.h"
#include "readers/frmReaderSetup.h"
#include "readers/frmSelReader.h"
#include "readers/frmSelTCPReader.h"
#include "readersim/SimulatorThread.h"
#include "session/LineLock.h"
#include "session/frmWLXLogin.h"
#include "ui/main/GuiOperator.h"
#include "ui/main/frmAbout.h"
#include "ui/main/frmCommProp.h"
#include "ui/main/frmHelp.h"
#include "ui/main/frmLogon.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSerialPort>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <functional>

using namespace tikora;
using namespace tikora::test;

namespace {

// Maps the short menu names used in the menus column of menuRules_data to the object names that
// frmMDI::menu looks up; "STA" maps to the object named mnUSTA as it stands.
const QHash<QString, QString> menuNames = {
    {"Setup", "mnuSetup"},       {"Comm", "mnuComm"}, {"TCPIP", "mnuTCPIP"},
    {"Data", "mnuTerminalData"}, {"Cmd", "mnuCmd"},   {"DC", "mnuDC"},
    {"STA", "mnUSTA"},           {"Util", "mnuUtil"}, {"Help", "mnuHelp"},
};

// Walks the menus in menu-bar order and keeps the short name of each whose menu action is visible,
// so the result joined with spaces compares directly to a row's menus string, e.g. "Setup Comm
// Data Cmd Util Help" for RS232 J KVT. The Window menu is not in the list, so it is never part of
// that comparison.
QStringList visibleMenus(const frmMDI& window)
{
    QStringList shown;
    for (const char* name : {"Setup", "Comm", "TCPIP", "Data", "Cmd", "DC", "STA", "Util", "Help"}) {
        if (window.menu(menuNames.value(QLatin1String(name)))->menuAction()->isVisible())
            shown << QLatin1String(name);
    }
    return shown;
}

// Returns an owned raw pointer that every caller wraps in std::unique_ptr. The three numbers are
// written as text into Application Type, Application Mode and Communication Interface before the
// home starts, so the window is built under them; going by the row names below, interface 0, 1 and
// 2 are RS232, RS485 and TCP/IP, mode 0 to 3 are J, DC, STA and SA, and type 0 and 1 are KVT and
// WLX.
MainFixture* settingsFixture(int type, int mode, int interface)
{
    return new MainFixture({{"Application", "Type", QString::number(type)},
                            {"Application", "Mode", QString::number(mode)},
                            {"Communication", "Interface", QString::number(interface)}});
}

} // namespace

// Drives the main window through its menus, toolbar, status bar, child windows and message boxes.
// Most tests build a fresh fixture and read the scripted operator's transcript to see which boxes
// and file prompts were shown; answers to boxes and file dialogs are queued on that operator
// before the command that asks for them.
class TestMainWindow : public QObject
{
    Q_OBJECT
  public slots:
    // Registered as the https handler in webItemsOpenTheConfiguredAddresses; QDesktopServices
    // calls it by name, so it has to stay a public slot with this signature.
    void openUrl(const QUrl& url) { m_opened << url; }

  private slots:
    // Qt Test runs init before each test function and each data row, so URLs recorded by one test
    // never reach another's comparison.
    void init() { m_opened.clear(); }

    // One row per combination of type, mode, interface and network flag. The bool columns are the
    // expected visibility of Set Time and the expected rule state of the other items and buttons;
    // passwordTip is the text the Password button's tip must start with. The two TCP/IP KVT rows
    // show that mode changes it: J expects Set Login Data, DC expects Set Password.
    void menuRules_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("interface");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("menus");
        QTest::addColumn<bool>("setTime");
        QTest::addColumn<bool>("barcode");
        QTest::addColumn<bool>("select");
        QTest::addColumn<bool>("getStatus");
        QTest::addColumn<bool>("connect");
        QTest::addColumn<bool>("disconnect");
        QTest::addColumn<bool>("password");
        QTest::addColumn<QString>("passwordTip");

        // The two tips the Password button can start with, depending on the route it takes.
        const QString login = QStringLiteral("Set Login Data");
        const QString set = QStringLiteral("Set Password");
        // type mode interface connected | menus | SetTime Barcode Select Status Connect Disconnect | Password
        QTest::newRow("RS232 J KVT") << 0 << 0 << 0 << false << "Setup Comm Data Cmd Util Help" << false
                                     << true << false << false << false << false << false << set;
        QTest::newRow("RS232 DC KVT") << 0 << 1 << 0 << false << "Setup Comm Data Cmd DC Util Help" << true
                                      << true << false << false << false << false << true << set;
        QTest::newRow("RS232 STA KVT") << 0 << 2 << 0 << false << "Setup Comm Data Cmd STA Util Help" << true
                                       << true << false << false << false << false << false << set;
        QTest::newRow("RS232 SA KVT") << 0 << 3 << 0 << false << "Setup Comm Data Cmd STA Util Help" << true
                                      << true << false << false << false << false << false << set;
        // The RS485 rows differ from their RS232 counterparts only in Select being enabled.
        QTest::newRow("RS485 J KVT") << 0 << 0 << 1 << false << "Setup Comm Data Cmd Util Help" << false
                                     << true << true << false << false << false << false << set;
        QTest::newRow("RS485 DC KVT") << 0 << 1 << 1 << false << "Setup Comm Data Cmd DC Util Help" << true
                                      << true << true << false << false << false << true << set;
        QTest::newRow("RS485 STA KVT") << 0 << 2 << 1 << false << "Setup Comm Data Cmd STA Util Help" << true
                                       << true << true << false << false << false << false << set;
        // The WLX rows (type 1) are the ones where barcode setup is expected off, whatever the
        // interface.
        QTest::newRow("RS485 SA WLX") << 1 << 3 << 1 << false << "Setup Comm Data Cmd STA Util Help" << true
                                      << false << true << false << false << false << false << set;
        QTest::newRow("RS232 J WLX") << 1 << 0 << 0 << false << "Setup Comm Data Cmd Util Help" << false
                                     << false << false << false << false << false << false << set;
        // On TCP/IP the Comm menu gives way to TCPIP, and Connect is on while the network flag is
        // clear.
        QTest::newRow("TCP/IP J KVT") << 0 << 0 << 2 << false << "Setup TCPIP Data Cmd Util Help" << false
                                      << true << true << true << true << false << true << login;
        QTest::newRow("TCP/IP DC KVT") << 0 << 1 << 2 << false << "Setup TCPIP Data Cmd DC Util Help" << true
                                       << true << true << true << true << false << true << set;
        QTest::newRow("TCP/IP STA WLX") << 1 << 2 << 2 << false << "Setup TCPIP Data Cmd STA Util Help"
                                        << true << false << true << true << true << false << true << login;
        // The only row with the network flag set: Connect is then off and Disconnect on, the
        // reverse of every unconnected TCP/IP row.
        QTest::newRow("TCP/IP SA WLX connected")
            << 1 << 3 << 2 << true << "Setup TCPIP Data Cmd STA Util Help" << true << false << true << true
            << false << true << true << login;
    }

    // The network flag is set on the context after the window is built and the rules are then
    // applied again, so the checks see the window under that flag rather than as constructed.
    void menuRules()
    {
        QFETCH(int, type);
        QFETCH(int, mode);
        QFETCH(int, interface);
        QFETCH(bool, connected);
        QFETCH(QString, menus);
        QFETCH(bool, setTime);
        QFETCH(bool, barcode);
        QFETCH(bool, select);
        QFETCH(bool, getStatus);
        QFETCH(bool, connect);
        QFETCH(bool, disconnect);
        QFETCH(bool, password);
        QFETCH(QString, passwordTip);

        std::unique_ptr<MainFixture> f(settingsFixture(type, mode, interface));
        f->ctx().NetConnected = connected;
        frmMDI& w = *f->window;
        // Without this pass the window would still show the state it was built with, before the
        // network flag was set.
        w.ApplyMenuRules();

        QCOMPARE(visibleMenus(w).join(QLatin1Char(' ')), menus);
        QCOMPARE(w.item("mnuCmdSetTime")->isVisible(), setTime);
        // The dash item next to Set Time is expected to share its visibility in every row.
        QCOMPARE(w.item("mnuCmdDash0")->isVisible(), setTime);
        QCOMPARE(w.ruleEnabled("mnuCmdStpBarcodes"), barcode);
        QCOMPARE(w.ruleEnabled("Select"), select);
        // The Select Reader item is compared only on serial lines; on TCP/IP the Select button
        // routes to Connect instead (see toolbarTargets_data), and Connect and Disconnect are
        // compared there.
        if (interface != TcpIp)
            QCOMPARE(w.ruleEnabled("mnuCommSelReader"), select);
        QCOMPARE(w.ruleEnabled("mnuCmdGetStatus"), getStatus);
        if (interface == TcpIp) {
            QCOMPARE(w.ruleEnabled("mnuTCPIPConnect"), connect);
            QCOMPARE(w.ruleEnabled("mnuTCPIPDisconnect"), disconnect);
        }
        // Add ID is expected on under every row of the table.
        QVERIFY(w.ruleEnabled("mnuCmdAddID"));
        QCOMPARE(w.ruleEnabled("Password"), password);
        // A button whose window is not there yet adds a note to its tip.
        QVERIFY2(w.toolButton("Password")->toolTip().startsWith(passwordTip),
                 qPrintable(w.toolButton("Password")->toolTip()));
        // No row may raise a box: the transcript must stay empty through construction and the rule
        // pass.
        QVERIFY(f->home.op.transcript.isEmpty());
    }

    // The Password button's state carries over where the rules leave it alone.
    void passwordButtonAcrossModeChanges()
    {
        // The first fixture starts with the Password button on, as in the RS232 DC row of
        // menuRules_data.
        MainFixture f({{"Application", "Mode", "1"}}); // DC on RS232
        frmMDI& w = *f.window;
        QVERIFY(w.ruleEnabled("Password"));
        // Changing the mode on the context has no effect until ApplyMenuRules runs again.
        f.ctx().AppSettings.ReaderMode = ModeSTA;
        w.ApplyMenuRules();
        QVERIFY(!w.ruleEnabled("Password")); // serial: disabled

        // A second fixture starts in DC on TCP/IP, where the button is on with the Set Password
        // tip, matching the TCP/IP DC row of menuRules_data.
        MainFixture t({{"Application", "Mode", "1"}, {"Communication", "Interface", "2"}});
        QVERIFY(t.window->ruleEnabled("Password"));
        QVERIFY(t.window->toolButton("Password")->toolTip().startsWith(QStringLiteral("Set Password")));
        // Switching this one to STA keeps the button on, while its tip changes to the TCP/IP STA
        // route, Set Login Data.
        t.ctx().AppSettings.ReaderMode = ModeSTA;
        t.window->ApplyMenuRules();
        QVERIFY(t.window->ruleEnabled("Password")); // TCP/IP: kept
        QVERIFY(t.window->toolButton("Password")->toolTip().startsWith(QStringLiteral("Set Login Data")));

        // A button the serial rules disabled stays disabled on TCP/IP.
        f.ctx().CommSettings.Interface = TcpIp;
        // The first window, disabled under serial STA, now gets the TCP/IP tip but keeps its
        // disabled state.
        w.ApplyMenuRules();
        QVERIFY(!w.ruleEnabled("Password"));
        QVERIFY(w.toolButton("Password")->toolTip().startsWith(QStringLiteral("Set Login Data")));
    }

    // An item is enabled exactly when its rule allows it and its window or
    // command is part of the program: no item opens an empty window.
    void enabledMeansRuleAndCommand()
    {
        // STA mode (2) on each of the three interfaces, with type 0.
        for (int interface : {RS232, RS485, TcpIp}) {
            std::unique_ptr<MainFixture> f(settingsFixture(0, 2, interface));
            frmMDI& w = *f->window;
            const auto actions = w.findChildren<QAction*>();
            int checked = 0;
            for (QAction* action : actions) {
                const QString name = action->objectName();
                // Only leaf items whose name starts with mnu and whose parent is a QMenu are
                // compared; separators, submenu actions and actions parented elsewhere are
                // skipped.
                if (!name.startsWith(QLatin1String("mnu")) || action->isSeparator() || action->menu() ||
                    qobject_cast<QMenu*>(action->parent()) == nullptr)
                    continue;
                // An item whose rule allows it but that has no command must be off, and an item
                // with a command must still be off where its rule says so.
                QCOMPARE(action->isEnabled(), w.ruleEnabled(name) && w.hasCommand(name));
                ++checked;
            }
            // A lower bound, so a filter that skipped nearly everything would fail rather than
            // pass on few checks.
            QVERIFY(checked > 50);
            // Items expected on under every interface, including Open Log File since no log is
            // open at start; Close Log File is off for the same reason.
            for (const char* name :
                 {"mnuSetupReaderSettings", "mnuAppExit", "mnuUtilImportDb", "mnuHelpContents",
                  "mnuHelpSearch", "mnuHelpWebFAQ", "mnuHelpAbout", "mnuTerminalDataOpenLogFile"})
                QVERIFY2(w.item(name)->isEnabled(), name);
            QVERIFY(!w.item("mnuTerminalDataCloseLogFile")->isEnabled());
            // Communication Settings and TCP Poll Delay are on even on serial lines;
            // childWindowComesForward shows both reach the same window.
            QCOMPARE(w.item("mnuCommProp")->isEnabled(), true);
            QCOMPARE(w.item("mnuTCPPollDelay")->isEnabled(), true);
        }
    }

    // Checks exact captions, where "&&" is a literal ampersand and a single "&" marks the access
    // key, the menu-bar order with the Window menu between Util and Help, and the toolbar's keys,
    // captions and tips.
    void captionsAndAccessKeys()
    {
        MainFixture f;
        frmMDI& w = *f.window;
        QCOMPARE(w.windowTitle(), QStringLiteral("Varkel Tikora 3.0"));
        QCOMPARE(w.item("mnuTCPIPGetNetworkSettings")->text(), QStringLiteral("Get Nework Settings"));
        QCOMPARE(w.item("mnuCmdStpMagstripe2")->text(), QStringLiteral("&Track 1&&2"));
        QCOMPARE(w.item("mnuCmdStpBarcode1")->text(), QStringLiteral("Code &128"));
        QCOMPARE(w.menu("mnUSTA")->title(), QStringLiteral("&STA/SA"));
        QCOMPARE(w.menu("mnuHelpWeb")->title(), QStringLiteral("Brundle on the &Web"));
        // The menu bar in the order of the table.
        QStringList order;
        for (QAction* action : w.menuBar()->actions())
            order << action->objectName();
        QCOMPARE(order, QStringList({"mnuSetup", "mnuComm", "mnuTCPIP", "mnuTerminalData", "mnuCmd", "mnuDC",
                                     "mnUSTA", "mnuUtil", "mnuWindow", "mnuHelp"}));
        // The toolbar in order, with its captions and tips.
        auto* bar = w.findChild<QToolBar*>("tbrToolBar");
        QVERIFY(bar);
        // Actions without a key in their data are left out; each other is listed as key:caption,
        // so both the key that toolbarClicked takes and the visible text are checked.
        QStringList keys;
        for (QAction* action : bar->actions()) {
            if (!action->data().toString().isEmpty())
                keys << action->data().toString() + QLatin1Char(':') + action->text();
        }
        QCOMPARE(keys,
                 QStringList({"CommParm:Settings", "Select:Select", "Test:Test", "Poll:Poll", "Command:Send",
                              "Download:Download", "Password:Password", "Help:Help", "Exit:Exit"}));
        // Only the start of the Download tip is fixed, since a note can be appended to it (see
        // commandPlugsIn).
        QVERIFY(
            w.toolButton("Download")->toolTip().startsWith(QStringLiteral("Download Access Control List")));
        QCOMPARE(w.toolButton("Exit")->toolTip(), QStringLiteral("Exit Tikora"));
    }

    // With default settings the port panel shows port 2 closed at 9600,n,8,1 and the address None;
    // each panel's text is its fixed caption followed by its value, and the ID and Status values
    // are empty at start. Both port images carry the same tip because clicking either one toggles
    // the port (see savedPortShowsOnAClosedPort).
    void statusBarAtStart()
    {
        MainFixture f;
        frmMDI& w = *f.window;
        QVERIFY(w.findChild<QWidget*>("sbrStatus"));
        const QStringList keys{"ID", "Port", "Settings", "Address", "Status"};
        const QStringList tips{"Reader ID", "Port", "Communication Port Settings", "Reader Address",
                               "Communication Port Status"};
        const QStringList texts{"Reader: ", "Port: 2 - CLOSED ", "Settings: 9600,n,8,1", "Address: None",
                                "Status: "};
        for (int i = 0; i < keys.size(); ++i) {
            QCOMPARE(w.statusPanel(keys[i])->toolTip(), tips[i]);
            QCOMPARE(w.statusPanel(keys[i])->text(), texts[i]);
        }
        auto* images = w.findChild<QStackedWidget*>("portImages");
        // The stacked port images show the not-connected one while the port is closed.
        QCOMPARE(images->currentWidget()->objectName(), QStringLiteral("imgNotConnected"));
        QCOMPARE(w.findChild<QLabel*>("imgConnected")->toolTip(), QStringLiteral("Toggles Port"));
        QCOMPARE(w.findChild<QLabel*>("imgNotConnected")->toolTip(), QStringLiteral("Toggles Port"));
        // The program folder is the working directory with a trailing slash, so a file name can be
        // appended to it directly.
        QCOMPARE(QDir::currentPath() + QLatin1Char('/'), f.ctx().ProgramFolder);
    }

    // Maps each toolbar key to the item it triggers. Select and Password route by interface:
    // Select goes to Connect on TCP/IP, Password to the DC password item on serial lines and to
    // Set Login on TCP/IP in both STA and DC mode.
    void toolbarTargets_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("interface");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("target");
        QTest::newRow("CommParm") << "CommParm" << 0 << 2 << "mnuCommReaderSettings";
        QTest::newRow("Select") << "Select" << 1 << 2 << "mnuCommSelReader";
        QTest::newRow("Select TCP/IP") << "Select" << 2 << 2 << "mnuTCPIPConnect";
        QTest::newRow("Test") << "Test" << 0 << 2 << "mnuCommTest";
        QTest::newRow("Poll") << "Poll" << 0 << 2 << "mnuTerminalDataPoll";
        QTest::newRow("Command") << "Command" << 0 << 2 << "mnuCmdSendCmd";
        QTest::newRow("Download") << "Download" << 0 << 2 << "mnuReaderDataAccessCtrl";
        QTest::newRow("Help") << "Help" << 0 << 2 << "mnuHelpSearch";
        QTest::newRow("Exit") << "Exit" << 0 << 2 << "mnuAppExit";
        QTest::newRow("Password RS232 J") << "Password" << 0 << 0 << "mnuCmdDCPassword";
        QTest::newRow("Password RS485 STA") << "Password" << 1 << 2 << "mnuCmdDCPassword";
        QTest::newRow("Password TCP/IP STA") << "Password" << 2 << 2 << "mnuTCPIPSetLogin";
        QTest::newRow("Password TCP/IP DC") << "Password" << 2 << 1 << "mnuTCPIPSetLogin";
    }

    // Type is always 0 here; only interface and mode come from the row.
    void toolbarTargets()
    {
        QFETCH(QString, key);
        QFETCH(int, interface);
        QFETCH(int, mode);
        QFETCH(QString, target);
        std::unique_ptr<MainFixture> f(settingsFixture(0, mode, interface));
        // toolbarTarget returns the object name of the item the key is routed to under the current
        // settings.
        QCOMPARE(f->window->toolbarTarget(key), target);
        // A button whose command is not part of the program yet is disabled.
        QCOMPARE(f->window->toolButton(key)->isEnabled(),
                 f->window->ruleEnabled(key) && f->window->hasCommand(target));
    }

    // A window of another library plugs into its item; the toolbar follows.
    void commandPlugsIn()
    {
        // A default fixture, in which the access-control item already has its command (see
        // accessControlOpens).
        MainFixture f;
        frmMDI& w = *f.window;
        // Taken out again, to see the item as it is before its window is there.
        w.setCommand(QStringLiteral("mnuReaderDataAccessCtrl"), {});
        QVERIFY(!w.item("mnuReaderDataAccessCtrl")->isEnabled());
        QVERIFY(!w.toolButton("Download")->isEnabled());
        // Greyed for want of its window, and saying so in the menu too.
        const QString notYet = QStringLiteral("not part of this version");
        QVERIFY(w.item("mnuReaderDataAccessCtrl")->toolTip().contains(notYet));
        // The STA menu shows tooltips, or the note on its greyed item would never be seen from the
        // menu.
        QVERIFY(w.menu("mnUSTA")->toolTipsVisible());
        // The button's tip is the plain tip with the note appended in brackets; the item's tip
        // carries the same note.
        QCOMPARE(
            w.toolButton("Download")->toolTip(),
            QStringLiteral("Download Access Control List (Not available yet: this window is not part of this "
                           "version of Tikora.)"));
        // Greyed by the rules only: no note.
        QVERIFY(!w.item("mnuCommSelReader")->isEnabled());
        QVERIFY(!w.item("mnuCommSelReader")->toolTip().contains(notYet));
        // runs counts calls, so that both the item and the toolbar button are shown to reach the
        // one installed function.
        int runs = 0;
        w.setCommand(QStringLiteral("mnuReaderDataAccessCtrl"), [&runs] { ++runs; });
        QVERIFY(w.item("mnuReaderDataAccessCtrl")->isEnabled());
        QVERIFY(w.toolButton("Download")->isEnabled());
        QVERIFY(!w.item("mnuReaderDataAccessCtrl")->toolTip().contains(notYet));
        QCOMPARE(w.toolButton("Download")->toolTip(), QStringLiteral("Download Access Control List"));
        w.item("mnuReaderDataAccessCtrl")->trigger();
        w.toolbarClicked(QStringLiteral("Download"));
        // One call from the item's trigger and one from toolbarClicked.
        QCOMPARE(runs, 2);
        // The rules still decide: Select Reader stays disabled on RS232.
        w.setCommand(QStringLiteral("mnuCommSelReader"), [&runs] { ++runs; });
        // Installing a command does not override the rules: with a command but a rule that says
        // no, the item and its Select button stay off.
        QVERIFY(!w.item("mnuCommSelReader")->isEnabled());
        QVERIFY(!w.toolButton("Select")->isEnabled());
        // Removing the command again greys the item, so setCommand works in both directions.
        w.setCommand(QStringLiteral("mnuReaderDataAccessCtrl"), {});
        QVERIFY(!w.item("mnuReaderDataAccessCtrl")->isEnabled());
    }

    // Send Command opens once, from its item and from the toolbar.
    void sendCommandOpens()
    {
        MainFixture f;
        frmMDI& w = *f.window;
        // Shown before the commands are run, as the other tests that open child windows do.
        w.show();
        QVERIFY(w.toolButton("Command")->isEnabled());
        w.toolbarClicked(QStringLiteral("Command"));
        w.item("mnuCmdSendCmd")->trigger();
        // Two requests, one from each route, and still one frmSendCmd: the second finds the window
        // already open.
        QCOMPARE(w.findChildren<frmSendCmd*>().size(), 1);
    }

    // Access Control Data opens the access-control window once, from its item
    // and from the toolbar (STA mode).
    void accessControlOpens()
    {
        MainFixture f;
        frmMDI& w = *f.window;
        w.show();
        // Unlike commandPlugsIn, nothing is removed here, so the item is on and its tip has no
        // not-yet note.
        QVERIFY(w.item("mnuReaderDataAccessCtrl")->isEnabled());
        QVERIFY(!w.item("mnuReaderDataAccessCtrl")
                     ->toolTip()
                     .contains(QStringLiteral("not part of this version")));
        w.item("mnuReaderDataAccessCtrl")->trigger();
        w.toolbarClicked(QStringLiteral("Download"));
        // Both routes lead to one frmAccessCtrl.
        QCOMPARE(w.findChildren<frmAccessCtrl*>().size(), 1);
    }

    // While an exchange holds the line the status bar says so; a log that a
    // failed write closed is shown closed as soon as the Data menu opens.
    void lineBusyAndLogState()
    {
        MainFixture f;
        frmMDI& w = *f.window;
        auto* busy = w.findChild<QLabel*>(QStringLiteral("lblLineBusy"));
        QVERIFY(busy);
        {
            // Holding the line lock is what shows the busy label; leaving the scope releases the
            // lock and the label hides again.
            LineLock lock(f.session());
            QVERIFY(lock);
            QVERIFY(!busy->isHidden());
        }
        QVERIFY(busy->isHidden());

        const QString caption = w.windowTitle();
        const QString log = f.home.path() + QStringLiteral("/comms.log");
        // answerFile queues the path the next file prompt returns, so Open Log File opens this
        // file without a real dialog.
        f.home.op.answerFile(log);
        w.item("mnuTerminalDataOpenLogFile")->trigger();
        QVERIFY(f.ctx().LogFile);
        // While a log is open, its path ends the window title.
        QVERIFY(w.windowTitle().endsWith(log));
        w.item("mnuTerminalDataCloseLogFile")->trigger();
        // Closing the log takes the path off the title again.
        QCOMPARE(w.windowTitle(), caption); // with the program's version
        f.home.op.answerFile(log);
        w.item("mnuTerminalDataOpenLogFile")->trigger();
        // The log is dropped behind the window's back, so nothing has told the window yet.
        f.ctx().LogFile.reset(); // as WriteFileLine does when the operator cancels
        // The menu is never shown here, so aboutToShow is emitted by hand; that signal is what
        // makes the title and the two log items match the context again.
        emit w.menu("mnuTerminalData")->aboutToShow();
        QCOMPARE(w.windowTitle(), caption);
        QVERIFY(w.item("mnuTerminalDataOpenLogFile")->isEnabled());
        QVERIFY(!w.item("mnuTerminalDataCloseLogFile")->isEnabled());
    }

    // The reader directory's windows open from their items and buttons, and
    // an open one is brought forward rather than opened twice.
    void directoryWindowsOpen()
    {
        // RS485 in STA, so Select is enabled (see menuRules_data) and routes to Select Reader
        // rather than Connect.
        std::unique_ptr<MainFixture> f(settingsFixture(0, 2, RS485));
        frmMDI& w = *f->window;
        w.show();
        // Settings opens the reader setup window as the active subwindow.
        w.toolbarClicked(QStringLiteral("CommParm"));
        QVERIFY(qobject_cast<frmReaderSetup*>(w.mdiArea()->activeSubWindow()->widget()));
        w.toolbarClicked(QStringLiteral("Select"));
        // A second click on Select must bring the open selection window forward, not add another.
        w.toolbarClicked(QStringLiteral("Select"));
        QCOMPARE(w.findChildren<frmSelReader*>().size(), 1);
        QVERIFY(w.findChild<frmSelReader*>()->isVisible());
        w.toolbarClicked(QStringLiteral("Test"));
        QCOMPARE(w.findChildren<frmCommTest*>().size(), 1);
        QVERIFY(w.findChild<frmCommTest*>()->isVisible());
        w.findChild<frmCommTest*>()->close();
        w.findChild<frmSelReader*>()->close();
        w.toolbarClicked(QStringLiteral("Poll"));
        // Poll is expected to open as the active subwindow at the top-left corner of the
        // workspace.
        QVERIFY(qobject_cast<frmPoll*>(w.mdiArea()->activeSubWindow()->widget()));
        QCOMPARE(w.mdiArea()->activeSubWindow()->pos(), QPoint(0, 0));

        // A WLX fixture on TCP/IP: Connect opens the network reader selection, and Reader Settings
        // opens the network reader window.
        std::unique_ptr<MainFixture> t(settingsFixture(1, 2, TcpIp));
        t->window->show();
        t->window->item("mnuTCPIPConnect")->trigger();
        QVERIFY(t->window->findChild<frmSelTCPReader*>());
        QVERIFY(t->window->findChild<frmSelTCPReader*>()->isVisible());
        t->window->findChild<frmSelTCPReader*>()->close();
        t->window->item("mnuTCPIPReaderSettings")->trigger();
        QVERIFY(qobject_cast<frmInternetReader*>(t->window->mdiArea()->activeSubWindow()->widget()));
        QVERIFY(f->home.op.transcript.isEmpty());
    }

    // A one-shot reader command from its menu, on a real line.
    void readerCommandFromTheMenu()
    {
        MainFixture f;
        // The simulator runs on its own thread; addFrontReader puts a reader reporting version
        // "KVT 9.87" on port 2 and returns an empty string when the line could not be opened.
        readersim::SimulatorThread sim;
        sim.start();
        QVERIFY(!addFrontReader(f, sim, QStringLiteral("KVT 9.87")).isEmpty());
        // With the reader on the default port, the version command is on.
        QVERIFY(f.window->item("mnuCmdGetReaderVer")->isEnabled());
        // The answer goes to the communications log as well.
        const QString log = f.home.path() + QStringLiteral("/comms.log");
        f.home.op.answerFile(log);
        f.window->item("mnuTerminalDataOpenLogFile")->trigger();
        // Cleared after opening the log, so the transcript holds only what the command shows:
        // exactly one box, carrying the version.
        f.home.op.transcript.clear();
        f.window->item("mnuCmdGetReaderVer")->trigger();
        QCOMPARE(f.home.op.transcript.size(), 1);
        QVERIFY2(f.home.op.last().text.contains(QStringLiteral("9.87")), qPrintable(f.home.op.last().text));
        // The log is closed before it is read back for the reader's answer.
        f.window->item("mnuTerminalDataCloseLogFile")->trigger();
        QFile written(log);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QVERIFY(written.readAll().contains("KVT 9.87"));
        // After the command the port panel reads port 2 open.
        QCOMPARE(f.window->statusPanel("Port")->text(), QStringLiteral("Port: 2 - OPEN "));
    }

    // After Reader Settings > Save on a closed port the status bar shows the
    // port saved, not the one opened last.
    void savedPortShowsOnAClosedPort()
    {
        MainFixture f;
        readersim::SimulatorThread sim;
        sim.start();
        QVERIFY(!addFrontReader(f, sim).isEmpty());
        f.window->show();
        // Clicking the not-connected image opens port 2 and clicking the connected one closes it
        // again, so the save below happens on a closed port.
        QTest::mouseClick(f.window->findChild<QLabel*>("imgNotConnected"), Qt::LeftButton);
        QCOMPARE(f.window->statusPanel("Port")->text(), QStringLiteral("Port: 2 - OPEN "));
        QTest::mouseClick(f.window->findChild<QLabel*>("imgConnected"), Qt::LeftButton);
        QCOMPARE(f.window->statusPanel("Port")->text(), QStringLiteral("Port: 2 - CLOSED "));
        f.window->item("mnuCommReaderSettings")->trigger();
        auto* setup = f.window->findChild<frmReaderSetup*>();
        QVERIFY(setup);
        // Second tab, combo index 4, which the checks below read as port 5: the combo index is the
        // port number minus one.
        setup->SSTab1->setCurrentIndex(1);
        setup->cboPort->setCurrentIndex(4);
        setup->cmdSave->click();
        QCOMPARE(f.ctx().CommSettings.Port, qint16(5));
        // The panel shows the saved port 5 and still reads closed, not the port 2 that was opened
        // last.
        QCOMPARE(f.window->statusPanel("Port")->text(), QStringLiteral("Port: 5 - CLOSED "));
    }

    // The port image on TCP/IP without a connection opens the network reader
    // selection not modal: the click returns while the window stays open.
    void portImageOpensTheSelectionModeless()
    {
        std::unique_ptr<MainFixture> f(settingsFixture(1, 2, TcpIp));
        f->window->show();
        // On TCP/IP with no connection, clicking the port image opens the network reader selection
        // instead of a port.
        QTest::mouseClick(f->window->findChild<QLabel*>("imgNotConnected"), Qt::LeftButton);
        auto* selection = f->window->findChild<frmSelTCPReader*>();
        QVERIFY(selection);
        QVERIFY(selection->isVisible());
        QVERIFY(!selection->isModal());
        QCOMPARE(selection->windowModality(), Qt::NonModal);
        // No network reader selection was asked of the scripted operator, so the click returned
        // without waiting for a choice.
        QCOMPARE(f->home.op.netReaderSelections, 0);
        selection->close();
    }

    // A line error the system reports (where Qt passes one on) shows in the
    // status panel and in the box that offers to close the port.
    void systemLineErrorReachesTheStatusBar()
    {
        MainFixture f;
        readersim::SimulatorThread sim;
        sim.start();
        QVERIFY(!addFrontReader(f, sim).isEmpty());
        // The port has to be open first, so that the error has a port to keep or close.
        QVERIFY(f.session().OpenPort());
        // OK is queued as the answer to the box the error raises.
        f.home.op.answer(Button::Ok);
        // The system reports "Parity error"; the program shows it as "Parity Error", both in the
        // Status panel and as the box text, with the close-or-ignore question as the box title.
        f.session().serial().device().systemError(QSerialPort::UnknownError, QStringLiteral("Parity error"));
        QTRY_COMPARE(f.window->statusPanel("Status")->text(), QStringLiteral("Status: Parity Error"));
        QCOMPARE(f.home.op.last().text, QStringLiteral("Parity Error"));
        QCOMPARE(f.home.op.last().title, QStringLiteral("Click Cancel to close port, OK to ignore."));
        QVERIFY(f.session().portOpen()); // OK keeps the port
        // The panel empties again once the box is answered; QTRY waits for that rather than
        // checking at once.
        QTRY_COMPARE(f.window->statusPanel("Status")->text(), QStringLiteral("Status: "));
    }

    void toolbarHelpOpensSearchAndExitCloses()
    {
        MainFixture f;
        frmMDI& w = *f.window;
        w.show();
        auto* bar = w.findChild<QToolBar*>("tbrToolBar");
        // Clicked through the toolbar's widget for the action, so the real button path runs rather
        // than toolbarClicked.
        QTest::mouseClick(bar->widgetForAction(w.toolButton("Help")), Qt::LeftButton);
        auto* help = w.findChild<frmHelp*>();
        QVERIFY(help);
        // Tab 1 is the search tab; helpContentsAndSearch shows the contents open on tab 0.
        QCOMPARE(help->tabHelp->currentIndex(), 1);
        // The help window is the only subwindow.
        QCOMPARE(w.mdiArea()->subWindowList().size(), 1);

        // Exit runs the exit duties: the window hides, the settings database closes and no
        // subwindow is left.
        QVERIFY(f.ctx().SettingsDb.isOpen());
        QTest::mouseClick(bar->widgetForAction(w.toolButton("Exit")), Qt::LeftButton);
        QVERIFY(!w.isVisible());
        QVERIFY(!f.ctx().SettingsDb.isOpen()); // exit duties ran
        QVERIFY(w.mdiArea()->subWindowList().isEmpty());
    }

    // A child window opens at the size of its content; its Close button
    // closes its frame in the workspace too: nothing is left behind, and
    // opening it again gives one window.
    void closeButtonLeavesNoSubWindow_data()
    {
        QTest::addColumn<int>("interface");
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("contentSized"); // false: the window chooses its size
        // The rows are items whose windows have a cmdClose button, with the interface on which
        // each item is reachable.
        QTest::newRow("Setup: Reader Settings") << int(RS232) << "mnuSetupReaderSettings" << true;
        QTest::newRow("Reader Communication Settings") << int(RS485) << "mnuCommReaderSettings" << true;
        QTest::newRow("Communication Settings") << int(RS232) << "mnuCommProp" << true;
        QTest::newRow("Poll and Purge Data") << int(RS232) << "mnuTerminalDataPoll" << true;
        QTest::newRow("Send Command") << int(RS232) << "mnuCmdSendCmd" << true;
        QTest::newRow("network Reader Setup") << int(TcpIp) << "mnuTCPIPReaderSettings" << true;
        QTest::newRow("Application Settings") << int(RS232) << "mnuSetupAppSettings" << true;
        // Hours Worked is the one row whose window chooses its own size; it is only checked to be
        // no smaller than its minimum size hint.
        QTest::newRow("Hours Worked") << int(RS232) << "mnuTerminalDataHoursWorked" << false;
    }

    // Two rounds per item, in a WLX STA fixture with the interface from the row: round 0 closes
    // through the cmdClose button, round 1 by close() on the window itself. Each round must open
    // exactly one subwindow and leave none, and the second open must again give one.
    void closeButtonLeavesNoSubWindow()
    {
        QFETCH(int, interface);
        QFETCH(QString, item);
        QFETCH(bool, contentSized);
        std::unique_ptr<MainFixture> f(settingsFixture(1, 2, interface));
        frmMDI& w = *f->window;
        w.show();
        for (int round = 0; round < 2; ++round) {
            w.item(item)->trigger();
            QCOMPARE(w.mdiArea()->subWindowList().size(), 1);
            QWidget* window = w.mdiArea()->subWindowList().first()->widget();
            // The size its content asks for, not a default frame around it.
            if (contentSized) {
                // The expected size is the size hint grown to at least the minimum size hint in
                // each dimension: a 300x200 hint with a 320x150 minimum gives 320x200.
                QTRY_COMPARE(window->size(), window->sizeHint().expandedTo(window->minimumSizeHint()));
                // ... and its frame holds just the window.
                QTRY_COMPARE(w.mdiArea()->subWindowList().first()->contentsRect().size(), window->size());
            } else
                QVERIFY(window->width() >= window->minimumSizeHint().width() &&
                        window->height() >= window->minimumSizeHint().height());
            auto* close = window->findChild<QPushButton*>(QStringLiteral("cmdClose"));
            QVERIFY(close);
            if (round == 0) {
                QTest::mouseClick(close, Qt::LeftButton);
                // The button closes the subwindow at once; the direct close in round 1 is awaited
                // with QTRY instead.
                QVERIFY(w.mdiArea()->subWindowList().isEmpty());
            } else {
                // A window that closes only itself still takes its frame along.
                QVERIFY(window->close());
                QTRY_VERIFY(w.mdiArea()->subWindowList().isEmpty());
            }
        }
        // Opening and closing these windows raises no box.
        QVERIFY(f->home.op.transcript.isEmpty());
    }

    // A short message under a long title: the box is wide enough for the
    // whole title.
    void messageBoxesShowWholeTitles()
    {
        GuiOperator op;
        int width = 0;
        int wanted = 0;
        // show() runs the box modally, so it is inspected and answered from a zero-delay timer
        // that fires inside the box's own event loop.
        QTimer::singleShot(0, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            width = box->width();
            // titleWidth gives the width the box needs for its whole title; the box must be at
            // least that wide.
            wanted = GuiOperator::titleWidth(*box);
            box->button(QMessageBox::Cancel)->click();
        });
        // Fields go title, text, icon, buttons: a long title over the short text "Parity Error",
        // answered Cancel by the timer.
        const Message message{QStringLiteral("Click Cancel to close port, OK to ignore."),
                              QStringLiteral("Parity Error"), Icon::None, Button::Ok | Button::Cancel};
        QCOMPARE(op.show(message), Button::Cancel);
        QVERIFY(wanted > 0);
        QVERIFY2(width >= wanted, qPrintable(QStringLiteral("%1 < %2").arg(width).arg(wanted)));
    }

    // A box belongs to the dialog the operator is answering, when one is
    // open (so a window manager stacks it over that dialog), else to the
    // main window.
    void messageBoxesBelongToTheOpenDialog()
    {
        QWidget main;
        main.show();
        GuiOperator op;
        op.setParentWindow(&main);
        // Opens one box through the operator and returns its parent widget; the nested timer reads
        // the parent and clicks OK from inside the box's loop.
        const auto ownerOfNextBox = [&] {
            QWidget* owner = nullptr;
            QTimer::singleShot(0, this, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                QVERIFY(box);
                owner = box->parentWidget();
                box->button(QMessageBox::Ok)->click();
            });
            op.show({QString(), QStringLiteral("Reader did not respond!")});
            return owner;
        };
        QDialog dialog(&main);
        QWidget* overDialog = nullptr;
        // This timer fires inside dialog.exec(), so the first box appears while the dialog is open
        // and modal; the second call, after exec returns, has only the main window to belong to.
        QTimer::singleShot(0, this, [&] {
            overDialog = ownerOfNextBox();
            dialog.accept();
        });
        dialog.exec();
        QCOMPARE(overDialog, &dialog);
        QCOMPARE(ownerOfNextBox(), &main);
    }

    // The status bar after every way a network reader link goes down: it
    // says "Connected" while connected and "Not Connected" afterwards, with
    // the port image and the Connect item to match.
    void statusBarAfterEveryNetworkDisconnect_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("TCP/IP > Disconnect") << "menu";
        QTest::newRow("port image") << "image";
        QTest::newRow("reader closes") << "reader";
        QTest::newRow("socket error") << "error";
    }

    void statusBarAfterEveryNetworkDisconnect()
    {
        QFETCH(QString, way);
        readersim::SimulatorThread sim;
        sim.start();
        readersim::NetworkConfig gate;
        gate.name = QStringLiteral("gate");
        gate.reader.name = gate.name;
        gate.reader.type = readersim::ReaderType::Wlx100;
        gate.reader.clockRunning = false;
        // A zero port means the simulated reader could not listen, and the test stops there.
        const quint16 port = sim.simulator()->addNetworkReader(gate);
        QVERIFY(port != 0);
        const QString address = QStringLiteral("127.0.0.1:%1").arg(port);
        std::unique_ptr<MainFixture> f(settingsFixture(1, 2, TcpIp));
        AppContext& ctx = f->ctx();
        // The current network reader points at the simulator on the local host with the port just
        // obtained.
        ctx.CurrentNetReader = {QStringLiteral("Gate"), address, QStringLiteral("wlx"),
                                QStringLiteral("tulipbay")};
        frmMDI& w = *f->window;
        w.show();
        auto* images = w.findChild<QStackedWidget*>("portImages");
        QLabel* status = w.statusPanel("Status");
        // What the status bar says while the box about the lost link is up.
        QString statusBehindBox;
        // onShow is called as each box is shown, so it records the Status panel at that moment;
        // this proves the panel already reads "Not Connected" while the lost-link or critical box
        // is up.
        f->home.op.onShow = [&](const ScriptedOperator::Shown& shown) {
            if (shown.message.text.startsWith(QStringLiteral("Disconnected")) ||
                shown.message.icon == Icon::Critical)
                statusBehindBox = status->text();
        };

        if (way == QLatin1String("error")) {
            // A reader that is gone while the program still counts it as
            // connected: the flag stays for the next command, the panel
            // tells the truth.
            sim.stop();
            // Connect is called with the simulator stopped, so it fails with a critical box; the
            // flag is set by hand afterwards, to stand for a link the program still believes in.
            w.session().net().Connect();
            ctx.NetConnected = true;
            QTRY_VERIFY(!f->home.op.transcript.isEmpty());
            QCOMPARE(f->home.op.last().icon, Icon::Critical);
            // The flag set by hand is still on after the failure; only the panel, the image and
            // the items change.
            QVERIFY(ctx.NetConnected);
        } else {
            // Connect against the running simulator, which logs in as well.
            w.session().net().Connect();
            QTRY_COMPARE(f->home.op.transcript.size(), 1); // connected and logged in: one box
            QTRY_COMPARE(status->text(), QStringLiteral("Status: Connected"));
            QCOMPARE(images->currentWidget()->objectName(), QStringLiteral("imgConnected"));
            QVERIFY(w.item("mnuTCPIPDisconnect")->isEnabled());
            if (way == QLatin1String("menu"))
                w.item("mnuTCPIPDisconnect")->trigger();
            else if (way == QLatin1String("image"))
                QTest::mouseClick(w.findChild<QLabel*>("imgConnected"), Qt::LeftButton);
            else
                sim.simulator()->dropConnections(QStringLiteral("gate"));
            // Each of the three ways ends in the same second box, the disconnect message, and a
            // cleared flag.
            QTRY_COMPARE(f->home.op.transcript.size(), 2);
            QCOMPARE(f->home.op.last().text, QStringLiteral("Disconnected from server\r\n"));
            QVERIFY(!ctx.NetConnected);
        }
        // Common to all four ways: panel, port image and Connect/Disconnect items all show the
        // link down.
        QTRY_COMPARE(status->text(), QStringLiteral("Status: Not Connected"));
        QCOMPARE(statusBehindBox, QStringLiteral("Status: Not Connected"));
        QCOMPARE(images->currentWidget()->objectName(), QStringLiteral("imgNotConnected"));
        QVERIFY(w.item("mnuTCPIPConnect")->isEnabled());
        QVERIFY(!w.item("mnuTCPIPDisconnect")->isEnabled());
    }

    // The serial port's ways of closing: the port image, Cancel on a line
    // error, and the device going away.
    void statusBarAfterEverySerialClose_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("port image") << "image";
        QTest::newRow("line error, Cancel") << "lineError";
        QTest::newRow("device gone") << "gone";
    }

    void statusBarAfterEverySerialClose()
    {
        QFETCH(QString, way);
        MainFixture f;
        readersim::SimulatorThread sim;
        sim.start();
        QVERIFY(!addFrontReader(f, sim).isEmpty());
        frmMDI& w = *f.window;
        w.show();
        QLabel* port = w.statusPanel("Port");
        // The port is opened by clicking the image first, so every way starts from an open port 2.
        QTest::mouseClick(w.findChild<QLabel*>("imgNotConnected"), Qt::LeftButton);
        QCOMPARE(port->text(), QStringLiteral("Port: 2 - OPEN "));
        if (way == QLatin1String("image")) {
            QTest::mouseClick(w.findChild<QLabel*>("imgConnected"), Qt::LeftButton);
        } else if (way == QLatin1String("lineError")) {
            // Cancel is queued for the box the parity event raises; Cancel closes the port.
            f.home.op.answer(Button::Cancel);
            // The parity event is handed straight to the serial handler as its int code.
            w.session().serial().handleLineEvent(int(LineEvent::Parity));
        } else {
            // Closing the simulated line takes the device away from under the open port.
            sim.simulator()->closeLine(QStringLiteral("line"));
        }
        // QTRY, since the device going away is noticed by the program some time after the line
        // closes.
        QTRY_COMPARE(port->text(), QStringLiteral("Port: 2 - CLOSED "));
        QCOMPARE(w.findChild<QStackedWidget*>("portImages")->currentWidget()->objectName(),
                 QStringLiteral("imgNotConnected"));
    }

    // Two items that lead to one window: TCP Poll Delay must bring the open Communication Settings
    // window forward instead of opening a third subwindow.
    void childWindowComesForward()
    {
        MainFixture f;
        frmMDI& w = *f.window;
        w.item("mnuCommProp")->trigger();
        w.item("mnuHelpContents")->trigger();
        // Two subwindows, with Help active since it was opened last.
        QCOMPARE(w.mdiArea()->subWindowList().size(), 2);
        QVERIFY(qobject_cast<frmHelp*>(w.mdiArea()->activeSubWindow()->widget()));
        f.ctx().CommSettings.Interface = TcpIp;
        // The rules are applied again for TCP/IP before TCP Poll Delay is triggered.
        w.ApplyMenuRules();
        w.item("mnuTCPPollDelay")->trigger(); // the same window, brought forward
        QCOMPARE(w.mdiArea()->subWindowList().size(), 2);
        QVERIFY(qobject_cast<frmCommProp*>(w.mdiArea()->activeSubWindow()->widget()));
        // The subwindow's title is that of Communication Settings, whichever item opened it.
        QCOMPARE(w.mdiArea()->activeSubWindow()->windowTitle(), QStringLiteral("Communication Settings"));
    }

    // Escape that no control takes closes the window it is typed in; the
    // editor stays.
    void escapeClosesTheWindow()
    {
        MainFixture f;
        frmMDI& w = *f.window;
        w.show();
        // Waiting for activation so key clicks reach the focused widget.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.runCommand(QStringLiteral("mnuTerminalDataPoll"));
        auto* poll = w.findChild<frmPoll*>();
        QVERIFY(poll);
        w.item("mnuCommProp")->trigger();
        QCOMPARE(w.mdiArea()->subWindowList().size(), 2);
        // Poll is made active and Escape is typed into its response box, which does not take
        // Escape, so only Poll closes.
        w.mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(poll->parentWidget()));
        poll->txtResponse->setFocus();
        QTest::keyClick(poll->txtResponse, Qt::Key_Escape);
        QTRY_COMPARE(w.mdiArea()->subWindowList().size(), 1);
        QTRY_VERIFY(!w.findChild<frmPoll*>());
        QWidget* settings = w.mdiArea()->activeSubWindow()->widget();
        // Escape goes to whatever has focus in the settings window, or to the window itself if
        // nothing does.
        QTest::keyClick(settings->focusWidget() ? settings->focusWidget() : settings, Qt::Key_Escape);
        QTRY_COMPARE(w.mdiArea()->subWindowList().size(), 0);

        w.runCommand(QStringLiteral("mnuTerminalDataTikoraNotepad"));
        auto* editor = w.findChild<frmEditor*>();
        QVERIFY(editor);
        QTest::keyClick(editor->txtNote, Qt::Key_Escape);
        // A short wait lets a deferred close happen, if there were one, before the editor's
        // subwindow is counted.
        QTest::qWait(20);
        QCOMPARE(w.mdiArea()->subWindowList().size(), 1);
    }

    // Every window a menu item opens closes on Escape typed in it: workspace
    // windows, the program's own dialogs and the windows outside the
    // workspace, on the serial lines and on TCP/IP.
    void escapeClosesEveryWindow_data()
    {
        // Serial items run on RS232 and network items on TCP/IP; each row is named after its
        // item's object name.
        QTest::addColumn<int>("interface");
        QTest::addColumn<QString>("item");
        for (const char* item :
             {"mnuSetupReaderSettings", "mnuSetupAppSettings", "mnuCommReaderSettings", "mnuCommSelReader",
              "mnuCommProp", "mnuCommTest", "mnuTerminalDataPoll", "mnuTerminalDataHoursWorked",
              "mnuCmdSetTime", "mnuCmdStpLeds", "mnuCmdSendCmd", "mnuCmdStpBarcode0", "mnuCmdStpMagstripe0",
              "mnuCmdDCPassword", "mnUSTAProgramReader", "mnuReaderDataAccessCtrl", "mnuHelpContents",
              "mnuHelpSearch", "mnuHelpAbout"})
            QTest::newRow(item) << int(RS232) << QString::fromLatin1(item);
        for (const char* item : {"mnuTCPIPReaderSettings", "mnuTCPPollDelay", "mnuTCPIPConnect",
                                 "mnuTCPIPSetLogin", "mnuTCPIPSetTimeout", "mnuTCPIPSetIPAddr"})
            QTest::newRow(item) << int(TcpIp) << QString::fromLatin1(item);
    }

    // Escape is typed into the window the item opened, found one of three ways: a modal window
    // caught from a timer while it runs its own loop; otherwise the active subwindow; and a new
    // visible top-level window replaces the subwindow when there is one.
    void escapeClosesEveryWindow()
    {
        QFETCH(int, interface);
        QFETCH(QString, item);
        MainFixture f({{"Communication", "Interface", QString::number(interface)}});
        frmMDI& w = *f.window;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QVERIFY(w.hasCommand(item));
        // Lists visible top-level widgets; comparing the list before and after the command finds a
        // window opened outside the workspace.
        const auto shown = [] {
            QList<QWidget*> list;
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (top->isVisible())
                    list << top;
            }
            return list;
        };
        const QList<QWidget*> before = shown();
        // A modal window runs its own loop: Escape is typed in it from there.
        bool modalSeen = false;
        bool modalClosed = false;
        // 200 ms gives the command time to open a modal window; if none is active when the timer
        // fires, it returns and the checks after the wait take over.
        QTimer::singleShot(200, &w, [&] {
            // QPointer, so a window that Escape deletes reads as null instead of dangling.
            const QPointer<QWidget> modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            modalSeen = true;
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : modal.data(),
                            Qt::Key_Escape);
            // The window counts as closed when it is gone or hidden.
            modalClosed = !modal || !modal->isVisible();
        });
        w.runCommand(item);
        // 300 ms is longer than the timer's 200, so the modal check has run before modalSeen is
        // read.
        QTest::qWait(300);
        if (modalSeen) {
            QVERIFY2(modalClosed, qPrintable(item + " stays open after Escape"));
            return;
        }
        QPointer<QWidget> window;
        if (QMdiSubWindow* sub = w.mdiArea()->activeSubWindow())
            window = sub;
        for (QWidget* top : shown()) {
            if (!before.contains(top))
                window = top;
        }
        QVERIFY2(window, qPrintable(item + " opened no window"));
        window->activateWindow();
        // Activation is awaited so focusWidget below belongs to the found window.
        QTRY_VERIFY(QApplication::activeWindow() == window->window());
        QWidget* typedIn = QApplication::focusWidget();
        // If focus is outside the found window, Escape goes to the subwindow's content widget or
        // to the top-level window itself.
        if (!typedIn || !window->isAncestorOf(typedIn))
            typedIn = qobject_cast<QMdiSubWindow*>(window) ? qobject_cast<QMdiSubWindow*>(window)->widget()
                                                           : window.data();
        QTest::keyClick(typedIn, Qt::Key_Escape);
        // The window may be deleted or only hidden; either counts as closed.
        QTRY_VERIFY2(!window || !window->isVisible(), qPrintable(item + " stays open after Escape"));
    }

    // The program's own dialogs that no menu item of the main window opens:
    // the logon at start-up, the network log-in, the editor's Find window.
    void escapeClosesTheDialogs()
    {
        MainFixture f;
        frmMDI& w = *f.window;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.runCommand(QStringLiteral("mnuTerminalDataTikoraNotepad"));
        auto* editor = w.findChild<frmEditor*>();
        QVERIFY(editor);
        // Each entry creates a dialog and returns it: the logon and the network log-in are built
        // directly on the main window, and the Find dialog is opened by the editor's item and
        // fetched as the editor's child.
        const QList<std::function<QDialog*()>> opens = {
            [&f, &w] { return new frmLogon(f.ctx(), &w); },
            [&w] { return new frmWLXLogin(w.session(), &w); },
            [editor]() -> QDialog* {
                editor->item(QStringLiteral("mnuSearchFind"))->trigger();
                return editor->findChild<QDialog*>();
            },
        };
        for (const auto& open : opens) {
            // QPointer, so the check after Escape sees a deleted dialog as null.
            const QPointer<QDialog> dialog = open();
            QVERIFY(dialog);
            dialog->show();
            QVERIFY(QTest::qWaitForWindowActive(dialog));
            QWidget* typedIn = QApplication::focusWidget();
            QTest::keyClick(typedIn && dialog->isAncestorOf(typedIn) ? typedIn : dialog.data(),
                            Qt::Key_Escape);
            QTRY_VERIFY2(!dialog || !dialog->isVisible(), qPrintable(dialog->objectName() + " stays open"));
        }
    }

    // Window: Tile, Cascade and the open windows, the active one checked.
    void windowMenu()
    {
        MainFixture f;
        frmMDI& w = *f.window;
        w.show();
        w.item("mnuCommProp")->trigger();
        w.runCommand(QStringLiteral("mnuTerminalDataPoll"));
        QMenu* menu = w.menu("mnuWindow");
        // The menu is never shown here, so aboutToShow is emitted by hand before its actions are
        // read.
        emit menu->aboutToShow();
        QStringList texts;
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator())
                texts << action->text();
        }
        // Tile and Cascade, then one numbered entry per open window in opening order; Poll, opened
        // last, is the active one and so the checked last entry.
        QCOMPARE(texts,
                 (QStringList{"&Tile", "&Cascade", "&1 Communication Settings", "&2 Poll and Purge Data"}));
        QVERIFY(menu->actions().last()->isChecked());
        // Index 3 counts the separator among the actions: Tile, Cascade, separator, then the first
        // window.
        menu->actions().at(3)->trigger(); // the first window
        QVERIFY(qobject_cast<frmCommProp*>(w.mdiArea()->activeSubWindow()->widget()));
    }

    // Checks the help contents, the pages' titles, keywords and links, keyword and text search,
    // and the search box.
    void helpContentsAndSearch()
    {
        MainFixture f;
        // showHelp(false) opens on the contents tab, index 0; the toolbar's Help opens the search
        // tab instead.
        auto* help = f.window->showHelp(false);
        QCOMPARE(help->tabHelp->currentIndex(), 0);
        QVERIFY(help->topics().size() >= 5);
        // One contents entry per topic, and a page is shown at once.
        QCOMPARE(help->lstContents->count(), help->topics().size());
        QVERIFY(!help->txtHelp->toPlainText().isEmpty());
        // Every page has a title and keywords, and its links lead to pages that exist.
        QStringList files;
        for (const frmHelp::Topic& topic : help->topics())
            files << topic.file;
        // Captures the target of each relative .html link, dropping any #anchor; a target with a
        // colon is not matched.
        static const QRegularExpression link(QStringLiteral("href=\"([^\"#:]+\\.html)"));
        for (const frmHelp::Topic& topic : help->topics()) {
            QVERIFY2(!topic.title.isEmpty(), qPrintable(topic.file));
            QVERIFY2(!topic.keywords.isEmpty(), qPrintable(topic.file));
            QFile page(frmHelp::pagesFolder() + topic.file);
            QVERIFY(page.open(QIODevice::ReadOnly));
            for (const auto& match : link.globalMatch(QString::fromUtf8(page.readAll())))
                QVERIFY2(files.contains(match.captured(1)),
                         qPrintable(topic.file + " -> " + match.captured(1)));
        }
        // A keyword finds its pages; a word that is no keyword is searched in the text.
        const auto titles = [&](const QString& words) {
            QStringList result;
            for (const auto& topic : help->topicsFor(words))
                result << topic.file;
            return result;
        };
        QVERIFY(titles("Clock02").contains(QStringLiteral("settings.html")));
        QVERIFY(titles("poll/delay").contains(QStringLiteral("settingswindows.html")));
        QVERIFY(titles("companion database password").contains(QStringLiteral("logon.html")));
        QVERIFY(titles("Data1").contains(QStringLiteral("pollfile.html")));
        QVERIFY(titles("Cancel Send").contains(QStringLiteral("polling.html")));
        QVERIFY(titles("You cannot delete").contains(QStringLiteral("readerdirectory.html")));
        QVERIFY(titles("tikora-cli").contains(QStringLiteral("commandline.html")));
        // A word found neither as keyword nor in the text gives no topics at all.
        QVERIFY(titles("xyzzy-nothing").isEmpty());
        // Typing in the search box lists the topics; choosing one shows it.
        help->showSearch();
        QTest::keyClicks(help->txtKeyword, QStringLiteral("toolbar"));
        QVERIFY(help->lstTopics->count() > 0);
        help->lstTopics->setCurrentRow(0);
        // Each found topic keeps its page file in UserRole; choosing a row shows that page.
        QCOMPARE(help->currentPage(), help->lstTopics->item(0)->data(Qt::UserRole).toString());
    }

    // Each web item opens its address from the settings, or the default from setting when none is
    // stored.
    void webItemsOpenTheConfiguredAddresses()
    {
        // Only the FAQ address is stored; the other two items fall back to their defaults.
        MainFixture f({{"Application", "WebFAQ", "https://example.test/tikora-faq"}});
        // While the handler is set, https URLs go to openUrl instead of a browser; it is removed
        // before the compare, so later tests open nothing.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "openUrl");
        f.window->item("mnuHelpWebFAQ")->trigger();
        f.window->item("mnuHelpWebVarkel")->trigger();
        f.window->item("mnuHelpWebBrundle")->trigger();
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        // In the order the items were triggered.
        QCOMPARE(m_opened, QList<QUrl>({QUrl("https://example.test/tikora-faq"),
                                        QUrl(setting::WebVarkelDefault), QUrl(setting::WebBrundleDefault)}));
        // Opening the addresses raises no box.
        QVERIFY(f.home.op.transcript.isEmpty());
    }

    // The About box is modal, so its caption and labels are read and OK clicked from a timer that
    // fires inside its loop.
    void aboutWindow()
    {
        MainFixture f;
        QString title, product, version;
        QTimer::singleShot(0, this, [&] {
            QWidget* box = QApplication::activeModalWidget();
            QVERIFY(box);
            title = box->windowTitle();
            product = box->findChild<QLabel*>("lblTitle")->text();
            version = box->findChild<QLabel*>("lblVersion")->text();
            QTest::mouseClick(box->findChild<QPushButton*>("cmdOK"), Qt::LeftButton);
        });
        f.window->item("mnuHelpAbout")->trigger();
        QCOMPARE(title, QStringLiteral("About Varkel Tikora"));
        QCOMPARE(product, QStringLiteral("Varkel Tikora"));
        // The version label is the word Version followed by the build's TIKORA_VERSION macro.
        QCOMPARE(version, QStringLiteral("Version " TIKORA_VERSION));
    }

    void importDatabase()
    {
        MainFixture f;
        AppContext& ctx = f.ctx();
        // Default settings keep the DC menu hidden; it is expected to show once a DC database is
        // imported.
        QVERIFY(!f.window->menu("mnuDC")->menuAction()->isVisible());
        // Another settings file: DC mode on RS485 with reader "Gate 7" at address 7.
        const QString other = QDir(f.home.path()).filePath(QStringLiteral("other/Clock01.db"));
        QVERIFY(QDir().mkpath(QFileInfo(other).path()));
        // create, open and put are each checked with !, so a result that tests false is success.
        QVERIFY(!SettingsStore::create(other));
        {
            SettingsStore store;
            QVERIFY(!store.open(other));
            QVERIFY(!store.put("Application", "Mode", "1"));
            QVERIFY(!store.put("Communication", "Interface", "1"));
            QVERIFY(!store.put("Reader", "DefaultAddr", "7"));
            QSqlQuery insert(store.db());
            // A reader row in the other file, which the import is expected to make the current
            // reader.
            insert.prepare(QStringLiteral("INSERT INTO \"Reader\" (\"ID\", \"Address\") VALUES (?, ?)"));
            insert.addBindValue(QStringLiteral("Gate 7"));
            insert.addBindValue(7);
            QVERIFY(insert.exec());
        }
        // Two file answers queued: first a path that does not exist, which draws "File not found!"
        // and a second prompt, then the real file.
        f.home.op.answerFile(QDir(f.home.path()).filePath(QStringLiteral("missing/Clock01.db")));
        f.home.op.answerFile(other);
        f.window->item("mnuUtilImportDb")->trigger();

        const auto& t = f.home.op.transcript;
        // Four shown items in order: file prompt, not-found notice, file prompt again, success
        // notice.
        QCOMPARE(t.size(), 4);
        QCOMPARE(t[0].kind, ScriptedOperator::Shown::File);
        QCOMPARE(t[0].file.title, QStringLiteral("Find Varkel Tikora Database"));
        QCOMPARE(t[0].file.kind, FileRequest::Kind::Open);
        // The open filter names the database file, Clock01.db.
        QVERIFY(t[0].file.filter.contains(QStringLiteral("(Clock01.db)")));
        QCOMPARE(t[1].message.text, QStringLiteral("File not found!"));
        QCOMPARE(t[1].message.icon, Icon::Information);
        QCOMPARE(t[2].kind, ScriptedOperator::Shown::File); // asked again
        QCOMPARE(t[3].message.text, QStringLiteral("Database was imported successfully."));

        // Settings reloaded and menu rules applied.
        QCOMPARE(ctx.AppSettings.ReaderMode, ModeDC);
        // The interface and the reader address come from the imported file, not from the fixture's
        // defaults.
        QCOMPARE(ctx.CommSettings.Interface, RS485);
        QCOMPARE(ctx.CurrentReader.Address, 7);
        QCOMPARE(ctx.CurrentReader.ID, QStringLiteral("Gate 7"));
        // The status bar shows the reader the next command goes to.
        QCOMPARE(f.window->statusPanel("ID")->text(), QStringLiteral("Reader: Gate 7"));
        QVERIFY(f.window->statusPanel("Address")->text().contains(QStringLiteral("7")));
        // The DC menu showing and Select being on mean the rules were applied for DC on RS485.
        QVERIFY(f.window->menu("mnuDC")->menuAction()->isVisible());
        QVERIFY(f.window->ruleEnabled("Select"));

        // Cancelling the file dialog ends the command.
        f.home.op.clear();
        f.window->item("mnuUtilImportDb")->trigger();
        QCOMPARE(f.home.op.transcript.size(), 1);
    }

    // Close is refused while an exchange holds the line, and allowed once it is released.
    void noExitWhileTheLineIsBusy()
    {
        MainFixture f;
        f.window->show();
        {
            // While the lock is held, close() returns false, the window stays, the settings
            // database stays open, and LineBusyText is the one box shown.
            const LineLock lock(f.session());
            QVERIFY(lock);
            QVERIFY(!f.window->close());
            QVERIFY(f.window->isVisible());
            QVERIFY(f.ctx().SettingsDb.isOpen());
            QCOMPARE(f.home.op.texts(), QStringList{QString::fromLatin1(LineBusyText)});
        }
        // Once the lock is released at scope end, close succeeds and the exit duties close the
        // database.
        QVERIFY(f.window->close());
        QVERIFY(!f.ctx().SettingsDb.isOpen());
    }

    void exitDutiesCloseTheLogFile()
    {
        MainFixture f;
        AppContext& ctx = f.ctx();
        // A log set up directly on the context rather than through the menu; syncLogFileItems then
        // brings the two log items in line with it.
        ctx.LogFile = std::make_unique<QFile>(QDir(f.home.path()).filePath(QStringLiteral("comm.log")));
        QVERIFY(ctx.LogFile->open(QIODevice::Append));
        f.window->syncLogFileItems();
        QVERIFY(f.window->item("mnuTerminalDataCloseLogFile")->isEnabled());
        QVERIFY(!f.window->item("mnuTerminalDataOpenLogFile")->isEnabled());
        f.window->show();
        // Closing the window resets the context's log pointer and closes the settings database.
        QVERIFY(f.window->close());
        QVERIFY(!ctx.LogFile);
        QVERIFY(!ctx.SettingsDb.isOpen());
    }

  private:
    // URLs passed to openUrl, in the order the items were triggered; emptied by init.
    QList<QUrl> m_opened;
};

// Creates the application and runs every private slot; the moc include is needed because the
// Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
