#pragma once

namespace tikora {

struct CliRun;

// tikora-cli poll [--all] [--purge] [--for SECONDS]: the poll window's Poll
// (or Poll & Purge) on the current reader or all readers. Records are printed
// as they arrive; the listening modes run until SIGINT/SIGTERM or --for.
int runPollCommand(CliRun& run);
// tikora-cli purge: the poll window's Purge Data.
int runPurgeCommand(CliRun& run);

} // namespace tikora
