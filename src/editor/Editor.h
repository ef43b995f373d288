#pragma once

#include "core/Operator.h"
#include "editor/TextFile.h"

#include <QString>

namespace tikora {

class AppContext;

// What the editor remembers while the program runs, across its windows.
struct EditorState
{
    bool EditorChanged = false; // the text changed since it was loaded, saved or made new
    QString FindText;           // the text last searched for
    int FindMatchCase = 0;      // 1: upper and lower case differ
    int FindDirection = 1;      // 1 down (towards the end), 0 up
    bool FindTextChanged = false;
    int LastFindStart = -1; // the caret after the last search; -1 before any in this document
};

// The document's text box as the editor operations see it. Line ends in the
// text are "\n"; positions count characters from 0.
class EditorView
{
  public:
    virtual ~EditorView() = default;
    virtual QString text() const = 0;
    // Replaces the whole document; the caret goes to its start.
    virtual void setText(const QString& text) = 0;
    // The caret: the start of the selection when there is one.
    virtual int caretPosition() const = 0;
    virtual QString selectedText() const = 0;
    virtual void select(int start, int length) = 0;
    virtual void setCaption(const QString& caption) = 0;
    // A document too large to edit is shown read-only.
    virtual void setReadOnly(bool readOnly) = 0;
};

// Where `what` occurs next from the caret, or -1. Down: at or after the caret,
// or after it when `repeat` (the caret is still on the last match). Up: the
// nearest occurrence starting before the caret.
int findInText(const QString& text, const QString& what, int caret, bool repeat, bool down, bool matchCase);

// The editor's operations on one document: new, open, save, the unsaved-change
// question, find. The window binds them to its menus and its text box.
class Editor final
{
    Q_DISABLE_COPY_MOVE(Editor)
  public:
    Editor(AppContext& ctx, EditorState& state, EditorView& view);

    static QString captionPrefix() { return QStringLiteral("Tikora Text Editor - "); }
    // Poll files first: they are what the editor is mostly opened on.
    static QString fileFilter();
    // Where Open and Save As start: the folder of the poll files (the data
    // folder unless the main window names another).
    void setDocumentFolder(const QString& folder) { m_folder = folder; }
    QString documentFolder() const;

    // The window opened: an untitled document, nothing changed, searches go down.
    void windowOpened();
    // Every change of the text, as the text box reports it.
    void textEdited();

    void EditorNew();
    void EditorOpen();
    // Opens `path` (the day's poll file, say) after the unsaved-change question.
    bool openFile(const QString& path);
    bool EditorReadFile(const QString& path);
    void EditorSave();
    bool EditorSaveAs();
    bool EditorWriteFile(const QString& path);
    Button EditorAskSave();
    // Closing the window: false when the operator keeps it open.
    bool canClose();
    void EditorFindNext();

    const EditorState& state() const { return m_state; }
    // The caption without the marks for read-only and unsaved changes.
    QString caption() const { return m_caption; }
    // A file larger than the editor edits, shown read-only: nothing to save.
    bool readOnly() const { return m_readOnly; }
    // The document's file as it is named on disk; empty for Untitled.
    QString path() const { return m_path; }
    const TextFormat& format() const { return m_format; }

  private:
    void newDocument();
    void setCaption(const QString& caption);
    void showCaption();
    void setReadOnly(bool readOnly);
    void replaceText(const QString& text);
    QString chooseSavePath(const QString& proposed);
    bool isDocumentFile(const QString& path) const;

    AppContext& m_ctx;
    EditorState& m_state;
    EditorView& m_view;
    QString m_caption;
    QString m_path;
    QString m_folder;
    bool m_readOnly = false;
    TextFormat m_format;
    FileStamp m_stamp; // the file as last read or written
};

} // namespace tikora
