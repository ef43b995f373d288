#pragma once

#include <QString>

namespace tikora {

// Pushes what was written through an open file handle down to the disk.
bool syncHandleToDisk(int handle);

// A new or renamed file's directory entry is durable only once its folder is
// synced too.
void syncFolder(const QString& folder);

} // namespace tikora
