#pragma once

namespace tikora {

struct CliRun;

// tikora-cli option --list | option NAME [VALUE] | option [--nul] TEXT: a row
// of the configuration windows by its name, through the windows' command
// builders (or a raw configuration command text).
int runOptionCommand(CliRun& run);
// tikora-cli option --list: every row name (no settings needed).
int runOptionListCommand(CliRun& run);
// tikora-cli get-time [--all-readers]: each reader's clock and its offset.
int runGetTimeCommand(CliRun& run);
// tikora-cli set-time [--all-readers] [--at "YYYY-MM-DD hh:mm:ss"].
int runSetTimeCommand(CliRun& run);

} // namespace tikora
