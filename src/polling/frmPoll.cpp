#include "polling/frmPoll.h"

#include "attendance/ClockImport.h"
#include "attendance/ProductSettings.h"
#include "core/AppContext.h"
#include "core/CloseWindow.h"
#include "core/CompanionDatabase.h"
#include "polling/PollFile.h"
#include "session/Availability.h"
#include "session/ReaderSession.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tikora {

namespace {

template <class W> W* named(W* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

} // namespace

frmPoll::frmPoll(ReaderSession& session, QWidget* parent) : QWidget(parent), m_ctx(session.ctx())
{
    AppContext& ctx = m_ctx;
    setObjectName(QStringLiteral("frmPoll"));
    setWindowTitle(QStringLiteral("Poll and Purge Data"));
    setWindowFlags(windowFlags() & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    // In the main window: a fixed border, at the top left of the workspace.
    setProperty("mdiFixed", true);
    setProperty("mdiPos", QPoint(0, 0));

    cmdPoll = named(new QPushButton(QStringLiteral("Poll Data"), this), "cmdPoll");
    cmdPollandPurge = named(new QPushButton(QStringLiteral("Poll && Purge Data"), this), "cmdPollandPurge");
    cmdPurge = named(new QPushButton(QStringLiteral("Purge Data"), this), "cmdPurge");
    cmdClose = named(new QPushButton(QStringLiteral("Close"), this), "cmdClose");
    cmdEditFile = named(new QPushButton(QStringLiteral("View Poll &File"), this), "cmdEditFile");
    cmdEditFile->setToolTip(QStringLiteral("Open the poll file in the text editor"));
    SSFrame1 = named(new QGroupBox(QStringLiteral("Reader"), this), "SSFrame1");
    optSelReader = named(new QRadioButton(QStringLiteral("Selected Reader"), SSFrame1), "optSelReader");
    optAllReaders = named(new QRadioButton(QStringLiteral("All Readers"), SSFrame1), "optAllReaders");
    optSelReader->setChecked(true);
    txtTerm = named(new QPlainTextEdit(this), "txtTerm");
    txtTerm->setReadOnly(true);
    txtTerm->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtResponse = named(new QPlainTextEdit(this), "txtResponse");
    lstReaders = named(new QTreeWidget(this), "lstReaders");
    lstReaders->setHeaderLabels({QStringLiteral("Reader"), QStringLiteral("State"), QStringLiteral("Records"),
                                 QStringLiteral("Outcome")});
    lstReaders->setRootIsDecorated(false);
    lstReaders->setUniformRowHeights(true);
    lstReaders->header()->setStretchLastSection(true);
    lstReaders->hide();

    auto* frame = new QVBoxLayout(SSFrame1);
    frame->addWidget(optSelReader);
    frame->addWidget(optAllReaders);
    auto* buttons = new QVBoxLayout;
    for (QWidget* w : {static_cast<QWidget*>(SSFrame1), static_cast<QWidget*>(cmdPoll),
                       static_cast<QWidget*>(cmdPollandPurge), static_cast<QWidget*>(cmdPurge)})
        buttons->addWidget(w);
    buttons->addStretch();
    buttons->addWidget(cmdEditFile);
    buttons->addWidget(cmdClose);
    auto* boxes = new QVBoxLayout;
    boxes->addWidget(lstReaders, 3);
    boxes->addWidget(txtTerm, 3);
    boxes->addWidget(txtResponse, 1);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(boxes, 1);
    layout->addLayout(buttons);
    // Room for a poll record and a screenful of them.
    const QFontMetrics metrics(txtTerm->font());
    txtTerm->setMinimumSize(metrics.horizontalAdvance(QString(64, QLatin1Char('0'))),
                            metrics.lineSpacing() * 16);
    txtResponse->setMinimumHeight(metrics.lineSpacing() * 4);

    m_termSink = std::make_unique<TextEditSink>(txtTerm);
    m_responseSink = std::make_unique<TextEditSink>(txtResponse);
    m_cancel = std::make_unique<frmCancelSend>(ctx, window());
    m_engine = std::make_unique<PollEngine>(session, *m_termSink, *m_responseSink, m_cancel.get());
    m_engine->netObserver = this;

    // Modes without stored records have nothing to purge; all readers are the
    // RS485 chain, the one reader of an RS232 line, or the network readers
    // side by side in STA mode.
    cmdPollandPurge->setEnabled(m_engine->purgeAvailable());
    cmdPurge->setEnabled(m_engine->purgeAvailable());
    optAllReaders->setEnabled(!unavailable(ReaderCommand::PollAllReaders, session.commandState()));

    // The companion database and its product's work week, for the import
    // after a poll.
    if (productOfDataSource(ctx.AppSettings.DataSource) && OpenCompanionDatabase(ctx))
        LoadProductSettings(ctx);

    connect(cmdPoll, &QPushButton::clicked, this, [this] { run(&PollEngine::Poll); });
    connect(cmdPollandPurge, &QPushButton::clicked, this, [this] { run(&PollEngine::PollAndPurge); });
    connect(cmdPurge, &QPushButton::clicked, this, [this] { run(&PollEngine::Purge); });
    connect(cmdClose, &QPushButton::clicked, this, [this] { CloseWindow(this); });
    connect(cmdEditFile, &QPushButton::clicked, this, [this] {
        const QString path = m_engine->PollFilePath.isEmpty()
                                 ? pollFileFolder(m_ctx) + pollFileName(m_ctx.clock.now().date())
                                 : m_engine->PollFilePath;
        emit editFileRequested(path);
    });
}

frmPoll::~frmPoll() = default;

void frmPoll::run(void (PollEngine::*button)())
{
    m_guard.run([this, button] {
        m_engine->allReaders = optAllReaders->isChecked();
        // The poll file is being written: the editor waits for the poll to end.
        for (QPushButton* b : {cmdPoll, cmdPollandPurge, cmdPurge, cmdEditFile})
            b->setProperty("wasEnabled", b->isEnabled());
        for (QPushButton* b : {cmdPoll, cmdPollandPurge, cmdPurge, cmdEditFile})
            b->setEnabled(false);
        ((*m_engine).*button)();
        // What each reader gave and whether it was erased, as the command line says it.
        if (!m_engine->outcomes().isEmpty()) {
            QStringList lines{QStringLiteral("Summary:")};
            for (const ReaderPollOutcome& outcome : m_engine->outcomes())
                lines << outcomeLine(outcome);
            txtResponse->appendPlainText(lines.join(QLatin1Char('\n')));
        }
        if (m_engine->importDue())
            importPollFile();
        for (QPushButton* b : {cmdPoll, cmdPollandPurge, cmdPurge, cmdEditFile})
            b->setEnabled(b->property("wasEnabled").toBool());
    });
}

void frmPoll::readersAsked(const QStringList& names)
{
    lstReaders->clear();
    for (const QString& name : names)
        new QTreeWidgetItem(lstReaders, {name, QStringLiteral("waiting"), QStringLiteral("0"), QString()});
    lstReaders->resizeColumnToContents(0);
    // The list of readers comes first: the records give it room.
    const QFontMetrics metrics(txtTerm->font());
    txtTerm->setMinimumHeight(metrics.lineSpacing() * 6);
    lstReaders->setMinimumHeight(metrics.lineSpacing() * 8);
    lstReaders->show();
}

void frmPoll::readerChanged(int index, const NetworkPoll::ReaderState& state)
{
    QTreeWidgetItem* row = lstReaders->topLevelItem(index);
    if (!row)
        return;
    using Stage = NetworkPoll::ReaderState::Stage;
    static const QStringList stages = {QStringLiteral("waiting"), QStringLiteral("connecting"),
                                       QStringLiteral("polling"), QStringLiteral("done")};
    row->setText(1, stages.value(int(state.stage)));
    row->setText(2, QString::number(state.stage == Stage::Done ? state.outcome.records : state.records));
    if (state.stage == Stage::Done) {
        // The summary line without the reader's name, which the row shows.
        QString outcome = outcomeLine(state.outcome);
        outcome.remove(0, state.outcome.reader.size() + 2);
        row->setText(3, outcome);
        for (int column = 0; column < 4; ++column)
            row->setToolTip(column, outcomeLine(state.outcome));
        row->setText(1, state.outcome.ok() ? QStringLiteral("done") : QStringLiteral("FAILED"));
    }
}

void frmPoll::importPollFile()
{
    const auto product = productOfDataSource(m_ctx.AppSettings.DataSource);
    if (product && m_ctx.DatabaseSettings.AutoImport)
        ImportPollFile(m_ctx, *product, m_engine->PollFilePath);
}

void frmPoll::closeEvent(QCloseEvent* event)
{
    // The exchange runs inside this window's handler: the window closes when
    // it has returned, never under it; the poll is asked to stop.
    if (m_guard.putOff(event, [this] { m_ctx.StopRequested = true; }))
        return;
    m_cancel->hide();
    // The access-control window keeps a Gardo database open; Pelto's closes here.
    if (m_ctx.AppSettings.DataSource == DataSourcePelto && m_ctx.CompanionOpen)
        CloseCompanionDatabase(m_ctx);
    QWidget::closeEvent(event);
}

} // namespace tikora
