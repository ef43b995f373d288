#pragma once

#include <QString>

namespace tikora {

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

// After a poll: converts the poll file and imports it into the companion
// database when the data source is one and Auto Import is on. Returns the
// exit status of the import (Ok when there is nothing to import).
int importAfterPoll(CliRun& run, const QString& pollFile);

} // namespace tikora
