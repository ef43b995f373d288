#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace tikora {

struct CliRun;

// tikora-cli option NAME [VALUE]: a row of the configuration windows by its
// name, through the windows' command builders.
int runOptionCommand(CliRun& run);
// A name that is no row of option --list, with the nearest row names.
std::optional<QString> optionNameRefusal(const QStringList& args);
// tikora-cli option --list: every row name (no settings needed).
int runOptionListCommand(CliRun& run);
// tikora-cli get-time [--all-readers]: each reader's clock and its offset.
int runGetTimeCommand(CliRun& run);
// tikora-cli set-time [--all-readers] [--at "YYYY-MM-DD hh:mm:ss"].
int runSetTimeCommand(CliRun& run);

} // namespace tikora
