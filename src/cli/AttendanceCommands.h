#pragma once

#include <QString>

namespace tikora {

class AppContext;
struct CliRun;

// tikora-cli companion create|demo --product pelto|gardo TARGET
int runCompanionCreateCommand(CliRun& run);
int runCompanionDemoCommand(CliRun& run);
// tikora-cli product-settings get|set pelto|gardo NAME [VALUE]
int runProductSettingsGetCommand(CliRun& run);
int runProductSettingsSetCommand(CliRun& run);
// tikora-cli import POLLFILE
int runImportCommand(CliRun& run);
// tikora-cli hours --from YYYY-MM-DD --to YYYY-MM-DD [--csv FILE]
int runHoursCommand(CliRun& run);

// Whether a poll is followed by an import: the data source is a companion
// database and Auto Import is on.
bool autoImports(const AppContext& ctx);
// Converts a poll file and imports it into the companion database; the exit status.
int importPollFile(CliRun& run, const QString& pollFile);

} // namespace tikora
