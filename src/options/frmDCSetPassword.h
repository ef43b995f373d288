#pragma once

#include "core/WindowGuard.h"

#include <QWidget>

class QLineEdit;
class QPushButton;
class QTabWidget;

namespace tikora {

class AppContext;
class ReaderSession;

// "TRAX-DC Reader - Password Control": sets, disables and clears the
// five-character password of a data-collector reader and asks whether
// protection is on. Serial interfaces only.
class frmDCSetPassword final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmDCSetPassword)
  public:
    explicit frmDCSetPassword(ReaderSession& session, QWidget* parent = nullptr);

    QTabWidget* SSTab1 = nullptr;
    QLineEdit* txtOldPasswordSet = nullptr;
    QLineEdit* txtNewPasswordSet = nullptr;
    QLineEdit* txtNewPasswordSetAgain = nullptr;
    QLineEdit* txtOldPasswordDisable = nullptr;
    QLineEdit* txtOldPasswordClear = nullptr;
    QPushButton* cmdSet = nullptr;
    QPushButton* cmdDisable = nullptr;
    QPushButton* cmdClear = nullptr;
    QPushButton* cmdCheck = nullptr;
    QPushButton* cmdClose = nullptr;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    template <class F> void run(F exchange);

    AppContext& m_ctx;
    ReaderSession& m_session;
    WindowGuard m_guard{this}; // the window stays while its exchange runs
};

} // namespace tikora
