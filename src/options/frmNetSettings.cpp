/*
 * Builds three small windows for the connected network reader: its IP addresses, the user name and
 * password it asks for at login, and its inactivity timeout. Every Set button reads its field and
 * sends it with one named option row through the local sendRow helper. That helper returns only
 * whether SendOptionRow reported the command sent. The password window first checks the existing
 * password against the stored login and the two new entries against each other, and OfferNewLogin
 * is called only after a change was sent. The first two windows set the mdiFixed, mdiMinimize and
 * mdiTop properties, while the timeout window is a top-level window that places itself on its
 * first show.
 */
#include "options/frmNetSettings.h"

#include "core/AppContext.h"
#include "core/CenterForm.h"
#include "core/CloseWindow.h"
#include "core/PictureButton.h"
#include "options/NetReaderLogin.h"
#include "options/OptionSend.h"
#include "options/OptionWidgets.h"
#include "protocol/OptionCommands.h"
#include "session/ReaderSession.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tikora {

namespace {

// Close button shared by the three windows. A click goes through CloseWindow rather than calling
// close() on the window directly.
QPushButton* closeButton(QWidget* window)
{
    QPushButton* close = PictureButton(window, QStringLiteral("cmdClose"), QStringLiteral("exit.png"),
                                       QStringLiteral("&Close"));
    QObject::connect(close, &QPushButton::clicked, window, [window] { CloseWindow(window); });
    return close;
}

// The minimum width is chars times the width of a '0' in the edit's own font. For example, the 18
// used for the IP boxes is more than the 15 characters of a dotted address such as
// 255.255.255.255.
QLineEdit* box(QWidget* parent, const QString& name, int chars)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QLatin1Char('0')) * chars);
    return edit;
}

// Looks the row up by its command-line name and sends it with value. Only the sent flag of the
// result comes back, and setUser and setPassword use it to decide whether to offer the new login.
bool sendRow(ReaderSession& session, const QString& rowName, const QString& value)
{
    return SendOptionRow(session, *FindOptionRow(rowName), value).sent;
}

} // namespace

frmTcpIPSettings::frmTcpIPSettings(ReaderSession& session, QWidget* parent)
    : QWidget(parent), m_ctx(session.ctx()), m_session(session)
{
    setObjectName(QStringLiteral("frmTcpIPSettings"));
    setWindowTitle(QStringLiteral("WLX TCP/IP Settings"));
    setProperty("mdiFixed", true);
    setProperty("mdiMinimize", true);
    setProperty("mdiTop", twips(100));

    auto* frame = new QGroupBox(QStringLiteral("Set IP Address"), this);
    auto* grid = new QGridLayout(frame);
    // Ties each box member and Set member to its object name and option row, so one loop can
    // create, lay out and wire all four rows.
    struct Field
    {
        QLineEdit** box;
        const char* boxName;
        QPushButton** set;
        const char* setName;
        const char* row;
    };
    const Field fields[] = {
        {&txtDeviceIP, "txtDeviceIP", &cmdSetDeviceIPAddr, "cmdSetDeviceIPAddr", "device-ip"},
        {&txtGatewayIP, "txtGatewayIP", &cmdSetGatewayIP, "cmdSetGatewayIP", "gateway-ip"},
        {&txtServer1IP, "txtServer1IP", &cmdSetServer1IP, "cmdSetServer1IP", "name-server-1"},
        {&txtServer2IP, "txtServer2IP", &cmdSetServer2IP, "cmdSetServer2IP", "name-server-2"},
    };
    int r = 0;
    for (const Field& f : fields) {
        // The row name is copied into a QString because the click lambda runs after the
        // constructor has returned, when the fields array is gone.
        const QString rowName = QLatin1String(f.row);
        *f.box = box(frame, QLatin1String(f.boxName), 18);
        *f.set = SetButton(frame, QLatin1String(f.setName));
        // The label text is the option row's caption, and setBuddy sends the label's mnemonic
        // focus to the box on the same grid row.
        auto* label = new QLabel(FindOptionRow(rowName)->caption, frame);
        label->setBuddy(*f.box);
        grid->addWidget(label, r, 0);
        grid->addWidget(*f.box, r, 1);
        grid->addWidget(*f.set, r, 2);
        // The box pointer is read out of *f.box now, so that the lambda holds the QLineEdit itself
        // rather than a pointer into the local array.
        QLineEdit* edit = *f.box;
        connect(*f.set, &QPushButton::clicked, this,
                [this, rowName, edit] { sendRow(m_session, rowName, edit->text()); });
        ++r;
    }
    cmdClose = closeButton(this);
    auto* layout = new QVBoxLayout(this);
    // SetFixedSize fixes the window at its layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(frame);
    layout->addWidget(cmdClose, 0, Qt::AlignRight);
}

frmTCPSetPassword::frmTCPSetPassword(ReaderSession& session, QWidget* parent)
    : QWidget(parent), m_ctx(session.ctx()), m_session(session)
{
    setObjectName(QStringLiteral("frmTCPSetPassword"));
    setWindowTitle(QStringLiteral("Change Login Settings"));
    setProperty("mdiFixed", true);
    setProperty("mdiMinimize", true);
    setProperty("mdiTop", twips(300));

    auto* userFrame = new QGroupBox(QStringLiteral("User"), this);
    txtNewUser = box(userFrame, QStringLiteral("txtNewUser"), 22);
    // LoginLength caps the user name here, and it caps the three password boxes below.
    txtNewUser->setMaxLength(LoginLength);
    cmdSetuser = SetButton(userFrame, QStringLiteral("cmdSetuser"));
    auto* userGrid = new QGridLayout(userFrame);
    userGrid->addWidget(new QLabel(QStringLiteral("Enter new user name:"), userFrame), 0, 0);
    userGrid->addWidget(txtNewUser, 0, 1);
    userGrid->addWidget(cmdSetuser, 0, 2);

    auto* passwordFrame = new QGroupBox(QStringLiteral("Password"), this);
    txtOldPassword = box(passwordFrame, QStringLiteral("txtOldPassword"), 22);
    txtNewPassword = box(passwordFrame, QStringLiteral("txtNewPassword"), 22);
    txtNewPasswordAgain = box(passwordFrame, QStringLiteral("txtNewPasswordAgain"), 22);
    for (QLineEdit* edit : {txtOldPassword, txtNewPassword, txtNewPasswordAgain}) {
        edit->setMaxLength(LoginLength);
        edit->setEchoMode(QLineEdit::Password);
    }
    cmdSetPSWD = SetButton(passwordFrame, QStringLiteral("cmdSetPSWD"));
    auto* passwordGrid = new QGridLayout(passwordFrame);
    passwordGrid->addWidget(new QLabel(QStringLiteral("Enter existing password:"), passwordFrame), 0, 0);
    passwordGrid->addWidget(txtOldPassword, 0, 1);
    passwordGrid->addWidget(new QLabel(QStringLiteral("Enter new password:"), passwordFrame), 1, 0);
    passwordGrid->addWidget(txtNewPassword, 1, 1);
    // A password typed blind is typed twice: a slip would lock the reader out.
    passwordGrid->addWidget(new QLabel(QStringLiteral("Enter new password again:"), passwordFrame), 2, 0);
    passwordGrid->addWidget(txtNewPasswordAgain, 2, 1);
    passwordGrid->addWidget(cmdSetPSWD, 2, 2);

    cmdClose = closeButton(this);
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(userFrame);
    layout->addWidget(passwordFrame);
    layout->addWidget(cmdClose, 0, Qt::AlignRight);

    connect(cmdSetuser, &QPushButton::clicked, this, &frmTCPSetPassword::setUser);
    connect(cmdSetPSWD, &QPushButton::clicked, this, &frmTCPSetPassword::setPassword);
}

// Sends whatever the box holds, with no check of its own. The new user name is offered to
// OfferNewLogin only when the command was sent.
void frmTCPSetPassword::setUser()
{
    const QString user = txtNewUser->text();
    if (sendRow(m_session, QStringLiteral("login-user"), user))
        OfferNewLogin(m_ctx, LoginField::User, user);
}

void frmTCPSetPassword::setPassword()
{
    // When EnsureConnected returns false, the method stops before either password comparison and
    // shows nothing itself.
    if (!m_session.EnsureConnected())
        return;
    // The reader does not check the existing password: this window does,
    // against the login stored for the reader.
    if (!IsStoredNetPassword(m_ctx, txtOldPassword->text())) {
        m_ctx.op.inform(QStringLiteral("The existing password is not the one stored for this reader."),
                        Icon::Information);
        return;
    }
    const QString password = txtNewPassword->text();
    // Two entries that differ, for example "abc" and "abd", show PasswordsDifferText and send
    // nothing.
    if (password != txtNewPasswordAgain->text()) {
        m_ctx.op.inform(PasswordsDifferText, Icon::Information);
        return;
    }
    // If the send fails, the stored login is not offered the new password.
    if (sendRow(m_session, QStringLiteral("login-password"), password))
        OfferNewLogin(m_ctx, LoginField::Password, password);
}

frmWLXSetInactivityTimeout::frmWLXSetInactivityTimeout(ReaderSession& session, QWidget* parent)
    : QWidget(parent, Qt::Window), m_ctx(session.ctx()), m_session(session)
{
    setObjectName(QStringLiteral("frmWLXSetInactivityTimeout"));
    setWindowTitle(QStringLiteral("Set Inactivity Timeout"));
    txtTime = box(this, QStringLiteral("txtTime"), 8);
    // The box starts at 300 seconds, and the text is sent as typed when Set is clicked.
    txtTime->setText(QStringLiteral("300"));
    cmdSet = SetButton(this, QStringLiteral("cmdSet"));
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("Inactivity Timeout:"), this);
    label->setBuddy(txtTime);
    row->addWidget(label);
    row->addWidget(txtTime);
    row->addWidget(new QLabel(QStringLiteral("sec"), this));
    row->addWidget(cmdSet);
    cmdClose = closeButton(this);
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addLayout(row);
    layout->addWidget(cmdClose, 0, Qt::AlignRight);
    connect(cmdSet, &QPushButton::clicked, this,
            [this] { sendRow(m_session, QStringLiteral("inactivity-timeout"), txtTime->text()); });
}

void frmWLXSetInactivityTimeout::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Placement happens on the first show only, so a window that is hidden and shown again keeps
    // wherever the user moved it. CenterForm sets the position, and then the vertical position is
    // replaced by twips(400) while the centred x is kept.
    if (!m_placed) {
        m_placed = true;
        CenterForm(this);
        move(x(), twips(400));
    }
}

} // namespace tikora
