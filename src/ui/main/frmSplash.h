#pragma once

#include <QPointer>
#include <QWidget>

class QTimer;

namespace tikora {

class AppContext;

// The borderless picture shown while the program starts; after
// Timing::splashMs it shows the main window maximised and closes itself.
class frmSplash final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmSplash)
  public:
    frmSplash(AppContext& ctx, QWidget* mainWindow);
    ~frmSplash() override;

    QTimer* Timer1 = nullptr;

  private:
    void timeUp();

    QPointer<QWidget> m_mainWindow;
};

} // namespace tikora
