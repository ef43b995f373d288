#pragma once

#include <QWidget>

class QPushButton;

namespace tikora {

class AppContext;
class ReaderGrid;

// "Reader Setup": the directory of network readers. The password column is
// shown masked; typing into it sets a new password. A child of the main
// window.
class frmInternetReader final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmInternetReader)
  public:
    explicit frmInternetReader(AppContext& ctx, QWidget* parent = nullptr);
    ~frmInternetReader() override;

    ReaderGrid* TDBGrid1 = nullptr;
    QPushButton* cmdClose = nullptr;

  private:
    AppContext& m_ctx;
};

} // namespace tikora
