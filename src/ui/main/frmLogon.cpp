/*
 * A modal password dialog for the companion database. askPassword runs it on the stack, and OK
 * calls logon. logon tries openCompanionConnection with the typed text and accepts only on
 * success. A refusal shows the error and keeps the dialog open for another try. Callers get the
 * context's CompanionOpen flag, not the dialog's own result.
 */
#include "ui/main/frmLogon.h"

#include "core/AppContext.h"
#include "core/CenterForm.h"
#include "core/CompanionDatabase.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace tikora {

frmLogon::frmLogon(AppContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("frmLogon"));
    setWindowTitle(ctx.ApplicationTitle + QStringLiteral(" Logon"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setModal(true);

    auto* label = new QLabel(QStringLiteral("Password:"), this);
    txtPassword = new QLineEdit(this);
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    txtPassword->setEchoMode(QLineEdit::Password);
    txtPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42;")); // "*"
    txtPassword->setMinimumWidth(200);
    txtPassword->installEventFilter(this);
    label->setBuddy(txtPassword);

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true); // Enter in the password box
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    connect(cmdOK, &QPushButton::clicked, this, &frmLogon::logon);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* grid = new QGridLayout(this);
    grid->addWidget(label, 0, 0);
    grid->addWidget(txtPassword, 0, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    grid->addLayout(buttons, 1, 0, 1, 2);
    grid->setSizeConstraint(QLayout::SetFixedSize);

    // The dialog is sized before centring so that CenterForm works with its final size.
    adjustSize();
    CenterForm(this);
}

frmLogon::~frmLogon() = default;

bool frmLogon::askPassword(AppContext& ctx, QWidget* parent)
{
    frmLogon logon(ctx, parent);
    logon.exec();
    // After Cancel, this still returns whatever CompanionOpen holds.
    return ctx.CompanionOpen;
}

bool frmLogon::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == txtPassword && event->type() == QEvent::FocusIn) {
        // The text from the caret to the end is selected (after the line
        // edit's own focus handling has placed the caret).
        QTimer::singleShot(0, txtPassword, [box = txtPassword] {
            const int from = box->cursorPosition();
            box->setSelection(from, int(box->text().size()) - from);
        });
    }
    // The focus event still reaches the line edit.
    return QDialog::eventFilter(watched, event);
}

void frmLogon::logon()
{
    const QString password = txtPassword->text();
    if (const auto error = openCompanionConnection(m_ctx, password)) {
        m_ctx.op.showError(QString(), error->text, error->number);
        // Refocusing the box runs the filter above, so the text after the caret is selected for
        // retyping.
        txtPassword->setFocus();
        return;
    }
    accept();
}

} // namespace tikora
