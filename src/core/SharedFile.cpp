/*
 * Tells whether a path and an open handle name the same file on disk, and keeps writers of one
 * file apart with an advisory lock, with one implementation for Windows and one for other systems.
 * On Windows the identity is the volume serial number, a 64-bit file index and the link count.
 * Elsewhere it is the device, the inode and the link count from stat or fstat. lockForWriting
 * takes an exclusive lock without waiting, held through the caller's handle. writerHoldsLock opens
 * a handle of its own, tries a shared lock on it and releases that lock at once.
 */
#include "core/SharedFile.h"

#include <QFile>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tikora {

#ifdef Q_OS_WIN

namespace {

std::optional<FileIdentity> identityOf(HANDLE h)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (h == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(h, &info))
        return std::nullopt;
    // The file index comes in two 32-bit halves: a high part of 1 and a low part of 2 give
    // 0x100000002.
    return FileIdentity{info.dwVolumeSerialNumber, (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
                        info.nNumberOfLinks};
}

} // namespace

std::optional<FileIdentity> identityOfHandle(int handle)
{
    // _get_osfhandle maps the C runtime descriptor to its Win32 handle; a bad descriptor yields
    // INVALID_HANDLE_VALUE, which identityOf turns into nothing.
    return identityOf(reinterpret_cast<HANDLE>(_get_osfhandle(handle)));
}

std::optional<FileIdentity> identityOfPath(const QString& path)
{
    // An access mask of 0 only reads attributes, and the full share mode keeps the open from
    // failing while another program holds the file.
    const HANDLE h = CreateFileW(reinterpret_cast<LPCWSTR>(path.utf16()), 0,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return std::nullopt;
    const auto identity = identityOf(h);
    CloseHandle(h);
    return identity;
}

bool lockForWriting(int handle)
{
    OVERLAPPED at{};
    // Locks byte 0, length 1, and fails at once instead of waiting; writerHoldsLock probes that
    // same byte, so both must keep to this range.
    return LockFileEx(reinterpret_cast<HANDLE>(_get_osfhandle(handle)),
                      LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at);
}

bool writerHoldsLock(const QString& path)
{
    const HANDLE h = CreateFileW(reinterpret_cast<LPCWSTR>(path.utf16()), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    OVERLAPPED at{};
    // Without LOCKFILE_EXCLUSIVE_LOCK this is a shared lock, which is granted only when no
    // exclusive lock covers byte 0; a granted probe is released at once.
    const bool free = LockFileEx(h, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at);
    if (free)
        UnlockFileEx(h, 0, 1, 0, &at);
    CloseHandle(h);
    // A refused probe means a writer holds the byte.
    return !free;
}

#else

namespace {

FileIdentity identityOf(const struct stat& st)
{
    // The link count is 0 for a file deleted while still open.
    return {quint64(st.st_dev), quint64(st.st_ino), quint64(st.st_nlink)};
}

} // namespace

std::optional<FileIdentity> identityOfHandle(int handle)
{
    struct stat st
    {
    };
    if (::fstat(handle, &st) != 0)
        return std::nullopt;
    return identityOf(st);
}

std::optional<FileIdentity> identityOfPath(const QString& path)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return identityOf(st);
}

bool lockForWriting(int handle)
{
    // flock covers the whole file and belongs to the open file description; LOCK_NB makes a held
    // lock fail instead of block.
    return ::flock(handle, LOCK_EX | LOCK_NB) == 0;
}

bool writerHoldsLock(const QString& path)
{
    // O_CLOEXEC keeps the probe's descriptor out of any child process started meanwhile.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // A lock of its own open file description: a writer's lock in this very
    // process counts as well as another process's.
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    // Any failure other than EWOULDBLOCK counts as no writer.
    return held;
}

void failWritesPastSizeLimit()
{
    // By default SIGXFSZ ends the process; when it is ignored, the write fails with EFBIG instead.
    std::signal(SIGXFSZ, SIG_IGN);
}

#endif

} // namespace tikora
