/*
 * Builds the stand-alone reader's program window: three frames of exclusive options and three
 * frames holding a value field, each frame with one Set button. Option frames record every radio
 * button in m_options under its row name, and their Set button sends the first checked row of that
 * frame. Value frames' Set buttons send a fixed row with the field's current text. Every send goes
 * through sendRow, which runs SendOptionRow inside m_guard and shows any response in txtResponse.
 * While that exchange runs, closeEvent lets the guard put off the close.
 */
#include "options/frmSTAProgram.h"

#include "core/AppContext.h"
#include "core/CloseWindow.h"
#include "core/PictureButton.h"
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
#include <QVBoxLayout>

namespace tikora {

namespace {

// Produces zero-padded entries to at least two digits. For example, (1, 15) gives "01" to "15",
// and (4, 40) gives "04" to "40".
QStringList twoDigitEntries(int from, int to)
{
    QStringList entries;
    for (int i = from; i <= to; ++i)
        entries << QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
    return entries;
}

} // namespace

frmSTAProgram::frmSTAProgram(ReaderSession& session, QWidget* parent)
    : QWidget(parent), m_ctx(session.ctx()), m_session(session)
{
    setObjectName(QStringLiteral("frmSTAProgram"));
    setWindowTitle(QStringLiteral("STA/SA Reader | Program "));
    setProperty("mdiFixed", true);
    setProperty("mdiMinimize", true);
    setProperty("mdiTop", twips(100));

    // A frame of options with its Set button.
    auto optionFrame = [this](const QString& title, const QStringList& rows, const QString& checked,
                              QPushButton** set, const QString& setName) {
        // Each row name is looked up for its caption and the object name of its button. The
        // QButtonGroup makes the options of one frame exclusive, and m_options is the map that
        // option() and sendChosen read.
        auto* frame = new QGroupBox(title, this);
        auto* layout = new QHBoxLayout(frame);
        auto* group = new QButtonGroup(frame);
        for (const QString& name : rows) {
            const OptionRow* row = FindOptionRow(name);
            auto* option = new QRadioButton(row->caption, frame);
            option->setObjectName(OptionButtonName(row->name));
            // Only the row equal to checked starts checked, for example "reader-mode.sta" in the
            // mode frame.
            option->setChecked(name == checked);
            group->addButton(option);
            layout->addWidget(option);
            m_options.insert(name, option);
        }
        layout->addStretch();
        *set = SetButton(frame, setName);
        layout->addWidget(*set);
        // The rows list is captured by value, so each Set button scans only its own frame's rows,
        // in the order they were given.
        connect(*set, &QPushButton::clicked, this, [this, rows] { sendChosen(rows); });
        return frame;
    };
    // A frame with a value field and its Set button.
    auto valueFrame = [this](const QString& title, const QString& label, QWidget* field, QPushButton** set,
                             const QString& setName) {
        // The Set button is stored through set but is not connected here. The three value buttons
        // are connected at the end of the constructor, each with its own row name and source of
        // text.
        auto* frame = new QGroupBox(title, this);
        auto* layout = new QHBoxLayout(frame);
        auto* caption = new QLabel(label, frame);
        caption->setBuddy(field);
        // The field was created with this window as parent. It is reparented into the frame before
        // the layout adds it.
        field->setParent(frame);
        layout->addWidget(caption);
        layout->addWidget(field);
        layout->addStretch();
        *set = SetButton(frame, setName);
        layout->addWidget(*set);
        return frame;
    };

    QGroupBox* mode =
        optionFrame(QStringLiteral("Reader Mode"),
                    {QStringLiteral("reader-mode.j"), QStringLiteral("reader-mode.sa"),
                     QStringLiteral("reader-mode.sta"), QStringLiteral("reader-mode.accumulate")},
                    QStringLiteral("reader-mode.sta"), &cmdSetMode, QStringLiteral("cmdSetMode"));
    txtRelayGreenLedTime = new QLineEdit(this);
    txtRelayGreenLedTime->setObjectName(QStringLiteral("txtRelayGreenLedTime"));
    // The width is fixed at six '0' widths.
    txtRelayGreenLedTime->setFixedWidth(
        txtRelayGreenLedTime->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 6);
    QGroupBox* relayGreen =
        valueFrame(QStringLiteral("Relay/Green Led Time"), QStringLiteral("Seconds:"), txtRelayGreenLedTime,
                   &cmdSetRelayGreen, QStringLiteral("cmdSetRelayGreen"));
    cboBadIDBlink = new QComboBox(this);
    cboBadIDBlink->setObjectName(QStringLiteral("cboBadIDBlink"));
    cboBadIDBlink->addItems(twoDigitEntries(1, 15));
    // "05" is one of the entries, so setCurrentText selects it. Likewise, "18" below lies within
    // 04 to 40.
    cboBadIDBlink->setCurrentText(QStringLiteral("05"));
    QGroupBox* blink = valueFrame(QStringLiteral("Bad ID Red Led Blinking"), QStringLiteral("Seconds:"),
                                  cboBadIDBlink, &cmdSetBadIDLen, QStringLiteral("cmdSetBadIDLen"));
    QGroupBox* badId = optionFrame(
        QStringLiteral("Bad ID Logging (STA)"),
        {QStringLiteral("bad-id-logging.on"), QStringLiteral("bad-id-logging.off")},
        QStringLiteral("bad-id-logging.on"), &cmdSetBadIDLogging, QStringLiteral("cmdSetBadIDLogging"));
    QGroupBox* rs232 =
        optionFrame(QStringLiteral("RS232 Logging (SA)"),
                    {QStringLiteral("rs232-logging.on"), QStringLiteral("rs232-logging.off")},
                    QStringLiteral("rs232-logging.on"), &cmdSetRS232Logg, QStringLiteral("cmdSetRS232Logg"));
    cboRecSize = new QComboBox(this);
    cboRecSize->setObjectName(QStringLiteral("cboRecSize"));
    cboRecSize->addItems(twoDigitEntries(4, 40));
    cboRecSize->setCurrentText(QStringLiteral("18"));
    QGroupBox* recSize = valueFrame(QStringLiteral("Record Size"), QStringLiteral("ID Size:"), cboRecSize,
                                    &cmdSetRecSize, QStringLiteral("cmdSetRecSize"));

    QLineEdit* response = nullptr;
    // ResponseFrame fills response through the out pointer, and txtResponse keeps that edit for
    // sendRow.
    QGroupBox* responseFrame = ResponseFrame(this, &response);
    txtResponse = response;
    cmdClose =
        PictureButton(this, QStringLiteral("cmdClose"), QStringLiteral("exit.png"), QStringLiteral("&Close"));

    auto* grid = new QGridLayout(this);
    grid->setSizeConstraint(QLayout::SetFixedSize);
    // The mode frame and the response frame each span both grid columns.
    grid->addWidget(mode, 0, 0, 1, 2);
    grid->addWidget(relayGreen, 1, 0);
    grid->addWidget(blink, 1, 1);
    grid->addWidget(badId, 2, 0);
    grid->addWidget(rs232, 2, 1);
    grid->addWidget(recSize, 3, 0);
    grid->addWidget(responseFrame, 4, 0, 1, 2);
    grid->addWidget(cmdClose, 5, 1, Qt::AlignRight);

    // The value rows send the field's current text. A combo box always holds one of its own
    // two-digit entries.
    connect(cmdSetRelayGreen, &QPushButton::clicked, this,
            [this] { sendRow(QStringLiteral("relay-green-led-time"), txtRelayGreenLedTime->text()); });
    connect(cmdSetBadIDLen, &QPushButton::clicked, this,
            [this] { sendRow(QStringLiteral("bad-id-red-led-blinking"), cboBadIDBlink->currentText()); });
    connect(cmdSetRecSize, &QPushButton::clicked, this,
            [this] { sendRow(QStringLiteral("record-size"), cboRecSize->currentText()); });
    connect(cmdClose, &QPushButton::clicked, this, [this] { CloseWindow(this); });
}

// Sends the first checked row in rows order. If no row in the list is checked, nothing is sent.
void frmSTAProgram::sendChosen(const QStringList& rows)
{
    for (const QString& name : rows) {
        if (m_options.value(name)->isChecked()) {
            sendRow(name);
            return;
        }
    }
}

void frmSTAProgram::sendRow(const QString& rowName, const QString& value)
{
    // An unknown row name returns without sending anything and leaves the response box unchanged.
    const OptionRow* row = FindOptionRow(rowName);
    if (!row)
        return;
    m_guard.run([&] {
        const OptionSendResult result = SendOptionRow(m_session, *row, value);
        // The response box changes only when a response came back. Otherwise the previous text
        // stays.
        if (result.response)
            txtResponse->setText(*result.response);
    });
}

void frmSTAProgram::closeEvent(QCloseEvent* event)
{
    // When putOff returns true, the guard has taken the event and the base closeEvent is skipped.
    if (!m_guard.putOff(event))
        QWidget::closeEvent(event);
}

} // namespace tikora
