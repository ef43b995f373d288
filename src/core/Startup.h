#pragma once

#include <QString>

namespace tikora {

class AppContext;

// Where the program keeps Clock02.db: `home` when given; the executable's
// folder when it holds the database (portable layout); otherwise the per-user
// data folder, seeded on first use from the installed template. Returns the
// folder, ending in "/".
QString resolveProgramFolder(const QString& home, const QString& executableFolder);

// The folder of the read-only files that come with the program (the settings
// template, the help pages): share/tikora beside the executable's folder, as
// the package installs them and as the build tree lays them out. Ends in "/".
QString sharedDataFolder(const QString& executableFolder);

// The installed template of the settings database, relative to the executable.
QString templateDatabasePath(const QString& executableFolder);

// Error 3024 at start-up: the database is missing from `folder`; the text
// names the file and the folder and how to create it.
QString DatabaseNotFoundText(const QString& folder);

// Start-up up to the windows: folders, the settings database, every setting.
// A failure is reported (error 3024 when the database is missing) and the
// result is false: the program must end.
bool StartApplication(AppContext& ctx, const QString& home, const QString& executableFolder);

} // namespace tikora
