#pragma once

namespace tikora {

struct CliRun;

// tikora-cli detect [--port N] [--low] [--address FROM-TO]: the settings
// detection of the communication test window.
int runDetectCommand(CliRun& run);
// tikora-cli set-line --baud B --data-parity n8|e7|o7 --new-address A|none:
// Set of the reader setup window, from the current settings.
int runSetLineCommand(CliRun& run);
// reader-settings [--type T] [--mode M] [--interface I]
int runReaderSettingsCommand(CliRun& run);

} // namespace tikora
