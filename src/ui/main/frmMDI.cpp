/*
 * Builds the main window: a workspace of child windows, menus, a toolbar with a port picture, and
 * a status bar of reader panels. It also owns the one ReaderSession, whose signals keep the
 * panels, the busy indicator and the TCP/IP items current. Items are looked up by object name.
 * registerCommands maps item names to closures in m_commands, and each item made by addItem runs
 * through runCommand. An item is enabled only when it has a command and its rule in m_rules allows
 * it. ApplyMenuRules recomputes visibility and rules from the context's state. addChild places
 * child windows in the workspace, and closeEvent closes them before running the exit duties.
 */
#include "ui/main/frmMDI.h"

#include "access/frmAccessCtrl.h"
#include "attendance/frmAppSettings.h"
#include "attendance/frmHoursWorked.h"
#include "core/AppContext.h"
#include "core/CenterForm.h"
#include "core/CloseWindow.h"
#include "core/CompanionDatabase.h"
#include "core/Settings.h"
#include "editor/frmEditor.h"
#include "link/LogFiles.h"
#include "link/SerialLink.h"
#include "options/Maintenance.h"
#include "options/OptionTabsWindow.h"
#include "options/frmDCSetPassword.h"
#include "options/frmJProp.h"
#include "options/frmNetSettings.h"
#include "options/frmSTAProgram.h"
#include "options/frmSendCmd.h"
#include "options/frmSetTime.h"
#include "polling/PollFile.h"
#include "polling/frmPoll.h"
#include "readers/frmCommTest.h"
#include "readers/frmInternetReader.h"
#include "readers/frmReaderSetup.h"
#include "readers/frmSelReader.h"
#include "readers/frmSelTCPReader.h"
#include "session/Availability.h"
#include "session/ReaderSession.h"
#include "session/StatusBar.h"
#include "session/frmWLXLogin.h"
#include "ui/main/frmAbout.h"
#include "ui/main/frmCommProp.h"
#include "ui/main/frmHelp.h"
#include "ui/main/frmReaderSettings.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QPointer>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolBar>
#include <QUrl>

namespace tikora {

namespace {

// Toolbar buttons in order: key, caption, tool tip, picture.
struct ToolRow
{
    // The key is the action's object name, its data, and the key toolbarTarget maps to a menu
    // command.
    const char* key;
    const char* caption;
    const char* tip;
    // This is the base name of an icon resource; ":/icons/<icon>.png" is loaded.
    const char* icon;
};

// The toolbar shows its buttons in the order of these rows.
constexpr ToolRow toolRows[] = {
    {"CommParm", "Settings", "Setup Communication Settings", "settings"},
    {"Select", "Select", "Select Default Reader", "select"},
    {"Test", "Test", "Test Communication Settings", "test"},
    {"Poll", "Poll", "Poll Reader", "poll"},
    {"Command", "Send", "Send Command", "command"},
    {"Download", "Download", "Download Access Control List", "download"},
    {"Password", "Password", "Set Password", "password"},
    {"Help", "Help", "Help", "help"},
    {"Exit", "Exit", "Exit Tikora", "exit"},
};

// Status bar panels in order: key, tool tip.
struct PanelRow
{
    const char* key;
    const char* tip;
    // This is the panel's first text, which UpdateStatusBar later replaces.
    const char* label;
};

// Each key names a panel in m_panels that UpdateStatusBar fills.
constexpr PanelRow panelRows[] = {
    {"ID", "Reader ID", "Reader: "},
    {"Port", "Port", "Port: "},
    {"Settings", "Communication Port Settings", "Settings: "},
    {"Address", "Reader Address", "Address: "},
    {"Status", "Communication Port Status", "Status: "},
};

// The port image: a picture that reports clicks.
class PortImage final : public QLabel
{
  public:
    // The picture is scaled to 24x24 with its aspect ratio kept, which matches the toolbar's icon
    // size.
    PortImage(const QString& name, const QString& picture, std::function<void()> onClick)
        : m_onClick(std::move(onClick))
    {
        setObjectName(name);
        setPixmap(QPixmap(picture).scaled(24, 24, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        setToolTip(QStringLiteral("Toggles Port"));
        setCursor(Qt::PointingHandCursor);
        setContentsMargins(6, 0, 6, 0);
    }

  protected:
    // The callback runs after the base label handling. With no callback, nothing more happens.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QLabel::mouseReleaseEvent(event);
        if (m_onClick)
            m_onClick();
    }

  private:
    std::function<void()> m_onClick;
};

// Converts the Latin-1 literals of the tables and names to QString.
QString n(const char* text)
{
    return QString::fromLatin1(text);
}

// What a greyed item whose window is not part of the program yet says.
const char* const NotYetTip = "Not available yet: this window is not part of this version of Tikora.";
// The tip an action shows when its command is there (toolbar buttons).
const char* const BaseTip = "baseToolTip";

} // namespace

frmMDI::frmMDI(AppContext& ctx, QWidget* parent) : QMainWindow(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("frmMDI"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/tikora.png")));
    // The workspace fills the main window, and scroll bars appear when a child lies outside its
    // visible area.
    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName(QStringLiteral("mdiArea"));
    m_mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(m_mdi);
    // The workspace maximises the window it activates after a maximised one
    // (the editor) closed; a fixed window has no maximised form and keeps
    // its frame and place.
    connect(m_mdi, &QMdiArea::subWindowActivated, this, [](QMdiSubWindow* sub) {
        // Only fixed windows are put back to normal size. Other windows keep the workspace's
        // maximised state.
        if (sub && sub->isMaximized() && sub->widget() && sub->widget()->property("mdiFixed").toBool())
            sub->showNormal();
    });

    // The menus and the toolbar are built first, because the connections below and
    // registerCommands look up their actions by name.
    buildMenus();
    buildToolBar();
    buildStatusBar();

    // The program's one reader session: the links (MSComm1, Winsock1) and
    // the line. The serial link keeps Timer2, which puts the status panel
    // back after a line error.
    m_session = new ReaderSession(m_ctx, this);
    connect(m_session, &ReaderSession::stateChanged, this, &frmMDI::UpdateStatusBar);
    connect(m_session, &ReaderSession::statusTextChanged, this, [this](const QString& text) {
        // The connecting text is over: the panel shows the link's state again.
        if (text == QLatin1String("Status: "))
            UpdateStatusBar();
        else
            setStatusText(text);
    });
    // Connection changes switch the Connect and Disconnect rules and the port picture.
    connect(m_session, &ReaderSession::connectedChanged, this, &frmMDI::netConnectedChanged);
    // The session asks for the login window, and an open one is raised instead of a second being
    // made.
    connect(m_session, &ReaderSession::loginWindowRequested, this, &frmMDI::openWLXLogin);
    // One indicator for both links: a command started now would be refused.
    connect(m_session, &ReaderSession::busyChanged, this, &frmMDI::showLineBusy);
    // A failed write to the communications log closes it without a menu
    // command: bring the items and the caption in line when the menu opens.
    connect(m_menus.value(n("mnuTerminalData")), &QMenu::aboutToShow, this, &frmMDI::syncLogState);

    // Commands are registered before runLoadDuties applies the rules, because enabling an item
    // depends on hasCommand.
    registerCommands();
    setWindowTitle(initialCaption());
    resize(1024, 720);
    // Applies the menu rules, sets the working folder and fills the panels once everything is
    // built.
    runLoadDuties();
}

frmMDI::~frmMDI() = default;

QString frmMDI::initialCaption() const
{
    // Only the major and minor numbers are used, so the caption is the title plus " 2.5".
    return m_ctx.ApplicationTitle +
           QStringLiteral(" %1.%2").arg(TIKORA_VERSION_MAJOR).arg(TIKORA_VERSION_MINOR);
}

void frmMDI::buildMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("mnuBar"));
    // Each menu goes into m_menus and its menu action into m_items under the same name, so rules
    // can hide a menu and refreshEnabled can grey a submenu.
    const auto addMenu = [this](QWidget* owner, const char* name, const char* caption) {
        auto* menu = new QMenu(n(caption), owner);
        menu->setObjectName(n(name));
        menu->setToolTipsVisible(true); // a greyed item says why
        menu->menuAction()->setObjectName(n(name));
        if (auto* bar = qobject_cast<QMenuBar*>(owner))
            bar->addMenu(menu);
        else
            static_cast<QMenu*>(owner)->addMenu(menu);
        m_menus.insert(n(name), menu);
        m_items.insert(n(name), menu->menuAction());
        return menu;
    };
    const auto addItem = [this](QMenu* menu, const QString& name, const QString& caption) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(name);
        m_items.insert(name, action);
        // The name is captured by value. Every item goes through runCommand, whether or not it has
        // a command.
        connect(action, &QAction::triggered, this, [this, name] { runCommand(name); });
        return action;
    };
    // Only a named separator is added to m_items, so rules can hide it together with its
    // neighbours. Unnamed separators are not tracked.
    const auto addSeparator = [this](QMenu* menu, const char* name = nullptr) {
        QAction* separator = menu->addSeparator();
        if (name) {
            separator->setObjectName(n(name));
            m_items.insert(n(name), separator);
        }
    };

    // Item names are the keys for m_items, m_commands and m_rules, so they must match the names in
    // registerCommands and the rules.
    QMenu* m = addMenu(bar, "mnuSetup", "&Setup");
    addItem(m, n("mnuSetupAppSettings"), n("&Application Settings"));
    addItem(m, n("mnuSetupReaderSettings"), n("&Reader Settings"));
    addSeparator(m);
    addItem(m, n("mnuAppExit"), n("E&xit"));

    m = addMenu(bar, "mnuComm", "&Communication");
    addItem(m, n("mnuCommReaderSettings"), n("&Reader Settings"));
    addItem(m, n("mnuCommSelReader"), n("Select &Reader"));
    addItem(m, n("mnuCommProp"), n("P&oll/Delay Parameters"));
    addSeparator(m);
    addItem(m, n("mnuCommTest"), n("&Test Communication..."));

    m = addMenu(bar, "mnuTCPIP", "TCP/IP");
    addItem(m, n("mnuTCPIPReaderSettings"), n("Reader Settings"));
    addItem(m, n("mnuTCPPollDelay"), n("P&oll/Delay Parameters"));
    addSeparator(m);
    addItem(m, n("mnuTCPIPConnect"), n("&Connect"));
    addItem(m, n("mnuTCPIPDisconnect"), n("&Disconnect"));
    addSeparator(m);
    addItem(m, n("mnuTCPIPSetLogin"), n("Set Login Data"));
    addItem(m, n("mnuTCPIPSetTimeout"), n("Set Inactivity Timeout"));
    addItem(m, n("mnuTCPIPSetIPAddr"), n("Set Network Address"));
    addSeparator(m);
    addItem(m, n("mnuTCPIPGetNetworkSettings"), n("Get Nework Settings"));

    m = addMenu(bar, "mnuTerminalData", "&Data");
    addItem(m, n("mnuTerminalDataPoll"), n("&Poll Reader"));
    addItem(m, n("mnuTerminalDataHoursWorked"), n("&Hours Worked"));
    addSeparator(m);
    addItem(m, n("mnuTerminalDataTikoraNotepad"), n("Tikora Text &Editor"));
    addSeparator(m);
    addItem(m, n("mnuTerminalDataOpenLogFile"), n("&Open Log File"));
    addItem(m, n("mnuTerminalDataCloseLogFile"), n("&Close Log File"));

    m = addMenu(bar, "mnuCmd", "&Commands");
    addItem(m, n("mnuCmdSetTime"), n("Set &Time"));
    addSeparator(m, "mnuCmdDash0");
    QMenu* sub = addMenu(m, "mnuCmdStpBarcodes", "Set &Barcode Options");
    const char* barcodes[] = {
        "Code &39",           "Code &128",        "&EAN13", "&Codabar", "In&terleaved 2 of 5",
        "&Industrial 2 of 5", "&Standard 2 of 5", "&UPCA"};
    // This creates eight items, mnuCmdStpBarcode0 to mnuCmdStpBarcode7. registerCommands adds one
    // command per index using the same count.
    for (int i = 0; i < 8; ++i)
        addItem(sub, QStringLiteral("mnuCmdStpBarcode%1").arg(i), n(barcodes[i]));
    sub = addMenu(m, "mnuCmdStpMagstripes", "Set &Magstripe Options");
    const char* tracks[] = {"Track &1", "Track &2", "&Track 1&&2"};
    // This creates three items, mnuCmdStpMagstripe0 to mnuCmdStpMagstripe2, which registerCommands
    // matches by index.
    for (int i = 0; i < 3; ++i)
        addItem(sub, QStringLiteral("mnuCmdStpMagstripe%1").arg(i), n(tracks[i]));
    addSeparator(m);
    addItem(m, n("mnuCmdStpLeds"), n("Set &LED Options"));
    addItem(m, n("mnuCmdStpRelay"), n("Set &Relay Options"));
    addItem(m, n("mnuCmdStpSpeaker"), n("Set S&peaker Options"));
    addItem(m, n("mnuCmdStpDisplay"), n("Set &Display Options"));
    addSeparator(m);
    addItem(m, n("mnuCmdGetStatus"), n("Get &Status"));
    addItem(m, n("mnuCmdGetReaderVer"), n("Get Reader &Version"));
    addSeparator(m);
    addItem(m, n("mnuCmdResetReader"), n("R&eset Reader"));
    addSeparator(m);
    addItem(m, n("mnuCmdSendCmd"), n("Send &Command"));

    m = addMenu(bar, "mnuDC", "&DC");
    addItem(m, n("mnuCmdDCPassword"), n("Control Pass&word"));
    addSeparator(m);
    addItem(m, n("mnuDCGetTotalRec"), n("Get Total &Records"));
    addItem(m, n("mnuDCSetRecSize"), n("Set T&RAX Record Size"));

    m = addMenu(bar, "mnUSTA", "&STA/SA");
    addItem(m, n("mnUSTAProgramReader"), n("Pro&gram Reader"));
    addItem(m, n("mnuCmdAddID"), n("Add Card Data"));
    addItem(m, n("mnuCmdRemoveID"), n("Remove Card Data"));
    addItem(m, n("mnuReaderDataAccessCtrl"), n("&Access Control Data"));
    addItem(m, n("mnuSTAGetTotalRec"), n("Get Total &Records"));

    m = addMenu(bar, "mnuUtil", "&Utilities");
    addItem(m, n("mnuUtilImportDb"), n("&Import Database"));

    // The open windows: arranged, or brought forward by name. Always there,
    // whatever the reader's mode.
    m = addMenu(bar, "mnuWindow", "&Window");
    // The menu is rebuilt each time it opens, so it lists the windows that are open at that
    // moment.
    connect(m, &QMenu::aboutToShow, this, [this, m] {
        m->clear();
        // Tile and Cascade act on the workspace directly, not through runCommand.
        m->addAction(QStringLiteral("&Tile"), m_mdi, &QMdiArea::tileSubWindows);
        m->addAction(QStringLiteral("&Cascade"), m_mdi, &QMdiArea::cascadeSubWindows);
        const auto windows = m_mdi->subWindowList();
        if (!windows.isEmpty())
            m->addSeparator();
        int number = 0;
        for (QMdiSubWindow* sub : windows) {
            // "&1", "&2" and so on give each entry a keyboard accelerator by its position.
            QAction* open = m->addAction(QStringLiteral("&%1 %2").arg(++number).arg(sub->windowTitle()));
            open->setCheckable(true);
            open->setChecked(sub == m_mdi->activeSubWindow());
            // The QPointer covers a window that closed after the menu was built; clicking its
            // entry then does nothing.
            connect(open, &QAction::triggered, this, [this, sub = QPointer<QMdiSubWindow>(sub)] {
                if (sub)
                    m_mdi->setActiveSubWindow(sub);
            });
        }
    });

    m = addMenu(bar, "mnuHelp", "&Help");
    addItem(m, n("mnuHelpContents"), n("&Contents..."));
    addItem(m, n("mnuHelpSearch"), n("&Search..."));
    addSeparator(m);
    sub = addMenu(m, "mnuHelpWeb", "Brundle on the &Web");
    addItem(sub, n("mnuHelpWebFAQ"), n("Frequently Asked &Questions"));
    addSeparator(sub);
    addItem(sub, n("mnuHelpWebVarkel"), n("Var&kel Home Page"));
    addItem(sub, n("mnuHelpWebBrundle"), n("B&rundle Home Page"));
    addSeparator(m);
    addItem(m, n("mnuHelpAbout"), n("&About Varkel Tikora..."));
}

void frmMDI::buildToolBar()
{
    m_toolBar = addToolBar(QStringLiteral("Toolbar"));
    m_toolBar->setObjectName(QStringLiteral("tbrToolBar"));
    m_toolBar->setMovable(false);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolBar->setIconSize(QSize(24, 24));
    for (const ToolRow& row : toolRows) {
        auto* button =
            new QAction(QIcon(QStringLiteral(":/icons/%1.png").arg(n(row.icon))), n(row.caption), m_toolBar);
        button->setObjectName(n(row.key));
        // The key in data lets the actionTriggered handler tell buttons apart from the port
        // picture's widget action, whose data is empty.
        button->setData(n(row.key));
        // This is the tip refreshEnabled restores when the button's command is available.
        button->setProperty(BaseTip, n(row.tip));
        button->setToolTip(n(row.tip));
        m_toolBar->addAction(button);
        m_toolButtons.insert(n(row.key), button);
    }
    // One handler serves every button and finds the button by the action's data.
    connect(m_toolBar, &QToolBar::actionTriggered, this, [this](QAction* button) {
        const QString key = button->data().toString();
        if (!key.isEmpty())
            toolbarClicked(key);
    });
    m_toolBar->addSeparator();
    // Two stacked pictures, of which showPortImage shows one at a time. Clicking either picture
    // toggles the port.
    m_portImages = new QStackedWidget(m_toolBar);
    m_portImages->setObjectName(QStringLiteral("portImages"));
    m_imgConnected = new PortImage(QStringLiteral("imgConnected"), QStringLiteral(":/icons/connected.png"),
                                   [this] { togglePort(); });
    m_imgNotConnected = new PortImage(QStringLiteral("imgNotConnected"),
                                      QStringLiteral(":/icons/notconnected.png"), [this] { togglePort(); });
    m_portImages->addWidget(m_imgConnected);
    m_portImages->addWidget(m_imgNotConnected);
    // The stack is sized to the not-connected picture, so switching pictures does not shift the
    // toolbar.
    m_portImages->setFixedSize(m_imgNotConnected->sizeHint());
    m_toolBar->addWidget(m_portImages);
}

void frmMDI::buildStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("sbrStatus"));
    bar->setSizeGripEnabled(false);
    for (const PanelRow& row : panelRows) {
        auto* panel = new QLabel(n(row.label), bar);
        panel->setObjectName(n(row.key));
        panel->setToolTip(n(row.tip));
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setMinimumWidth(140);
        // A stretch of 1 gives every panel an equal share of the spare width.
        bar->addWidget(panel, 1);
        m_panels.insert(n(row.key), panel);
    }
    m_lineBusy = new QLabel(n("Line busy"), bar);
    m_lineBusy->setObjectName(n("lblLineBusy"));
    m_lineBusy->setToolTip(n("An exchange with a reader is running"));
    m_lineBusy->hide();
    // Permanent widgets sit at the right of the bar. This one stays hidden until the session
    // reports a busy line.
    bar->addPermanentWidget(m_lineBusy);
}

void frmMDI::showLineBusy()
{
    // The visibility is taken from the session's current state, not from any signal argument.
    m_lineBusy->setVisible(m_session->lineBusy());
}

void frmMDI::syncLogState()
{
    // This acts only when the log file is gone while the Close item is still enabled, which means
    // it was closed without a menu command. The caption then falls back to the initial one.
    if (!m_ctx.LogFile && ruleEnabled(n("mnuTerminalDataCloseLogFile"))) {
        setWindowTitle(m_ctx.LogFile ? LogCaption(m_ctx) : initialCaption());
        syncLogFileItems();
    }
}

void frmMDI::registerCommands()
{
    // Menu item -> command. An item without a command is disabled: its window
    // or engine is not part of the program yet. A new window plugs in here.
    const QList<QPair<QString, std::function<void()>>> table = {
        {n("mnuSetupAppSettings"), [this] { openChild<frmAppSettings>(); }},
        {n("mnuSetupReaderSettings"),
         [this] {
             auto* window = openChild<frmReaderSettings>();
             // UniqueConnection keeps a single connection however often the item is chosen while
             // the window stays open.
             connect(window, &frmReaderSettings::settingsSaved, this, &frmMDI::afterReaderSettingsSaved,
                     Qt::UniqueConnection);
         }},
        {n("mnuAppExit"), [this] { close(); }},

        {n("mnuCommReaderSettings"),
         [this] {
             auto* window = openChild<frmReaderSetup>();
             // UniqueConnection again means that repeated use adds no second connection to the
             // status bar refresh.
             connect(window, &frmReaderSetup::statusBarChanged, this, &frmMDI::UpdateStatusBar,
                     Qt::UniqueConnection);
         }},
        {n("mnuCommSelReader"),
         [this] {
             bringForwardOr<frmSelReader>([this] {
                 connect(frmSelReader::open(*m_session, this), &frmSelReader::statusBarChanged, this,
                         &frmMDI::UpdateStatusBar);
             });
         }},
        {n("mnuCommProp"), [this] { openChild<frmCommProp>(); }},
        {n("mnuCommTest"),
         [this] { bringForwardOr<frmCommTest>([this] { frmCommTest::open(*m_session, this); }); }},

        {n("mnuTCPIPReaderSettings"), [this] { openChild<frmInternetReader>(); }},
        {n("mnuTCPPollDelay"), [this] { openChild<frmCommProp>(); }},
        {n("mnuTCPIPConnect"),
         [this] {
             bringForwardOr<frmSelTCPReader>([this] {
                 auto* window = frmSelTCPReader::open(*m_session, this);
                 connect(window, &frmSelTCPReader::statusBarChanged, this, &frmMDI::UpdateStatusBar);
                 // The window's status texts go to the Status panel through setStatusText.
                 connect(window, &frmSelTCPReader::statusTextChanged, this, &frmMDI::setStatusText);
             });
         }},
        {n("mnuTCPIPDisconnect"), [this] { m_session->Disconnect(); }},
        {n("mnuTCPIPSetLogin"), [this] { openChild<frmTCPSetPassword>(); }},
        {n("mnuTCPIPSetTimeout"),
         [this] {
             // A window of its own, outside the workspace.
             bringForwardOr<frmWLXSetInactivityTimeout>([this] {
                 auto* window = new frmWLXSetInactivityTimeout(*m_session, this);
                 window->setAttribute(Qt::WA_DeleteOnClose);
                 // Escape closes it as it closes the workspace windows.
                 window->installEventFilter(this);
                 window->show();
             });
         }},
        {n("mnuTCPIPSetIPAddr"), [this] { openChild<frmTcpIPSettings>(); }},
        {n("mnuTCPIPGetNetworkSettings"), [this] { runReaderCommand(GetNetworkSettings); }},

        {n("mnuTerminalDataPoll"),
         [this] {
             // The check comes before openChild, so the editFileRequested connection is made only
             // once, for a newly created poll window.
             const bool open = findChild<frmPoll*>() != nullptr;
             auto* window = openChild<frmPoll>();
             if (!open)
                 connect(window, &frmPoll::editFileRequested, this,
                         [this](const QString& path) { openEditor(path); });
         }},
        {n("mnuTerminalDataTikoraNotepad"),
         [this] {
             // A new editor window shows the day's poll file when there is one.
             const bool open = findChild<frmEditor*>() != nullptr;
             const QString today = todaysPollFile();
             // When an editor is already open, or today's poll file does not exist, no file is
             // opened.
             openEditor(!open && QFileInfo::exists(today) ? today : QString());
         }},
        {n("mnuTerminalDataHoursWorked"), [this] { openChild<frmHoursWorked>(); }},
        {n("mnuTerminalDataOpenLogFile"), [this] { openLogFile(); }},
        {n("mnuTerminalDataCloseLogFile"), [this] { closeLogFile(); }},

        {n("mnuCmdSetTime"), [this] { openChild<frmSetTime>(); }},
        {n("mnuCmdStpLeds"), [this] { openChild<frmJProp>()->SSTab1->setCurrentIndex(0); }},
        {n("mnuCmdStpRelay"), [this] { openChild<frmJProp>()->SSTab1->setCurrentIndex(2); }},
        {n("mnuCmdStpSpeaker"), [this] { openChild<frmJProp>()->SSTab1->setCurrentIndex(1); }},
        {n("mnuCmdStpDisplay"), [this] { openChild<frmJProp>()->SSTab1->setCurrentIndex(3); }},
        {n("mnuCmdGetStatus"), [this] { runReaderCommand(GetNetworkStatus); }},
        {n("mnuCmdGetReaderVer"), [this] { runReaderCommand(GetReaderVersion); }},
        {n("mnuCmdResetReader"), [this] { runReaderCommand(ResetReader); }},
        {n("mnuCmdSendCmd"), [this] { openChild<frmSendCmd>(); }},

        {n("mnuCmdDCPassword"), [this] { openChild<frmDCSetPassword>(); }},
        {n("mnuDCGetTotalRec"), [this] { runReaderCommand(ShowTraxTotals); }},
        {n("mnuDCSetRecSize"), [this] { runReaderCommand(SetTraxRecordSize); }},

        {n("mnUSTAProgramReader"), [this] { openChild<frmSTAProgram>(); }},
        {n("mnuCmdAddID"), [this] { runReaderCommand(AddCardData); }},
        {n("mnuCmdRemoveID"), [this] { runReaderCommand(RemoveCardData); }},
        {n("mnuReaderDataAccessCtrl"), [this] { openChild<frmAccessCtrl>(); }},
        {n("mnuSTAGetTotalRec"), [this] { runReaderCommand(ShowAccessTotals); }},

        {n("mnuUtilImportDb"), [this] { importDatabase(); }},

        {n("mnuHelpContents"), [this] { showHelp(false); }},
        {n("mnuHelpSearch"), [this] { showHelp(true); }},
        {n("mnuHelpWebFAQ"), [this] { openWebPage(setting::WebFAQ, setting::WebFAQDefault); }},
        {n("mnuHelpWebVarkel"), [this] { openWebPage(setting::WebVarkel, setting::WebVarkelDefault); }},
        {n("mnuHelpWebBrundle"), [this] { openWebPage(setting::WebBrundle, setting::WebBrundleDefault); }},
        {n("mnuHelpAbout"), [this] { showAbout(); }},
    };
    for (const auto& [name, command] : table) {
        // Debug builds check that every name in the table is a built item. A null command leaves
        // its item greyed.
        Q_ASSERT(m_items.contains(name));
        if (command)
            m_commands.insert(name, command);
    }
    // Set &Barcode Options and Set &Magstripe Options: the window, then the item's tab.
    for (int i = 0; i < 8; ++i)
        m_commands.insert(QStringLiteral("mnuCmdStpBarcode%1").arg(i),
                          [this, i] { openChild<frmBarcodesProp>()->selectTab(i); });
    // Each closure captures its own i by value, so item k opens the window on tab k.
    for (int i = 0; i < 3; ++i)
        m_commands.insert(QStringLiteral("mnuCmdStpMagstripe%1").arg(i),
                          [this, i] { openChild<frmMagstripeProp>()->selectTab(i); });
}

void frmMDI::afterReaderSettingsSaved()
{
    // The rules are applied first and the panels second, both from the saved settings.
    ApplyMenuRules();
    UpdateStatusBar();
}

void frmMDI::runLoadDuties()
{
    ApplyMenuRules();
    // Makes the program folder the working directory for relative paths used later.
    QDir::setCurrent(m_ctx.ProgramFolder);
    UpdateStatusBar();
    // The window starts with the not-connected picture, and the session's signals change it later.
    showPortImage(false);
}

QAction* frmMDI::item(const QString& name) const
{
    // This and the three lookups below return null for an unknown name.
    return m_items.value(name);
}

QMenu* frmMDI::menu(const QString& name) const
{
    return m_menus.value(name);
}

QAction* frmMDI::toolButton(const QString& key) const
{
    return m_toolButtons.value(key);
}

QLabel* frmMDI::statusPanel(const QString& key) const
{
    return m_panels.value(key);
}

bool frmMDI::ruleEnabled(const QString& name) const
{
    // A name with no rule counts as enabled.
    return m_rules.value(name, true);
}

bool frmMDI::hasCommand(const QString& name) const
{
    // A direct command decides first. Otherwise the name is looked up as a submenu.
    if (m_commands.contains(name))
        return true;
    // A submenu is available when one of its items is.
    if (const QMenu* sub = m_menus.value(name)) {
        const auto actions = sub->actions();
        for (const QAction* action : actions) {
            // The check recurses, so nested submenus count too. mnuCmdStpBarcodes is available
            // because mnuCmdStpBarcode0 has a command.
            if (!action->isSeparator() && hasCommand(action->objectName()))
                return true;
        }
    }
    return false;
}

void frmMDI::runCommand(const QString& name)
{
    // An unknown or empty name, such as toolbarTarget returns for an unmapped key, runs nothing.
    // The log state is synced after every command.
    if (const auto command = m_commands.value(name))
        command();
    syncLogState();
}

void frmMDI::setCommand(const QString& name, std::function<void()> command)
{
    Q_ASSERT(m_items.contains(name));
    // An empty function removes the command, and the refresh below greys its item.
    if (command)
        m_commands.insert(name, std::move(command));
    else
        m_commands.remove(name);
    refreshAllEnabled();
}

QString frmMDI::toolbarTarget(const QString& key) const
{
    // Password, and Select on TCP/IP, are resolved below rather than from this table.
    static const QHash<QString, QString> targets = {
        {n("CommParm"), n("mnuCommReaderSettings")},
        {n("Select"), n("mnuCommSelReader")},
        {n("Test"), n("mnuCommTest")},
        {n("Poll"), n("mnuTerminalDataPoll")},
        {n("Command"), n("mnuCmdSendCmd")},
        {n("Download"), n("mnuReaderDataAccessCtrl")},
        {n("Help"), n("mnuHelpSearch")},
        {n("Exit"), n("mnuAppExit")},
    };
    if (key == QLatin1String("Password"))
        return m_ctx.CommSettings.Interface == TcpIp ? n("mnuTCPIPSetLogin") : n("mnuCmdDCPassword");
    // On TCP/IP the reader to choose is a network reader: the serial reader
    // list would change nothing the commands use.
    if (key == QLatin1String("Select") && m_ctx.CommSettings.Interface == TcpIp)
        return n("mnuTCPIPConnect");
    // An unmapped key gives an empty name, for which hasCommand is false, so the button is greyed.
    return targets.value(key);
}

void frmMDI::toolbarClicked(const QString& key)
{
    // The command runs even when its menu is hidden: the button stands for it.
    runCommand(toolbarTarget(key));
}

void frmMDI::setRule(const QString& name, bool enabled)
{
    // This only stores the rule. Callers refresh the enabled states afterwards.
    m_rules.insert(name, enabled);
}

void frmMDI::refreshEnabled(QAction* action)
{
    const QString name = action->objectName();
    // Separators and unnamed actions have no command to check.
    if (action->isSeparator() || name.isEmpty())
        return;
    // An item without its window yet is greyed and says so; the others keep
    // their own tip (none for menu items).
    const auto showTip = [action](bool available) {
        const QString base = action->property(BaseTip).toString();
        // For example, the base tip "Poll Reader" with no command gives "Poll Reader (" followed
        // by NotYetTip and ")". A menu item has no base tip, so it gets NotYetTip alone, or an
        // empty tip when available.
        action->setToolTip(available        ? base
                           : base.isEmpty() ? n(NotYetTip)
                                            : base + QStringLiteral(" (") + n(NotYetTip) + QLatin1Char(')'));
    };
    if (m_toolButtons.value(name) == action) {
        // A toolbar button is judged by the menu command it stands for, not by its own key.
        const bool available = hasCommand(toolbarTarget(name));
        action->setEnabled(ruleEnabled(name) && available);
        showTip(available);
        return;
    }
    // Menus of the menu bar are shown or hidden, never disabled.
    if (m_menus.contains(name) && qobject_cast<QMenuBar*>(m_menus.value(name)->parent()))
        return;
    // A menu item needs both its rule and a command to be enabled.
    action->setEnabled(ruleEnabled(name) && hasCommand(name));
    showTip(hasCommand(name));
}

void frmMDI::refreshAllEnabled()
{
    // Tool buttons are kept in their own map, so both loops are needed.
    for (QAction* action : std::as_const(m_items))
        refreshEnabled(action);
    for (QAction* button : std::as_const(m_toolButtons))
        refreshEnabled(button);
}

void frmMDI::ApplyMenuRules()
{
    // menuRules is given the current rules and returns replacement rules and a visibility for each
    // name. Every name in visible must be a built item, because item() is dereferenced.
    const MenuRules rules = menuRules(CommandState::of(m_ctx), m_rules);
    for (auto it = rules.visible.cbegin(); it != rules.visible.cend(); ++it)
        item(it.key())->setVisible(it.value());
    // All rules are replaced at once, and syncLogFileItems sets the log items again right after.
    m_rules = rules.rules;
    if (!rules.passwordTip.isEmpty())
        toolButton(n("Password"))->setProperty(BaseTip, rules.passwordTip);
    // This ends with refreshAllEnabled, so the enabled states follow the new rules.
    syncLogFileItems();
}

void frmMDI::syncLogFileItems()
{
    const bool open = m_ctx.LogFile != nullptr;
    setRule(n("mnuTerminalDataOpenLogFile"), !open);
    setRule(n("mnuTerminalDataCloseLogFile"), open);
    refreshAllEnabled();
}

void frmMDI::UpdateStatusBar()
{
    // The tikora:: qualifier calls the free function that computes the texts, not this member.
    const StatusBarTexts texts = tikora::UpdateStatusBar(*m_session);
    // Each panel takes its text by its key.
    m_panels.value(n("ID"))->setText(texts.id);
    m_panels.value(n("Port"))->setText(texts.port);
    m_panels.value(n("Settings"))->setText(texts.settings);
    m_panels.value(n("Address"))->setText(texts.address);
    m_panels.value(n("Status"))->setText(texts.status);
    // Unchanged leaves whichever picture the toolbar already shows.
    if (texts.image != StatusBarTexts::PortImage::Unchanged)
        showPortImage(texts.image == StatusBarTexts::PortImage::Connected);
}

void frmMDI::runReaderCommand(Outcome (*command)(ReaderSession&))
{
    // The command's Outcome is not used here.
    command(*m_session);
    // The command may have opened the port or connected.
    UpdateStatusBar();
}

void frmMDI::setStatusText(const QString& text)
{
    // Only the Status panel changes, and the next UpdateStatusBar replaces its text.
    statusPanel(QStringLiteral("Status"))->setText(text);
}

void frmMDI::selectReaderModal()
{
    frmSelReader::selectModal(*m_session, this, [this] { UpdateStatusBar(); });
}

void frmMDI::selectNetReaderModal()
{
    // The status bar refresh and the status text display are passed to the modal selection as
    // callbacks.
    frmSelTCPReader::selectModal(
        *m_session, this, [this] { UpdateStatusBar(); },
        [this](const QString& text) { setStatusText(text); });
}

void frmMDI::showPortImage(bool connected)
{
    m_portImages->setCurrentWidget(connected ? m_imgConnected : m_imgNotConnected);
}

void frmMDI::togglePort()
{
    // On TCP/IP without a connection the network reader selection opens, not modal.
    if (m_session->TogglePort() == ReaderSession::Toggle::ChooseNetReader)
        runCommand(n("mnuTCPIPConnect"));
    // This runs after either branch, so the panels show the toggled port.
    UpdateStatusBar();
}

void frmMDI::netConnectedChanged(bool up)
{
    // Connect and Disconnect are exclusive: only the one that fits the link's state is enabled.
    setRule(n("mnuTCPIPConnect"), !up);
    setRule(n("mnuTCPIPDisconnect"), up);
    refreshAllEnabled();
    // The picture and the panels follow the link's state.
    showPortImage(up);
    UpdateStatusBar();
}

void frmMDI::openLogFile()
{
    OpenLogFile(m_ctx);
    syncLogFileItems();
    // The caption shows the log only if the file actually opened.
    setWindowTitle(m_ctx.LogFile ? LogCaption(m_ctx) : initialCaption());
}

void frmMDI::closeLogFile()
{
    CloseLogFile(m_ctx);
    syncLogFileItems();
    // The caption returns to the initial one once the log is closed.
    setWindowTitle(m_ctx.LogFile ? LogCaption(m_ctx) : initialCaption());
}

void frmMDI::openWLXLogin()
{
    // Not modal, and one at a time.
    if (auto* open = findChild<frmWLXLogin*>()) {
        // findChild searches all of the main window's descendants, so an open login window is
        // raised instead of a second being made.
        open->raise();
        open->activateWindow();
        return;
    }
    auto* login = new frmWLXLogin(*m_session, this);
    login->setAttribute(Qt::WA_DeleteOnClose);
    // The window is freed when closed, so the next request creates a new one.
    login->show();
}

QMdiSubWindow* frmMDI::addChild(QWidget* window)
{
    // The child is freed when its frame closes, and the frame is freed by its own attribute.
    window->setAttribute(Qt::WA_DeleteOnClose);
    // A window says how it sits in the workspace through properties:
    // "mdiFixed" a fixed border without maximise box (and without minimise
    // box unless "mdiMinimize"), "mdiPos" a fixed place instead of the
    // centre, "mdiTop" its top edge after centring.
    const bool fixed = window->property("mdiFixed").toBool();
    Qt::WindowFlags flags;
    if (fixed) {
        // Only the close button, the title and the system menu are shown, so a fixed window offers
        // no maximise.
        flags = Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                Qt::WindowCloseButtonHint;
        if (window->property("mdiMinimize").toBool())
            flags |= Qt::WindowMinimizeButtonHint;
    }
    // A window that chose its size keeps it; the others get the size their
    // content asks for (a widget never shown reports a default size).
    const bool sized = window->testAttribute(Qt::WA_Resized);
    const QSize wanted = window->size();
    // For non-fixed windows the flags are empty, so the workspace gives them its default frame.
    QMdiSubWindow* sub = m_mdi->addSubWindow(window, flags);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    // Windows close through their frame (CloseWindow); one that closes only
    // itself still takes its frame with it rather than leave it empty.
    // The frame is held as a QObject: when the frame itself is being
    // destroyed (and takes the window with it) it is no QMdiSubWindow any more.
    connect(window, &QObject::destroyed, this, [frame = QPointer<QObject>(sub)] {
        if (frame)
            frame->deleteLater();
    });
    // A window without its own icon shows the main window's icon.
    sub->setWindowIcon(window->windowIcon().isNull() ? windowIcon() : window->windowIcon());
    // The frame first takes the size its content asks for.
    sub->adjustSize();
    if (sized)
        sub->resize(sub->size().expandedTo(wanted + (sub->size() - window->size())));
    // A fixed window's minimum and maximum are set to its current size, so the user cannot resize
    // it.
    if (fixed)
        sub->setFixedSize(sub->size());
    if (const QVariant pos = window->property("mdiPos"); pos.isValid()) {
        // mdiPos is the frame's top-left corner in workspace coordinates.
        sub->move(pos.toPoint());
    } else {
        CenterForm(window);
        if (const QVariant top = window->property("mdiTop"); top.isValid())
            sub->move(sub->x(), top.toInt());
    }
    // A window whose layout fixes its size (it grows and shrinks with what it
    // shows) takes its frame along.
    if (window->layout() && window->layout()->sizeConstraint() == QLayout::SetFixedSize)
        window->installEventFilter(this);
    // Escape that no control of the window took closes it (not the editor,
    // where a stray Escape must not end the work on a document).
    if (!qobject_cast<frmEditor*>(window))
        window->installEventFilter(this);
    // The window is shown and activated last, after its size and place are settled.
    sub->show();
    m_mdi->setActiveSubWindow(sub);
    return sub;
}

bool frmMDI::eventFilter(QObject* watched, QEvent* event)
{
    // Only Escape without a modifier counts. The filter sees it only when it reaches the window
    // itself, after the focused control has ignored it.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
        auto* window = qobject_cast<QWidget*>(watched);
        // This applies to workspace windows and to top-level windows given this filter, such as
        // the inactivity timeout window, but never to the editor.
        if (window && (qobject_cast<QMdiSubWindow*>(window->parentWidget()) || window->isWindow()) &&
            !qobject_cast<frmEditor*>(window)) {
            CloseWindow(window);
            // The key press is consumed so that nothing else reacts to the same Escape.
            return true;
        }
    }
    if (event->type() == QEvent::Resize) {
        auto* window = qobject_cast<QWidget*>(watched);
        // Only a window sitting directly in a workspace frame is resized together with it.
        auto* sub = window ? qobject_cast<QMdiSubWindow*>(window->parentWidget()) : nullptr;
        // A maximised or minimised frame is sized by the workspace, not by its content.
        if (sub && !sub->isMaximized() && !sub->isMinimized()) {
            // The frame's border is the frame size minus the window's old size. For example, a
            // 420x340 frame around a 400x300 window gives 20x40, so the window growing to 400x360
            // makes the frame 420x400.
            const QSize frame = sub->size() - static_cast<QResizeEvent*>(event)->oldSize();
            const QSize size = window->size() + frame;
            // An invalid old size, as on the first resize, gives no border measure, so the event
            // is skipped.
            if (static_cast<QResizeEvent*>(event)->oldSize().isValid() && size != sub->size()) {
                const bool fixed = sub->minimumSize() == sub->maximumSize();
                // The limits are lifted so a fixed frame can take the new size, and the frame is
                // fixed again at that size afterwards.
                sub->setMinimumSize(0, 0);
                sub->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
                sub->resize(size);
                if (fixed)
                    sub->setFixedSize(size);
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

frmHelp* frmMDI::showHelp(bool search)
{
    auto* help = openChild<frmHelp>();
    // Search shows the Search tab with the word selected; otherwise the Contents tab is shown.
    if (search)
        help->showSearch();
    else
        help->showContents();
    return help;
}

void frmMDI::openWebPage(const QString& field, const QString& fallback)
{
    // The address comes from the Application settings under the given field, or from the built-in
    // default when none is stored.
    const QString address = m_ctx.setting(setting::Application, field, fallback);
    // fromUserInput turns text without a scheme into a web URL.
    const QUrl url = QUrl::fromUserInput(address);
    // If the address does not parse, or the platform does not open it, a warning names the
    // address.
    if (!url.isValid() || !QDesktopServices::openUrl(url))
        m_ctx.op.inform(QStringLiteral("The web page %1 could not be opened.").arg(address), Icon::Warning);
}

void frmMDI::showAbout()
{
    frmAbout about(m_ctx, this);
    // The dialog is modal, lives on the stack and is freed when this returns.
    about.exec();
}

void frmMDI::importDatabase()
{
    QString path;
    // The chooser asks again until the path is an existing file. An empty path means it was
    // cancelled.
    for (;;) {
        path = m_ctx.op.chooseFile({FileRequest::Kind::Open, QStringLiteral("Find Varkel Tikora Database"),
                                    m_ctx.ProgramFolder, QStringLiteral("Data Files (Clock01.db)")});
        if (path.isEmpty())
            return;
        if (QFileInfo(path).isFile())
            break;
        m_ctx.op.inform(QStringLiteral("File not found!"), Icon::Information);
    }
    // The busy check comes after the choice, so a busy line refuses the import before any setting
    // changes.
    if (m_session->lineBusy()) {
        m_session->tellLineBusy();
        return;
    }
    // These are remembered to tell whether the import switched the interface or the network
    // reader's address.
    const qint16 interfaceBefore = m_ctx.CommSettings.Interface;
    const QString netReaderBefore = m_ctx.CurrentNetReader.IPAddress;
    // On failure nothing is reloaded and the menus stay as they were.
    if (!ImportSettingsDatabase(m_ctx, path))
        return;
    LoadSettings(m_ctx);
    // The reader the next command reaches is the one the status bar shows:
    // a network reader connected before is not the imported default.
    if (m_ctx.NetConnected && (m_ctx.CommSettings.Interface != interfaceBefore ||
                               m_ctx.CurrentNetReader.IPAddress != netReaderBefore))
        m_session->Disconnect();
    // The menus and panels follow the imported settings.
    ApplyMenuRules();
    UpdateStatusBar();
}

QString frmMDI::todaysPollFile() const
{
    // Gives the path of today's poll file by the context's clock. Callers check whether it exists.
    return pollFileFolder(m_ctx) + pollFileName(m_ctx.clock.now().date());
}

frmEditor* frmMDI::openEditor(const QString& path)
{
    // The state is created on first use and owned by the main window, so editor windows share it
    // and it outlives each of them.
    if (!m_editorState)
        m_editorState = std::make_unique<EditorState>();
    const bool open = findChild<frmEditor*>() != nullptr;
    // The shared state is passed to the editor's constructor.
    auto* editor = openChild<frmEditor>(*m_editorState);
    // The document folder is set every time, including for an editor that is already open.
    editor->editor().setDocumentFolder(pollFileFolder(m_ctx));
    // Only a newly created editor is maximised; an open one keeps its size.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(editor->parentWidget()); sub && !open)
        sub->showMaximized();
    // An empty path leaves the editor's document as it is.
    if (!path.isEmpty())
        editor->editor().openFile(path);
    return editor;
}

void frmMDI::closeEvent(QCloseEvent* event)
{
    // A close that comes after the duties have run is accepted at once.
    if (m_exitDutiesDone) {
        event->accept();
        return;
    }
    // An exchange waiting on the line runs inside this window's event
    // handling: the window does not go away under it.
    if (m_session->lineBusy()) {
        // The user is told the line is busy, and the window stays open.
        m_session->tellLineBusy();
        event->ignore();
        return;
    }
    // The child windows close first, each with its own duties; one that
    // refuses keeps the program running.
    m_mdi->closeAllSubWindows();
    // The exit duties run only when every child window has closed.
    if (!m_mdi->subWindowList().isEmpty() || !runExitDuties()) {
        event->ignore();
        return;
    }
    event->accept();
}

bool frmMDI::runExitDuties()
{
    // The serial drain comes first. If it fails, the program stays open with the log and the
    // databases untouched.
    if (!drainSerialPortOnExit())
        return false;
    // The log is closed through closeLogFile so that the menus and the caption are updated too.
    if (m_ctx.LogFile)
        closeLogFile();
    // The companion database is closed, then the settings database.
    CloseCompanionDatabase(m_ctx);
    m_ctx.SettingsDb.close();
    // This marks the duties done, so a later close event is accepted without repeating them.
    m_exitDutiesDone = true;
    return true;
}

bool frmMDI::drainSerialPortOnExit()
{
    // The serial link's answer decides whether exit may go on.
    return m_session->serial().drainForExit();
}

} // namespace tikora
