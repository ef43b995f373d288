#pragma once

#include <QWidget>

class QLineEdit;
class QPushButton;

namespace tikora {

class AppContext;
class ReaderSession;

// "WLX TCP/IP Settings": the connected network reader's own IP address,
// gateway and name servers, each with its Set button.
class frmTcpIPSettings final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmTcpIPSettings)
  public:
    explicit frmTcpIPSettings(ReaderSession& session, QWidget* parent = nullptr);

    QLineEdit* txtDeviceIP = nullptr;
    QLineEdit* txtGatewayIP = nullptr;
    QLineEdit* txtServer1IP = nullptr;
    QLineEdit* txtServer2IP = nullptr;
    QPushButton* cmdSetDeviceIPAddr = nullptr;
    QPushButton* cmdSetGatewayIP = nullptr;
    QPushButton* cmdSetServer1IP = nullptr;
    QPushButton* cmdSetServer2IP = nullptr;
    QPushButton* cmdClose = nullptr;

  private:
    AppContext& m_ctx;
    ReaderSession& m_session;
};

// "Change Login Settings": the user name and password the connected network
// reader asks for at login. The existing password must be the one stored for
// the reader; after a change the reader's directory row is offered the new
// value.
class frmTCPSetPassword final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmTCPSetPassword)
  public:
    explicit frmTCPSetPassword(ReaderSession& session, QWidget* parent = nullptr);

    QLineEdit* txtNewUser = nullptr;
    QLineEdit* txtOldPassword = nullptr;
    QLineEdit* txtNewPassword = nullptr;
    QLineEdit* txtNewPasswordAgain = nullptr;
    QPushButton* cmdSetuser = nullptr;
    QPushButton* cmdSetPSWD = nullptr;
    QPushButton* cmdClose = nullptr;

  private:
    void setUser();
    void setPassword();

    AppContext& m_ctx;
    ReaderSession& m_session;
};

// "Set Inactivity Timeout": after how many seconds without traffic the
// network reader drops a connection. A window of its own, outside the
// main window's workspace.
class frmWLXSetInactivityTimeout final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmWLXSetInactivityTimeout)
  public:
    explicit frmWLXSetInactivityTimeout(ReaderSession& session, QWidget* parent = nullptr);

    QLineEdit* txtTime = nullptr;
    QPushButton* cmdSet = nullptr;
    QPushButton* cmdClose = nullptr;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    AppContext& m_ctx;
    ReaderSession& m_session;
    bool m_placed = false;
};

} // namespace tikora
