#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace tikora {

// How a document's file stores its text, so that saving writes it back the
// way it was read.
struct TextFormat
{
    enum class Encoding { Utf8, Latin1 };
    Encoding encoding = Encoding::Utf8;
    bool byteOrderMark = false;
    QString lineEnd = QStringLiteral("\r\n"); // CR LF unless the file used another
};

// A file read for the editor: the text with every line end as "\n".
struct LoadedText
{
    enum class Result { Ok, TooLarge, NotText, ReadError };
    Result result = Result::ReadError;
    QString text;
    TextFormat format;
    qint64 size = 0;      // bytes on disk
    QString error;        // the system's text for ReadError
    bool notUtf8 = false; // shown as Latin-1: the file is not UTF-8
};

// What was on disk when a document was read or written, to notice a change
// made by someone else (a poll appending to the day's file) before replacing it.
struct FileStamp
{
    qint64 size = -1;
    QDateTime modified;
    bool operator==(const FileStamp&) const = default;
};
FileStamp stampOf(const QString& path);

// The largest file the editor opens for editing, in bytes.
constexpr qint64 MaxEditorFileBytes = 65000;
// The largest file the editor shows read-only (a busy day's poll file).
constexpr qint64 MaxReadOnlyFileBytes = 32 * 1024 * 1024;

// Reads a file as text: refused above `limit` bytes and when it holds NUL
// bytes (not a text file); UTF-8 (an initial byte order mark is dropped and
// remembered), else Latin-1, which keeps every byte.
LoadedText readTextFile(const QString& path, qint64 limit = MaxEditorFileBytes);

// The bytes of a document: every "\n" as the format's line end, one line end
// added at the end unless the text ends with one (an empty text stays empty).
// False when a character cannot be stored in the format's encoding; `bad` then
// holds it.
bool encodeText(const QString& text, const TextFormat& format, QByteArray* bytes, QString* bad = nullptr);

// Replaces (or creates) `path` with `bytes` without ever leaving it half
// written: a temporary file beside it is written, synced to the disk and
// renamed over it; the folder is synced so the new name lasts. On failure the
// old file is untouched and `error` says why.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error);

} // namespace tikora
