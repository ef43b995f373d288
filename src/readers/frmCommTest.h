#pragma once

#include "core/WindowGuard.h"
#include "readers/Detection.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace tikora {

class AppContext;
class ReaderSession;

// "Reader Settings": tries the line settings of a list (and the addresses of
// a range) on one port until a reader answers the version request. The main
// port is closed while the window is loaded and opened again when it
// unloads, when it was open at loading.
//
// Modeless from the main menu (open()), modal from the reader setup window
// (exec(), then tag()): a found reader hides the window.
class frmCommTest final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmCommTest)
  public:
    explicit frmCommTest(ReaderSession& session, QWidget* parent = nullptr);
    ~frmCommTest() override;

    // The main menu's entry: a modeless window, deleted when closed.
    static frmCommTest* open(ReaderSession& session, QWidget* parent = nullptr);

    QComboBox* cboPort = nullptr;
    QComboBox* cboBaudRate = nullptr;
    QCheckBox* chkProtocolOn = nullptr;
    QComboBox* cboRangeFrom = nullptr;
    QComboBox* cboRangeTo = nullptr;
    QPushButton* cmdTest = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdClose = nullptr;
    QLabel* lblProbe = nullptr; // the probe being tried

    // The detection result ("1,9600,n,8,1,5"), "" when nothing was found.
    QString tag() const { return m_tag; }
    bool searching() const { return m_detector.running(); }
    SettingsDetector& detector() { return m_detector; }
    const DetectOutcome& lastOutcome() const { return m_outcome; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void reject() override;

  private:
    void test();
    void cancel();
    void closeWindow();

    ReaderSession& m_session;
    SettingsDetector m_detector;
    WindowGuard m_guard{this};
    DetectOutcome m_outcome;
    QString m_tag;
    bool m_mainPortWasOpen = false;
    bool m_centred = false;
};

} // namespace tikora
