#pragma once

#include "core/WindowGuard.h"

#include <QList>
#include <QPair>
#include <QWidget>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace tikora {

class AppContext;
class ReaderSession;
struct OptionRow;

// "LED/Speaker/Relay Options": how the current reader signals (LEDs, speaker,
// relay) and what its display shows. Each frame has its options or value
// field and one Set button that sends one command.
class frmJProp final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmJProp)
  public:
    explicit frmJProp(ReaderSession& session, QWidget* parent = nullptr);

    QTabWidget* SSTab1 = nullptr;
    QLineEdit* txtResponse = nullptr;
    QLineEdit* txtRedLedSec = nullptr;
    QLineEdit* txtGreenLedSec = nullptr;
    QLineEdit* txtSpeakerSec = nullptr;
    QLineEdit* txtTestSpeakerSec = nullptr;
    QLineEdit* txtRelaySec = nullptr;
    QLineEdit* txtRelayTestSec = nullptr;
    QLineEdit* txtDisplayTime = nullptr;
    QLineEdit* txtDisplayMsg = nullptr;
    QLineEdit* txtWLXMsg = nullptr;
    QComboBox* cboWLXMsg = nullptr;
    QGroupBox* fraKVTTimeDisplay = nullptr;
    QGroupBox* fraKVTMessage = nullptr;
    QGroupBox* fraWLXTimeDisplay = nullptr;
    QGroupBox* fraWLXMessage = nullptr;
    QPushButton* cmdSetLEDOpt1 = nullptr;
    QPushButton* cmdSetLEDOpt2 = nullptr;
    QPushButton* cmdSpeaker = nullptr;
    QPushButton* cmdSpeakerTest = nullptr;
    QPushButton* cmdRelay = nullptr;
    QPushButton* cmdRelayTest = nullptr;
    QPushButton* cmdDisplayTime = nullptr;
    QPushButton* cmdDisplayMsg = nullptr;
    QPushButton* cmdSetTimeDisplay = nullptr;
    QPushButton* cmdSetWLXMsg = nullptr;

    // The option of a row (by its command-line name, "led.power-on.red-on").
    QRadioButton* option(const QString& rowName) const;
    bool exchangeRunning() const { return m_guard.running(); }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    using Options = QList<QPair<QRadioButton*, const OptionRow*>>;
    // A frame of options: `rows` by name, each an option button; a value row
    // gets its box after the caption.
    QGroupBox* optionFrame(const QString& title, const QStringList& rows, Options* options);
    // The Set of a frame of options: the chosen option's row, or `fallback`
    // when none is chosen; with neither, `missing` is shown.
    void sendChosen(const Options& options, const QString& fallback, const QString& missing);
    void sendRow(const QString& rowName, const QString& value = {});

    AppContext& m_ctx;
    ReaderSession& m_session;
    QHash<QString, QRadioButton*> m_options;
    QHash<QString, QLineEdit*> m_fields;
    Options m_powerOn, m_goodRead, m_speaker, m_relay, m_relayTest, m_timeDisplay;
    WindowGuard m_guard{this}; // the window stays while its exchange runs
};

} // namespace tikora
