// Replays a fuzz target's corpus in the normal build: every file of the
// folders (or the files) named on the command line goes through the same
// target function libFuzzer calls. A finding aborts, which fails the test.
#include "FuzzSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

// Set by the sanitizer runtimes when they are linked in (the asan build).
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace {

void nameInput()
{
    if (const char* name = tikora::fuzz::currentInput) {
        // Only async-signal-safe calls: this runs inside a crash.
        const char prefix[] = "while replaying: ";
        (void)!::write(2, prefix, sizeof prefix - 1);
        (void)!::write(2, name, strlen(name));
        (void)!::write(2, "\n", 1);
    }
}

void onCrash(int signal)
{
    nameInput();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

} // namespace

int main(int argc, char** argv)
{
    if (__sanitizer_set_death_callback)
        __sanitizer_set_death_callback(nameInput);
    for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL})
        std::signal(s, onCrash);

    int files = 0;
    for (int i = 1; i < argc; ++i) {
        const QString path = QFile::decodeName(argv[i]);
        QStringList paths;
        if (QFileInfo(path).isDir()) {
            QDirIterator it(path, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                paths << it.next();
            paths.sort();
        } else {
            paths << path;
        }
        for (const QString& file : std::as_const(paths)) {
            QFile in(file);
            if (!in.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "cannot read %s\n", qPrintable(file));
                return 2;
            }
            const QByteArray bytes = in.readAll();
            const QByteArray name = QFile::encodeName(file);
            tikora::fuzz::currentInput = name.constData();
            LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
            tikora::fuzz::currentInput = nullptr;
            ++files;
        }
    }
    if (files == 0) {
        std::fprintf(stderr, "no corpus files\n");
        return 2;
    }
    std::printf("%d inputs replayed\n", files);
    return 0;
}
