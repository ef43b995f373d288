#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace tikora {

class AppContext;

// Asks for the companion database's password and opens the database with it.
class frmLogon final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmLogon)
  public:
    explicit frmLogon(AppContext& ctx, QWidget* parent = nullptr);
    ~frmLogon() override;

    // Shows the window modally; returns CompanionOpen afterwards (the step of
    // OpenCompanionDatabase when the password was refused).
    static bool askPassword(AppContext& ctx, QWidget* parent = nullptr);

    QLineEdit* txtPassword = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void logon();

    AppContext& m_ctx;
};

} // namespace tikora
