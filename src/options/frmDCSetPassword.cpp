/*
 * Builds the password window with three tabs (Set, Disable and Clear Password), plus Check and
 * Close buttons beneath them. Each action button hands its exchange to run, which gives it to the
 * window guard; closeEvent defers closing to that guard. Set first compares the two new-password
 * boxes and sends nothing when they differ. The Set tab's existing-password box starts with
 * DCInitialPassword(ctx), and every other box starts empty.
 */
#include "options/frmDCSetPassword.h"

#include "core/AppContext.h"
#include "core/CloseWindow.h"
#include "core/PictureButton.h"
#include "options/DCPassword.h"
#include "options/OptionWidgets.h"
#include "session/ReaderSession.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tikora {

namespace {

QLineEdit* passwordBox(QWidget* parent, const QString& name, const QString& text = {})
{
    auto* box = new QLineEdit(text, parent);
    box->setObjectName(name);
    // Input stops at five characters. The text is masked, and the box is eight 'W' widths wide.
    box->setMaxLength(5);
    box->setEchoMode(QLineEdit::Password);
    box->setFixedWidth(box->fontMetrics().horizontalAdvance(QLatin1Char('W')) * 8);
    return box;
}

QLabel* wrapped(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    // The minimum width of 52 average characters keeps the wrapped text from being squeezed narrow
    // by the fixed-size layout.
    label->setMinimumWidth(label->fontMetrics().averageCharWidth() * 52);
    return label;
}

} // namespace

frmDCSetPassword::frmDCSetPassword(ReaderSession& session, QWidget* parent)
    : QWidget(parent), m_ctx(session.ctx()), m_session(session)
{
    AppContext& ctx = session.ctx();
    setObjectName(QStringLiteral("frmDCSetPassword"));
    setWindowTitle(QStringLiteral("TRAX-DC Reader - Password Control"));
    setProperty("mdiFixed", true);
    setProperty("mdiMinimize", true);
    // 100 twips divided by 15 gives a top edge of 6 pixels.
    setProperty("mdiTop", twips(100));

    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName(QStringLiteral("SSTab1"));

    // Set Password.
    auto* setPage = new QWidget(SSTab1);
    auto* warning = new QLabel(setPage);
    // The standard warning icon is drawn at 32 by 32 pixels beside the text.
    warning->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    auto* setText = wrapped(
        QStringLiteral(
            "Make sure you REMEMBER the password you set in the reader.  Once a password is set, you will "
            "not be able to upload the data or reprogram the reader until you send the correct password "
            "to it. "),
        setPage);
    // Only this existing-password box is prefilled; the Disable and Clear boxes start empty.
    txtOldPasswordSet = passwordBox(setPage, QStringLiteral("txtOldPasswordSet"), DCInitialPassword(ctx));
    txtNewPasswordSet = passwordBox(setPage, QStringLiteral("txtNewPasswordSet"));
    txtNewPasswordSetAgain = passwordBox(setPage, QStringLiteral("txtNewPasswordSetAgain"));
    cmdSet = SetButton(setPage, QStringLiteral("cmdSet"));
    auto* setTop = new QHBoxLayout;
    setTop->addWidget(warning, 0, Qt::AlignTop);
    setTop->addWidget(setText, 1);
    auto* setForm = new QFormLayout;
    setForm->addRow(QStringLiteral("Enter existing password:"), txtOldPasswordSet);
    setForm->addRow(QStringLiteral("Enter new password:"), txtNewPasswordSet);
    // A password typed blind is typed twice: a slip would lock the reader.
    setForm->addRow(QStringLiteral("Enter new password again:"), txtNewPasswordSetAgain);
    auto* setLayout = new QVBoxLayout(setPage);
    setLayout->addLayout(setTop);
    setLayout->addLayout(setForm);
    setLayout->addWidget(cmdSet, 0, Qt::AlignRight);
    setLayout->addStretch();
    SSTab1->addTab(setPage, QStringLiteral("Set Password"));

    // Disable and Clear.
    auto onePasswordPage = [this](const QString& tab, const QString& text, QLineEdit** box,
                                  const QString& boxName, QPushButton** button, const QString& buttonName,
                                  const QString& caption) {
        auto* page = new QWidget(SSTab1);
        *box = passwordBox(page, boxName);
        *button = new QPushButton(caption, page);
        (*button)->setObjectName(buttonName);
        (*button)->setAutoDefault(false);
        auto* form = new QFormLayout;
        form->addRow(QStringLiteral("Enter existing password:"), *box);
        auto* layout = new QVBoxLayout(page);
        layout->addWidget(wrapped(text, page));
        layout->addLayout(form);
        layout->addWidget(*button, 0, Qt::AlignRight);
        layout->addStretch();
        SSTab1->addTab(page, tab);
    };
    onePasswordPage(
        QStringLiteral("Disable Password"),
        QStringLiteral("When the password is disabled, you can upload and reprogram the reader.  Once the "
                       "reader is turned off, the password protection will go back in effect. "),
        &txtOldPasswordDisable, QStringLiteral("txtOldPasswordDisable"), &cmdDisable,
        QStringLiteral("cmdDisable"), QStringLiteral("&Disable"));
    onePasswordPage(
        QStringLiteral("Clear Password"),
        QStringLiteral("Clearing the password in the reader, will turn the password protection off "
                       "permenantly until a new password is set."),
        &txtOldPasswordClear, QStringLiteral("txtOldPasswordClear"), &cmdClear, QStringLiteral("cmdClear"),
        QStringLiteral("C&lear"));
    // The window opens on the Set Password tab.
    SSTab1->setCurrentIndex(0);

    cmdCheck = new QPushButton(QStringLiteral("C&heck Password Protection"), this);
    cmdCheck->setObjectName(QStringLiteral("cmdCheck"));
    cmdCheck->setAutoDefault(false);
    cmdClose =
        PictureButton(this, QStringLiteral("cmdClose"), QStringLiteral("exit.png"), QStringLiteral("&Close"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdCheck);
    buttons->addStretch();
    buttons->addWidget(cmdClose);
    auto* layout = new QVBoxLayout(this);
    // With a fixed-size constraint the window keeps the size its tabs and buttons ask for.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(SSTab1);
    layout->addLayout(buttons);

    // The connections are made only after every widget exists, because their lambdas dereference
    // the member pointers.
    connect(cmdSet, &QPushButton::clicked, this, [this] {
        // The check runs before run, so a mismatch such as "12345" against "12354" only informs
        // the operator and nothing reaches the reader.
        if (txtNewPasswordSet->text() != txtNewPasswordSetAgain->text()) {
            m_ctx.op.inform(PasswordsDifferText, Icon::Information);
            return;
        }
        run([this] {
            // Set is the only action that passes both the existing and the new password.
            SendDCPassword(m_session, DCPasswordAction::Set, txtOldPasswordSet->text(),
                           txtNewPasswordSet->text());
        });
    });
    connect(cmdDisable, &QPushButton::clicked, this, [this] {
        // Disable and Clear pass only the existing password typed on their own tab.
        run([this] { SendDCPassword(m_session, DCPasswordAction::Disable, txtOldPasswordDisable->text()); });
    });
    connect(cmdClear, &QPushButton::clicked, this, [this] {
        run([this] { SendDCPassword(m_session, DCPasswordAction::Clear, txtOldPasswordClear->text()); });
    });
    // Check takes no typed input; it goes through the guard like the other exchanges.
    connect(cmdCheck, &QPushButton::clicked, this, [this] { run([this] { CheckDCPassword(m_session); }); });
    // Close does not go through run. While an exchange runs, the close reaches closeEvent, where
    // the guard can put it off.
    connect(cmdClose, &QPushButton::clicked, this, [this] { CloseWindow(this); });
}

// The template is defined in this source file, so it can only be instantiated by the lambdas here.
template <class F> void frmDCSetPassword::run(F exchange)
{
    m_guard.run(exchange);
}

void frmDCSetPassword::closeEvent(QCloseEvent* event)
{
    if (!m_guard.putOff(event))
        QWidget::closeEvent(event);
}

} // namespace tikora
