/*
 * Flushes written data to disk. syncHandleToDisk commits one open descriptor and returns false
 * when the platform call fails. syncFolder makes a new or renamed entry durable by syncing its
 * directory, on non-Windows systems only.
 */
#include "core/DiskSync.h"

#include <QFile>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace tikora {

bool syncHandleToDisk(int handle)
{
#ifdef Q_OS_WIN
    return ::_commit(handle) == 0;
#else
    return ::fsync(handle) == 0;
#endif
}

void syncFolder(const QString& folder)
{
#ifdef Q_OS_WIN
    Q_UNUSED(folder) // NTFS journals directory entries with the file's metadata
#else
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    // If the folder cannot be opened, it is skipped without a report, and the fsync result is
    // ignored too.
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#endif
}

} // namespace tikora
