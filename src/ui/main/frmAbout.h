#pragma once

#include <QDialog>

namespace tikora {

class AppContext;

// The About window: the title and the version of this build.
class frmAbout final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmAbout)
  public:
    explicit frmAbout(AppContext& ctx, QWidget* parent = nullptr);
    ~frmAbout() override;

    static QString versionText();
};

} // namespace tikora
