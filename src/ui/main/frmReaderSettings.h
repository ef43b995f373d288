#pragma once

#include <QWidget>
#include <array>

class QPushButton;
class QRadioButton;

namespace tikora {

class AppContext;
class ReaderSession;

// Reader type, reader mode and interface of the program.
class frmReaderSettings final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmReaderSettings)
  public:
    explicit frmReaderSettings(ReaderSession& session, QWidget* parent = nullptr);
    ~frmReaderSettings() override;

    // The command that tells a reader its mode ("" for DC).
    static QString modeCommand(int mode);

    // The option buttons by index (objectNames optReaderType0, optReaderMode2, ...).
    std::array<QRadioButton*, 2> optReaderType{};
    std::array<QRadioButton*, 4> optReaderMode{};
    std::array<QRadioButton*, 3> optInterface{};
    QPushButton* cmdSave = nullptr;
    QPushButton* cmdClose = nullptr;

    int pendingType() const { return m_type; }
    int pendingMode() const { return m_mode; }
    int pendingInterface() const { return m_interface; }

  signals:
    // After a Save has reloaded the settings: the main window applies its
    // menu rules and refreshes its status bar.
    void settingsSaved();

  private:
    void applyAvailability(int type);
    void save();

    ReaderSession& m_session;
    int m_type = 0;
    int m_mode = 0;
    int m_interface = 0;
};

} // namespace tikora
