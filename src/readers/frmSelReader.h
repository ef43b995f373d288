#pragma once

#include <QDialog>
#include <functional>

class QPushButton;
class QSqlQueryModel;
class QTableView;

namespace tikora {

class AppContext;
class ReaderSession;

// "Select Reader": the RS485 reader that commands go to. A top-level window.
class frmSelReader final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmSelReader)
  public:
    explicit frmSelReader(ReaderSession& session, QWidget* parent = nullptr);
    ~frmSelReader() override;

    // Modal, for EnsurePortOpen (through the operator's selectReader()).
    // `statusChanged` runs when the choice changed (UpdateStatusBar).
    static void selectModal(ReaderSession& session, QWidget* parent = nullptr,
                            const std::function<void()>& statusChanged = {});
    // Not modal, for the menu and the toolbar; deleted when closed.
    static frmSelReader* open(ReaderSession& session, QWidget* parent = nullptr);

    // Marks the row of CurrentReader.Address (the first such row).
    void HighlightSelectedReader();

    QTableView* TDBGrid1 = nullptr;
    QPushButton* cmdClear = nullptr;
    QPushButton* cmdSelReader1 = nullptr; // also stores the default address
    QPushButton* cmdSelReader0 = nullptr;
    QPushButton* cmdCancel = nullptr;

  signals:
    void statusBarChanged();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void select(int index);
    void clear();

    ReaderSession& m_session;
    AppContext& m_ctx;
    QSqlQueryModel* m_model = nullptr;
    bool m_centred = false;
};

} // namespace tikora
