#pragma once

#include "polling/PollEngine.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace tikora {

class AppContext;

// "Cancel Send/Receive ": stays on top while a long exchange runs, cannot be
// closed, and its Stop button asks the exchange to end at the next check.
class frmCancelSend final : public QDialog, public PollProgress
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmCancelSend)
  public:
    explicit frmCancelSend(AppContext& ctx, QWidget* parent = nullptr);

    void showProgress(const QString& label) override;
    void recordsArrived(int count) override;
    void hideProgress() override;

    QLabel* Label1 = nullptr;
    QLabel* lblRecords = nullptr;
    QPushButton* cmdStopPolling = nullptr;

  protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override {}

  private:
    AppContext& m_ctx;
};

} // namespace tikora
