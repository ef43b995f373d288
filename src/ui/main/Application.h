#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace tikora {

class AppContext;
class frmMDI;

// The command line of the program: `--home DIR` names the program folder for
// this run (otherwise the executable's folder or the per-user folder).
struct CommandLine
{
    QString home;
    // --help or --version: the text to print; the program then ends.
    QString message;
};

// Reads the arguments (the first is the program); on a malformed command line
// nothing is returned and `error` says why.
std::optional<CommandLine> parseCommandLine(const QStringList& arguments, QString* error);

// Start-up: folders, the settings database and every setting, then the main
// window created hidden with its load duties run, and the splash that shows
// it when its time is up. A failure is reported to the operator (3024 when
// the settings database is missing) and nothing is returned: the program ends
// without a main window.
std::unique_ptr<frmMDI> StartTikora(AppContext& ctx, const QString& home, const QString& executableFolder);

} // namespace tikora
