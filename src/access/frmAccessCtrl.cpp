/*
 * Builds the access-list window and ties its widgets to an AccessLists model and an
 * AccessTransfers runner. The constructor creates the widgets and menus first, then the two text
 * sinks over the log panes, the lists, the cancel window with its progress adapter, and finally
 * the transfers, which are built on all of them. The person and schedule trees mirror the lists'
 * nodes: fillPeople and fillSchedules rebuild them, syncChecks copies check states back in, and
 * the m_syncing flag keeps those programmatic changes from feeding back through the itemChanged
 * handlers. Every upload, download or purge goes through run, and closeEvent defers closing while
 * a transfer is running.
 */
#include "access/frmAccessCtrl.h"

#include "core/AppContext.h"
#include "core/CloseWindow.h"
#include "polling/frmCancelSend.h"
#include "session/Availability.h"
#include "session/ReaderSession.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tikora {

namespace {

// Sets the Qt object name and hands the same pointer back, so a widget can be created, named and
// stored in one expression.
template <class W> W* named(W* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// Adds a menu entry with the given text and object name; the new QAction belongs to the menu.
QAction* item(QMenu* menu, const char* name, const QString& text)
{
    QAction* action = menu->addAction(text);
    action->setObjectName(QLatin1String(name));
    return action;
}

// A one-column tree with no header and expandable branches; the schedule tab later turns the
// header back on and adds a second column.
QTreeWidget* checkTree(QWidget* parent, const char* name)
{
    auto* tree = named(new QTreeWidget(parent), name);
    tree->setHeaderHidden(true);
    tree->setColumnCount(1);
    tree->setRootIsDecorated(true);
    tree->setUniformRowHeights(true);
    return tree;
}

// The Cancel window of the polls, counting lines.
class CancelProgress final : public TransferProgress
{
  public:
    // Keeps a reference to the cancel window, which the form owns and creates before this adapter.
    explicit CancelProgress(frmCancelSend& window) : m_window(window) {}
    // The label sets the counter's wording for the whole transfer: a label beginning with
    // "Transmitting" marks an upload, and anything else a download. The counter restarts at zero
    // with each new label.
    void showProgress(const QString& label) override
    {
        m_uploading = label.startsWith(QLatin1String("Transmitting"));
        m_window.showProgress(label);
        linesDone(0);
    }
    // Rewrites the record label with the running count: for example, linesDone(12) during an
    // upload shows "Lines sent: 12", and during a download it shows "Entries received: 12".
    void linesDone(int count) override
    {
        m_window.lblRecords->setText(
            (m_uploading ? QStringLiteral("Lines sent: %1") : QStringLiteral("Entries received: %1"))
                .arg(count));
    }
    void hideProgress() override { m_window.hideProgress(); }

  private:
    frmCancelSend& m_window;
    bool m_uploading = false;
};

} // namespace

frmAccessCtrl::frmAccessCtrl(ReaderSession& session, QWidget* parent) : QWidget(parent), m_ctx(session.ctx())
{
    AppContext& ctx = m_ctx;
    setObjectName(QStringLiteral("frmAccessCtrl"));
    setWindowTitle(QStringLiteral("Access Control List"));
    // Only the close button stays in the title bar.
    setWindowFlags(windowFlags() & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    // In the main window: a fixed border, at the top left of the workspace.
    setProperty("mdiFixed", true);
    setProperty("mdiPos", QPoint(0, 0));

    // The controls come first because buildMenus installs the menu bar on the layout that
    // buildControls creates, and the sinks below wrap txtTerm and txtResponse.
    buildControls();
    buildMenus();
    m_termSink = std::make_unique<TextEditSink>(txtTerm);
    m_responseSink = std::make_unique<TextEditSink>(txtResponse);
    // Construction follows the dependencies: the lists log to the term sink, the progress adapter
    // wraps the cancel window, and the transfers are given the session, the lists, both sinks and
    // the progress. The members are declared in the same order, so the transfers are destroyed
    // before anything they were given.
    m_lists = std::make_unique<AccessLists>(ctx, *m_termSink);
    // The cancel window is parented to this widget's top-level window, not to the form itself.
    m_cancel = std::make_unique<frmCancelSend>(ctx, window());
    m_progress = std::make_unique<CancelProgress>(*m_cancel);
    m_transfers =
        std::make_unique<AccessTransfers>(session, *m_lists, *m_termSink, *m_responseSink, m_progress.get());

    // The lists must be open before anything reads them, because the schedule tree, the data
    // source, the groupings and the people all come from them.
    m_lists->open();
    fillSchedules();
    applyDataSource();
    txtResponse->clear();
    // The groupings are added before the activated signal is connected, and the first one is then
    // loaded by hand so that the person tree is filled at start.
    cboEmpGroups->addItems(m_lists->groupings());
    connect(cboEmpGroups, &QComboBox::activated, this, &frmAccessCtrl::chooseGrouping);
    chooseGrouping(0);
    // All Readers stays disabled when the session reports the all-readers command unavailable.
    // Because run also checks isEnabled, a checked but disabled button never selects every reader.
    optAllReaders->setEnabled(!unavailable(ReaderCommand::AccessAllReaders, session.commandState()));

    // Both trees report user check changes through itemChanged. fillPeople, fillSchedules and
    // syncChecks set m_syncing, so changes they make themselves are ignored.
    connect(trvEmp, &QTreeWidget::itemChanged, this, &frmAccessCtrl::personItemChanged);
    connect(trvSch, &QTreeWidget::itemChanged, this, &frmAccessCtrl::scheduleItemChanged);
    // Select All and Deselect All change the model first, then copy every check state back into
    // the trees.
    connect(cmdSelectAllSch, &QPushButton::clicked, this, [this] {
        m_lists->schedules.setAll(true);
        syncChecks();
    });
    connect(cmdDeselectallSch, &QPushButton::clicked, this, [this] {
        m_lists->schedules.setAll(false);
        syncChecks();
    });
    // Only a tick acts: it makes the model select the chosen people's schedules. Clearing the box
    // changes nothing in the lists.
    connect(chkEmpSch, &QCheckBox::clicked, this, [this](bool checked) {
        if (!checked)
            return;
        m_lists->SelEmpSch();
        syncChecks();
    });
    // Each command has a button and one or more menu entries, and all of them run the same
    // transfer. The member and employee menu entries share a command; applyDataSource decides
    // which of them is visible.
    for (QObject* sender : {static_cast<QObject*>(CmdUEmpList), static_cast<QObject*>(mnuUploadEmpList),
                            static_cast<QObject*>(mnuUploadMemList)})
        connectCommand(sender, [this] { run(&AccessTransfers::uploadPeople); });
    for (QObject* sender : {static_cast<QObject*>(CmdUSchedList), static_cast<QObject*>(mnuUploadSch)})
        connectCommand(sender, [this] { run(&AccessTransfers::uploadSchedules); });
    for (QObject* sender : {static_cast<QObject*>(CmdDEmpList), static_cast<QObject*>(mnuDownloadEmpList),
                            static_cast<QObject*>(mnuDownloadMemList)})
        connectCommand(sender, [this] { run(&AccessTransfers::downloadList); });
    for (QObject* sender :
         {static_cast<QObject*>(cmdDSchedList), static_cast<QObject*>(mnuAccessListDownloadSchList)})
        connectCommand(sender, [this] { run(&AccessTransfers::downloadSchedule); });
    for (QObject* sender : {static_cast<QObject*>(cmdPurge), static_cast<QObject*>(mnuPurgeMemSchList)})
        connectCommand(sender, [this] { run(&AccessTransfers::purge); });
    // Both close controls go through CloseWindow, as run does after a deferred close.
    connect(cmdClose, &QPushButton::clicked, this, [this] { CloseWindow(this); });
    connect(mnuAccessListClose, &QAction::triggered, this, [this] { CloseWindow(this); });
}

frmAccessCtrl::~frmAccessCtrl() = default;

// Creates every widget and the window's layout. The pointers stored here are used by the rest of
// the class, and buildMenus relies on the layout made here.
void frmAccessCtrl::buildControls()
{
    SSFrame1 = named(new QGroupBox(QStringLiteral("Reader"), this), "SSFrame1");
    optSelReader = named(new QRadioButton(QStringLiteral("Selected Reader"), SSFrame1), "optSelReader");
    optAllReaders = named(new QRadioButton(QStringLiteral("All Readers"), SSFrame1), "optAllReaders");
    // Selected Reader is the default. The two radio buttons exclude each other because they share
    // the group box as parent.
    optSelReader->setChecked(true);
    auto* readerLayout = new QHBoxLayout(SSFrame1);
    readerLayout->addWidget(optSelReader);
    readerLayout->addWidget(optAllReaders);
    readerLayout->addStretch();

    SSTab1 = named(new QTabWidget(this), "SSTab1");
    auto* empTab = new QWidget(SSTab1);
    cboEmpGroups = named(new QComboBox(empTab), "cboEmpGroups");
    txtTotalEmp = named(new QLineEdit(QStringLiteral("0"), empTab), "txtTotalEmp");
    // The total is read-only and is set from the lists' total. Its width fits six digits plus a
    // small margin.
    txtTotalEmp->setEnabled(false);
    txtTotalEmp->setMaximumWidth(txtTotalEmp->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 16);
    trvEmp = checkTree(empTab, "trvEmp");
    auto* selectBy = new QLabel(QStringLiteral("Select By:"), empTab);
    auto* totalLabel = new QLabel(QStringLiteral("Total:"), empTab);
    auto* empTop = new QHBoxLayout;
    empTop->addWidget(selectBy);
    empTop->addWidget(cboEmpGroups, 1);
    empTop->addSpacing(12);
    empTop->addWidget(totalLabel);
    empTop->addWidget(txtTotalEmp);
    auto* empLayout = new QVBoxLayout(empTab);
    empLayout->addLayout(empTop);
    empLayout->addWidget(trvEmp, 1);
    SSTab1->addTab(empTab, QStringLiteral("Employee"));

    auto* schTab = new QWidget(SSTab1);
    chkEmpSch =
        named(new QCheckBox(QStringLiteral("Download selected employee schedules"), schTab), "chkEmpSch");
    trvSch = checkTree(schTab, "trvSch");
    // The schedule tree is flat, unlike the person tree, so it drops the branch decorations that
    // checkTree turned on.
    trvSch->setRootIsDecorated(false);
    // Each schedule with its days as the reader will read their numbers.
    trvSch->setColumnCount(2);
    trvSch->setHeaderHidden(false);
    trvSch->setHeaderLabels({QStringLiteral("Schedule"), QStringLiteral("Days")});
    // A week of different hours is longer than the pane is wide: a line for
    // each run of days, and the tree scrolls sideways rather than cut one off.
    trvSch->setUniformRowHeights(false);
    trvSch->header()->setStretchLastSection(false);
    cmdSelectAllSch = named(new QPushButton(QStringLiteral("&Select All"), schTab), "cmdSelectAllSch");
    cmdDeselectallSch = named(new QPushButton(QStringLiteral("&Deselect All"), schTab), "cmdDeselectallSch");
    auto* schButtons = new QHBoxLayout;
    schButtons->addStretch();
    schButtons->addWidget(cmdSelectAllSch);
    schButtons->addWidget(cmdDeselectallSch);
    auto* schLayout = new QVBoxLayout(schTab);
    schLayout->addWidget(chkEmpSch);
    schLayout->addWidget(trvSch, 1);
    schLayout->addLayout(schButtons);
    SSTab1->addTab(schTab, QStringLiteral("Schedule"));

    txtTerm = named(new QPlainTextEdit(this), "txtTerm");
    txtTerm->setReadOnly(true);
    txtTerm->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtTerm->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtTerm->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Read-outs are columns of fixed width (a schedule's day names are padded
    // to ten characters): they line up only in a fixed-width font.
    txtTerm->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The response pane stays editable and wraps its lines, unlike the term pane.
    txtResponse = named(new QPlainTextEdit(this), "txtResponse");
    txtResponse->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    Frame2 = named(new QGroupBox(QStringLiteral("Upload to Reader"), this), "Frame2");
    CmdUEmpList = named(new QPushButton(QStringLiteral("Employee List"), Frame2), "CmdUEmpList");
    CmdUSchedList = named(new QPushButton(QStringLiteral("Schedule List"), Frame2), "CmdUSchedList");
    auto* upLayout = new QVBoxLayout(Frame2);
    upLayout->addWidget(CmdUEmpList);
    upLayout->addWidget(CmdUSchedList);
    Frame1 = named(new QGroupBox(QStringLiteral("Download from Reader"), this), "Frame1");
    CmdDEmpList = named(new QPushButton(QStringLiteral("Employee List"), Frame1), "CmdDEmpList");
    cmdDSchedList = named(new QPushButton(QStringLiteral("Schedule List"), Frame1), "cmdDSchedList");
    auto* downLayout = new QVBoxLayout(Frame1);
    downLayout->addWidget(CmdDEmpList);
    downLayout->addWidget(cmdDSchedList);
    cmdPurge = named(new QPushButton(QStringLiteral("Purge Reader"), this), "cmdPurge");
    cmdClose = named(new QPushButton(QStringLiteral("Close"), this), "cmdClose");

    auto* right = new QVBoxLayout;
    right->addWidget(Frame2);
    right->addWidget(Frame1);
    right->addWidget(cmdPurge);
    right->addStretch();
    right->addWidget(cmdClose);

    auto* left = new QVBoxLayout;
    left->addWidget(SSFrame1);
    left->addWidget(SSTab1, 1);

    auto* boxes = new QVBoxLayout;
    boxes->addWidget(txtTerm, 3);
    boxes->addWidget(txtResponse, 1);

    // The left column and the log panes share the width 2:3, and the command column keeps its
    // natural size. Within the log column, the term pane gets three times the response pane's
    // height.
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 2);
    layout->addLayout(boxes, 3);
    layout->addLayout(right);

    // Room for a person line in the tree and a read-out line in the log.
    const QFontMetrics metrics(font());
    trvEmp->setMinimumSize(metrics.horizontalAdvance(QString(30, QLatin1Char('M'))),
                           metrics.lineSpacing() * 16);
    // The term pane's width is measured in its own fixed-width font as 44 digits. Its height, like
    // the other minimums, uses the widget font's line spacing.
    const QFontMetrics termMetrics(txtTerm->font());
    txtTerm->setMinimumSize(termMetrics.horizontalAdvance(QString(44, QLatin1Char('0'))),
                            metrics.lineSpacing() * 14);
    txtResponse->setMinimumHeight(metrics.lineSpacing() * 4);
}

// Creates the Download, Upload and Purge menus. The member and employee list entries start hidden;
// applyDataSource shows the pair that fits the data source. With text files neither pair shows,
// and only the buttons reach those commands.
void frmAccessCtrl::buildMenus()
{
    menuBar = named(new QMenuBar(this), "menuBar");
    mnuDownload = named(menuBar->addMenu(QStringLiteral("&Download")), "mnuDownload");
    mnuDownloadMemList = item(mnuDownload, "mnuDownloadMemList", QStringLiteral("&Member List"));
    mnuDownloadEmpList = item(mnuDownload, "mnuDownloadEmpList", QStringLiteral("&Employee List"));
    mnuAccessListDownloadSchList =
        item(mnuDownload, "mnuAccessListDownloadSchList", QStringLiteral("&Schedule List"));
    mnuDownload->addSeparator();
    mnuAccessListClose = item(mnuDownload, "mnuAccessListClose", QStringLiteral("&Close"));
    mnuUpload = named(menuBar->addMenu(QStringLiteral("&Upload")), "mnuUpload");
    mnuUploadMemList = item(mnuUpload, "mnuUploadMemList", QStringLiteral("&Member List"));
    mnuUploadEmpList = item(mnuUpload, "mnuUploadEmpList", QStringLiteral("&Employee List"));
    mnuUploadSch = item(mnuUpload, "mnuUploadSch", QStringLiteral("&Schedule List"));
    mnuPurge = named(menuBar->addMenu(QStringLiteral("&Purge")), "mnuPurge");
    // "&&" shows as one literal ampersand in the menu text.
    mnuPurgeMemSchList = item(mnuPurge, "mnuPurgeMemSchList", QStringLiteral("&Member && Schedule list"));
    for (QAction* a : {mnuDownloadMemList, mnuDownloadEmpList, mnuUploadMemList, mnuUploadEmpList})
        a->setVisible(false);
    // layout() is the horizontal layout from buildControls; with setMenuBar the bar sits above all
    // three columns.
    layout()->setMenuBar(menuBar);
}

// Adapts labels and menus to the lists' data source. Gardo renames employees to members on the
// tab, the check box and both list buttons, and shows the member menu entries. Pelto shows the
// employee entries and renames the purge entry. Text files keep the defaults.
void frmAccessCtrl::applyDataSource()
{
    switch (m_lists->source()) {
    case ListSource::Gardo:
        mnuDownloadMemList->setVisible(true);
        mnuUploadMemList->setVisible(true);
        SSTab1->setTabText(0, QStringLiteral("Members"));
        chkEmpSch->setText(QStringLiteral("Download selected Member schedules"));
        CmdDEmpList->setText(QStringLiteral("Member list"));
        CmdUEmpList->setText(QStringLiteral("Member list"));
        break;
    case ListSource::Pelto:
        mnuUploadEmpList->setVisible(true);
        mnuDownloadEmpList->setVisible(true);
        mnuPurgeMemSchList->setText(QStringLiteral("Employee && Schedule List"));
        break;
    case ListSource::TextFiles:
        break;
    }
}

// Reloads the people for the grouping at the given combo index and rebuilds the person tree. Index
// 0 is the first name returned by groupings().
void frmAccessCtrl::chooseGrouping(int index)
{
    m_lists->loadPeople(index);
    fillPeople();
}

void frmAccessCtrl::fillPeople()
{
    // Keeps personItemChanged quiet while items are created and checked.
    m_syncing = true;
    trvEmp->clear();
    m_personItems.clear();
    const auto& nodes = m_lists->people.nodes();
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        const TreeNode& n = nodes.at(i);
        // A node with a negative parent becomes a top-level item. Otherwise its parent's item must
        // already exist, so the nodes must list each parent before its children, or at() fails.
        auto* it =
            n.parent < 0 ? new QTreeWidgetItem(trvEmp) : new QTreeWidgetItem(m_personItems.at(n.parent));
        it->setText(0, n.text);
        it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        it->setCheckState(0, n.checked ? Qt::Checked : Qt::Unchecked);
        // The node index travels with the item so that the change handler can find the model node.
        it->setData(0, Qt::UserRole, int(i));
        m_personItems << it;
    }
    // Expansion is set in a second pass, once every item has its children.
    for (qsizetype i = 0; i < nodes.size(); ++i)
        m_personItems.at(i)->setExpanded(nodes.at(i).expanded);
    txtTotalEmp->setText(QString::number(m_lists->total));
    m_syncing = false;
}

void frmAccessCtrl::fillSchedules()
{
    m_syncing = true;
    trvSch->clear();
    m_scheduleItems.clear();
    const auto& nodes = m_lists->schedules.nodes();
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        auto* it = new QTreeWidgetItem(trvSch);
        it->setText(0, nodes.at(i).text);
        // The Days column comes from the first three characters of the schedule text, with one
        // line per entry that scheduleDays returns. These multi-line cells are why the tree turns
        // off uniform row heights.
        it->setText(1, m_lists->scheduleDays(nodes.at(i).text.left(3)).join(QLatin1Char('\n')));
        it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        it->setCheckState(0, nodes.at(i).checked ? Qt::Checked : Qt::Unchecked);
        it->setData(0, Qt::UserRole, int(i));
        m_scheduleItems << it;
    }
    // Both columns size to their contents rather than to the pane. Because the last section is not
    // stretched, a wide Days column makes the tree scroll sideways.
    trvSch->resizeColumnToContents(0);
    trvSch->resizeColumnToContents(1);
    m_syncing = false;
}

// Copies the model's check states into the existing items without rebuilding them, stopping at the
// shorter of items and nodes, then refreshes the total.
void frmAccessCtrl::syncChecks()
{
    m_syncing = true;
    for (qsizetype i = 0; i < m_personItems.size() && i < m_lists->people.size(); ++i)
        m_personItems.at(i)->setCheckState(0, m_lists->people.at(i).checked ? Qt::Checked : Qt::Unchecked);
    for (qsizetype i = 0; i < m_scheduleItems.size() && i < m_lists->schedules.size(); ++i)
        m_scheduleItems.at(i)->setCheckState(0,
                                             m_lists->schedules.at(i).checked ? Qt::Checked : Qt::Unchecked);
    txtTotalEmp->setText(QString::number(m_lists->total));
    m_syncing = false;
}

void frmAccessCtrl::personItemChanged(QTreeWidgetItem* it)
{
    // Ignores changes the class makes itself.
    if (m_syncing)
        return;
    const int index = it->data(0, Qt::UserRole).toInt();
    const bool checked = it->checkState(0) == Qt::Checked;
    // itemChanged fires for any change to an item, not only its check box. A state that already
    // matches the model, or an index outside the people, is dropped. personChecked may change
    // other nodes and the total, so everything is copied back afterwards.
    if (index < 0 || index >= m_lists->people.size() || m_lists->people.at(index).checked == checked)
        return;
    m_lists->personChecked(index, checked);
    syncChecks();
}

void frmAccessCtrl::scheduleItemChanged(QTreeWidgetItem* it)
{
    if (m_syncing)
        return;
    const int index = it->data(0, Qt::UserRole).toInt();
    // Unlike the person handler, this one passes the state on even when it already matches the
    // model.
    if (index < 0 || index >= m_lists->schedules.size())
        return;
    m_lists->scheduleChecked(index, it->checkState(0) == Qt::Checked);
    syncChecks();
}

// Connects a button's clicked signal or an action's triggered signal to the command. A sender of
// any other type is left unconnected.
void frmAccessCtrl::connectCommand(QObject* sender, const std::function<void()>& command)
{
    if (auto* button = qobject_cast<QPushButton*>(sender))
        connect(button, &QPushButton::clicked, this, command);
    else if (auto* action = qobject_cast<QAction*>(sender))
        connect(action, &QAction::triggered, this, command);
}

void frmAccessCtrl::run(void (AccessTransfers::*command)())
{
    // While a transfer is running, every further command does nothing.
    if (m_transfers->running())
        return;
    m_transfers->allReaders = optAllReaders->isChecked() && optAllReaders->isEnabled();
    ((*m_transfers).*command)();
    // The person upload may have checked the people's schedules.
    syncChecks();
    // A close asked for during the transfer happens here, after the transfer has returned.
    if (m_closeWhenDone)
        CloseWindow(this);
}

QTreeWidgetItem* frmAccessCtrl::personItem(int index) const
{
    // QList::value gives a null pointer for an index outside the items.
    return m_personItems.value(index);
}

QTreeWidgetItem* frmAccessCtrl::scheduleItem(int index) const
{
    return m_scheduleItems.value(index);
}

void frmAccessCtrl::closeEvent(QCloseEvent* event)
{
    // A transfer runs inside this window's handler: the window closes when
    // it has returned, never under it.
    if (m_transfers->running()) {
        // The close is ignored for now and the context's StopRequested flag is set. run closes the
        // window once the command returns.
        m_closeWhenDone = true;
        m_ctx.StopRequested = true;
        event->ignore();
        return;
    }
    // Only an idle close hides the cancel window and releases the lists before the base handler
    // accepts it.
    m_cancel->hide();
    m_lists->release();
    QWidget::closeEvent(event);
}

} // namespace tikora
