/*
 * Lists network readers in a combo box whose blank first entry means no choice, and turns an
 * entry's IP address into the session's network reader. Save stores the choice and leaves the
 * window open; Connect chooses it for now, starts ReaderSession::Connect and then lets Timer1 poll
 * AppContext::NetConnected. On the first tick that finds the link up, the timer stops,
 * statusBarChanged is emitted and the dialog accepts. Clear resets the combo to the blank entry
 * and drops the session's network reader.
 */
#include "readers/frmSelTCPReader.h"

#include "core/AppContext.h"
#include "core/CenterForm.h"
#include "core/PictureButton.h"
#include "readers/ReaderDirectory.h"
#include "session/ReaderSession.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tikora {

frmSelTCPReader::frmSelTCPReader(ReaderSession& session, QWidget* parent)
    : QDialog(parent), m_session(session), m_ctx(session.ctx())
{
    const AppContext& ctx = m_ctx;
    setObjectName(QStringLiteral("frmSelTCPReader"));
    setWindowTitle(QStringLiteral("Select Reader"));
    setWindowFlag(Qt::Window);

    auto* label = new QLabel(QStringLiteral("Select Reader to connect to from the list below:"), this);
    cboReaderLst = new QComboBox(this);
    cboReaderLst->setObjectName(QStringLiteral("cboReaderLst"));
    cmdConnect = new QPushButton(QStringLiteral("&Connect"), this);
    cmdConnect->setObjectName(QStringLiteral("cmdConnect"));
    cmdConnect->setToolTip(QStringLiteral("Select and Connect to reader"));
    cmdClear = PictureButton(this, QStringLiteral("cmdClear"), QStringLiteral("clear.png"),
                             QStringLiteral("C&lear"));
    cmdSave =
        PictureButton(this, QStringLiteral("cmdSave"), QStringLiteral("save.png"), QStringLiteral("&Save"));
    cmdCancel = PictureButton(this, QStringLiteral("cmdCancel"), QStringLiteral("close.png"),
                              QStringLiteral("C&ancel"));
    // Keeps Connect from becoming the default button when it takes focus, so Enter alone does not
    // start a connection.
    cmdConnect->setAutoDefault(false);

    Timer1.setObjectName(QStringLiteral("Timer1"));
    // Each tick checks the link once, at the interval taken from the shared timing settings.
    Timer1.setInterval(ctx.timing.connectTimerMs);
    connect(&Timer1, &QTimer::timeout, this, &frmSelTCPReader::tick);
    connect(cmdConnect, &QPushButton::clicked, this, &frmSelTCPReader::connectReader);
    connect(cmdClear, &QPushButton::clicked, this, &frmSelTCPReader::clear);
    connect(cmdSave, &QPushButton::clicked, this, &frmSelTCPReader::save);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* row = new QHBoxLayout;
    row->addWidget(cboReaderLst, 1);
    row->addWidget(cmdConnect);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdClear);
    buttons->addWidget(cmdSave);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addLayout(row);
    layout->addLayout(buttons);

    // Index 0 is the blank entry: selectionMade treats it as no choice and HighlightSelectedReader
    // starts its search at 1.
    cboReaderLst->addItem(QStringLiteral(" "));
    cboReaderLst->addItems(ReaderDirectory(m_ctx).netReaderEntries());
    HighlightSelectedReader();
}

frmSelTCPReader::~frmSelTCPReader() = default;

void frmSelTCPReader::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_centred) {
        m_centred = true;
        CenterForm(this);
    }
}

void frmSelTCPReader::selectModal(ReaderSession& session, QWidget* parent,
                                  const std::function<void()>& statusChanged,
                                  const std::function<void(const QString&)>& statusText)
{
    frmSelTCPReader window(session, parent);
    window.setWindowModality(Qt::ApplicationModal);
    if (statusChanged)
        connect(&window, &frmSelTCPReader::statusBarChanged, &window, statusChanged);
    if (statusText)
        connect(&window, &frmSelTCPReader::statusTextChanged, &window, statusText);
    window.exec();
}

frmSelTCPReader* frmSelTCPReader::open(ReaderSession& session, QWidget* parent)
{
    auto* window = new frmSelTCPReader(session, parent);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    return window;
}

QString frmSelTCPReader::ipOfEntry(const QString& entry)
{
    return ReaderDirectory::ipOfEntry(entry);
}

void frmSelTCPReader::HighlightSelectedReader()
{
    const QString current = m_ctx.CurrentNetReader.IPAddress;
    // No network reader in the session: the blank entry stays current.
    if (current.isEmpty())
        return;
    for (int i = 1; i < cboReaderLst->count(); ++i) {
        if (ipOfEntry(cboReaderLst->itemText(i)) == current) {
            cboReaderLst->setCurrentIndex(i);
            return;
        }
    }
}

bool frmSelTCPReader::selectionMade()
{
    // currentIndex() is -1 on an empty combo, which also counts as no choice.
    if (cboReaderLst->currentIndex() <= 0) {
        m_ctx.op.inform(QStringLiteral("No reader selected!"), Icon::Warning);
        return false;
    }
    return true;
}

void frmSelTCPReader::save()
{
    if (!selectionMade())
        return;
    // true asks the session to store the reader; the window stays open for Connect or Cancel.
    m_session.chooseNetReader(ipOfEntry(cboReaderLst->currentText()), true);
    emit statusBarChanged();
}

void frmSelTCPReader::connectReader()
{
    if (!selectionMade())
        return;
    // false chooses the reader without storing it; the status text is read back from
    // CurrentNetReader, so it shows the address the session took.
    m_session.chooseNetReader(ipOfEntry(cboReaderLst->currentText()), false);
    emit statusTextChanged(QStringLiteral("Connecting to: ") + m_ctx.CurrentNetReader.IPAddress);
    m_session.Connect();
    // Disabling Connect while the timer runs keeps a second click from starting another
    // connection.
    Timer1.start();
    cmdConnect->setEnabled(false);
}

void frmSelTCPReader::tick()
{
    // Not connected yet: the timer keeps running and the next tick checks again.
    if (!m_ctx.NetConnected)
        return;
    // Stopped before accepting so no tick fires after the window has closed.
    Timer1.stop();
    emit statusBarChanged();
    accept();
}

void frmSelTCPReader::clear()
{
    // Unlike Connect, Clear leaves the window open and emits statusBarChanged even when nothing
    // was chosen.
    cboReaderLst->setCurrentIndex(0);
    m_session.clearNetReader();
    emit statusBarChanged();
}

} // namespace tikora
