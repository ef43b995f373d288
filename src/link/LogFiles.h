#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <memory>

namespace tikora {

class AppContext;

// Writes `text` and CR LF to the file, after dropping one trailing LF and then
// one trailing CR, and flushes it. On failure the operator chooses Retry or
// Cancel (critical box with the error's text); Cancel closes the file and
// resets `file`. Returns whether the line was written. Text is written as
// Latin-1, the readers' character set.
// The bytes WriteFileLine writes for `text`: one trailing LF and then one
// trailing CR off, CR LF on.
QByteArray fileLineOf(QByteArray text);
bool WriteFileLine(AppContext& ctx, std::unique_ptr<QFile>& file, const QByteArray& text);
bool WriteFileLine(AppContext& ctx, std::unique_ptr<QFile>& file, const QString& text);

// "Desc|*.ext|Desc|*.a;*.b" as the classic dialogs take it, in Qt's syntax:
// "Desc (*.ext);;Desc (*.a *.b)".
QString qtFileFilter(const QString& classicFilter);

inline const QString LogFileFilter = QStringLiteral("Log Files (*.LOG)|*.log|All Files (*.*)|*.*");
inline const QString DatabaseFileFilter = QStringLiteral("Database Files (*.mdb)|*.mdb|All Files (*.*)|*.*");
inline const QString TextFileFilter = QStringLiteral(
    "Text Files (*.TXT)|*.txt|Log Files (*.LOG)|*.log|Data Files (*.dat)|*.dat|All Files (*.*)|*.*");

// A file to write (the communications log, list read-outs), starting in
// DataFolder with `defaultName` proposed. A name typed without a suffix gets
// ".log". Poll files and Clock.txt are refused (the dialog comes again): the
// program writes them itself. For an existing file the operator chooses
// append (Yes), replace (No: the file is deleted) or Cancel. "" when
// cancelled or failed.
QString ChooseOutputFile(AppContext& ctx, const QString& title, const QString& defaultName = {});

// Whether `path` names a day's poll file or Clock.txt.
bool isProgramDataFile(const QString& path);
inline const QString CommLogDefaultName = QStringLiteral("Communications.log");
// An existing file to read; `kind` 1 offers database files, else text files.
// A name that does not exist is reported (X202-) and the dialog shown again.
QString ChooseInputFile(AppContext& ctx, const QString& folder, const QString& title, int kind);

// Data > "&Open Log File": chooses and opens the communications log
// (ctx.LogFile). Returns whether a log is open afterwards.
bool OpenLogFile(AppContext& ctx);
// Data > "&Close Log File" and the exit duties.
void CloseLogFile(AppContext& ctx);
// The main window caption for the log state: ApplicationTitle, plus
// " Log File: " and the path while a log is open.
QString LogCaption(const AppContext& ctx);
// Writes one cleaned answer to the open communications log (nothing when
// none is open or the answer is empty). A write the operator cancels closes
// the log.
void LogAnswer(AppContext& ctx, const QByteArray& answer);

} // namespace tikora
