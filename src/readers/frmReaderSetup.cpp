/*
 * The reader setup window, built from two tabs. The reader tab pairs the current line settings
 * (port, baud, data/parity, address) with new ones. Test runs frmCommTest modally and copies its
 * result into the current boxes, and Set sends both sets to SetReaderLine. The application tab
 * edits the stored communication settings and, depending on the interface, either the RS485 reader
 * grid or the RS232 reader ID. Save writes them. Test and Set run inside WindowGuard::run, so a
 * close during an exchange is put off until it returns. Each action emits statusBarChanged
 * afterwards.
 */
#include "readers/frmReaderSetup.h"

#include "core/AppContext.h"
#include "core/CloseWindow.h"
#include "core/ReaderAddress.h"
#include "core/Settings.h"
#include "readers/Detection.h"
#include "readers/LineChoices.h"
#include "readers/PortCombo.h"
#include "readers/ReaderGrid.h"
#include "readers/frmCommTest.h"
#include "session/ReaderSession.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlRecord>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tikora {

namespace {

QComboBox* combo(QWidget* parent, const char* name)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Not auto-default, so Enter in a field does not press the button.
    b->setAutoDefault(false);
    return b;
}

void fillAddresses(QComboBox* box)
{
    // "None" takes index 0, so address n sits at index n + 1.
    box->addItem(QStringLiteral("None"));
    box->addItems(linechoice::addressTexts());
}

// The address an address list shows: -1 for "None".
int addressOf(const QComboBox* box)
{
    // Index 0 ("None") and -1 (no selection) both give -1. Index 6 gives address 5.
    return box->currentIndex() <= 0 ? -1 : box->currentIndex() - 1;
}

// Shown, joined line by line, when the database refuses a row of the RS485 grid.
const QStringList ReaderRefusedLines = {
    QStringLiteral("An error has occurred. "),
    QStringLiteral("Please make sure all the following conditions are true:"),
    QStringLiteral("- The Reader ID field is not left blank."),
    QStringLiteral("- The data entered for any of the fields does not exceed the size of the field."),
    QStringLiteral("- No existing record has the same Reader identifier."),
};

} // namespace

frmReaderSetup::frmReaderSetup(ReaderSession& session, QWidget* parent)
    : QWidget(parent), m_session(session), m_ctx(session.ctx())
{
    setObjectName(QStringLiteral("frmReaderSetup"));
    setWindowTitle(QStringLiteral("Reader Communication Settings"));
    // The main window places its top edge 200 twips below its client area's top.
    setProperty("mdiTop", 13);

    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName(QStringLiteral("SSTab1"));
    SSTab1->addTab(buildReaderTab(), QStringLiteral("Reader Communication Settings"));
    SSTab1->addTab(buildApplicationTab(), QStringLiteral("Application Communication Settings"));
    SSTab1->setCurrentIndex(0);

    cmdClose = button(this, "cmdClose", QStringLiteral("&Close"));
    connect(cmdClose, &QPushButton::clicked, this, [this] { CloseWindow(this); });
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(cmdClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(SSTab1);
    layout->addLayout(bottom);

    // Runs after the tab is built, because it fills and presets that tab's boxes.
    loadApplicationTab();
}

frmReaderSetup::~frmReaderSetup() = default;

QWidget* frmReaderSetup::buildReaderTab()
{
    auto* tab = new QWidget(this);
    auto* current = new QGroupBox(QStringLiteral("Current Reader Settings"), tab);
    cboPortGet = combo(current, "cboPortGet");
    cboBaudRateGet = combo(current, "cboBaudRateGet");
    cboDataBitsParityGet = combo(current, "cboDataBitsParityGet");
    cboAddrGet = combo(current, "cboAddrGet");
    cmdTest = button(current, "cmdTest", QStringLiteral("&Test"));
    auto* currentForm = new QFormLayout(current);
    currentForm->addRow(QStringLiteral("Port:"), cboPortGet);
    currentForm->addRow(QStringLiteral("Baud Rate:"), cboBaudRateGet);
    currentForm->addRow(QStringLiteral("Data Bits/Parity:"), cboDataBitsParityGet);
    currentForm->addRow(QStringLiteral("Address:"), cboAddrGet);
    currentForm->addRow(QString(), cmdTest);

    auto* next = new QGroupBox(QStringLiteral("New Reader Settings"), tab);
    cboPortSet = combo(next, "cboPortSet");
    cbobaudrateSet = combo(next, "cbobaudrateSet");
    cboDatabitsParitySet = combo(next, "cboDatabitsParitySet");
    cboAddressSet = combo(next, "cboAddressSet");
    cmdSet = button(next, "cmdSet", QStringLiteral("&Set"));
    auto* nextForm = new QFormLayout(next);
    nextForm->addRow(QStringLiteral("Port:"), cboPortSet);
    nextForm->addRow(QStringLiteral("Baud Rate:"), cbobaudrateSet);
    nextForm->addRow(QStringLiteral("Data Bits/Parity:"), cboDatabitsParitySet);
    nextForm->addRow(QStringLiteral("Address:"), cboAddressSet);
    nextForm->addRow(QString(), cmdSet);

    auto* row = new QHBoxLayout;
    row->addWidget(current);
    row->addWidget(next);
    auto* column = new QVBoxLayout(tab);
    column->addLayout(row);
    column->addStretch();

    portcombo::fill(cboPortGet, m_ctx, true);
    portcombo::fill(cboPortSet, m_ctx, true);
    for (QComboBox* box : {cboBaudRateGet, cbobaudrateSet})
        box->addItems(linechoice::baudRates());
    for (QComboBox* box : {cboDataBitsParityGet, cboDatabitsParitySet})
        box->addItems(linechoice::dataBitsParity());
    fillAddresses(cboAddrGet);
    fillAddresses(cboAddressSet);

    const auto& comm = m_ctx.CommSettings;
    // Port numbers start at 1, so Port 3 selects index 2. A port outside the list leaves no
    // selection.
    cboPortGet->setCurrentIndex(comm.Port >= 1 && comm.Port <= linechoice::PortCount ? comm.Port - 1 : -1);
    // A baud rate not in the list gives index -1, which leaves the box empty.
    cboBaudRateGet->setCurrentIndex(int(linechoice::baudRates().indexOf(linechoice::baudOf(comm.Settings))));
    cboDataBitsParityGet->setCurrentIndex(linechoice::dataParityIndexOf(comm.Settings));
    const qint16 address = m_ctx.CurrentReader.Address;
    // Shifted by one for "None". An address that is not a reader address shows "None".
    cboAddrGet->setCurrentIndex(isReaderAddress(address) ? address + 1 : 0);

    cboPortSet->setCurrentIndex(0);
    cboPortSet->setEnabled(false); // shown only; Set uses the current port
    // The new settings start from 9600 with the first data/parity choice and no address.
    cbobaudrateSet->setCurrentText(QStringLiteral("9600"));
    cboDatabitsParitySet->setCurrentIndex(0);
    cboAddressSet->setCurrentIndex(0);

    connect(cmdTest, &QPushButton::clicked, this, &frmReaderSetup::runTest);
    connect(cmdSet, &QPushButton::clicked, this, &frmReaderSetup::set);
    return tab;
}

QWidget* frmReaderSetup::buildApplicationTab()
{
    auto* tab = new QWidget(this);
    cboPort = combo(tab, "cboPort");
    cboBaudRate = combo(tab, "cboBaudRate");
    cboDataBitsParity = combo(tab, "cboDataBitsParity");
    txtReaderID = new QLineEdit(tab);
    txtReaderID->setObjectName(QStringLiteral("txtReaderID"));
    txtReaderID->setMaxLength(50);
    TDBGrid1 = new ReaderGrid(m_ctx, ReaderDirectory::Table::Serial, ReaderRefusedLines, tab);
    // Only these two columns can be sorted from the header.
    TDBGrid1->setSortableFields({QStringLiteral("ID"), QStringLiteral("Address")});
    TDBGrid1->deleteGuard = [this](const QSqlRecord& row) {
        const QVariant address = row.value(QStringLiteral("Address"));
        // A row with no address can always be deleted. A row holding the current reader's address
        // cannot.
        if (!address.isNull() && address.toInt() == m_ctx.CurrentReader.Address) {
            m_ctx.op.inform(QStringLiteral("You cannot delete the selected reader!"));
            return false;
        }
        return true;
    };
    cmdSave = button(tab, "cmdSave", QStringLiteral("&Save"));
    connect(cmdSave, &QPushButton::clicked, this, &frmReaderSetup::save);

    auto* form = new QFormLayout;
    m_appForm = form;
    form->addRow(QStringLiteral("Port:"), cboPort);
    form->addRow(QStringLiteral("Baud Rate:"), cboBaudRate);
    form->addRow(QStringLiteral("Data Bits/Parity:"), cboDataBitsParity);
    form->addRow(QStringLiteral("Reader:"), txtReaderID);
    auto* saveRow = new QHBoxLayout;
    saveRow->addStretch();
    saveRow->addWidget(cmdSave);
    // The settings beside the reader list (RS485), Save under both.
    auto* left = new QVBoxLayout;
    left->addLayout(form);
    left->addStretch();
    auto* top = new QHBoxLayout;
    top->addLayout(left);
    top->addWidget(TDBGrid1, 1);
    auto* layout = new QVBoxLayout(tab);
    layout->addLayout(top, 1);
    layout->addLayout(saveRow);
    return tab;
}

void frmReaderSetup::loadApplicationTab()
{
    portcombo::fill(cboPort, m_ctx, true);
    cboBaudRate->addItems(linechoice::baudRates());
    cboDataBitsParity->addItems(linechoice::dataBitsParity());
    const auto& comm = m_ctx.CommSettings;
    cboPort->setCurrentIndex(comm.Port >= 1 && comm.Port <= linechoice::PortCount ? comm.Port - 1 : -1);
    cboBaudRate->setCurrentIndex(int(linechoice::baudRates().indexOf(linechoice::baudOf(comm.Settings))));
    cboDataBitsParity->setCurrentIndex(linechoice::dataParityIndexOf(comm.Settings));
    txtReaderID->setText(m_ctx.CurrentReader.ID);

    const bool rs485 = comm.Interface == RS485;
    // The reader grid belongs to RS485 only. Any other interface gets the single reader ID field
    // instead.
    TDBGrid1->setVisible(rs485);
    TDBGrid1->setEnabled(rs485);
    m_appForm->setRowVisible(txtReaderID, !rs485);
}

void frmReaderSetup::save()
{
    const auto& comm = m_ctx.CommSettings;
    // On RS485, a refused grid save stops here, before any setting is written.
    if (comm.Interface == RS485 && !TDBGrid1->save(false))
        return;
    const int port = portcombo::selectedPort(cboPort);
    // Written only for a chosen port that differs from the stored one.
    if (port > 0 && port != comm.Port)
        ChangeSetting(m_ctx, setting::Communication, QStringLiteral("Port"), port);
    const QString tail = linechoice::tailOf(cboDataBitsParity->currentIndex());
    const QString baud = cboBaudRate->currentText();
    // The pair is written as "baud,tail", and only when both parts are chosen and the result
    // differs from the stored text.
    if (!tail.isEmpty() && !baud.isEmpty()) {
        const QString settings = baud + QLatin1Char(',') + tail;
        if (settings != comm.Settings)
            ChangeSetting(m_ctx, setting::Communication, QStringLiteral("Settings"), settings);
    }
    // The reader ID is only written on RS232, where the field is visible.
    if (comm.Interface == RS232 && txtReaderID->text() != m_ctx.CurrentReader.ID)
        m_session.setSerialReaderId(txtReaderID->text());
    emit statusBarChanged();
}

void frmReaderSetup::closeEvent(QCloseEvent* event)
{
    // An exchange runs inside one of this window's handlers: close when it returns.
    if (m_guard.putOff(event))
        return;
    QWidget::closeEvent(event);
}

void frmReaderSetup::runTest()
{
    QString result;
    m_guard.run([this, &result] {
        // A modal frmCommTest that lives only inside this call. Its tag is read before it is
        // destroyed.
        frmCommTest test(m_session, this);
        test.setWindowFlag(Qt::Window);
        test.setWindowModality(Qt::ApplicationModal);
        if (onCommTest)
            onCommTest(test);
        test.exec();
        result = test.tag();
    });
    emit statusBarChanged();
    // Applied after the guard returns, so a failed search (empty tag) changes nothing.
    applyDetectionResult(result);
}

void frmReaderSetup::applyDetectionResult(const QString& result)
{
    if (result.isEmpty())
        return;
    const QStringList parts = result.split(QLatin1Char(','));
    // The tag reads "port,baud,parity,data bits,stop bits,address". For "1,9600,n,8,1,5": port
    // index 0, baud "9600", "n,8" gives index 0, and address 5 gives index 6. Stop bits are not
    // used.
    if (parts.size() < 6)
        return;
    const int port = parts.at(0).toInt();
    if (port >= 1 && port <= linechoice::PortCount)
        cboPortGet->setCurrentIndex(port - 1);
    cboBaudRateGet->setCurrentText(parts.at(1));
    const QString dataParity = parts.at(2) + QLatin1Char(',') + parts.at(3);
    // Combinations other than these three leave the data/parity box unchanged.
    if (dataParity == QLatin1String("n,8"))
        cboDataBitsParityGet->setCurrentIndex(0);
    else if (dataParity == QLatin1String("e,7"))
        cboDataBitsParityGet->setCurrentIndex(1);
    else if (dataParity == QLatin1String("o,7"))
        cboDataBitsParityGet->setCurrentIndex(2);
    const int address = parts.at(5).toInt();
    cboAddrGet->setCurrentIndex(isReaderAddress(address) ? address + 1 : 0);
}

void frmReaderSetup::set()
{
    SetLineRequest request;
    // The port comes from the current settings, because the new port box is disabled.
    request.port = portcombo::selectedPort(cboPortGet);
    request.currentBaud = cboBaudRateGet->currentText();
    request.currentDataParity = cboDataBitsParityGet->currentIndex();
    request.currentAddress = addressOf(cboAddrGet);
    request.newBaud = cbobaudrateSet->currentText();
    request.newDataParity = cboDatabitsParitySet->currentIndex();
    request.newAddress = addressOf(cboAddressSet);
    m_guard.run([this, &request] {
        // Both actions are blocked while the line is being changed.
        cmdSet->setEnabled(false);
        cmdTest->setEnabled(false);
        SetReaderLine(m_session, request);
        cmdSet->setEnabled(true);
        cmdTest->setEnabled(true);
    });
    // Emitted after the exchange, whatever its outcome.
    emit statusBarChanged();
}

} // namespace tikora
