/*
 * Finds the folder of the settings database and starts the program from it. StartApplication
 * resolves that folder, derives the data folder from it and opens the settings store. Only then
 * does it restrict the file's permissions, create the data folder and load every setting. A
 * missing database gets its own text; any other open error shows the store's text.
 */
#include "core/Startup.h"

#include "core/AppContext.h"
#include "core/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace tikora {

namespace {

// Folders are joined to file names by plain concatenation, so each returned folder ends in one
// slash: "/opt/tikora/bin" becomes "/opt/tikora/bin/".
QString withSlash(QString folder)
{
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

} // namespace

QString sharedDataFolder(const QString& executableFolder)
{
    // cleanPath folds the "..": "/opt/tikora/bin" gives "/opt/tikora/share/tikora/".
    return withSlash(QDir::cleanPath(executableFolder + QStringLiteral("/../share/tikora")));
}

QString DatabaseNotFoundText(const QString& folder)
{
    // cleanPath also drops a trailing slash, so the folder reads the same in both places it
    // appears.
    const QString native = QDir::toNativeSeparators(QDir::cleanPath(folder));
    return QStringLiteral("Cannot start the application. Database is not found!\r\n"
                          "There is no settings database %1 in %2.\r\n"
                          "Create one with:\r\ntikora-cli --home \"%2\" init")
        .arg(QLatin1String(SettingsStore::FileName), native);
}

QString templateDatabasePath(const QString& executableFolder)
{
    return sharedDataFolder(executableFolder) + QLatin1String(SettingsStore::FileName);
}

QString resolveProgramFolder(const QString& home, const QString& executableFolder)
{
    const QString fileName = QLatin1String(SettingsStore::FileName);
    // A given home wins even when it holds no database; open then reports the file missing.
    if (!home.isEmpty())
        return withSlash(QDir(home).absolutePath());
    if (QFileInfo::exists(withSlash(executableFolder) + fileName))
        return withSlash(executableFolder);
    const QString user = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    const QString database = withSlash(user) + fileName;
    const QString seed = templateDatabasePath(executableFolder);
    // Seeds only when the user's database is absent, so an existing one is never replaced; a
    // failed mkpath or copy leaves no file, and open reports it missing.
    if (!QFileInfo::exists(database) && QFileInfo::exists(seed) && QDir().mkpath(user)) {
        if (QFile::copy(seed, database))
            SettingsStore::restrictToOwner(database);
    }
    return withSlash(user);
}

bool StartApplication(AppContext& ctx, const QString& home, const QString& executableFolder)
{
    // DataFolder is derived from ProgramFolder, so this must come first.
    ctx.ProgramFolder = resolveProgramFolder(home, executableFolder);
    ctx.DataFolder = ctx.ProgramFolder + QStringLiteral("Data/");
    const QString database = ctx.ProgramFolder + QLatin1String(SettingsStore::FileName);
    if (const auto error = ctx.SettingsDb.open(database)) {
        const QString text =
            error->number == dberr::FileNotFound ? DatabaseNotFoundText(ctx.ProgramFolder) : error->text;
        ctx.op.showError(QString(), text, error->number);
        return false;
    }
    // The program's own settings hold reader passwords: readable by its owner only.
    SettingsStore::restrictToOwner(database);
    QDir().mkpath(ctx.DataFolder);
    // Settings are read only after the database opened.
    LoadSettings(ctx);
    return true;
}

} // namespace tikora
