/*
 * Carries out the text editor's document operations on an EditorView, with the shared EditorState,
 * and speaks to the operator through m_ctx.op. Opening reads the file, falling back to a read-only
 * view when it is too large to edit. Saving encodes the text in the format the file was read in
 * and writes it atomically. Before that it checks the poll's writer lock and whether the file
 * changed since its stamp was taken. Every path that would drop unsaved text asks EditorAskSave
 * first. Searches go through findInText; the caret after the last search decides whether the next
 * one repeats past the current match.
 */
#include "editor/Editor.h"

#include "core/AppContext.h"
#include "core/SharedFile.h"

#include <QDir>
#include <QFileInfo>

namespace tikora {

namespace {

const QString crlf = QStringLiteral("\r\n");

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

int findInText(const QString& text, const QString& what, int caret, bool repeat, bool down, bool matchCase)
{
    // An empty search never matches; without this check, indexOf would report the caret itself.
    if (what.isEmpty())
        return -1;
    const Qt::CaseSensitivity cs = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    if (down)
        return int(text.indexOf(what, caret + (repeat ? 1 : 0), cs));
    // Starting before the caret excludes the match the caret stands on.
    if (caret < 1)
        return -1;
    // The caret < 1 check matters because a negative start makes lastIndexOf count from the end
    // and wrap. With caret 2 in "abab" the search starts at 1 and finds 0.
    return int(text.lastIndexOf(what, caret - 1, cs));
}

Editor::Editor(AppContext& ctx, EditorState& state, EditorView& view)
    : m_ctx(ctx), m_state(state), m_view(view)
{
}

QString Editor::fileFilter()
{
    return QStringLiteral("Poll Files (*.log);;Text Files (*.txt);;All Files (*)");
}

QString Editor::documentFolder() const
{
    return m_folder.isEmpty() ? m_ctx.DataFolder : m_folder;
}

void Editor::windowOpened()
{
    // Only the direction is reset; the find text and the case setting persist across windows.
    m_state.FindDirection = 1;
    newDocument();
}

void Editor::newDocument()
{
    setReadOnly(false);
    m_path.clear();
    m_format = {};
    m_stamp = {};
    replaceText(QString());
    setCaption(captionPrefix() + QStringLiteral("Untitled"));
}

void Editor::textEdited()
{
    // Only the first edit after a load, save or new document touches the caption.
    if (m_state.EditorChanged)
        return;
    m_state.EditorChanged = true;
    showCaption();
}

void Editor::setCaption(const QString& caption)
{
    m_caption = caption;
    showCaption();
}

void Editor::showCaption()
{
    // m_caption stays unmarked; the read-only and changed marks are added only for display.
    QString shownCaption = m_caption;
    if (m_readOnly)
        shownCaption += QStringLiteral(" (read-only: larger than %1 bytes)").arg(MaxEditorFileBytes);
    if (m_state.EditorChanged)
        shownCaption += QStringLiteral(" *");
    m_view.setCaption(shownCaption);
}

void Editor::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    m_view.setReadOnly(readOnly);
}

void Editor::replaceText(const QString& text)
{
    m_view.setText(text);
    m_state.EditorChanged = false;
    // -1 makes the first search in new text never count as a repeat.
    m_state.LastFindStart = -1;
}

void Editor::EditorNew()
{
    // Cancel stops here; No, or a save that succeeded, goes on.
    if (m_state.EditorChanged && EditorAskSave() == Button::Cancel)
        return;
    newDocument();
}

void Editor::EditorOpen()
{
    if (m_state.EditorChanged && EditorAskSave() == Button::Cancel)
        return;
    const QString path = m_ctx.op.chooseFile(
        {FileRequest::Kind::Open, QStringLiteral("Open"), documentFolder(), fileFilter()});
    if (path.isEmpty())
        return;
    EditorReadFile(path);
}

bool Editor::openFile(const QString& path)
{
    if (m_state.EditorChanged && EditorAskSave() == Button::Cancel)
        return false;
    return EditorReadFile(path);
}

bool Editor::EditorReadFile(const QString& path)
{
    m_ctx.op.setBusy(true);
    // The first read uses readTextFile's default limit; only its TooLarge result leads to the
    // second, larger read.
    LoadedText loaded = readTextFile(path);
    // Too large to edit: shown read-only, so that it can still be read,
    // searched and printed.
    const bool large = loaded.result == LoadedText::Result::TooLarge;
    if (large)
        loaded = readTextFile(path, MaxReadOnlyFileBytes);
    // Every result except Ok clears the busy state itself before telling the operator and
    // returning false.
    switch (loaded.result) {
    case LoadedText::Result::TooLarge:
        m_ctx.op.setBusy(false);
        m_ctx.op.inform(shown(path) + crlf + QStringLiteral("The file is too large to open.") + crlf +
                            QStringLiteral("The editor shows files of up to %1 bytes; this one has %2 bytes.")
                                .arg(MaxReadOnlyFileBytes)
                                .arg(loaded.size),
                        Icon::Warning);
        return false;
    case LoadedText::Result::NotText:
        m_ctx.op.setBusy(false);
        m_ctx.op.inform(shown(path) + crlf +
                            QStringLiteral("is not a text file (it holds NUL characters). ") +
                            QStringLiteral("It was not opened, so that saving cannot damage it."),
                        Icon::Warning);
        return false;
    case LoadedText::Result::ReadError:
        m_ctx.op.setBusy(false);
        m_ctx.op.showError(QStringLiteral("E527-"), shown(path) + crlf + loaded.error);
        return false;
    case LoadedText::Result::Ok:
        break;
    }
    // Read-only follows the first read's verdict, so a file between the two limits opens but
    // cannot be saved.
    setReadOnly(large);
    replaceText(loaded.text);
    m_path = path;
    m_format = loaded.format;
    // The stamp records the file as read, so a later save can tell whether a poll has added to it
    // since.
    m_stamp = stampOf(path);
    setCaption(captionPrefix() + shown(path));
    m_ctx.op.setBusy(false);
    if (loaded.notUtf8) {
        m_ctx.op.inform(
            QStringLiteral("The file is not UTF-8 text. It is shown as Latin-1 (ISO 8859-1) and ") +
                QStringLiteral("saved in that encoding, so its characters stay as they are."),
            Icon::Information, m_caption);
    }
    return true;
}

void Editor::EditorSave()
{
    // A read-only document is never saved; Save does nothing.
    if (m_readOnly)
        return;
    QString path = m_path;
    if (path.isEmpty())
        path = chooseSavePath(documentFolder());
    if (path.isEmpty())
        return;
    EditorWriteFile(path);
}

bool Editor::EditorSaveAs()
{
    if (m_readOnly)
        return false;
    const QString path =
        chooseSavePath(m_path.isEmpty() ? documentFolder() + QStringLiteral("Untitled.txt") : m_path);
    if (path.isEmpty())
        return false;
    return EditorWriteFile(path);
}

QString Editor::chooseSavePath(const QString& proposed)
{
    // A folder that ends in a file name selects that file in the dialog.
    QString path =
        m_ctx.op.chooseFile({FileRequest::Kind::Save, QStringLiteral("Save As"), proposed, fileFilter()});
    if (path.isEmpty())
        return {};
    // A name without a suffix gets ".txt": "notes" becomes "notes.txt", and the existence check
    // below uses that name.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".txt");
    // The document's own file needs no replace question; the on-disk change check in
    // EditorWriteFile covers it.
    if (QFileInfo::exists(path) && !isDocumentFile(path)) {
        const Button answer = m_ctx.op.ask(shown(path) + QStringLiteral(" already exists.") + crlf +
                                               QStringLiteral("Do you want to replace it?"),
                                           Button::Yes | Button::No, Icon::Warning, m_caption);
        if (answer != Button::Yes)
            return {};
    }
    return path;
}

bool Editor::isDocumentFile(const QString& path) const
{
    if (m_path.isEmpty())
        return false;
    const QFileInfo mine(m_path);
    const QFileInfo other(path);
    // Canonical paths resolve links but exist only for existing files; otherwise absolute paths
    // are compared.
    if (mine.exists() && other.exists())
        return mine.canonicalFilePath() == other.canonicalFilePath();
    return mine.absoluteFilePath() == other.absoluteFilePath();
}

bool Editor::EditorWriteFile(const QString& path)
{
    // A poll that writes the file keeps its records in the file it opened:
    // a save would replace that file, and its records would go with it.
    if (QFileInfo::exists(path) && writerHoldsLock(path)) {
        const Button answer = m_ctx.op.ask(
            shown(path) + QStringLiteral(" is being written by a poll and cannot be replaced now.") + crlf +
                QStringLiteral("Do you want to save the text in another file?"),
            Button::Yes | Button::No, Icon::Warning, m_caption);
        // Yes leads to Save As, which asks for a new name and checks that file's lock in turn.
        return answer == Button::Yes && EditorSaveAs();
    }
    // The day's poll file grows while the editor shows it: what a poll added
    // since the file was read would be lost.
    if (isDocumentFile(path) && m_stamp.size >= 0 && stampOf(path) != m_stamp) {
        const Button answer =
            m_ctx.op.ask(shown(path) + QStringLiteral(" has changed on disk since it was opened.") + crlf +
                             QStringLiteral("Do you want to replace it with the text in the editor?"),
                         Button::Yes | Button::No, Icon::Warning, m_caption);
        if (answer != Button::Yes)
            return false;
    }
    QByteArray bytes;
    QString bad;
    // encodeText fails on a character the file's encoding cannot hold and returns it in `bad`;
    // nothing is written then.
    if (!encodeText(m_view.text(), m_format, &bytes, &bad)) {
        m_ctx.op.showError(QStringLiteral("E429-"),
                           QStringLiteral("The character \"%1\" cannot be stored in this file's encoding "
                                          "(Latin-1). The file was not saved.")
                               .arg(bad));
        return false;
    }
    m_ctx.op.setBusy(true);
    QString error;
    const bool written = writeFileAtomically(path, bytes, &error);
    m_ctx.op.setBusy(false);
    if (!written) {
        m_ctx.op.showError(QStringLiteral("E429-"), error);
        return false;
    }
    // Path and stamp change only after a successful write, so a failed Save As keeps the old file
    // as the document.
    m_path = path;
    m_stamp = stampOf(path);
    m_state.EditorChanged = false;
    setCaption(captionPrefix() + shown(path));
    return true;
}

Button Editor::EditorAskSave()
{
    const Button answer =
        m_ctx.op.ask(QStringLiteral("The text in [") + m_caption + QStringLiteral("] has changed.") + crlf +
                         QStringLiteral("Do you want to save the changes?"),
                     Button::Yes | Button::No | Button::Cancel, Icon::Warning, m_caption);
    // Yes runs Save As; a save that fails or is cancelled counts as Cancel, so the caller keeps
    // the text.
    if (answer == Button::Yes)
        return EditorSaveAs() ? Button::Yes : Button::Cancel;
    // Any answer other than Yes or No, closing the box for one, counts as Cancel.
    return answer == Button::No ? Button::No : Button::Cancel;
}

bool Editor::canClose()
{
    return !m_state.EditorChanged || EditorAskSave() != Button::Cancel;
}

void Editor::EditorFindNext()
{
    const int caret = m_view.caretPosition();
    // The search repeats only when the caret is still where the last one left it and the find text
    // is unchanged. After a match at 10 the caret is 10, so the next search starts at 11.
    const bool repeat = caret == m_state.LastFindStart && !m_state.FindTextChanged;
    const int found = findInText(m_view.text(), m_state.FindText, caret, repeat, m_state.FindDirection == 1,
                                 m_state.FindMatchCase == 1);
    if (found >= 0)
        m_view.select(found, int(m_state.FindText.size()));
    else
        m_ctx.op.inform(QStringLiteral("The document has been searched."), Icon::None,
                        m_ctx.ApplicationTitle);
    // Recorded even when nothing was found, so the next search from here also skips one character.
    m_state.LastFindStart = m_view.caretPosition();
    m_state.FindTextChanged = false;
}

} // namespace tikora
