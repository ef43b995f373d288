#pragma once

#include "editor/Editor.h"

#include <QHash>
#include <QWidget>
#include <functional>
#include <memory>

class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QPrinter;
class QToolBar;

namespace tikora {

class AppContext;
class frmFind;

// The text editor: one document in a text box, with menus and a toolbar for
// files, the clipboard, find, fonts and print.
class frmEditor final : public QWidget, private EditorView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmEditor)
  public:
    // `state` outlives the window: searches and their options carry over.
    frmEditor(AppContext& ctx, EditorState& state, QWidget* parent = nullptr);
    ~frmEditor() override;

    Editor& editor() { return *m_editor; }

    // A menu item or menu by name (mnuFileNew, mnuOptionsFonts, ...), a
    // toolbar button by its key (New, Open, Save, Copy, Cut, Paste, Find).
    QAction* item(const QString& name) const { return m_items.value(name); }
    QMenu* menu(const QString& name) const { return m_menus.value(name); }
    QAction* toolButton(const QString& key) const { return m_toolButtons.value(key); }

    // Search > Find: the find window, modal over the editor.
    frmFind* showFind();
    // Search > Find Next.
    void findNext();
    // File > Print...
    void print();
    // The printer dialog: true when the operator chose to print. Tests set a
    // PDF file here.
    std::function<bool(QPrinter&)> choosePrinter;

    QMenuBar* menuBar = nullptr;
    QToolBar* Toolbar1 = nullptr;
    QPlainTextEdit* txtNote = nullptr;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void buildMenus();
    void buildToolBar();
    QAction* addItem(QMenu* menu, const char* name, const QString& caption, std::function<void()> command);
    void setFontFamily(const QString& family);
    void setFontSize(int points);

    // EditorView
    QString text() const override;
    void setText(const QString& text) override;
    int caretPosition() const override;
    QString selectedText() const override;
    void select(int start, int length) override;
    void setCaption(const QString& caption) override;
    void setReadOnly(bool readOnly) override;

    AppContext& m_ctx;
    EditorState& m_state;
    std::unique_ptr<Editor> m_editor;
    QHash<QString, QAction*> m_items;
    QHash<QString, QMenu*> m_menus;
    QHash<QString, QAction*> m_toolButtons;
};

// Prints `text` on `printer` as the editor does: "Page - N" at the top left of
// each page, the lines (pieces of at most 105 characters, 30 a page) from 1000
// twips down and 500 twips in. False with `error` when the printer fails.
bool printText(QPrinter& printer, const QString& text, QString* error);

} // namespace tikora
