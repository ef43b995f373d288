/*
 * Shows the RS485 reader directory in a single-row-select table and turns the chosen row into the
 * session's current reader. Select and Default both go through select(), which hands the row's
 * Address and ID to ReaderSession::selectReader; Default also asks it to store the choice. Clear
 * drops the session's selection. statusBarChanged is emitted only when the current address
 * actually changes or is cleared, so the main window can refresh its status bar. selectModal runs
 * a stack window with exec(); open() makes a heap window that deletes itself on close.
 */
#include "readers/frmSelReader.h"

#include "core/AppContext.h"
#include "core/CenterForm.h"
#include "core/PictureButton.h"
#include "readers/ReaderDirectory.h"
#include "readers/ReaderGrid.h"
#include "session/ReaderSession.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTableView>
#include <QVBoxLayout>

namespace tikora {

frmSelReader::frmSelReader(ReaderSession& session, QWidget* parent)
    : QDialog(parent), m_session(session), m_ctx(session.ctx())
{
    setObjectName(QStringLiteral("frmSelReader"));
    setWindowTitle(QStringLiteral("Select Reader"));
    setWindowFlag(Qt::Window);

    // The model is parented to this window, so it is destroyed with it.
    m_model = ReaderDirectory(m_ctx).selectionModel(this);

    TDBGrid1 = new QTableView(this);
    TDBGrid1->setObjectName(QStringLiteral("TDBGrid1"));
    TDBGrid1->setModel(m_model);
    TDBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    TDBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    TDBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TDBGrid1->horizontalHeader()->setStretchLastSection(true);

    cmdClear = PictureButton(this, QStringLiteral("cmdClear"), QStringLiteral("clear.png"),
                             QStringLiteral("C&lear"));
    cmdSelReader1 = PictureButton(this, QStringLiteral("cmdSelReader1"), QStringLiteral("default.png"),
                                  QStringLiteral("&Default"));
    cmdSelReader0 = PictureButton(this, QStringLiteral("cmdSelReader0"), QStringLiteral("select.png"),
                                  QStringLiteral("&Select"));
    cmdCancel = PictureButton(this, QStringLiteral("cmdCancel"), QStringLiteral("close.png"),
                              QStringLiteral("&Cancel"));
    connect(cmdClear, &QPushButton::clicked, this, &frmSelReader::clear);
    // Only Default passes 1, which selectReader receives as true to store the default address;
    // Select and activation pass 0.
    connect(cmdSelReader1, &QPushButton::clicked, this, [this] { select(1); });
    connect(cmdSelReader0, &QPushButton::clicked, this, [this] { select(0); });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    // A double click or Enter on a reader selects it (Select, not stored).
    connect(TDBGrid1, &QAbstractItemView::activated, this, [this] { select(0); });
    // Enter anywhere in the dialog presses Select, the choice that is not stored.
    cmdSelReader0->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdClear);
    buttons->addWidget(cmdSelReader1);
    buttons->addWidget(cmdSelReader0);
    buttons->addWidget(cmdCancel);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(TDBGrid1, 1);
    layout->addLayout(buttons);
    fitGridToColumns(TDBGrid1, 6);

    // Marks the current reader before the window shows, so pressing Select at once keeps the same
    // reader.
    HighlightSelectedReader();
}

frmSelReader::~frmSelReader() = default;

void frmSelReader::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Centres only on the first show, so a window the user moved keeps its place if it is shown
    // again.
    if (!m_centred) {
        m_centred = true;
        CenterForm(this);
    }
}

void frmSelReader::selectModal(ReaderSession& session, QWidget* parent,
                               const std::function<void()>& statusChanged)
{
    // The window lives on the stack and exec() blocks until accept or reject; the callback
    // connection uses the window as context and ends with it.
    frmSelReader window(session, parent);
    window.setWindowModality(Qt::ApplicationModal);
    if (statusChanged)
        connect(&window, &frmSelReader::statusBarChanged, &window, statusChanged);
    window.exec();
}

frmSelReader* frmSelReader::open(ReaderSession& session, QWidget* parent)
{
    auto* window = new frmSelReader(session, parent);
    // The returned pointer dangles once the user closes the window, so callers must not keep it.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    return window;
}

void frmSelReader::HighlightSelectedReader()
{
    const qint16 current = m_ctx.CurrentReader.Address;
    // NoReaderChosen means nothing to mark, so the first row is not preselected.
    if (current == NoReaderChosen)
        return;
    const int column = m_model->record().indexOf(QStringLiteral("Address"));
    if (column < 0)
        return;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QVariant address = m_model->data(m_model->index(row, column));
        // Rows with a null Address are skipped, and the first match wins: with two rows at Address
        // 5, only the upper one is marked.
        if (!address.isNull() && address.toInt() == current) {
            const QModelIndex index = m_model->index(row, 0);
            TDBGrid1->setCurrentIndex(index);
            TDBGrid1->selectionModel()->select(index,
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
            return;
        }
    }
}

void frmSelReader::select(int index)
{
    // Single selection means at most one row, so rows.first() is the choice.
    const QModelIndexList rows = TDBGrid1->selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        m_ctx.op.inform(QStringLiteral("No reader selected!"), Icon::Warning);
        return;
    }
    const QSqlRecord row = m_model->record(rows.first().row());
    // With current address 3, choosing the row with Address 3 again emits nothing but still closes
    // the dialog.
    const qint16 before = m_ctx.CurrentReader.Address;
    // A refusal carries its text; the dialog stays open so another row can be picked.
    if (const auto refused = m_session.selectReader(row.value(QStringLiteral("Address")),
                                                    row.value(QStringLiteral("ID")).toString(), index == 1)) {
        m_ctx.op.inform(refused->text, Icon::Warning);
        return;
    }
    if (m_ctx.CurrentReader.Address != before)
        emit statusBarChanged();
    accept();
}

void frmSelReader::clear()
{
    // Without a selected row Clear neither clears the session nor closes the window.
    if (TDBGrid1->selectionModel()->selectedRows().isEmpty())
        return;
    TDBGrid1->clearSelection();
    m_session.clearReaderSelection();
    emit statusBarChanged();
    accept();
}

} // namespace tikora
