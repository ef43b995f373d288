/*
 * Edits one table of the reader directory in a grid. PasswordDelegate edits the masked column.
 * ReaderGrid takes its model from ReaderDirectory::editableModel and keeps every edit pending
 * until a save. A save happens when the operator leaves a row (queued after the row change), when
 * focus leaves the grid, before a row is added or a sort, and at once after a deletion. Rows that
 * are new or edited but blank are reverted instead of saved. m_saving makes a save started inside
 * another save return at once.
 */
#include "readers/ReaderGrid.h"

#include "core/AppContext.h"
#include "core/ReaderText.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSqlError>
#include <QSqlRecord>
#include <QStyle>

namespace tikora {

QWidget* PasswordDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const
{
    Q_UNUSED(option)
    Q_UNUSED(index)
    auto* editor = new QLineEdit(parent);
    // Typed characters are hidden, so the box never shows the password in clear.
    editor->setEchoMode(QLineEdit::Password);
    // The same 50-character limit the directory sets for a password.
    editor->setMaxLength(50);
    return editor;
}

// The box always starts empty, so the stored password never reaches the editor, not even masked.
void PasswordDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    Q_UNUSED(index)
    static_cast<QLineEdit*>(editor)->clear();
}

void PasswordDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                    const QModelIndex& index) const
{
    const QString typed = static_cast<QLineEdit*>(editor)->text();
    // An empty box writes nothing, so the cell keeps its stored password and is not marked edited.
    if (!typed.isEmpty())
        model->setData(index, typed, Qt::EditRole);
}

ReaderGrid::ReaderGrid(AppContext& ctx, ReaderDirectory::Table table, QStringList refusedLines,
                       QWidget* parent)
    : QTableView(parent), m_ctx(ctx), m_refusedLines(std::move(refusedLines))
{
    setObjectName(QStringLiteral("TDBGrid1"));
    m_model = ReaderDirectory(ctx).editableModel(table, this);
    setModel(m_model);
    // Values that ReaderTableModel::setData refuses reach the operator as an information box.
    connect(m_model, &ReaderTableModel::valueRefused, this,
            [this](const QString& text) { m_ctx.op.inform(text, Icon::Information); });
    // Each masked column gets its own delegate, owned by the grid.
    for (int column = 0; column < m_model->columnCount(); ++column) {
        if (m_model->isMasked(column))
            setItemDelegateForColumn(column, new PasswordDelegate(this));
    }
    setTabKeyNavigation(true);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // Typing, F2 or a double click edits a cell; arriving in one does not.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    // Headers stay unclickable until setSortableFields names at least one field.
    horizontalHeader()->setSectionsClickable(false);
    fitColumns();
    // Every reload, such as the select in sortByField, refits the columns to the new contents.
    connect(m_model, &QSqlTableModel::modelReset, this, &ReaderGrid::fitColumns);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int section) { sortByField(m_model->record().fieldName(section)); });
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& now, const QModelIndex& before) {
                // Only the row left behind is saved: arriving on a new row
                // must not save it while it is still blank.
                if (!before.isValid() || now.row() == before.row() || !m_model->isDirty(before))
                    return;
                // The row number is captured by value: by the time the queued call runs, the
                // current row has already moved on.
                const int left = before.row();
                QMetaObject::invokeMethod(
                    this, [this, left] { leaveRow(left); }, Qt::QueuedConnection);
            });
    // Application-wide focus changes, filtered in onFocusChanged to focus leaving this grid or its
    // cell editors.
    connect(qApp, &QApplication::focusChanged, this, &ReaderGrid::onFocusChanged);
}

void ReaderGrid::fitColumns()
{
    const QFontMetrics metrics(font());
    // A margin of two average characters plus the focus frame's margin on each side.
    const int padding =
        2 * metrics.averageCharWidth() + 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin);
    // Measured unstretched: the last column's stretch is room the grid has,
    // not room it needs (counted in, the grid would widen on every reload).
    horizontalHeader()->setStretchLastSection(false);
    resizeColumnsToContents();
    for (int column = 0; column < m_model->columnCount(); ++column) {
        // Room for what is usually typed there, whatever the rows hold now;
        // a password is never wider than its mask.
        const QString field = m_model->record().fieldName(column);
        // Twelve wide letters for an ordinary text column. A field named exactly "Address" needs
        // four digits. Any other field containing "Address", such as "IP Address", needs room for
        // a full IPv4 address with a port.
        QString typical = QString(12, QLatin1Char('M'));
        if (m_model->isMasked(column))
            typical = ReaderTableModel::Mask;
        else if (field.contains(QLatin1String("Address"), Qt::CaseInsensitive))
            typical = field == QLatin1String("Address") ? QStringLiteral("0000")
                                                        : QStringLiteral("255.255.255.255:65535");
        const int wanted = metrics.horizontalAdvance(typical) + padding;
        // This only widens. A column whose contents are wider than its typical text keeps its
        // measured width.
        if (columnWidth(column) < wanted)
            setColumnWidth(column, wanted);
    }
    // Columns are already sized here, so fitGridToColumns must not resize them to contents again.
    fitGridToColumns(this, 4, false);
}

void fitGridToColumns(QTableView* grid, int lines, bool sizeColumns)
{
    if (sizeColumns)
        grid->resizeColumnsToContents();
    // Both frame edges plus a vertical scroll bar are counted, so the columns fit even when rows
    // overflow.
    int width = 2 * grid->frameWidth() + grid->verticalScrollBar()->sizeHint().width();
    if (grid->verticalHeader()->isVisible())
        width += grid->verticalHeader()->sizeHint().width();
    for (int column = 0; column < grid->model()->columnCount(); ++column) {
        if (!grid->isColumnHidden(column))
            width += grid->columnWidth(column);
    }
    // Only minimum sizes are set. The grid may still grow, and the re-enabled stretch gives the
    // extra width to the last column.
    grid->setMinimumWidth(width);
    grid->setMinimumHeight(2 * grid->frameWidth() + grid->horizontalHeader()->sizeHint().height() +
                           lines * grid->verticalHeader()->defaultSectionSize());
    grid->horizontalHeader()->setStretchLastSection(true);
}

bool ReaderGrid::owns(const QWidget* widget) const
{
    // True for the grid itself and for any descendant, such as an open cell editor. A null widget
    // is never owned.
    return widget && (widget == this || isAncestorOf(widget));
}

void ReaderGrid::onFocusChanged(QWidget* old, QWidget* now)
{
    // Focus moving between the grid and its own editors saves nothing. Only focus leaving for
    // another widget does, and then quietly.
    if (owns(old) && !owns(now) && m_model->isDirty())
        save(true);
}

bool ReaderGrid::isBlank(int row) const
{
    const QSqlRecord values = m_model->record(row);
    for (int field = 0; field < values.count(); ++field) {
        // A NULL field reads as an empty string here, so a freshly inserted row counts as blank.
        if (!values.value(field).toString().isEmpty())
            return false;
    }
    return true;
}

bool ReaderGrid::dropBlankRows(bool dryRun)
{
    bool found = false;
    // Goes from the last row backwards, because reverting an inserted row removes it and would
    // shift the rows still to be visited.
    for (int row = m_model->rowCount() - 1; row >= 0; --row) {
        if (m_model->isDirty(m_model->index(row, 0)) && isBlank(row)) {
            found = true;
            if (!dryRun)
                m_model->revertRow(row);
        }
    }
    return found;
}

void ReaderGrid::leaveRow(int row)
{
    // The row may be gone by the time this queued call runs, so its number is checked against the
    // current row count.
    if (row < m_model->rowCount() && isBlank(row)) {
        m_model->revertRow(row);
        return;
    }
    save(false);
}

bool ReaderGrid::save(bool quiet)
{
    // Returns true with nothing pending, and also for a call made while a save is already running.
    if (m_saving || !m_model->isDirty())
        return true;
    m_saving = true;
    // The cell being edited is part of the row.
    if (QWidget* editor = QApplication::focusWidget();
        state() == EditingState && editor && isAncestorOf(editor))
        commitData(editor);
    // A row still blank is being filled in (the focus went to a menu or a
    // box for a moment): it waits; Save drops it.
    if (quiet && dropBlankRows(true)) {
        m_saving = false;
        return false;
    }
    // Only reached when the save is not quiet or no row is blank.
    dropBlankRows();
    const bool ok = m_model->submitAll();
    // A quiet failure keeps every edit pending and shows nothing. A loud one discards all pending
    // edits, then lists the conditions from refusedText.
    if (!ok && !quiet) {
        m_model->revertAll();
        m_ctx.op.show({QString(), refusedText(), Icon::Critical, Button::Ok});
    }
    m_saving = false;
    return ok;
}

void ReaderGrid::addRow()
{
    // A refused save has already reverted and reported, so no row is added on top of it.
    if (!save(false))
        return;
    const int row = m_model->rowCount();
    if (!m_model->insertRow(row))
        return;

    const QModelIndex first = m_model->index(row, 0);
    setCurrentIndex(first);
    // Opens the editor on the first column of the new row so the operator can type at once.
    edit(first);
}

bool ReaderGrid::deleteRow(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return false;
    // The guard sees the row's record before anything changes and can veto the deletion.
    if (deleteGuard && !deleteGuard(m_model->record(row)))
        return false;
    if (!m_model->removeRow(row))
        return false;
    // submitAll writes every pending change, not just this removal. On failure, all pending
    // changes are reverted and the database's own error text is shown.
    if (!m_model->submitAll()) {
        m_model->revertAll();
        m_ctx.op.show({QString(), m_model->lastError().text(), Icon::Critical, Button::Ok});
        return false;
    }
    return true;
}

void ReaderGrid::setSortableFields(const QSet<QString>& fields)
{
    m_sortable = fields;
    // An empty set turns header clicks off again.
    horizontalHeader()->setSectionsClickable(!fields.isEmpty());
}

bool ReaderGrid::sortByField(const QString& field)
{
    // Only whitelisted field names reach setSort, never text taken from a cell.
    if (!m_sortable.contains(field))
        return false;
    const int column = m_model->record().indexOf(field);
    if (column < 0)
        return false;
    // Pending edits are saved first, because select re-reads the table.
    save(false);
    m_model->setSort(column, Qt::AscendingOrder);
    return m_model->select();
}

void ReaderGrid::keyPressEvent(QKeyEvent* event)
{
    // During editing, Delete and Insert go to the cell editor as ordinary keys.
    if (state() != EditingState) {
        if (event->key() == Qt::Key_Delete) {
            // With no current cell the row is -1, which deleteRow refuses.
            deleteRow(currentIndex().row());
            return;
        }
        if (event->key() == Qt::Key_Insert) {
            addRow();
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

void ReaderGrid::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    menu.addAction(tr("Add Row"), this, &ReaderGrid::addRow);
    // The row under the pointer, or -1 on empty space below the rows, which disables Delete Row.
    const int row = indexAt(event->pos()).row();
    QAction* remove = menu.addAction(tr("Delete Row"), this, [this, row] { deleteRow(row); });
    remove->setEnabled(row >= 0);
    menu.exec(event->globalPos());
}

} // namespace tikora
