/*
 * Sets up the temporary program folder with its settings database and context, and runs the
 * program's start-up on it.
 */
#include "TestHome.h"

#include "core/Startup.h"

#include <QTest>

namespace tikora::test {

Timing fastTiming()
{
    Timing t;
    t.netAttemptMs = 300;
    t.queryPauseMs = 50;
    t.closePauseMs = 10;
    t.exitDrainMs = 300;
    t.splashMs = 50;
    t.statusResetMs = 50;
    t.connectTimerMs = 10;
    t.outputDrainLimitMs = 1000;
    return t;
}

TestHome::TestHome(Timing timing, bool withDatabase)
{
    // The context is bound to this object's operator and clock, which are declared before it and
    // so already built.
    ctx = std::make_unique<AppContext>(op, clock, timing);
    if (withDatabase) {
        const auto error = SettingsStore::create(databasePath());
        if (error)
            qFatal("cannot create a test settings database: %s", qPrintable(error->text));
    }
}

QString TestHome::databasePath() const
{
    return m_dir.filePath(QLatin1String(SettingsStore::FileName));
}

void TestHome::put(const QString& key, const QString& field, const QString& value)
{
    SettingsStore store;
    // Each call opens the store anew and stops the whole run on failure.
    if (store.open(databasePath()) || store.put(key, field, value))
        qFatal("cannot write a test setting");
}

bool TestHome::start()
{
    // The folder serves as both paths that start-up takes.
    return StartApplication(*ctx, path(), path());
}

} // namespace tikora::test
