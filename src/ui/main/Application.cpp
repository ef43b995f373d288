#include "ui/main/Application.h"

#include "core/AppContext.h"
#include "core/Startup.h"
#include "ui/main/frmMDI.h"
#include "ui/main/frmSplash.h"

#include <QCommandLineParser>

namespace tikora {

std::optional<CommandLine> parseCommandLine(const QStringList& arguments, QString* error)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Varkel Tikora: card reader communication."));
    const QCommandLineOption home(QStringLiteral("home"),
                                  QStringLiteral("Use <folder> as the program folder (it holds Clock02.db)."),
                                  QStringLiteral("folder"));
    parser.addOption(home);
    if (!parser.parse(arguments)) {
        if (error)
            *error = parser.errorText();
        return std::nullopt;
    }
    if (!parser.positionalArguments().isEmpty()) {
        if (error)
            *error = QStringLiteral("Unexpected argument: %1").arg(parser.positionalArguments().first());
        return std::nullopt;
    }
    CommandLine line;
    line.home = parser.value(home);
    return line;
}

std::unique_ptr<frmMDI> StartTikora(AppContext& ctx, const QString& home, const QString& executableFolder)
{
    if (!StartApplication(ctx, home, executableFolder))
        return nullptr;
    auto window = std::make_unique<frmMDI>(ctx);
    window->UpdateStatusBar();
    auto* splash = new frmSplash(ctx, window.get());
    splash->show();
    return window;
}

} // namespace tikora
