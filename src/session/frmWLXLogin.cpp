/*
 * Offers a non-modal dialog, prefilled with the user name and password stored in the reader
 * settings, through which the operator logs in to the network reader. The session's network login
 * does the work; on success the dialog is accepted, and on refusal the link's refusal text
 * replaces the label and the window stays open for another try. The same label shows the refusal
 * held when the dialog is built. Showing the window drops the busy cursor and centres it on its
 * screen.
 */
#include "session/frmWLXLogin.h"

#include "core/AppContext.h"
#include "core/ReaderText.h"
#include "core/Settings.h"
#include "link/NetLink.h"
#include "session/ReaderSession.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace tikora {

frmWLXLogin::frmWLXLogin(ReaderSession& session, QWidget* parent) : QDialog(parent), m_session(session)
{
    const AppContext& ctx = session.ctx();
    setObjectName(QStringLiteral("frmWLXLogin"));
    setWindowTitle(QStringLiteral("WLX Login"));
    setModal(false);
    // The dialog deletes itself when closed, so a pointer to it must not be used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);

    txtUserName =
        new QLineEdit(ctx.setting(setting::Reader, setting::LoginUser, setting::LoginUserDefault), this);
    txtUserName->setObjectName(QStringLiteral("txtUserName"));
    txtPassword = new QLineEdit(
        ctx.setting(setting::Reader, setting::LoginPassword, setting::LoginPasswordDefault), this);
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    txtPassword->setEchoMode(QLineEdit::Password);
    cmdLogin = new QPushButton(QStringLiteral("&Login"), this);
    cmdLogin->setObjectName(QStringLiteral("cmdLogin"));
    // Enter in either field presses Login.
    cmdLogin->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));

    auto* userLabel = new QLabel(QStringLiteral("User Name:"), this);
    userLabel->setBuddy(txtUserName);
    auto* passwordLabel = new QLabel(QStringLiteral("Password:"), this);
    passwordLabel->setBuddy(txtPassword);

    auto* grid = new QGridLayout(this);
    grid->addWidget(userLabel, 0, 0);
    grid->addWidget(txtUserName, 0, 1);
    grid->addWidget(passwordLabel, 1, 0);
    grid->addWidget(txtPassword, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdLogin);
    buttons->addWidget(cmdCancel);
    // What the reader said when it refused a login: the window stays open
    // without a message box.
    lblRefusal = new QLabel(this);
    lblRefusal->setObjectName(QStringLiteral("lblRefusal"));
    lblRefusal->setWordWrap(true);
    // Filled at creation with the refusal the link holds now.
    lblRefusal->setText(session.net().loginRefusal());
    grid->addWidget(lblRefusal, 2, 0, 1, 2);
    grid->addLayout(buttons, 3, 0, 1, 2);

    connect(cmdLogin, &QPushButton::clicked, this, &frmWLXLogin::login);
    // The cancel button has no action of its own beyond closing the window.
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void frmWLXLogin::showEvent(QShowEvent* event)
{
    // The base event runs first, so the size used for centring is the shown one.
    QDialog::showEvent(event);
    // Clears the busy cursor left by the operation that opened the window, so the operator can
    // type.
    m_session.ctx().op.setBusy(false);
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        // Centres the window on the free area of its screen; with no screen it stays where it is.
        move(area.center() - rect().center());
    }
}

void frmWLXLogin::login()
{
    // The typed text is checked before anything is sent; a refusal here shows an information box,
    // sends nothing and keeps the window open.
    if (const auto refusal = loginTextRefusal(txtUserName->text(), txtPassword->text())) {
        m_session.ctx().op.inform(*refusal, Icon::Information);
        return;
    }
    // A refused login leaves the window open without a message.
    if (m_session.NetLogin(txtUserName->text(), txtPassword->text()))
        accept();
    else
        lblRefusal->setText(m_session.net().loginRefusal());
}

} // namespace tikora
