#pragma once

#include "core/WindowGuard.h"

#include <QWidget>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTimeEdit;
class QTimer;

namespace tikora {

class AppContext;
class ReaderSession;

// "Reader Time/Date": reads the current reader's clock and sets it. Until the
// operator edits them, the date and time shown follow the computer's clock,
// and Set sends the time of the moment it is pressed; the weekday list
// follows the date unless the operator chooses another day.
class frmSetTime final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmSetTime)
  public:
    explicit frmSetTime(ReaderSession& session, QWidget* parent = nullptr);

    QLineEdit* txtReaderTime = nullptr;
    QPushButton* cmdGetTime = nullptr;
    QDateEdit* DTPDate = nullptr;
    QTimeEdit* DTPTime = nullptr;
    QComboBox* cboDOW = nullptr;
    QPushButton* cmdSet = nullptr;
    QPushButton* cmdClose = nullptr;

    // The date, time and weekday (1 = Monday) that Set sends now.
    QDate dateToSet() const;
    QTime timeToSet() const;
    int weekdayToSet() const;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void followClock();
    void getTime();
    void setTime();

    AppContext& m_ctx;
    ReaderSession& m_session;
    QTimer* m_tick = nullptr;
    bool m_updating = false;
    bool m_dateEdited = false;
    bool m_timeEdited = false;
    bool m_dayChosen = false;
    WindowGuard m_guard{this}; // the window stays while its exchange runs
};

} // namespace tikora
