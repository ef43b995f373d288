#pragma once

#include <QWidget>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace tikora {

class AppContext;

// Poll/Delay parameters: the pause before reading an answer, the length of
// one receive attempt and the machine speed (pause factor after every send).
class frmCommProp final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmCommProp)
  public:
    explicit frmCommProp(AppContext& ctx, QWidget* parent = nullptr);
    ~frmCommProp() override;

    // Shows the current values.
    void LoadPropertySettings();

    QTabWidget* SSTab1 = nullptr;
    QLineEdit* mskPollingDelay = nullptr;
    QLineEdit* mskPollingTimeOut = nullptr;
    QComboBox* cboMachineSpeed = nullptr;
    QPushButton* cmdSave = nullptr;
    QPushButton* cmdClose = nullptr;

  private:
    void save();
    // Stores a box's value when it differs from `current`; values beyond the
    // 16-bit range are refused.
    void saveBox(QLineEdit* box, const QString& field, const QString& what, qint16 current);

    AppContext& m_ctx;
};

} // namespace tikora
