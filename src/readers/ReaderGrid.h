#pragma once

#include "readers/ReaderDirectory.h"

#include <QSet>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTableView>
#include <functional>

namespace tikora {

class AppContext;

// The editor of a masked column: a password box that starts empty; what is
// typed becomes the new value, an empty box keeps the old one.
class PasswordDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PasswordDelegate)
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
};

// An editable grid bound to one table of the settings database (TDBGrid1 on
// Data1): rows are added with Insert (or the context menu), deleted with
// Delete, edited in place; Tab moves from cell to cell and wraps to the next
// row. A row is saved when the operator leaves it and when the grid loses
// focus; a row left blank is dropped, never saved; a row the database refuses
// is not saved and `refusedText` is shown (the focus-loss save stays quiet).
class ReaderGrid final : public QTableView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReaderGrid)
  public:
    ReaderGrid(AppContext& ctx, ReaderDirectory::Table table, QStringList refusedLines,
               QWidget* parent = nullptr);

    ReaderTableModel* tableModel() const { return m_model; }

    // Saves the pending edits. `quiet`: a refusal shows nothing (the edits
    // stay pending); otherwise it shows the refused-row box and drops them.
    bool save(bool quiet = false);
    // Adds an empty row at the end and starts editing it.
    void addRow();
    // Deletes a row after the guard agreed; saves at once.
    bool deleteRow(int row);
    // Asked before a row is deleted; false cancels the deletion.
    std::function<bool(const QSqlRecord& row)> deleteGuard;

    // Header sorting: the fields that may be sorted by (names of the table's
    // own columns, never typed text). Empty: no sorting.
    void setSortableFields(const QSet<QString>& fields);
    // Re-reads the rows ordered by `field`; false for a field not allowed.
    bool sortByField(const QString& field);

    QString refusedText() const { return m_refusedLines.join(QStringLiteral("\r\n")); }

    // Sizes the columns to their contents, never narrower than what is
    // usually typed there (a password column only as wide as its mask), and
    // the grid to its columns.
    void fitColumns();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void onFocusChanged(QWidget* old, QWidget* now);
    bool isBlank(int row) const;
    // Reverts the rows that are new or edited and blank; true when there were any.
    bool dropBlankRows(bool dryRun = false);
    void leaveRow(int row);
    bool owns(const QWidget* widget) const;

    AppContext& m_ctx;
    ReaderTableModel* m_model = nullptr;
    QStringList m_refusedLines;
    QSet<QString> m_sortable;
    bool m_saving = false;
};

// Makes a grid wide enough to show all its columns (sized to their contents
// first with `sizeColumns`) and high enough for `lines` rows.
void fitGridToColumns(QTableView* grid, int lines, bool sizeColumns = true);

} // namespace tikora
