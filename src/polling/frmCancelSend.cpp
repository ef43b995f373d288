/*
 * A progress window for a long exchange: non-modal, kept on top, and impossible to close by hand.
 * showProgress sets the label, resets the count to zero and shows the window, recordsArrived
 * updates the count, and hideProgress is the only way it goes away. Stop sets the context's
 * StopRequested flag, which the exchange checks on its own.
 */
#include "polling/frmCancelSend.h"

#include "core/AppContext.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tikora {

frmCancelSend::frmCancelSend(AppContext& ctx, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint),
      m_ctx(ctx)
{
    setObjectName(QStringLiteral("frmCancelSend"));
    setWindowTitle(QStringLiteral("Cancel Send/Receive "));
    setModal(false);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    Label1->setWordWrap(true);
    Label1->setMinimumWidth(320);
    lblRecords = new QLabel(this);
    lblRecords->setObjectName(QStringLiteral("lblRecords"));
    cmdStopPolling = new QPushButton(QStringLiteral("Stop"), this);
    cmdStopPolling->setObjectName(QStringLiteral("cmdStopPolling"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(lblRecords);
    layout->addWidget(cmdStopPolling, 0, Qt::AlignHCenter);
    // Stop interrupts nothing itself; the running exchange sees the flag at its next check.
    connect(cmdStopPolling, &QPushButton::clicked, this, [this] { m_ctx.StopRequested = true; });
}

void frmCancelSend::showProgress(const QString& label)
{
    Label1->setText(label);
    lblRecords->setText(QStringLiteral("Records received: 0"));
    show();
    raise();
}

void frmCancelSend::recordsArrived(int count)
{
    lblRecords->setText(QStringLiteral("Records received: %1").arg(count));
}

void frmCancelSend::hideProgress()
{
    hide();
}

void frmCancelSend::changeEvent(QEvent* event)
{
    // Stop must stay reachable while the exchange runs.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && !m_ctx.StopRequested && isVisible())
        raise();
    QDialog::changeEvent(event);
}

void frmCancelSend::closeEvent(QCloseEvent* event)
{
    // Ignoring every close keeps Stop on screen until hideProgress hides the window.
    event->ignore();
}

} // namespace tikora
