#pragma once

namespace tikora {

struct CliRun;

// The access-control window's transfers on the terminal, with the people and
// schedules of the configured data source. --all-readers walks the RS485
// reader list (an RS232 line serves its one reader; refused over TCP/IP);
// otherwise the selected reader is served.
int runUploadSchedulesCommand(CliRun& run); // upload-schedules [--all-readers] NUMBER...
int runUploadListCommand(CliRun& run); // upload-list [--all-readers] (--ids ID... | --all) [--with-schedules]
int runDownloadListCommand(CliRun& run);     // download-list [--all-readers] [FILE]
int runDownloadScheduleCommand(CliRun& run); // download-schedule [--all-readers] NUMBER [FILE]
int runPurgeListsCommand(CliRun& run);       // purge-lists [--all-readers]

} // namespace tikora
