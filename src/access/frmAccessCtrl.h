/*
 * Declares the access-list window: public widget and menu pointers that stay null until the
 * constructor builds them, accessors for its lists, transfers and cancel window, and private state
 * that links tree items to list nodes. The window owns its sinks, lists, cancel window, progress
 * adapter and transfers through unique pointers, declared in the order they depend on one another.
 */
#pragma once

#include "access/AccessLists.h"
#include "access/AccessTransfers.h"
#include "link/TextEditSink.h"

#include <QWidget>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace tikora {

class AppContext;
class ReaderSession;

// "Access Control List": the people and schedules to write into readers, and
// every access-list transfer.
class frmAccessCtrl final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmAccessCtrl)
  public:
    explicit frmAccessCtrl(ReaderSession& session, QWidget* parent = nullptr);
    ~frmAccessCtrl() override;

    // Valid for the window's whole life, since the constructor creates the lists and transfers
    // before it returns.
    AccessLists& lists() { return *m_lists; }
    AccessTransfers& transfers() { return *m_transfers; }
    class frmCancelSend& cancelWindow() { return *m_cancel; }

    QMenuBar* menuBar = nullptr;
    QMenu* mnuDownload = nullptr;
    QAction* mnuDownloadMemList = nullptr;
    QAction* mnuDownloadEmpList = nullptr;
    QAction* mnuAccessListDownloadSchList = nullptr;
    QAction* mnuAccessListClose = nullptr;
    QMenu* mnuUpload = nullptr;
    QAction* mnuUploadMemList = nullptr;
    QAction* mnuUploadEmpList = nullptr;
    QAction* mnuUploadSch = nullptr;
    QMenu* mnuPurge = nullptr;
    QAction* mnuPurgeMemSchList = nullptr;

    QGroupBox* SSFrame1 = nullptr;
    QRadioButton* optSelReader = nullptr;
    QRadioButton* optAllReaders = nullptr;
    QTabWidget* SSTab1 = nullptr;
    QComboBox* cboEmpGroups = nullptr;
    QLineEdit* txtTotalEmp = nullptr;
    QTreeWidget* trvEmp = nullptr;
    QCheckBox* chkEmpSch = nullptr;
    QTreeWidget* trvSch = nullptr;
    QPushButton* cmdSelectAllSch = nullptr;
    QPushButton* cmdDeselectallSch = nullptr;
    QPlainTextEdit* txtTerm = nullptr;
    QPlainTextEdit* txtResponse = nullptr;
    QGroupBox* Frame2 = nullptr;
    QPushButton* CmdUEmpList = nullptr;
    QPushButton* CmdUSchedList = nullptr;
    QGroupBox* Frame1 = nullptr;
    QPushButton* CmdDEmpList = nullptr;
    QPushButton* cmdDSchedList = nullptr;
    QPushButton* cmdPurge = nullptr;
    QPushButton* cmdClose = nullptr;

    // The tree items of the person and schedule trees, by node position - 1.
    QTreeWidgetItem* personItem(int index) const;
    QTreeWidgetItem* scheduleItem(int index) const;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void buildControls();
    void buildMenus();
    void applyDataSource();
    void chooseGrouping(int index);
    // Shows the trees as the lists hold them.
    void fillPeople();
    void fillSchedules();
    void syncChecks();
    void personItemChanged(QTreeWidgetItem* item);
    // Runs one of the transfers with the reader choice of the window.
    void run(void (AccessTransfers::*command)());
    void connectCommand(QObject* sender, const std::function<void()>& command);
    void scheduleItemChanged(QTreeWidgetItem* item);

    // The application context of the session the window was built from; closeEvent sets its
    // StopRequested flag.
    AppContext& m_ctx;
    // Declared before the lists and transfers that are built on them, so they are destroyed after
    // those.
    std::unique_ptr<TextEditSink> m_termSink;
    std::unique_ptr<TextEditSink> m_responseSink;
    std::unique_ptr<AccessLists> m_lists;
    std::unique_ptr<class frmCancelSend> m_cancel;
    std::unique_ptr<TransferProgress> m_progress;
    // Declared last, so it is destroyed first.
    std::unique_ptr<AccessTransfers> m_transfers;
    // Set when a close arrives during a transfer; run closes the window once the transfer returns.
    bool m_closeWhenDone = false;
    // One item per list node, in node order, rebuilt by fillPeople and fillSchedules. The node
    // index is also stored in each item's user data.
    QList<QTreeWidgetItem*> m_personItems;
    QList<QTreeWidgetItem*> m_scheduleItems;
    // True while the class sets items itself, so the itemChanged handlers ignore those changes.
    bool m_syncing = false;
};

} // namespace tikora
