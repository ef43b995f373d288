#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tikora {

class ReaderSession;

// "WLX Login": logs in to the connected network reader with typed
// credentials when the stored ones were refused. Not modal; the typed values
// are not stored. Opened by the main window on ReaderSession::loginWindowRequested.
class frmWLXLogin final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmWLXLogin)
  public:
    explicit frmWLXLogin(ReaderSession& session, QWidget* parent = nullptr);

    QLineEdit* txtUserName = nullptr;
    QLineEdit* txtPassword = nullptr;
    QPushButton* cmdLogin = nullptr;
    QPushButton* cmdCancel = nullptr;
    QLabel* lblRefusal = nullptr;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void login();

    ReaderSession& m_session;
};

} // namespace tikora
