// The Tikora program: start-up, then the main window's event loop.
#include "core/AppContext.h"
#include "core/Clock.h"
#include "core/SharedFile.h"
#include "ui/main/Application.h"
#include "ui/main/GuiOperator.h"
#include "ui/main/frmLogon.h"
#include "ui/main/frmMDI.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <cstdio>

namespace {

// --help and --version: printed, or shown in a box where a windowed program
// has no console (Windows).
int tell(int& argc, char* argv[], const QString& message)
{
#ifdef Q_OS_WIN
    QApplication app(argc, argv);
    QMessageBox::information(nullptr, QStringLiteral("Varkel Tikora"), message);
#else
    Q_UNUSED(argc)
    Q_UNUSED(argv)
    std::fputs(qPrintable(message), stdout);
#endif
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    tikora::failWritesPastSizeLimit();
    QApplication::setOrganizationName(QStringLiteral("Varkel"));
    QApplication::setApplicationName(QStringLiteral("Tikora"));
    QApplication::setApplicationVersion(QStringLiteral(TIKORA_VERSION));

    // --help and --version need no display: the command line is read before
    // the windowing system starts, and again after it when it holds options
    // of Qt's own (which the application takes out).
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QString error;
    auto line = tikora::parseCommandLine(arguments, &error);
    if (line && !line->message.isEmpty())
        return tell(argc, argv, line->message);

    QApplication app(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/tikora.png")));
    if (!line)
        line = tikora::parseCommandLine(QApplication::arguments(), &error);
    if (!line) {
        std::fprintf(stderr, "tikora: %s\nUsage: tikora [--home FOLDER]; tikora --help tells more.\n",
                     qPrintable(error));
        return 2;
    }
    if (!line->message.isEmpty()) {
        std::fputs(qPrintable(line->message), stdout);
        return 0;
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
