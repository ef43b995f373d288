// The Tikora program: start-up, then the main window's event loop.
#include "core/AppContext.h"
#include "core/Clock.h"
#include "ui/main/Application.h"
#include "ui/main/GuiOperator.h"
#include "ui/main/frmLogon.h"
#include "ui/main/frmMDI.h"

#include <QApplication>
#include <QIcon>
#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Varkel"));
    QApplication::setApplicationName(QStringLiteral("Tikora"));
    QApplication::setApplicationVersion(QStringLiteral(TIKORA_VERSION));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/tikora.png")));

    QString error;
    const auto line = tikora::parseCommandLine(QApplication::arguments(), &error);
    if (!line) {
        std::fprintf(stderr, "tikora: %s\nUsage: tikora [--home FOLDER]\n", qPrintable(error));
        return 2;
    }

    tikora::GuiOperator op;
    tikora::SystemClock clock;
    tikora::AppContext ctx(op, clock);
    const auto window = tikora::StartTikora(ctx, line->home, QApplication::applicationDirPath());
    if (!window)
        return 1;
    op.setParentWindow(window.get());
    op.selectReaderWindow = [w = window.get()] { w->selectReaderModal(); };
    op.selectNetReaderWindow = [w = window.get()] { w->selectNetReaderModal(); };
    op.logonWindow = [&ctx, w = window.get()] { return tikora::frmLogon::askPassword(ctx, w); };
    return QApplication::exec();
}
