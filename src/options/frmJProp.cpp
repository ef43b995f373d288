/*
 * Builds the four-tab LED/Speaker/Relay Options window. Most frames are radio-button groups that
 * optionFrame builds from option-table rows. Each option is paired with its row, and a frame's Set
 * button sends the checked row through sendRow, adding the text of the row's seconds box when it
 * has one. sendRow runs SendOptionRow inside the window guard and shows any response. The seconds
 * boxes are made first and registered by object name in m_fields, so optionFrame can move each one
 * next to the row whose control names it. The Display tab shows either the KVT frames or the
 * WLX100 frames, depending on the reader type.
 */
#include "options/frmJProp.h"

#include "core/AppContext.h"
#include "options/OptionSend.h"
#include "options/OptionWidgets.h"
#include "protocol/OptionCommands.h"
#include "session/ReaderSession.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace tikora {

namespace {

QLineEdit* secondsBox(QWidget* parent, const QString& name, int maxLength)
{
    // The box starts at "00". A maxLength of 0 leaves it unlimited.
    auto* box = new QLineEdit(QStringLiteral("00"), parent);
    box->setObjectName(name);
    if (maxLength > 0)
        box->setMaxLength(maxLength);
    box->setFixedWidth(box->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 6);
    return box;
}

// A frame's Set button, in a row of its own below the options.
void addSetButton(QGroupBox* frame, QPushButton* button)
{
    // The cast assumes the frame's layout is a QGridLayout, which holds for frames from
    // optionFrame. rowCount is the next free row, so the button goes below the options.
    auto* grid = static_cast<QGridLayout*>(frame->layout());
    grid->addWidget(button, grid->rowCount(), 0, Qt::AlignLeft);
}

QWidget* page(QTabWidget* tabs, const QString& caption)
{
    auto* w = new QWidget(tabs);
    // Creating the layout with the page as its parent installs it, and callers reach it through
    // layout().
    new QVBoxLayout(w);
    tabs->addTab(w, caption);
    return w;
}

} // namespace

frmJProp::frmJProp(ReaderSession& session, QWidget* parent)
    : QWidget(parent), m_ctx(session.ctx()), m_session(session)
{
    AppContext& ctx = session.ctx();
    setObjectName(QStringLiteral("frmJProp"));
    setWindowTitle(QStringLiteral("LED/Speaker/Relay Options"));
    setProperty("mdiFixed", true);
    setProperty("mdiMinimize", true);
    // 200 twips divided by 15 gives a top edge of 13 pixels.
    setProperty("mdiTop", twips(200));

    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName(QStringLiteral("SSTab1"));

    // The seconds boxes first: the option frames put them beside their options.
    txtRedLedSec = secondsBox(this, QStringLiteral("txtRedLedSec"), 2);
    txtGreenLedSec = secondsBox(this, QStringLiteral("txtGreenLedSec"), 2);
    txtSpeakerSec = secondsBox(this, QStringLiteral("txtSpeakerSec"), 0);
    txtTestSpeakerSec = secondsBox(this, QStringLiteral("txtTestSpeakerSec"), 0);
    txtRelaySec = secondsBox(this, QStringLiteral("txtRelaySec"), 0);
    txtRelayTestSec = secondsBox(this, QStringLiteral("txtRelayTestSec"), 0);
    // The key is the object name, which is what a row's control holds. optionFrame and sendChosen
    // look the boxes up by that control.
    for (QLineEdit* box :
         {txtRedLedSec, txtGreenLedSec, txtSpeakerSec, txtTestSpeakerSec, txtRelaySec, txtRelayTestSec})
        m_fields.insert(box->objectName(), box);

    // LED.
    QWidget* led = page(SSTab1, QStringLiteral("LED"));
    // Every row name passed here must exist in the option table; optionFrame asserts that it does.
    QGroupBox* powerOn =
        optionFrame(QStringLiteral("Power On"),
                    {QStringLiteral("led.power-on.red-on"), QStringLiteral("led.power-on.red-off"),
                     QStringLiteral("led.power-on.green-on"), QStringLiteral("led.power-on.green-off")},
                    &m_powerOn);
    cmdSetLEDOpt1 = SetButton(powerOn, QStringLiteral("cmdSetLEDOpt1"));
    addSetButton(powerOn, cmdSetLEDOpt1);
    QGroupBox* goodRead = optionFrame(
        QStringLiteral("Good Read"),
        {QStringLiteral("led.good-read.red-seconds"), QStringLiteral("led.good-read.red-off"),
         QStringLiteral("led.good-read.green-seconds"), QStringLiteral("led.good-read.green-off")},
        &m_goodRead);
    cmdSetLEDOpt2 = SetButton(goodRead, QStringLiteral("cmdSetLEDOpt2"));
    addSetButton(goodRead, cmdSetLEDOpt2);
    led->layout()->addWidget(powerOn);
    led->layout()->addWidget(goodRead);

    // Speaker.
    QWidget* speaker = page(SSTab1, QStringLiteral("Speaker"));
    QGroupBox* speakerRead = optionFrame(
        QStringLiteral("Good Read"),
        {QStringLiteral("speaker.good-read.seconds"), QStringLiteral("speaker.good-read.off")}, &m_speaker);
    cmdSpeaker = SetButton(speakerRead, QStringLiteral("cmdSpeaker"));
    addSetButton(speakerRead, cmdSpeaker);
    auto* speakerTest = new QGroupBox(QStringLiteral("Test"), speaker);
    auto* testLayout = new QHBoxLayout(speakerTest);
    testLayout->addWidget(new QLabel(QStringLiteral("Turn beeper on for"), speakerTest));
    // The test beeper box is not tied to an option row, so it is laid out directly instead of
    // through optionFrame.
    testLayout->addWidget(txtTestSpeakerSec);
    testLayout->addWidget(new QLabel(QStringLiteral("sec"), speakerTest));
    testLayout->addStretch();
    cmdSpeakerTest = SetButton(speakerTest, QStringLiteral("cmdSpeakerTest"));
    testLayout->addWidget(cmdSpeakerTest);
    speaker->layout()->addWidget(speakerRead);
    speaker->layout()->addWidget(speakerTest);

    // Relay.
    QWidget* relay = page(SSTab1, QStringLiteral("Relay"));
    QGroupBox* relayRead = optionFrame(
        QStringLiteral("Good Read"),
        {QStringLiteral("relay.good-read.seconds"), QStringLiteral("relay.good-read.off")}, &m_relay);
    cmdRelay = SetButton(relayRead, QStringLiteral("cmdRelay"));
    addSetButton(relayRead, cmdRelay);
    // Relay Test is a radio frame too, and its seconds row gets txtRelayTestSec moved in from
    // m_fields.
    QGroupBox* relayTest =
        optionFrame(QStringLiteral("Test"),
                    {QStringLiteral("relay.test.seconds"), QStringLiteral("relay.test.off")}, &m_relayTest);
    cmdRelayTest = SetButton(relayTest, QStringLiteral("cmdRelayTest"));
    addSetButton(relayTest, cmdRelayTest);
    relay->layout()->addWidget(relayRead);
    relay->layout()->addWidget(relayTest);

    // Display: KVT readers have a time field and an 8-character message, WLX
    // readers time display modes and six message lines.
    QWidget* display = page(SSTab1, QStringLiteral("Display"));
    // Lays out a label, a box limited to maxLength and sized to maxLength + 2 'W' widths, and a
    // Set button. It adds the frame to the Display page and writes the box and button back through
    // the pointers.
    auto messageFrame = [&](const QString& title, const QString& objectName, QLineEdit** box,
                            const QString& boxName, int maxLength, QPushButton** set,
                            const QString& setName) {
        auto* frame = new QGroupBox(title, display);
        frame->setObjectName(objectName);
        auto* layout = new QHBoxLayout(frame);
        layout->addWidget(new QLabel(QStringLiteral("Message:"), frame));
        *box = new QLineEdit(frame);
        (*box)->setObjectName(boxName);
        (*box)->setMaxLength(maxLength);
        (*box)->setFixedWidth((*box)->fontMetrics().horizontalAdvance(QLatin1Char('W')) * (maxLength + 2));
        layout->addWidget(*box);
        layout->addStretch();
        *set = SetButton(frame, setName);
        layout->addWidget(*set);
        display->layout()->addWidget(frame);
        return frame;
    };
    // The KVT time box takes 4 characters (6 'W' widths) and the message box takes 8 (10 'W'
    // widths).
    fraKVTTimeDisplay =
        messageFrame(QStringLiteral("Time Display"), QStringLiteral("fraKVTTimeDisplay"), &txtDisplayTime,
                     QStringLiteral("txtDisplayTime"), 4, &cmdDisplayTime, QStringLiteral("cmdDisplayTime"));
    fraKVTMessage =
        messageFrame(QStringLiteral("Alphanumeric Display"), QStringLiteral("fraKVTMessage"), &txtDisplayMsg,
                     QStringLiteral("txtDisplayMsg"), 8, &cmdDisplayMsg, QStringLiteral("cmdDisplayMsg"));
    fraWLXTimeDisplay =
        optionFrame(QStringLiteral("Time Display"),
                    {QStringLiteral("display.wlx.time-off"), QStringLiteral("display.wlx.time-line-1"),
                     QStringLiteral("display.wlx.time-line-2"), QStringLiteral("display.wlx.time-12-hour"),
                     QStringLiteral("display.wlx.time-24-hour")},
                    &m_timeDisplay);
    fraWLXTimeDisplay->setObjectName(QStringLiteral("fraWLXTimeDisplay"));
    // The line-2 option starts checked. option() can find it because optionFrame has just recorded
    // it in m_options.
    option(QStringLiteral("display.wlx.time-line-2"))->setChecked(true);
    cmdSetTimeDisplay = SetButton(fraWLXTimeDisplay, QStringLiteral("cmdSetTimeDisplay"));
    addSetButton(fraWLXTimeDisplay, cmdSetTimeDisplay);
    display->layout()->addWidget(fraWLXTimeDisplay);
    fraWLXMessage = new QGroupBox(QStringLiteral("Messages"), display);
    fraWLXMessage->setObjectName(QStringLiteral("fraWLXMessage"));
    cboWLXMsg = new QComboBox(fraWLXMessage);
    cboWLXMsg->setObjectName(QStringLiteral("cboWLXMsg"));
    txtWLXMsg = new QLineEdit(fraWLXMessage);
    txtWLXMsg->setObjectName(QStringLiteral("txtWLXMsg"));
    txtWLXMsg->setMinimumWidth(txtWLXMsg->fontMetrics().horizontalAdvance(QLatin1Char('W')) * 20);
    cmdSetWLXMsg = SetButton(fraWLXMessage, QStringLiteral("cmdSetWLXMsg"));
    auto* wlxLayout = new QVBoxLayout(fraWLXMessage);
    wlxLayout->addWidget(cboWLXMsg);
    auto* wlxRow = new QHBoxLayout;
    wlxRow->addWidget(txtWLXMsg, 1);
    wlxRow->addWidget(cmdSetWLXMsg);
    wlxLayout->addLayout(wlxRow);
    display->layout()->addWidget(fraWLXMessage);
    // The stretch goes in last on each page, so the frames stay packed at the top.
    for (QWidget* p : {led, speaker, relay, display})
        static_cast<QVBoxLayout*>(p->layout())->addStretch();

    QGroupBox* response = ResponseFrame(this, &txtResponse);
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(SSTab1);
    layout->addWidget(response);

    // Loading.
    if (ctx.AppSettings.ReaderType == WLX100) {
        fraKVTTimeDisplay->hide();
        fraKVTMessage->hide();
        // The WLX message list is only filled for the WLX100. For other readers it stays empty,
        // with index -1, which the Set handler below rejects.
        cboWLXMsg->addItems(WLXMessageLines());
        cboWLXMsg->setCurrentIndex(0);
    } else {
        fraWLXTimeDisplay->hide();
        fraWLXMessage->hide();
    }

    // A Set without an option chosen has nothing to send: it waits for one.
    const auto enableOnChoice = [](const Options& options, QPushButton* set) {
        // The options are captured by copy. Set is enabled exactly when some option is checked,
        // rechecked on every toggle, and first evaluated now, while nothing is checked yet.
        const auto update = [options, set] {
            set->setEnabled(std::any_of(options.begin(), options.end(),
                                        [](const auto& option) { return option.first->isChecked(); }));
        };
        for (const auto& option : options)
            connect(option.first, &QRadioButton::toggled, set, update);
        update();
    };
    // Only these three frames wait for a choice. Speaker, Relay Test and Time Display keep their
    // Set buttons enabled and handle an empty choice in sendChosen.
    enableOnChoice(m_powerOn, cmdSetLEDOpt1);
    enableOnChoice(m_goodRead, cmdSetLEDOpt2);
    enableOnChoice(m_relay, cmdRelay);

    const QString select = QStringLiteral("Please select an option!");
    connect(cmdSetLEDOpt1, &QPushButton::clicked, this, [=, this] { sendChosen(m_powerOn, {}, select); });
    connect(cmdSetLEDOpt2, &QPushButton::clicked, this, [=, this] { sendChosen(m_goodRead, {}, select); });
    // With nothing chosen, the speaker Set sends the off row instead of asking for a choice.
    connect(cmdSpeaker, &QPushButton::clicked, this,
            [this] { sendChosen(m_speaker, QStringLiteral("speaker.good-read.off"), {}); });
    connect(cmdSpeakerTest, &QPushButton::clicked, this, [this] {
        // The test clears the box first, so an earlier answer is not left showing when this send
        // returns no response.
        txtResponse->clear();
        sendRow(QStringLiteral("speaker.test"), txtTestSpeakerSec->text());
    });
    connect(cmdRelay, &QPushButton::clicked, this,
            [this] { sendChosen(m_relay, {}, QStringLiteral("Please select an option.")); });
    connect(cmdRelayTest, &QPushButton::clicked, this, [=, this] { sendChosen(m_relayTest, {}, select); });
    connect(cmdDisplayTime, &QPushButton::clicked, this,
            [this] { sendRow(QStringLiteral("display.kvt.time"), txtDisplayTime->text()); });
    connect(cmdDisplayMsg, &QPushButton::clicked, this,
            [this] { sendRow(QStringLiteral("display.kvt.message"), txtDisplayMsg->text()); });
    // With no fallback and no message, a Set with nothing checked does nothing.
    connect(cmdSetTimeDisplay, &QPushButton::clicked, this, [this] { sendChosen(m_timeDisplay, {}, {}); });
    // Picking a message line empties the text box, so the text for the new line is typed fresh.
    connect(cboWLXMsg, &QComboBox::activated, this, [this] { txtWLXMsg->clear(); });
    connect(cmdSetWLXMsg, &QPushButton::clicked, this, [this] {
        const int index = cboWLXMsg->currentIndex();
        if (index < 0)
            return;
        // The list position picks the row at the same position among the Display/Messages rows. A
        // position past the last row sends nothing.
        const auto rows = OptionRowsOf(QStringLiteral("frmJProp"), QStringLiteral("Display/Messages"));
        if (index < rows.size())
            sendRow(rows.at(index)->name, txtWLXMsg->text());
    });
}

// Each row becomes a radio button in an exclusive QButtonGroup, captioned with the row's trimmed
// caption and named by OptionButtonName, for example "optLedPowerOnRedOn". Rows with a control
// also get their seconds box and a "sec" label. Each button is recorded by row name in m_options
// and appended with its row to the caller's list.
QGroupBox* frmJProp::optionFrame(const QString& title, const QStringList& rows, Options* options)
{
    auto* frame = new QGroupBox(title, this);
    auto* grid = new QGridLayout(frame);
    auto* group = new QButtonGroup(frame);
    for (int i = 0; i < rows.size(); ++i) {
        const OptionRow* row = FindOptionRow(rows.at(i));
        Q_ASSERT(row);
        auto* option = new QRadioButton(row->caption.trimmed(), frame);
        option->setObjectName(OptionButtonName(row->name));
        group->addButton(option);
        grid->addWidget(option, i, 0);
        if (!row->control.isEmpty()) {
            // The row's control must name one of the six boxes registered in m_fields.
            QLineEdit* box = m_fields.value(row->control);
            // The box is moved from the window into this frame before it is added to the grid.
            box->setParent(frame);
            grid->addWidget(box, i, 1);
            grid->addWidget(new QLabel(QStringLiteral("sec"), frame), i, 2);
        }
        m_options.insert(row->name, option);
        options->append({option, row});
    }
    grid->setColumnStretch(3, 1);
    return frame;
}

QRadioButton* frmJProp::option(const QString& rowName) const
{
    // An unknown row name returns nullptr.
    return m_options.value(rowName);
}

void frmJProp::sendChosen(const Options& options, const QString& fallback, const QString& missing)
{
    // The group is exclusive, so at most one button is checked; the first checked one is sent and
    // the loop ends.
    for (const auto& [button, row] : options) {
        if (button->isChecked()) {
            sendRow(row->name, row->control.isEmpty() ? QString() : m_fields.value(row->control)->text());
            return;
        }
    }
    // A fallback row takes precedence over the message. When both are empty, nothing happens.
    if (!fallback.isEmpty())
        sendRow(fallback);
    else if (!missing.isEmpty())
        m_ctx.op.inform(missing);
}

void frmJProp::sendRow(const QString& rowName, const QString& value)
{
    const OptionRow* row = FindOptionRow(rowName);
    // A row name missing from the table sends nothing and shows nothing.
    if (!row)
        return;
    m_guard.run([&] {
        // The box is only replaced when the result holds a response, so when nothing was sent it
        // keeps its text.
        const OptionSendResult result = SendOptionRow(m_session, *row, value);
        if (result.response)
            txtResponse->setText(*result.response);
    });
}

void frmJProp::closeEvent(QCloseEvent* event)
{
    // While the guard holds the close back, the base handler is skipped.
    if (!m_guard.putOff(event))
        QWidget::closeEvent(event);
}

} // namespace tikora
