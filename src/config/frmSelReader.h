#pragma once

#include <QDialog>
#include <functional>

class QPushButton;
class QSqlQueryModel;
class QTableView;

namespace tikora {

class AppContext;

// "Select Reader": the RS485 reader that commands go to. A top-level window.
class frmSelReader final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmSelReader)
  public:
    explicit frmSelReader(AppContext& ctx, QWidget* parent = nullptr);
    ~frmSelReader() override;

    // Modal, for EnsurePortOpen (through the operator's selectReader()).
    // `statusChanged` runs when the choice changed (UpdateStatusBar).
    static void selectModal(AppContext& ctx, QWidget* parent = nullptr,
                            const std::function<void()>& statusChanged = {});
    // Not modal, for the menu and the toolbar; deleted when closed.
    static frmSelReader* open(AppContext& ctx, QWidget* parent = nullptr);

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

    AppContext& m_ctx;
    QSqlQueryModel* m_model = nullptr;
    bool m_centred = false;
};

} // namespace tikora
