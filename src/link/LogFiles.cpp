/*
 * Writes whole CR LF lines to a file with Retry/Cancel recovery, turns pipe-separated dialog
 * filters into Qt's form, and picks files to read or write through the operator's dialogs.
 * WriteFileLine notes the file's size before writing, so a cancelled line can be cut off again,
 * and it resets the caller's pointer on cancel. ChooseOutputFile refuses the program's own poll
 * and clock files and settles append or replace. OpenLogFile and LogAnswer build on these for
 * ctx.LogFile.
 */
#include "link/LogFiles.h"

#include "core/AppContext.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <filesystem>
#include <system_error>

namespace tikora {

namespace {

// Whether the file exists; nothing (and the reason) when that cannot be told.
std::optional<bool> fileExists(const QString& path, QString* error)
{
    // The error_code overload reports failure through ec instead of throwing.
    std::error_code ec;
    const bool exists = std::filesystem::exists(std::filesystem::path(path.toStdU16String()), ec);
    if (ec) {
        *error = QString::fromLocal8Bit(ec.message());
        return std::nullopt;
    }
    return exists;
}

} // namespace

QByteArray fileLineOf(QByteArray text)
{
    // Only one of each is dropped: "ab\r\n" becomes "ab" and then "ab\r\n", but "ab\n\n" becomes
    // "ab\n" plus CR LF.
    if (text.endsWith('\n'))
        text.chop(1);
    if (text.endsWith('\r'))
        text.chop(1);
    return text + "\r\n";
}

bool WriteFileLine(AppContext& ctx, std::unique_ptr<QFile>& file, const QByteArray& text)
{
    // A file reset by an earlier cancel stays null, so later writes fail at once without asking.
    if (!file)
        return false;
    const QByteArray line = fileLineOf(text);
    // Where the line starts: a line that cannot be finished is cut off
    // again, so the file only ever holds whole lines.
    const qint64 start = file->isOpen() && !file->isSequential() ? file->size() : -1;
    // What has been handed to the file stays in its buffer when flushing
    // fails: a retry writes only the rest and flushes again, so no part of
    // the line is written twice.
    qint64 handed = 0;
    // Each pass asks the operator on failure; only Retry goes round again.
    for (;;) {
        QString error;
        if (!file->isOpen()) {
            error = QStringLiteral("The file %1 is not open.").arg(file->fileName());
        } else {
            if (handed < line.size()) {
                // A short write advances handed by what was taken; a failed write (-1) or 0 leaves
                // it unchanged for the next try.
                const qint64 n = file->write(line.constData() + handed, line.size() - handed);
                if (n > 0)
                    handed += n;
            }
            // Flushing is tried only once the whole line is handed over, so true means the line
            // reached the file.
            if (handed == line.size() && file->flush())
                return true;
            error = file->errorString();
        }
        const Button chosen = ctx.op.ask(error, Button::Retry | Button::Cancel, Icon::Critical);
        if (chosen != Button::Retry) {
            const QString path = file->fileName();
            file->close();
            // Resetting the caller's pointer closes the log for good; a reopen goes through
            // OpenLogFile.
            file.reset();
            // The cut runs only when there is something to undo in a regular, non-sequential file.
            if (start >= 0 && handed > 0 && QFileInfo(path).isFile())
                QFile::resize(path, start);
            return false;
        }
        // Clears the old error so that a failure on the next try reports its own text.
        file->unsetError();
    }
}

bool WriteFileLine(AppContext& ctx, std::unique_ptr<QFile>& file, const QString& text)
{
    // Characters outside Latin-1 become '?' in the written bytes.
    return WriteFileLine(ctx, file, text.toLatin1());
}

QString qtFileFilter(const QString& classicFilter)
{
    const QStringList parts = classicFilter.split(QLatin1Char('|'));
    QStringList filters;
    // Description and patterns go in pairs; a trailing description without patterns is dropped.
    // Example: "Log Files (*.LOG)|*.log|All Files (*.*)|*.*" gives "Log Files (*.log);;All Files
    // (*)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i].trimmed();
        // Qt reads the patterns from the last parentheses: drop the ones the
        // description carries for show.
        const qsizetype open = description.lastIndexOf(QLatin1Char('('));
        // open > 0 keeps a description that is nothing but parentheses.
        if (open > 0 && description.endsWith(QLatin1Char(')')))
            description = description.left(open).trimmed();
        QStringList patterns;
        for (const QString& p : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts))
            patterns << (p.trimmed() == QLatin1String("*.*") ? QStringLiteral("*") : p.trimmed());
        filters << description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return filters.join(QStringLiteral(";;"));
}

bool isProgramDataFile(const QString& path)
{
    // The poll files' names: "Data1" + mmdd + ".log" (see the poll engine).
    static const QRegularExpression pollFile(QStringLiteral("^Data1\\d{4}\\.log$"),
                                             QRegularExpression::CaseInsensitiveOption);
    // Only the file name is matched, so these names are refused in any folder.
    const QString name = QFileInfo(path).fileName();
    return pollFile.match(name).hasMatch() ||
           name.compare(QLatin1String("Clock.txt"), Qt::CaseInsensitive) == 0;
}

QString ChooseOutputFile(AppContext& ctx, const QString& title, const QString& defaultName)
{
    // defaultName is appended to DataFolder as it stands, with no separator added.
    const QString start = defaultName.isEmpty() ? ctx.DataFolder : ctx.DataFolder + defaultName;
    QString path;
    for (;;) {
        path = ctx.op.chooseFile({FileRequest::Kind::Save, title, start, qtFileFilter(LogFileFilter)});
        if (path.isEmpty())
            return {};
        // The suffix is added before the check below, so "Data10412" typed becomes "Data10412.log"
        // and is refused.
        if (QFileInfo(path).suffix().isEmpty())
            path += QStringLiteral(".log");
        if (!isProgramDataFile(path))
            break;
        ctx.op.inform(QStringLiteral("%1 is a file the program writes itself (poll data). Please choose "
                                     "another file.")
                          .arg(QFileInfo(path).fileName()),
                      Icon::Information);
    }
    QString error;
    const auto exists = fileExists(path, &error);
    // When existence cannot be told, no path is returned, so nothing is appended to or replaced
    // blindly.
    if (!exists) {
        ctx.op.showError(QStringLiteral("X203-"), error);
        return {};
    }
    if (!*exists)
        return path;
    const Button chosen =
        ctx.op.ask(QStringLiteral("File exists! Would like to append data to it? ") +
                       QStringLiteral("\r\nWarning: If you select No, file will be replaced."),
                   Button::Yes | Button::No | Button::Cancel, Icon::Warning);
    if (chosen == Button::Yes)
        return path;
    if (chosen == Button::No) {
        // Deleting here makes the caller's append-mode open start an empty file.
        QFile file(path);
        if (!file.remove()) {
            ctx.op.showError(QStringLiteral("X203-"), file.errorString());
            return {};
        }
        return path;
    }
    // Cancel, or any other answer, chooses no file.
    return {};
}

QString ChooseInputFile(AppContext& ctx, const QString& folder, const QString& title, int kind)
{
    // Any kind other than 1 offers the text filter.
    const QString filter = qtFileFilter(kind == 1 ? DatabaseFileFilter : TextFileFilter);
    for (;;) {
        const QString path = ctx.op.chooseFile({FileRequest::Kind::Open, title, folder, filter});
        if (path.isEmpty())
            return {};
        QString error;
        const auto exists = fileExists(path, &error);
        if (!exists) {
            ctx.op.showError(QStringLiteral("X201-"), error);
            return {};
        }
        if (*exists)
            return path;
        // After the error the loop shows the dialog again in the same folder.
        ctx.op.showError(QStringLiteral("X202-"), path + QStringLiteral(" not found!"));
    }
}

bool OpenLogFile(AppContext& ctx)
{
    const QString path = ChooseOutputFile(ctx, QStringLiteral("Log File"), CommLogDefaultName);
    // A cancelled choice keeps any log already open and reports whether one is.
    if (path.isEmpty())
        return bool(ctx.LogFile);
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append)) {
        ctx.op.showError(QStringLiteral("E326-"),
                         QStringLiteral("Cannot write the log file %1: %2")
                             .arg(QDir::toNativeSeparators(path), file->errorString()));
        // A failed open also closes the previous log, so no log is open when false is returned.
        if (ctx.LogFile)
            ctx.LogFile->close();
        ctx.LogFile.reset();
        return false;
    }
    // The old log is closed only after the new one has opened.
    if (ctx.LogFile)
        ctx.LogFile->close();
    ctx.LogFile = std::move(file);
    return true;
}

void CloseLogFile(AppContext& ctx)
{
    if (ctx.LogFile)
        ctx.LogFile->close();
    ctx.LogFile.reset();
}

QString LogCaption(const AppContext& ctx)
{
    if (!ctx.LogFile)
        return ctx.ApplicationTitle;
    return ctx.ApplicationTitle + QStringLiteral(" Log File: ") + ctx.LogFile->fileName();
}

void LogAnswer(AppContext& ctx, const QByteArray& answer)
{
    // ctx.LogFile is passed by reference, so a cancelled write closes the log for later answers
    // too.
    if (ctx.LogFile && !answer.isEmpty())
        WriteFileLine(ctx, ctx.LogFile, answer);
}

} // namespace tikora
