/*
 * Declares the Application Settings form: its widgets are public pointers set by the constructor,
 * while source switching, browsing and saving are private slots run from the form's own signals.
 * The form keeps a reference to AppContext, which must outlive it.
 */
#pragma once

#include <QWidget>
#include <array>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace tikora {

class AppContext;

// "Application Settings": the data source (a companion database or three
// text files) and where polled data goes.
class frmAppSettings final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmAppSettings)
  public:
    explicit frmAppSettings(AppContext& ctx, QWidget* parent = nullptr);
    ~frmAppSettings() override;

    QLabel* Label3 = nullptr;
    QComboBox* cboDataSource = nullptr;
    QTabWidget* SSTab1 = nullptr;
    QGroupBox* fraVarkelSource = nullptr;
    QLabel* lblVarkelSource = nullptr;
    QPlainTextEdit* txtVarkelDataFile = nullptr;
    QPushButton* cmdVarkelSourceBrowse = nullptr;
    QGroupBox* fraTextSource = nullptr;
    // Index 0 employee, 1 schedule, 2 department file, in each of the three arrays.
    std::array<QLabel*, 3> lblTextFileSource{};
    std::array<QLineEdit*, 3> txtTextFileSource{};
    std::array<QPushButton*, 3> cmdTextFileSourceBrowse{};
    QCheckBox* chkAutoImport = nullptr;
    QLabel* lblTextFileDate = nullptr;
    // Index 0 American, 1 European, the same values m_dateFormat holds.
    std::array<QRadioButton*, 2> optTextFileDate{};
    QLabel* lblTextFileDestination = nullptr;
    QLineEdit* txtTextFileDestination = nullptr;
    QPushButton* cmdTextFileDestinationBrowse = nullptr;
    QPushButton* cmdSave = nullptr;
    QPushButton* cmdClose = nullptr;

  private:
    void dataSourceChosen();
    void browseDataFile();
    void browseTextFile(int n);
    void browseDestination();
    void save();

    AppContext& m_ctx;
    int m_dateFormat = 0; // the chosen date format
};

} // namespace tikora
