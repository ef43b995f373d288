#pragma once

#include "core/WindowGuard.h"

#include <QWidget>
#include <functional>

class QComboBox;
class QFormLayout;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace tikora {

class AppContext;
class ReaderSession;
class ReaderGrid;
class frmCommTest;

// "Reader Communication Settings": the reader's own line (current settings,
// detection, and the commands that change them) on the first tab, the
// program's port and settings and the RS485 reader directory on the second.
// A child of the main window.
class frmReaderSetup final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmReaderSetup)
  public:
    explicit frmReaderSetup(ReaderSession& session, QWidget* parent = nullptr);
    ~frmReaderSetup() override;

    QTabWidget* SSTab1 = nullptr;
    // Tab "Reader Communication Settings".
    QComboBox* cboPortGet = nullptr;
    QComboBox* cboBaudRateGet = nullptr;
    QComboBox* cboDataBitsParityGet = nullptr;
    QComboBox* cboAddrGet = nullptr;
    QPushButton* cmdTest = nullptr;
    QComboBox* cboPortSet = nullptr;
    QComboBox* cbobaudrateSet = nullptr;
    QComboBox* cboDatabitsParitySet = nullptr;
    QComboBox* cboAddressSet = nullptr;
    QPushButton* cmdSet = nullptr;
    // Tab "Application Communication Settings".
    QComboBox* cboPort = nullptr;
    QComboBox* cboBaudRate = nullptr;
    QComboBox* cboDataBitsParity = nullptr;
    QLineEdit* txtReaderID = nullptr;
    ReaderGrid* TDBGrid1 = nullptr;
    QPushButton* cmdSave = nullptr;
    QPushButton* cmdClose = nullptr;

    // Fills the "Current" frame from a detection result ("1,9600,n,8,1,5");
    // an empty result changes nothing.
    void applyDetectionResult(const QString& result);

    // Called with the detection window before it runs modally (tests drive
    // it from here); the window's tag is read when it returns.
    std::function<void(frmCommTest&)> onCommTest;

  protected:
    void closeEvent(QCloseEvent* event) override;

  signals:
    // The shared state behind the main window's status bar changed
    // (UpdateStatusBar).
    void statusBarChanged();

  private:
    QWidget* buildReaderTab();
    QWidget* buildApplicationTab();
    void loadApplicationTab();
    void save();
    void runTest();
    void set();

    ReaderSession& m_session;
    AppContext& m_ctx;
    QFormLayout* m_appForm = nullptr;
    WindowGuard m_guard{this}; // Test or Set runs inside its handler
};

} // namespace tikora
