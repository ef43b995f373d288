/*
 * Builds the day's poll file path, opens it for appending and pushes its writes to the disk.
 * pollFileName and pollFileFolder together give the path, openPollFileAt ends any unfinished last
 * line before the first new record, and syncToDisk must succeed before a reader's memory may be
 * erased.
 */
#include "polling/PollFile.h"

#include "core/AppContext.h"
#include "core/DiskSync.h"

#include <QDir>
#include <QFileInfo>

namespace tikora {

namespace {

// Whether the file holds text after its last line end.
bool endsInsideLine(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened, is sequential or is empty counts as ending on a line end, so
    // nothing is added to it.
    if (!file.open(QIODevice::ReadOnly) || file.isSequential() || file.size() == 0 ||
        !file.seek(file.size() - 1))
        return false;
    char last = 0;
    return file.getChar(&last) && last != '\n';
}

} // namespace

QString pollFileName(const QDate& day)
{
    // A day of 3 March gives "Data10303.log", and every year's 3 March shares that name.
    return QStringLiteral("Data1") + day.toString(QStringLiteral("MMdd")) + QStringLiteral(".log");
}

QString pollFileFolder(const AppContext& ctx)
{
    const QString destination = ctx.TextFileSettings.TextDestination;
    // The text destination is used only for the text data source and only when it names an
    // existing folder, returned with a trailing slash so a file name can follow directly.
    if (ctx.AppSettings.DataSource == DataSourceText && !destination.isEmpty() &&
        QFileInfo(destination).isDir()) {
        QString folder = QDir::fromNativeSeparators(destination);
        if (!folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        return folder;
    }
    return ctx.DataFolder;
}

std::unique_ptr<QFile> openPollFileAt(AppContext& ctx, const QString& path)
{
    const bool existed = QFileInfo::exists(path);
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append)) {
        ctx.op.showError(QString(), QStringLiteral("Cannot write the poll file %1: %2")
                                        .arg(QDir::toNativeSeparators(path), file->errorString()));
        return nullptr;
    }
    // Only a file this call created needs its folder entry made durable.
    if (!existed)
        syncFolder(QFileInfo(path).absolutePath());
    // A line left unfinished (the program was stopped while writing) is ended
    // first, so that the first record of this poll starts a line of its own.
    if (endsInsideLine(path) && (file->write("\r\n") != 2 || !file->flush())) {
        ctx.op.showError(QString(), file->errorString());
        return nullptr;
    }
    return file;
}

bool syncToDisk(QFile& file, QString* error)
{
    if (!file.isOpen() || !file.flush()) {
        *error = file.errorString();
        return false;
    }
    // flush() only empties Qt's buffer into the system, so the handle is synced as well before
    // success is reported.
    if (!syncHandleToDisk(file.handle())) {
        *error = QStringLiteral("The poll file could not be written to the disk.");
        return false;
    }
    return true;
}

} // namespace tikora
