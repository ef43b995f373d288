/*
 * Builds the "Reader Time/Date" window and keeps its date, time and weekday editors in step with
 * the computer's clock through a one-second timer. The flags m_dateEdited, m_timeEdited and
 * m_dayChosen record what the operator has changed, and the timer stops updating those fields.
 * m_updating is raised around the code's own changes so that the change signals do not count them
 * as operator edits. Get and Set each run their reader exchange through m_guard, and a close that
 * arrives meanwhile is handed to the guard.
 */
#include "options/frmSetTime.h"

#include "core/AppContext.h"
#include "core/CloseWindow.h"
#include "core/PictureButton.h"
#include "options/OptionWidgets.h"
#include "options/ReaderClock.h"
#include "session/ReaderSession.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace tikora {

namespace {

// Index 0 is Monday, so QDate::dayOfWeek() (Monday 1 to Sunday 7) minus one selects the matching
// entry, both in cboDOW and in the warning text.
const QStringList Weekdays = {QStringLiteral("Monday"),    QStringLiteral("Tuesday"),
                              QStringLiteral("Wednesday"), QStringLiteral("Thursday"),
                              QStringLiteral("Friday"),    QStringLiteral("Saturday"),
                              QStringLiteral("Sunday")};

} // namespace

frmSetTime::frmSetTime(ReaderSession& session, QWidget* parent)
    : QWidget(parent), m_ctx(session.ctx()), m_session(session)
{
    setObjectName(QStringLiteral("frmSetTime"));
    setWindowTitle(QStringLiteral("Reader Time/Date"));
    setProperty("mdiFixed", true);
    setProperty("mdiMinimize", true);
    setProperty("mdiTop", twips(100));

    auto* readerFrame = new QGroupBox(QStringLiteral("Reader"), this);
    auto* header = new QLabel(QStringLiteral("Date       Time       Day"), readerFrame);
    txtReaderTime = new QLineEdit(readerFrame);
    txtReaderTime->setObjectName(QStringLiteral("txtReaderTime"));
    txtReaderTime->setReadOnly(true);
    // The width of a sample reading plus 16 pixels of margin, so the widest weekday name fits
    // without scrolling.
    txtReaderTime->setMinimumWidth(
        txtReaderTime->fontMetrics().horizontalAdvance(QStringLiteral("00/00/00    00:00:00    Wednesday")) +
        16);
    cmdGetTime = new QPushButton(QStringLiteral("&Get"), readerFrame);
    cmdGetTime->setObjectName(QStringLiteral("cmdGetTime"));
    cmdGetTime->setAutoDefault(false);
    auto* readerGrid = new QGridLayout(readerFrame);
    readerGrid->addWidget(header, 0, 0);
    readerGrid->addWidget(txtReaderTime, 1, 0);
    readerGrid->addWidget(cmdGetTime, 1, 1);

    auto* setFrame = new QGroupBox(QStringLiteral("Set Reader"), this);
    DTPDate = new QDateEdit(setFrame);
    DTPDate->setObjectName(QStringLiteral("DTPDate"));
    DTPDate->setCalendarPopup(true);
    DTPDate->setDisplayFormat(QStringLiteral("MM/dd/yyyy"));
    // Dates before 2000 or after 2099 cannot be entered.
    DTPDate->setDateRange(QDate(2000, 1, 1), QDate(2099, 12, 31));
    DTPTime = new QTimeEdit(setFrame);
    DTPTime->setObjectName(QStringLiteral("DTPTime"));
    DTPTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    cboDOW = new QComboBox(setFrame);
    cboDOW->setObjectName(QStringLiteral("cboDOW"));
    cboDOW->addItems(Weekdays);
    cmdSet = new QPushButton(QStringLiteral("&Set"), setFrame);
    cmdSet->setObjectName(QStringLiteral("cmdSet"));
    cmdSet->setAutoDefault(false);
    auto* setGrid = new QGridLayout(setFrame);
    setGrid->addWidget(new QLabel(QStringLiteral("Date"), setFrame), 0, 0);
    setGrid->addWidget(new QLabel(QStringLiteral("Time"), setFrame), 0, 1);
    setGrid->addWidget(new QLabel(QStringLiteral("Day of the Week"), setFrame), 0, 2);
    setGrid->addWidget(DTPDate, 1, 0);
    setGrid->addWidget(DTPTime, 1, 1);
    setGrid->addWidget(cboDOW, 1, 2);
    setGrid->addWidget(cmdSet, 1, 3);

    cmdClose =
        PictureButton(this, QStringLiteral("cmdClose"), QStringLiteral("exit.png"), QStringLiteral("&Close"));
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(readerFrame);
    layout->addWidget(setFrame);
    layout->addWidget(cmdClose, 0, Qt::AlignRight);

    // Loading: the computer's date, time and weekday.
    followClock();

    // An operator's date change resets the weekday list to that date's day and clears any earlier
    // day choice. For example, picking 03/15/2024 (a Friday, dayOfWeek 5) selects index 4.
    connect(DTPDate, &QDateEdit::dateChanged, this, [this](const QDate& date) {
        if (m_updating)
            return;
        m_dateEdited = true;
        // The weekday follows the date; the operator may still choose another.
        m_updating = true;
        // m_updating is raised here so that the combo box's index signal does not mark this
        // automatic change as a chosen day.
        cboDOW->setCurrentIndex(date.dayOfWeek() - 1);
        m_updating = false;
        m_dayChosen = false;
    });
    connect(DTPTime, &QTimeEdit::timeChanged, this, [this] {
        if (!m_updating)
            m_timeEdited = true;
    });
    connect(cboDOW, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_updating)
            m_dayChosen = true;
    });
    // What is shown follows the computer's clock until the operator edits it.
    m_tick = new QTimer(this);
    m_tick->setInterval(1000);
    connect(m_tick, &QTimer::timeout, this, &frmSetTime::followClock);
    m_tick->start();

    connect(cmdGetTime, &QPushButton::clicked, this, &frmSetTime::getTime);
    connect(cmdSet, &QPushButton::clicked, this, &frmSetTime::setTime);
    connect(cmdClose, &QPushButton::clicked, this, [this] { CloseWindow(this); });
}

void frmSetTime::followClock()
{
    // Raising m_updating keeps the three change handlers from treating these updates as edits. The
    // weekday list follows the clock only while both the date and the day are still untouched.
    const QDateTime now = m_ctx.clock.now();
    m_updating = true;
    if (!m_dateEdited) {
        DTPDate->setDate(now.date());
        if (!m_dayChosen)
            cboDOW->setCurrentIndex(now.date().dayOfWeek() - 1);
    }
    if (!m_timeEdited)
        DTPTime->setTime(now.time());
    m_updating = false;
}

QDate frmSetTime::dateToSet() const
{
    // An untouched date is read from the clock at the moment of the call, not from the editor,
    // which can be up to a second behind.
    return m_dateEdited ? DTPDate->date() : m_ctx.clock.now().date();
}

QTime frmSetTime::timeToSet() const
{
    const QTime time = m_timeEdited ? DTPTime->time() : m_ctx.clock.now().time();
    // Rebuilding the time drops milliseconds, so only whole seconds are sent.
    return QTime(time.hour(), time.minute(), time.second());
}

int frmSetTime::weekdayToSet() const
{
    // The day chosen in the list; when the list was left to follow the date,
    // the day of the date sent.
    if (m_dayChosen || m_dateEdited)
        return cboDOW->currentIndex() + 1;
    // An edited date has already moved the list to its own day unless a day was chosen, so the
    // list index is correct in both of the cases above.
    return dateToSet().dayOfWeek();
}

void frmSetTime::getTime()
{
    m_guard.run([this] {
        // Clearing first means a failed read leaves the box empty instead of showing the previous
        // reading.
        txtReaderTime->clear();
        if (const auto reading = GetReaderTime(m_session))
            txtReaderTime->setText(reading->shown);
    });
}

void frmSetTime::setTime()
{
    // The reader's schedules follow its weekday, not its date: a weekday
    // the date does not have is set only when the operator means it.
    const QDate date = dateToSet();
    const int weekday = weekdayToSet();
    // Example: for 03/15/2024 (Friday, 5) with Monday (1) chosen, the question is asked. No is the
    // default, and any answer other than Yes returns without sending. Weekdays.value returns an
    // empty string for an index outside the list.
    if (weekday != date.dayOfWeek() &&
        m_ctx.op.ask(QStringLiteral("%1 is a %2, but the weekday chosen is %3.\r\nThe reader's schedules "
                                    "follow its weekday. Set the reader's clock to %3 anyway?")
                         .arg(QLocale(QLocale::English).toString(date, QStringLiteral("MM/dd/yyyy")),
                              Weekdays.at(date.dayOfWeek() - 1), Weekdays.value(weekday - 1)),
                     Button::Yes | Button::No, Icon::Warning, {}, Button::No) != Button::Yes)
        return;
    // The date and weekday are fixed before the question. The time is computed inside the
    // exchange, so an untouched clock time reflects the moment of sending and not the moment of
    // the prompt.
    m_guard.run([this, date, weekday] { SetReaderTime(m_session, date, timeToSet(), weekday); });
}

void frmSetTime::closeEvent(QCloseEvent* event)
{
    // While the guard puts the close off, the event is left to it. Otherwise the default handling
    // closes the window.
    if (!m_guard.putOff(event))
        QWidget::closeEvent(event);
}

} // namespace tikora
