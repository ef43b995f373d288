/*
 * A window that searches one port for a reader by running SettingsDetector over a list of line
 * settings and, optionally, a range of addresses. The constructor fills the choices from the
 * context, preselecting the address range from the current reader or the reader list, and closes
 * the main port. The destructor stops any search and reopens that port. Test runs a blocking
 * detection inside WindowGuard::run. closeEvent defers a close that arrives mid-search until the
 * detector has stopped. The result string is kept as the tag for callers that used exec().
 */
#include "readers/frmCommTest.h"

#include "core/AppContext.h"
#include "core/CenterForm.h"
#include "core/PictureButton.h"
#include "core/ReaderAddress.h"
#include "readers/LineChoices.h"
#include "readers/PortCombo.h"
#include "session/ReaderList.h"
#include "session/ReaderSession.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tikora {

frmCommTest::frmCommTest(ReaderSession& session, QWidget* parent)
    : QDialog(parent), m_session(session), m_detector(session)
{
    AppContext& ctx = session.ctx();
    setObjectName(QStringLiteral("frmCommTest"));
    setWindowTitle(QStringLiteral("Reader Settings"));

    cboPort = new QComboBox(this);
    cboPort->setObjectName(QStringLiteral("cboPort"));
    portcombo::fill(cboPort, ctx, false);
    cboPort->setCurrentIndex(0);

    cboBaudRate = new QComboBox(this);
    cboBaudRate->setObjectName(QStringLiteral("cboBaudRate"));
    cboBaudRate->addItems(DetectListEntries());
    // Entries are indexed by the DetectList values, which test() relies on when it maps the index
    // back.
    cboBaudRate->setCurrentIndex(int(DetectList::High));

    chkProtocolOn = new QCheckBox(QStringLiteral("Address:"), this);
    chkProtocolOn->setObjectName(QStringLiteral("chkProtocolOn"));
    cboRangeFrom = new QComboBox(this);
    cboRangeFrom->setObjectName(QStringLiteral("cboRangeFrom"));
    cboRangeTo = new QComboBox(this);
    cboRangeTo->setObjectName(QStringLiteral("cboRangeTo"));
    for (QComboBox* range : {cboRangeFrom, cboRangeTo}) {
        // The list is indexed by address, so an index is used directly as a reader address.
        range->addItems(linechoice::addressTexts());
        range->setCurrentIndex(0);
        // The range boxes stay disabled until the address checkbox is ticked, through the toggled
        // handler.
        range->setEnabled(false);
    }
    connect(chkProtocolOn, &QCheckBox::toggled, this, [this](bool on) {
        cboRangeFrom->setEnabled(on);
        cboRangeTo->setEnabled(on);
    });
    // Readers on an RS485 line answer only to their address: offer the
    // addresses of the current reader or of the reader list.
    if (ctx.CommSettings.Interface == RS485) {
        QList<int> addresses;
        if (isReaderAddress(ctx.CurrentReader.Address)) {
            // A valid current reader address narrows the range to that one address.
            addresses << ctx.CurrentReader.Address;
        } else {
            if (const auto list = GetRecordset(ctx)) {
                for (const qint16 address : list->addresses())
                    addresses << address;
            }
        }
        if (!addresses.isEmpty()) {
            // The range covers the list from its lowest address to its highest. For addresses 3, 7
            // and 5, the range is 3 to 7.
            cboRangeFrom->setCurrentIndex(*std::min_element(addresses.begin(), addresses.end()));
            cboRangeTo->setCurrentIndex(*std::max_element(addresses.begin(), addresses.end()));
        }
        // Checking the box fires toggled, which enables both range boxes.
        chkProtocolOn->setChecked(true);
    }

    lblProbe = new QLabel(this);
    lblProbe->setObjectName(QStringLiteral("lblProbe"));
    lblProbe->setTextFormat(Qt::PlainText);
    // Sized for a long probe line up front, so the window does not resize as probe texts change.
    lblProbe->setMinimumWidth(lblProbe->fontMetrics().horizontalAdvance(
        QStringLiteral("Trying Com16  (/dev/ttyUSB0): 19200,e,7,1, address 126")));
    // The detector reports each probe before trying it, and the label shows it.
    m_detector.beforeProbe = [this](const QString& probe) { lblProbe->setText(probe); };

    cmdTest =
        PictureButton(this, QStringLiteral("cmdTest"), QStringLiteral("test.png"), QStringLiteral("&Test"));
    cmdCancel = PictureButton(this, QStringLiteral("cmdCancel"), QStringLiteral("stop.png"),
                              QStringLiteral("C&ancel"));
    cmdClose =
        PictureButton(this, QStringLiteral("cmdClose"), QStringLiteral("exit.png"), QStringLiteral("&Close"));
    connect(cmdTest, &QPushButton::clicked, this, &frmCommTest::test);
    connect(cmdCancel, &QPushButton::clicked, this, &frmCommTest::cancel);
    connect(cmdClose, &QPushButton::clicked, this, &frmCommTest::closeWindow);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Port:"), this), 0, 0);
    grid->addWidget(cboPort, 0, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Baud Rate:"), this), 1, 0);
    grid->addWidget(cboBaudRate, 1, 1, 1, 3);
    grid->addWidget(chkProtocolOn, 2, 0);
    grid->addWidget(cboRangeFrom, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("to"), this), 2, 2);
    grid->addWidget(cboRangeTo, 2, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdTest);
    buttons->addWidget(cmdCancel);
    buttons->addWidget(cmdClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(lblProbe);
    layout->addLayout(buttons);

    // Cancel is only usable while a search runs; test() toggles it.
    cmdCancel->setEnabled(false);
    // The window borrows the line: the main port stays closed while it is loaded.
    m_mainPortWasOpen = session.portOpen();
    if (m_mainPortWasOpen)
        session.ClosePort();
}

frmCommTest::~frmCommTest()
{
    // The detector is stopped before the port is handed back.
    m_detector.stop();
    if (m_mainPortWasOpen)
        m_session.OpenPort();
}

frmCommTest* frmCommTest::open(ReaderSession& session, QWidget* parent)
{
    auto* window = new frmCommTest(session, parent);
    // The modeless window deletes itself when closed, so open() callers must not keep the pointer
    // past that.
    window->setAttribute(Qt::WA_DeleteOnClose);
    // A top-level window even though it has a parent.
    window->setWindowFlag(Qt::Window);
    window->show();
    return window;
}

void frmCommTest::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Centred on the first show only, so a window shown again after hiding stays where the
    // operator left it.
    if (!m_centred) {
        m_centred = true;
        CenterForm(this);
    }
}

void frmCommTest::test()
{
    m_guard.run([this] {
        // Cleared first, so a failed or cancelled search leaves an empty tag.
        m_tag.clear();
        cmdTest->setEnabled(false);
        cmdCancel->setEnabled(true);

        DetectRequest request;
        request.port = portcombo::selectedPort(cboPort);
        request.portLabel = portcombo::selectedLabel(cboPort);
        request.list =
            cboBaudRate->currentIndex() == int(DetectList::Low) ? DetectList::Low : DetectList::High;
        request.addressed = chkProtocolOn->isChecked();
        request.rangeFrom = cboRangeFrom->currentIndex();
        request.rangeTo = cboRangeTo->currentIndex();
        // With no port chosen, the search uses port 1.
        if (request.port == 0)
            request.port = 1;
        // Blocks until a reader answers, the list is exhausted, or stop() is called.
        m_outcome = m_detector.run(request);
        m_tag = m_outcome.result;
        // The label held the last probe; it is cleared once the search ends.
        lblProbe->clear();

        cmdCancel->setEnabled(false);
        cmdTest->setEnabled(true);
    });
    // A window closed during the search has closed by now; a found reader hides it.
    if (isVisible() && m_outcome.found())
        hide();
}

void frmCommTest::cancel()
{
    // The search returns after its current probe.
    m_detector.stop();
}

void frmCommTest::closeWindow()
{
    m_detector.stop();
    // Hiding rather than closing keeps the window's result and settings readable to its owner.
    hide();
}

void frmCommTest::reject()
{
    // Escape: like Close.
    closeWindow();
}

void frmCommTest::closeEvent(QCloseEvent* event)
{
    // The search returns after its current probe; the window closes then.
    if (m_guard.putOff(event, [this] { m_detector.stop(); }))
        return;
    QDialog::closeEvent(event);
}

} // namespace tikora
