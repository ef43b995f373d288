#pragma once

#include <QDialog>
#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace tikora {

struct EditorState;

// "Find Text": the search text, case and direction of the editor's searches.
// Modal over the editor; Find searches and stays open, Cancel closes.
class frmFind final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmFind)
  public:
    // `text`: the selected text of the document, else the last search text.
    frmFind(EditorState& state, const QString& text, std::function<void()> findNext,
            QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;
    QLineEdit* txtFind = nullptr;
    QCheckBox* chkCase = nullptr;
    QGroupBox* fraDirection = nullptr;
    QRadioButton* optDirection0 = nullptr; // Up
    QRadioButton* optDirection1 = nullptr; // Down
    QPushButton* cmdFind = nullptr;
    QPushButton* cmdCancel = nullptr;

  public slots:
    // Escape and the close box cancel as the Cancel button does.
    void reject() override;

  private:
    EditorState& m_state;
    std::function<void()> m_findNext;
};

} // namespace tikora
