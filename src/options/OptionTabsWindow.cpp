/*
 * Builds tabbed windows of option rows from the option table, under a response box. Each row of a
 * tab becomes a Send button, a caption label and, when the row names a control, a value field. A
 * click sends that row with the field's current text through SendOptionRow and writes any response
 * into txtResponse. Buttons are also kept per control-array name, so rowButton can find them by
 * array and position. Sends run inside the window guard, and closeEvent hands the close to that
 * guard while an exchange runs.
 */
#include "options/OptionTabsWindow.h"

#include "core/AppContext.h"
#include "options/OptionSend.h"
#include "options/OptionWidgets.h"
#include "protocol/OptionCommands.h"
#include "session/ReaderSession.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tikora {

namespace {

// The boxes whose classic counterparts took any number of characters keep
// no limit; the check before sending refuses what the command cannot carry.
int maxLengthOf(const OptionRow& row)
{
    // These two controls get no limit whatever their value kind, so the name test has to come
    // before the switch.
    if (row.control == QLatin1String("txtS25Len") || row.control == QLatin1String("txtS25MaxBars"))
        return 0;
    // Length and MaxBarsTwo rows take two characters and MaxBarsDigit rows take one. Any other
    // kind returns 0, which OptionField reads as no limit because it only sets a maximum above 0.
    switch (row.value) {
    case OptionValue::Length:
    case OptionValue::MaxBarsTwo:
        return 2;
    case OptionValue::MaxBarsDigit:
        return 1;
    default:
        return 0;
    }
}

} // namespace

// The subclasses supply the window name, caption, tabs and top edge. The window name is also the
// key that OptionRowsOf uses, together with each tab's rows name, to pick the rows.
OptionTabsWindow::OptionTabsWindow(ReaderSession& session, const QString& windowName, const QString& caption,
                                   const QList<Tab>& tabs, int topTwips, QWidget* parent)
    : QWidget(parent), m_ctx(session.ctx()), m_session(session)
{
    AppContext& ctx = session.ctx();
    setObjectName(windowName);
    setWindowTitle(caption);
    setProperty("mdiFixed", true);
    setProperty("mdiMinimize", true);
    // The top edge is given in twips and stored in pixels: 100 twips gives 100 / 15 = 6 pixels.
    setProperty("mdiTop", twips(topTwips));

    QGroupBox* response = ResponseFrame(this, &txtResponse);
    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName(QStringLiteral("SSTab1"));
    // Every tab in sight: the window is as wide as its tab captions.
    SSTab1->setUsesScrollButtons(false);
    SSTab1->tabBar()->setExpanding(false);
    // Busy is set before the first tab is built and cleared only after the last one has been
    // added.
    ctx.op.setBusy(true);
    for (const Tab& tab : tabs) {
        auto* page = new QWidget(SSTab1);
        auto* grid = new QGridLayout(page);
        grid->setVerticalSpacing(2);
        // The click lambdas below keep these row pointers, so the rows must stay alive as long as
        // the window.
        const auto rows = OptionRowsOf(windowName, tab.rows);
        for (int r = 0; r < rows.size(); ++r) {
            const OptionRow* row = rows.at(r);
            QPushButton* button =
                RowButton(page, QStringLiteral("%1_%2").arg(row->button).arg(row->index), row->caption);
            // rowButton looks buttons up by their position in this list, which is the order the
            // rows appear across all tabs, not by row->index.
            m_buttons[row->button].append(button);
            auto* label = new QLabel(row->caption, page);
            label->setTextFormat(Qt::PlainText);
            grid->addWidget(button, r, 0);
            grid->addWidget(label, r, 1);
            QWidget* field = nullptr;
            // A row without a control gets no field. Its field stays null and send then passes an
            // empty value.
            if (!row->control.isEmpty()) {
                field = OptionField(page, *row, maxLengthOf(*row));
                grid->addWidget(field, r, 2, Qt::AlignLeft);
            }
            connect(button, &QPushButton::clicked, this, [this, row, field] { send(*row, field); });
        }
        // Column 3 is empty and takes all spare width, so the three used columns stay packed to
        // the left. The stretch below the last row keeps the rows at the top.
        grid->setColumnStretch(3, 1);
        grid->setRowStretch(int(rows.size()), 1);
        SSTab1->addTab(page, tab.caption);
    }
    ctx.op.setBusy(false);

    auto* layout = new QVBoxLayout(this);
    // With a fixed-size constraint the window takes the size its contents ask for. Because the tab
    // bar does not scroll, that width follows the captions of all tabs.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(response);
    layout->addWidget(SSTab1);
}

QPushButton* OptionTabsWindow::rowButton(const QString& array, int index) const
{
    // An unknown array yields an empty list and an out-of-range index yields nullptr, so bad
    // lookups return null instead of failing.
    return m_buttons.value(array).value(index);
}

void OptionTabsWindow::selectTab(int index)
{
    SSTab1->setCurrentIndex(index);
}

void OptionTabsWindow::send(const OptionRow& row, QWidget* field)
{
    m_guard.run([&] {
        // A row without a field sends an empty value. The box is only written when the result
        // holds a response, so when nothing was sent it keeps its earlier text.
        const OptionSendResult result =
            SendOptionRow(m_session, row, field ? OptionFieldText(field) : QString());
        if (result.response)
            txtResponse->setText(*result.response);
    });
}

void OptionTabsWindow::closeEvent(QCloseEvent* event)
{
    // The exchange holds this window's controls: it closes when the exchange returns.
    if (!m_guard.putOff(event))
        QWidget::closeEvent(event);
}

// Each tab caption here equals its rows name in the option table, and the window sits at the top
// edge (0 twips).
frmBarcodesProp::frmBarcodesProp(ReaderSession& session, QWidget* parent)
    : OptionTabsWindow(session, QStringLiteral("frmBarcodesProp"),
                       QStringLiteral("KVT Reader - Barcodes Options"),
                       {{QStringLiteral("Code 39"), QStringLiteral("Code 39")},
                        {QStringLiteral("Code 128"), QStringLiteral("Code 128")},
                        {QStringLiteral("EAN13"), QStringLiteral("EAN13")},
                        {QStringLiteral("Codabar"), QStringLiteral("Codabar")},
                        {QStringLiteral("Interleaved 2 of 5"), QStringLiteral("Interleaved 2 of 5")},
                        {QStringLiteral("Industrial 2 of 5"), QStringLiteral("Industrial 2 of 5")},
                        {QStringLiteral("Standard 2 of 5"), QStringLiteral("Standard 2 of 5")},
                        {QStringLiteral("UPCA"), QStringLiteral("UPCA")}},
                       0, parent)
{
}

// "&&" makes the tab show a literal ampersand instead of a mnemonic, while the table's tab name is
// "Track 1&2". The top edge is 100 twips, which is 6 pixels.
frmMagstripeProp::frmMagstripeProp(ReaderSession& session, QWidget* parent)
    : OptionTabsWindow(session, QStringLiteral("frmMagstripeProp"), QStringLiteral("Magstripe Options"),
                       {{QStringLiteral("Track 1"), QStringLiteral("Track 1")},
                        {QStringLiteral("Track 2"), QStringLiteral("Track 2")},
                        {QStringLiteral("Track 1&&2"), QStringLiteral("Track 1&2")}},
                       100, parent)
{
}

} // namespace tikora
