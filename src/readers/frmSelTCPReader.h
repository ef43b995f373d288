#pragma once

#include <QDialog>
#include <QTimer>
#include <functional>

class QComboBox;
class QPushButton;

namespace tikora {

class AppContext;
class ReaderSession;

// "Select Reader": the network reader to connect to. A top-level window with
// two states: choosing, and connecting (Connect disabled, Timer1 running
// until the reader has greeted, then the window closes).
class frmSelTCPReader final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmSelTCPReader)
  public:
    explicit frmSelTCPReader(ReaderSession& session, QWidget* parent = nullptr);
    ~frmSelTCPReader() override;

    // Modal, for EnsureConnected (through the operator's selectNetReader()).
    // `statusChanged` runs whenever the status bar needs a refresh;
    // `statusText` receives panel 5's text ("Connecting to: ...").
    static void selectModal(ReaderSession& session, QWidget* parent = nullptr,
                            const std::function<void()>& statusChanged = {},
                            const std::function<void(const QString&)>& statusText = {});
    // Not modal (menu TCP/IP > Connect, the port image); deleted when closed.
    static frmSelTCPReader* open(ReaderSession& session, QWidget* parent = nullptr);

    // Selects the entry of CurrentNetReader.IPAddress.
    void HighlightSelectedReader();
    // The IP address of an entry: its text before the first "-".
    static QString ipOfEntry(const QString& entry);

    QComboBox* cboReaderLst = nullptr;
    QPushButton* cmdConnect = nullptr;
    QPushButton* cmdClear = nullptr;
    QPushButton* cmdSave = nullptr;
    QPushButton* cmdCancel = nullptr;
    QTimer Timer1;

  signals:
    void statusBarChanged();
    void statusTextChanged(const QString& text);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    bool selectionMade();
    void save();
    void connectReader();
    void clear();
    void tick();

    ReaderSession& m_session;
    AppContext& m_ctx;
    bool m_centred = false;
};

} // namespace tikora
