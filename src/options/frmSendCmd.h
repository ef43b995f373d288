#pragma once

#include "core/WindowGuard.h"

#include <QWidget>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tikora {

class ReaderSession;

// "Send Command": sends one command as typed to the current reader and shows
// the cleaned answer. A child of the main window (fixed size, no maximise
// box), placed by it at the left edge near the top. The response box shows
// the last answer only.
class frmSendCmd final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmSendCmd)
  public:
    explicit frmSendCmd(ReaderSession& session, QWidget* parent = nullptr);

    // Where the window opens inside the main window: the left edge, 100 twips
    // (7 pixels) from the top.
    static QPoint initialPosition() { return {0, 100 / 15}; }
    // The frame the workspace gives it: fixed border, no maximise box.
    static Qt::WindowFlags subWindowFlags()
    {
        return Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
               Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
    }

    QLineEdit* txtMsg = nullptr;
    QCheckBox* chkSerialCmd = nullptr;
    QPlainTextEdit* txtResponse = nullptr;
    QPushButton* cmdSend = nullptr;
    QPushButton* cmdDelete = nullptr;
    QPushButton* cmdClose = nullptr;

    // The response box's text as the engine gave it (line ends as received).
    QString responseText() const { return m_response; }
    bool exchangeRunning() const { return m_guard.running(); }

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void send();
    void clearAll();
    void setResponse(const QString& text);

    ReaderSession& m_session;
    WindowGuard m_guard{this};
    QString m_response;
    bool m_placed = false;
};

} // namespace tikora
