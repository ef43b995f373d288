/*
 * Reads the command line and starts the program. parseCommandLine yields either a message to print
 * for help or version, or the home folder, and returns nothing with a reason on a parse error or
 * any positional argument. StartTikora runs the shared start-up, then builds the main window,
 * fills its status bar and shows a splash owned by that window; if start-up fails no window is
 * made.
 */
#include "ui/main/Application.h"

#include "core/AppContext.h"
#include "core/Startup.h"
#include "ui/main/frmMDI.h"
#include "ui/main/frmSplash.h"

#include <QCommandLineParser>
#include <QDir>
#include <QStandardPaths>

namespace tikora {

std::optional<CommandLine> parseCommandLine(const QStringList& arguments, QString* error)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral(
            "Varkel Tikora: talks to card readers, polls their punches and keeps their settings.\n\n"
            "The program folder holds the settings database Clock02.db and the Data folder.\n"
            "Without --home it is the program's own folder when that holds Clock02.db,\n"
            "otherwise the per-user data folder (%1).\n"
            "A new program folder is made with: tikora-cli --home FOLDER init")
            .arg(QDir::toNativeSeparators(
                QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))));
    const QCommandLineOption home(QStringLiteral("home"),
                                  QStringLiteral("Use <folder> as the program folder (it holds Clock02.db)."),
                                  QStringLiteral("folder"));
    parser.addOption(home);
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    // parse(), unlike process(), never prints or exits, so every error returns through `error`,
    // which may be null.
    if (!parser.parse(arguments)) {
        if (error)
            *error = parser.errorText();
        return std::nullopt;
    }
    CommandLine line;
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        // The usage line names the program as it is called, whatever its path.
        QString text = parser.helpText();
        const qsizetype end = text.indexOf(QLatin1Char('\n'));
        // Replaces only the first line of Qt's help text, which names the program by its path,
        // e.g. "Usage: /opt/bin/tikora [options]".
        line.message = QStringLiteral("Usage: tikora [options]") + text.mid(end);
        return line;
    }
    if (parser.isSet(version)) {
        line.message = QStringLiteral("tikora %1\n").arg(QStringLiteral(TIKORA_VERSION));
        return line;
    }
    // Any positional argument fails the parse; only the first is named.
    if (!parser.positionalArguments().isEmpty()) {
        if (error)
            *error = QStringLiteral("Unexpected argument: %1").arg(parser.positionalArguments().first());
        return std::nullopt;
    }
    // Empty when --home is absent; the start-up then picks the folder.
    line.home = parser.value(home);
    return line;
}

std::unique_ptr<frmMDI> StartTikora(AppContext& ctx, const QString& home, const QString& executableFolder)
{
    if (!StartApplication(ctx, home, executableFolder))
        return nullptr;
    auto window = std::make_unique<frmMDI>(ctx);
    window->UpdateStatusBar();
    // Owned by the main window through its Qt parent, so it needs no delete here.
    auto* splash = new frmSplash(ctx, window.get());
    splash->show();
    return window;
}

} // namespace tikora
