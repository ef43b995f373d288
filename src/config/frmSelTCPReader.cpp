/*
 * A dialog that lists the network readers of the "Internet Reader" table as "IP-Name" entries
 * behind a blank first entry meaning none. Connect copies the selection into CurrentNetReader,
 * starts the connection through ctx.net and polls NetConnected with Timer1; once connected it
 * emits statusBarChanged and accepts. Save stores the chosen IP as the default, and Clear empties
 * CurrentNetReader. selectModal runs it modally and forwards its two signals; open shows it
 * modeless and deletes it when closed.
 */
#include "config/frmSelTCPReader.h"

#include "core/AppContext.h"
#include "core/CenterForm.h"
#include "core/PictureButton.h"
#include "core/ReaderTables.h"
#include "core/Settings.h"
#include "link/NetLink.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QVBoxLayout>

namespace tikora {

frmSelTCPReader::frmSelTCPReader(AppContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("frmSelTCPReader"));
    setWindowTitle(QStringLiteral("Select Reader"));
    // The Window flag makes it a top-level window even when given a parent.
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
    cmdConnect->setAutoDefault(false);

    Timer1.setObjectName(QStringLiteral("Timer1"));
    // The timer only runs after connectReader starts it, and each timeout checks the connection
    // once.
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

    // Index 0 is the blank "no reader" entry; takeSelection refuses it and ipOfEntry-based
    // searches skip it.
    cboReaderLst->addItem(QStringLiteral(" "));
    QSqlQuery query(ctx.SettingsDb.db());
    if (query.exec(QStringLiteral("SELECT \"IP Address\", \"Name\" FROM \"Internet Reader\""))) {
        // Each entry is the IP, a dash and the name; ipOfEntry cuts at the first dash, so a name
        // may itself contain dashes.
        while (query.next())
            cboReaderLst->addItem(query.value(0).toString() + QLatin1Char('-') + query.value(1).toString());
    }
    HighlightSelectedReader();
}

frmSelTCPReader::~frmSelTCPReader() = default;

void frmSelTCPReader::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Centred only on the first show, so a window the operator moved stays where it is when shown
    // again.
    if (!m_centred) {
        m_centred = true;
        CenterForm(this);
    }
}

void frmSelTCPReader::selectModal(AppContext& ctx, QWidget* parent,
                                  const std::function<void()>& statusChanged,
                                  const std::function<void(const QString&)>& statusText)
{
    // The window lives on the stack; exec blocks until accept or reject, and the forwarded
    // connections end with it.
    frmSelTCPReader window(ctx, parent);
    window.setWindowModality(Qt::ApplicationModal);
    if (statusChanged)
        connect(&window, &frmSelTCPReader::statusBarChanged, &window, statusChanged);
    if (statusText)
        connect(&window, &frmSelTCPReader::statusTextChanged, &window, statusText);
    window.exec();
}

frmSelTCPReader* frmSelTCPReader::open(AppContext& ctx, QWidget* parent)
{
    auto* window = new frmSelTCPReader(ctx, parent);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    return window;
}

QString frmSelTCPReader::ipOfEntry(const QString& entry)
{
    const int dash = entry.indexOf(QLatin1Char('-'));
    // An entry without a dash is taken whole as the IP.
    return dash < 0 ? entry : entry.left(dash);
}

void frmSelTCPReader::HighlightSelectedReader()
{
    const QString current = m_ctx.CurrentNetReader.IPAddress;
    if (current.isEmpty())
        return;
    // The search starts at 1 to skip the blank entry; the first match wins, and no match leaves
    // the selection as it was.
    for (int i = 1; i < cboReaderLst->count(); ++i) {
        if (ipOfEntry(cboReaderLst->itemText(i)) == current) {
            cboReaderLst->setCurrentIndex(i);
            return;
        }
    }
}

bool frmSelTCPReader::takeSelection()
{
    if (cboReaderLst->currentIndex() <= 0) {
        m_ctx.op.inform(QStringLiteral("No reader selected!"), Icon::Warning);
        return false;
    }
    const QString ip = ipOfEntry(cboReaderLst->currentText());
    m_ctx.CurrentNetReader.IPAddress = ip;
    LoadNetReader(m_ctx, ip);
    return true;
}

void frmSelTCPReader::save()
{
    if (!takeSelection())
        return;
    // The default is written under the Reader key as "DefaultIAddr", then the status bar is told
    // to refresh.
    PutSetting(m_ctx, setting::Reader, QStringLiteral("DefaultIAddr"), m_ctx.CurrentNetReader.IPAddress);
    emit statusBarChanged();
}

void frmSelTCPReader::connectReader()
{
    if (!takeSelection())
        return;
    emit statusTextChanged(QStringLiteral("Connecting to: ") + m_ctx.CurrentNetReader.IPAddress);
    // The status text is sent before this check, so it shows even when no network link exists;
    // then the timer is not started.
    if (!m_ctx.net) {
        m_ctx.op.showError(QString(), QStringLiteral("The network link is not available."));
        return;
    }
    m_ctx.net->Connect();
    Timer1.start();
    cmdConnect->setEnabled(false);
}

void frmSelTCPReader::tick()
{
    // Each tick before the link reports connected does nothing, and the timer keeps running.
    if (!m_ctx.NetConnected)
        return;
    Timer1.stop();
    emit statusBarChanged();
    accept();
}

void frmSelTCPReader::clear()
{
    cboReaderLst->setCurrentIndex(0);
    // Clearing changes only the current reader, not the stored default.
    m_ctx.CurrentNetReader.Name.clear();
    m_ctx.CurrentNetReader.IPAddress.clear();
    emit statusBarChanged();
}

} // namespace tikora
