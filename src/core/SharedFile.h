#pragma once

#include <QString>

#include <optional>

namespace tikora {

// Files are shared with other programs (the editor, a clean-up script, the
// operator): these tell whether a path still names the file a program has
// open, and keep writers of one file apart.

// What makes a file itself on its disk, whatever its name.
struct FileIdentity
{
    quint64 device = 0;
    quint64 file = 0;
    quint64 links = 0; // names it has; 0 once deleted while still open
    bool sameFile(const FileIdentity& other) const { return device == other.device && file == other.file; }
};

std::optional<FileIdentity> identityOfHandle(int handle);
std::optional<FileIdentity> identityOfPath(const QString& path);

// Takes an advisory lock for writing on an open file (not waiting for it);
// it goes when the handle is closed. Every program that writes the file
// takes it or asks writerHoldsLock() first.
bool lockForWriting(int handle);
// Whether a program (this one or another) holds the writer's lock on the
// file at `path`.
bool writerHoldsLock(const QString& path);

// A write past the system's file size limit fails (as on a full disk, with
// its reason) instead of ending the program. Called once at start.
void failWritesPastSizeLimit();

} // namespace tikora
