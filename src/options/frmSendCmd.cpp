/*
 * Builds a free-form command window: the operator types a command, can mark it as a serial
 * programming command, and sees the reader's reply. send runs SendReaderCommand inside m_guard
 * with the Send button disabled, then stores and shows any response. closeEvent lets the guard put
 * off a close while that runs. initialPosition supplies the place both as the mdiPos property and,
 * on first show, as the position of the enclosing QMdiSubWindow.
 */
#include "options/frmSendCmd.h"

#include "core/AppContext.h"
#include "core/CloseWindow.h"
#include "core/PictureButton.h"
#include "options/Maintenance.h"
#include "session/ReaderSession.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tikora {

frmSendCmd::frmSendCmd(ReaderSession& session, QWidget* parent) : QWidget(parent), m_session(session)
{
    setObjectName(QStringLiteral("frmSendCmd"));
    setWindowTitle(QStringLiteral("Send Command"));
    // On its own (no workspace) it is a window with the same frame; in the
    // main window's workspace it asks for that frame and place.
    if (!parent)
        setWindowFlags(subWindowFlags());
    setProperty("mdiFixed", true);
    setProperty("mdiMinimize", true);
    setProperty("mdiPos", initialPosition());

    auto* sendFrame = new QGroupBox(QStringLiteral("Send"), this);
    auto* prompt = new QLabel(QStringLiteral("Enter the command in this box:"), sendFrame);
    txtMsg = new QLineEdit(sendFrame);
    txtMsg->setObjectName(QStringLiteral("txtMsg"));
    prompt->setBuddy(txtMsg);
    chkSerialCmd = new QCheckBox(QStringLiteral("Serial Programming Command"), sendFrame);
    chkSerialCmd->setObjectName(QStringLiteral("chkSerialCmd"));
    auto* sendLayout = new QVBoxLayout(sendFrame);
    sendLayout->addWidget(prompt);
    sendLayout->addWidget(txtMsg);
    sendLayout->addWidget(chkSerialCmd);

    auto* responseFrame = new QGroupBox(QStringLiteral("Reader's Response"), this);
    txtResponse = new QPlainTextEdit(responseFrame);
    txtResponse->setObjectName(QStringLiteral("txtResponse"));
    txtResponse->setReadOnly(true);
    txtResponse->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtResponse->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtResponse->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    const QFontMetrics metrics(txtResponse->font());
    // The response box is at least 48 '0' widths wide and 8 lines tall. Both scroll bars always
    // show, because lines do not wrap.
    txtResponse->setMinimumSize(metrics.horizontalAdvance(QString(48, QLatin1Char('0'))),
                                metrics.lineSpacing() * 8);
    auto* responseLayout = new QVBoxLayout(responseFrame);
    responseLayout->addWidget(txtResponse);

    cmdSend = PictureButton(this, QStringLiteral("cmdSend"), QStringLiteral("command.png"),
                            QStringLiteral("&Send"));
    cmdDelete = PictureButton(this, QStringLiteral("cmdDelete"), QStringLiteral("clear.png"),
                              QStringLiteral("C&lear"));
    cmdClose =
        PictureButton(this, QStringLiteral("cmdClose"), QStringLiteral("exit.png"), QStringLiteral("&Close"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdSend);
    buttons->addWidget(cmdDelete);
    buttons->addStretch();
    buttons->addWidget(cmdClose);

    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(sendFrame);
    layout->addWidget(responseFrame);
    layout->addLayout(buttons);

    // The checkbox is disabled for a WLX100 reader. send passes true only when the checkbox is
    // both enabled and checked, so a checkbox left checked sends false here.
    if (session.ctx().AppSettings.ReaderType == WLX100)
        chkSerialCmd->setEnabled(false);

    connect(cmdSend, &QPushButton::clicked, this, &frmSendCmd::send);
    // Pressing Return in the command box sends exactly as the Send button does.
    connect(txtMsg, &QLineEdit::returnPressed, this, &frmSendCmd::send);
    connect(cmdDelete, &QPushButton::clicked, this, &frmSendCmd::clearAll);
    connect(cmdClose, &QPushButton::clicked, this, [this] { CloseWindow(this); });
}

void frmSendCmd::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_placed) {
        m_placed = true;
        // Inside the main window's workspace the frame around this window is what moves.
        if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()))
            frame->move(initialPosition());
    }
    // Focus goes to the command box on every show, not only the first.
    txtMsg->setFocus();
}

void frmSendCmd::closeEvent(QCloseEvent* event)
{
    // The exchange holds this window's controls: it closes when the exchange returns.
    if (m_guard.putOff(event))
        return;
    QWidget::closeEvent(event);
}

void frmSendCmd::send()
{
    m_guard.run([this] {
        // Send is disabled for the exchange, which blocks a second click. It is enabled again
        // afterwards whether or not a response arrived.
        cmdSend->setEnabled(false);
        const SendCommandResult result = SendReaderCommand(
            m_session, txtMsg->text(), chkSerialCmd->isEnabled() && chkSerialCmd->isChecked());
        if (result.response)
            setResponse(*result.response);
        cmdSend->setEnabled(true);
    });
}

void frmSendCmd::clearAll()
{
    setResponse(QString());
    txtMsg->clear();
    // Besides clearing the text, Clear also unchecks the serial checkbox.
    chkSerialCmd->setChecked(false);
    txtMsg->setFocus();
}

void frmSendCmd::setResponse(const QString& text)
{
    // m_response keeps the raw text. The shown copy converts "\r\n" before lone "\r", so "a\r\nb"
    // becomes "a\nb" rather than "a\n\nb".
    m_response = text;
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    txtResponse->setPlainText(shown);
}

} // namespace tikora
