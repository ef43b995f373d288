#pragma once

#include "core/WindowGuard.h"

#include <QHash>
#include <QWidget>

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace tikora {

class AppContext;
class ReaderSession;

// "STA/SA Reader | Program ": the operating mode of a stand-alone reader, its
// bad-ID handling, RS232 logging, relay/green LED time and record (ID) size;
// each frame sends one command.
class frmSTAProgram final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmSTAProgram)
  public:
    explicit frmSTAProgram(ReaderSession& session, QWidget* parent = nullptr);

    QLineEdit* txtResponse = nullptr;
    QLineEdit* txtRelayGreenLedTime = nullptr;
    QComboBox* cboBadIDBlink = nullptr;
    QComboBox* cboRecSize = nullptr;
    QPushButton* cmdSetMode = nullptr;
    QPushButton* cmdSetRelayGreen = nullptr;
    QPushButton* cmdSetBadIDLen = nullptr;
    QPushButton* cmdSetBadIDLogging = nullptr;
    QPushButton* cmdSetRS232Logg = nullptr;
    QPushButton* cmdSetRecSize = nullptr;
    QPushButton* cmdClose = nullptr;

    // The option of a row, by its command-line name ("reader-mode.sta").
    QRadioButton* option(const QString& rowName) const { return m_options.value(rowName); }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void sendRow(const QString& rowName, const QString& value = {});
    void sendChosen(const QStringList& rows);

    AppContext& m_ctx;
    ReaderSession& m_session;
    QHash<QString, QRadioButton*> m_options;
    WindowGuard m_guard{this}; // the window stays while its exchange runs
};

} // namespace tikora
