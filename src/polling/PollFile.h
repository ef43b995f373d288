#pragma once

#include <QDate>
#include <QFile>
#include <QString>
#include <memory>

namespace tikora {

class AppContext;

// The day's poll file: "Data1" + mmdd + ".log" (the year is not part of it).
QString pollFileName(const QDate& day);

// Where the poll file goes: the destination folder of the "Text Files" data
// source when it is set and exists, otherwise DataFolder.
QString pollFileFolder(const AppContext& ctx);

// Opens `path` for appending (created when missing; a new file's folder entry
// is made durable too). On failure the error is shown and the file is null.
std::unique_ptr<QFile> openPollFileAt(AppContext& ctx, const QString& path);

// Pushes what was written to the file down to the disk; the reader's memory
// may be erased only after this succeeded.
bool syncToDisk(QFile& file, QString* error);

} // namespace tikora
