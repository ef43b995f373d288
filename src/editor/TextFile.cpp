/*
 * Reads and writes the editor's text files so that saving gives back the same kind of bytes that
 * were read. readTextFile turns the bytes into text with every line end as "\n" and records in a
 * TextFormat the encoding, byte order mark and line end it found. encodeText uses that format to
 * turn edited text back into bytes, and writeFileAtomically replaces the file through a temporary
 * file. stampOf records a file's size and modification time so that two moments can be compared.
 */
#include "editor/TextFile.h"

#include "core/DiskSync.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace tikora {

namespace {

// Files of this program end their lines with CR LF; a file that uses none
// keeps the line end it has (LF, or CR alone).
QString lineEndOf(const QByteArray& bytes)
{
    // CR LF is looked for first, so a file with both CR LF and a lone LF counts as CR LF. In
    // "a\rb\n" no CR LF is found, but an LF is, so it gives "\n". An empty file gives CR LF.
    if (bytes.contains("\r\n"))
        return QStringLiteral("\r\n");
    if (bytes.contains('\n'))
        return QStringLiteral("\n");
    if (bytes.contains('\r'))
        return QStringLiteral("\r");
    return QStringLiteral("\r\n");
}

} // namespace

// A missing file gives the default stamp (size -1, invalid time), which differs from the stamp of
// any file that exists.
FileStamp stampOf(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    return {info.size(), info.lastModified()};
}

LoadedText readTextFile(const QString& path, qint64 limit)
{
    LoadedText loaded;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        loaded.error = file.errorString();
        return loaded;
    }
    loaded.size = file.size();
    // This refuses the file by its reported size before any byte is read.
    if (loaded.size > limit) {
        loaded.result = LoadedText::Result::TooLarge;
        return loaded;
    }
    // One byte more than allowed tells a file that grew since its size was taken.
    const QByteArray bytes = file.read(limit + 1);
    if (file.error() != QFileDevice::NoError) {
        loaded.error = file.errorString();
        return loaded;
    }
    // From here the size is the number of bytes actually read, not the size reported at open.
    loaded.size = bytes.size();
    if (bytes.size() > limit) {
        loaded.result = LoadedText::Result::TooLarge;
        return loaded;
    }
    if (bytes.contains('\0')) {
        loaded.result = LoadedText::Result::NotText;
        return loaded;
    }

    QStringDecoder utf8(QStringDecoder::Utf8);
    // When any byte is not valid UTF-8, the whole file is decoded again as Latin-1, one character
    // per byte.
    QString text = utf8(bytes);
    if (utf8.hasError()) {
        loaded.notUtf8 = true;
        loaded.format.encoding = TextFormat::Encoding::Latin1;
        text = QString::fromLatin1(bytes);
    } else {
        // A byte order mark is only recorded for UTF-8, so a Latin-1 file never gets one written.
        loaded.format.byteOrderMark = bytes.startsWith("\xEF\xBB\xBF");
    }
    loaded.format.lineEnd = lineEndOf(bytes);
    // CR LF has to be replaced before a lone CR. The other order would turn "a\r\nb" into
    // "a\n\nb".
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    loaded.text = text;
    loaded.result = LoadedText::Result::Ok;
    return loaded;
}

bool encodeText(const QString& text, const TextFormat& format, QByteArray* bytes, QString* bad)
{
    QString stored = text;
    // For example, "a\nb" with a CR LF format becomes "a\r\nb\r\n".
    if (!stored.isEmpty() && !stored.endsWith(QLatin1Char('\n')))
        stored += QLatin1Char('\n');
    if (format.lineEnd != QLatin1String("\n"))
        stored.replace(QLatin1Char('\n'), format.lineEnd);

    if (format.encoding == TextFormat::Encoding::Latin1) {
        for (const QChar c : std::as_const(stored)) {
            // This tests UTF-16 units, so the first unit above 0xFF is reported in `bad` and
            // nothing is written to `bytes`.
            if (c.unicode() > 0xFF) {
                if (bad)
                    *bad = c;
                return false;
            }
        }
        *bytes = stored.toLatin1();
        return true;
    }
    QStringEncoder utf8(QStringEncoder::Utf8, format.byteOrderMark ? QStringConverter::Flag::WriteBom
                                                                   : QStringConverter::Flag::Default);
    *bytes = utf8(stored);
    return true;
}

bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    // A short write or a failed flush discards the temporary file, and the old file stays as it
    // was.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    // The data must reach the disk before commit() renames it over the old file.
    if (!syncHandleToDisk(file.handle())) {
        *error = QStringLiteral("The file could not be written to the disk.");
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    // The folder is synced after the rename so that the new name itself is recorded.
    syncFolder(QFileInfo(path).absolutePath());
    return true;
}

} // namespace tikora
