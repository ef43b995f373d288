// Creates an empty settings database: the template installed with the program.
#include "core/SettingsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Exactly one argument, the path, is expected; any other count prints the usage line and exits
    // with status 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: tikora-mkdb PATH\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    // Creates any missing parent folders first, so the path may name a new folder tree; mkpath's
    // own result is not checked here.
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (const auto error = tikora::SettingsStore::create(path)) {
        std::fprintf(stderr, "tikora-mkdb: %s\n", qPrintable(error->text));
        return 1;
    }
    return 0;
}
