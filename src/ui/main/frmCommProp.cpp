/*
 * Edits the poll delay, the poll timeout and the machine speed held in the context's CommSettings.
 * The constructor builds one tab with two five-digit masked boxes and a speed list, then fills
 * them from the current settings. Save passes each box through saveBox and compares the list's
 * choice, and it writes a value through ChangeSetting only when that value changed. Close hands
 * the window to CloseWindow. Each field is saved on its own, so a refused delay does not stop the
 * timeout or the speed from being stored.
 */
#include "ui/main/frmCommProp.h"

#include "core/AppContext.h"
#include "core/CloseWindow.h"
#include "core/Settings.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tikora {

namespace {

// This is the upper limit for both millisecond values and is the largest qint16. The box can hold
// up to 99999, so saveBox refuses typed values above this limit.
constexpr int MaxSetting = 32767;

QLineEdit* fiveDigitBox(const QString& name, QWidget* parent)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    // Exactly five digit positions, empty ones shown as "_".
    box->setInputMask(QStringLiteral("99999;_"));
    // The box is six digit widths plus 16 pixels wide, one digit more than the mask holds.
    box->setFixedWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 16);
    return box;
}

} // namespace

frmCommProp::frmCommProp(AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("frmCommProp"));
    setWindowTitle(QStringLiteral("Communication Settings"));
    // frmMDI::addChild reads this property: the window gets a fixed border without a maximise box,
    // and mdiTop sets its top edge.
    setProperty("mdiFixed", true);
    setProperty("mdiTop", 13); // 200 twips

    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName(QStringLiteral("SSTab1"));
    auto* page = new QWidget(SSTab1);
    SSTab1->addTab(page, QStringLiteral("Poll/Delay"));

    mskPollingDelay = fiveDigitBox(QStringLiteral("mskPollingDelay"), page);
    mskPollingTimeOut = fiveDigitBox(QStringLiteral("mskPollingTimeOut"), page);
    cboMachineSpeed = new QComboBox(page);
    cboMachineSpeed->setObjectName(QStringLiteral("cboMachineSpeed"));
    cboMachineSpeed->setEditable(false);

    auto* grid = new QGridLayout(page);
    grid->addWidget(new QLabel(QStringLiteral("Delay:"), page), 0, 0);
    grid->addWidget(mskPollingDelay, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("ms"), page), 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Timeout:"), page), 1, 0);
    grid->addWidget(mskPollingTimeOut, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("ms"), page), 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Machine Speed:"), page), 2, 0);
    grid->addWidget(cboMachineSpeed, 2, 1);
    grid->setColumnStretch(3, 1);

    cmdSave = new QPushButton(QIcon(QStringLiteral(":/icons/save.png")), QStringLiteral("Save"), this);
    cmdSave->setObjectName(QStringLiteral("cmdSave"));
    cmdClose = new QPushButton(QIcon(QStringLiteral(":/icons/close.png")), QStringLiteral("Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    connect(cmdSave, &QPushButton::clicked, this, &frmCommProp::save);
    connect(cmdClose, &QPushButton::clicked, this, [this] { CloseWindow(this); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdSave);
    buttons->addWidget(cmdClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(SSTab1);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // This runs last because it fills the boxes and the list built above.
    LoadPropertySettings();
}

frmCommProp::~frmCommProp() = default;

void frmCommProp::LoadPropertySettings()
{
    cboMachineSpeed->clear();
    // The list offers 1 to 50, and each item's data holds its number, which findData and Save use.
    for (int speed = 1; speed <= 50; ++speed)
        cboMachineSpeed->addItem(QString::number(speed), speed);
    // A stored speed the list does not offer is shown as it is, so that a
    // Save that changes nothing writes nothing.
    const int speed = m_ctx.CommSettings.MachineSpeed;
    if (speed < 1)
        cboMachineSpeed->insertItem(0, QString::number(speed), speed);
    else if (speed > 50)
        cboMachineSpeed->addItem(QString::number(speed), speed);
    // An item is always found, because an out-of-range speed was added above: a stored 0 is
    // inserted first as "0" and selected.
    cboMachineSpeed->setCurrentIndex(cboMachineSpeed->findData(speed));

    // The boxes hold five digits: a negative value shows as 00000.
    const auto fiveDigits = [](qint16 value) {
        // The value is padded to five digits with leading zeros, so 250 becomes "00250".
        return QStringLiteral("%1").arg(qMax<int>(0, value), 5, 10, QLatin1Char('0'));
    };
    mskPollingDelay->setText(fiveDigits(m_ctx.CommSettings.PollDelay));
    mskPollingTimeOut->setText(fiveDigits(m_ctx.CommSettings.PollTimeOut));
}

void frmCommProp::saveBox(QLineEdit* box, const QString& field, const QString& what, qint16 current)
{
    QString digits = box->text();
    // Blank-fill and space characters are removed so that only digits remain, so "25___" would
    // give "25".
    digits.remove(QLatin1Char('_'));
    digits.remove(QLatin1Char(' '));
    // A timeout of nothing is no timeout: every answer would be missed. A
    // blank box is refused, never stored as 0 (a blank delay is no pause).
    if (digits.isEmpty() && field == QLatin1String("PollTimeOut")) {
        m_ctx.op.inform(QStringLiteral("The %1 is blank: type it in ms (at most %2). It stays %3 ms.")
                            .arg(what)
                            .arg(MaxSetting)
                            .arg(current),
                        Icon::Warning);
        return;
    }
    // A blank delay counts as 0. Five digits cannot overflow an int.
    const int value = digits.isEmpty() ? 0 : digits.toInt();
    // A negative stored value shows as 00000: left as it is, it stays.
    if (value == current || (current < 0 && box->text() == QLatin1String("00000")))
        return;
    // For example, 40000 is above 32767, so it is refused with a warning and the setting keeps its
    // old value.
    if (value > MaxSetting) {
        m_ctx.op.inform(QStringLiteral("The %1 can be at most %2 ms.").arg(what).arg(MaxSetting),
                        Icon::Warning);
        return;
    }
    // Execution reaches this line only for a value from 0 to 32767 that differs from current.
    ChangeSetting(m_ctx, setting::Communication, field, value);
}

void frmCommProp::save()
{
    saveBox(mskPollingDelay, QStringLiteral("PollDelay"), QStringLiteral("delay"),
            m_ctx.CommSettings.PollDelay);
    saveBox(mskPollingTimeOut, QStringLiteral("PollTimeOut"), QStringLiteral("timeout"),
            m_ctx.CommSettings.PollTimeOut);
    // currentData is invalid only when no item is selected, and then the speed is left alone.
    const QVariant chosen = cboMachineSpeed->currentData();
    if (chosen.isValid() && chosen.toInt() != m_ctx.CommSettings.MachineSpeed)
        ChangeSetting(m_ctx, setting::Communication, QStringLiteral("MachineSpeed"), chosen.toInt());
}

} // namespace tikora
