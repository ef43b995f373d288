#pragma once

// Random kill points for the crash suites: how many kills, from which seed.
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <QtGlobal>

#include <csignal>

namespace tikora::test {

// TIKORA_CRASH_RUNS when set (more kills by hand), else `fallback`.
inline int crashRuns(int fallback)
{
    bool ok = false;
    const int runs = qEnvironmentVariableIntValue("TIKORA_CRASH_RUNS", &ok);
    return ok && runs > 0 ? runs : fallback;
}

// TIKORA_CRASH_SEED when set, else a fresh seed; printed so that a failing
// run can be repeated.
inline QRandomGenerator crashRandom(const char* suite)
{
    bool ok = false;
    quint32 seed = quint32(qEnvironmentVariableIntValue("TIKORA_CRASH_SEED", &ok));
    if (!ok)
        seed = QRandomGenerator::global()->generate();
    qInfo("%s: TIKORA_CRASH_SEED=%u", suite, seed);
    return QRandomGenerator(seed);
}

// Lets a started process run for `ms`, then kills it with SIGKILL. Returns
// whether it was still running when the kill came.
inline bool killAfter(QProcess& process, int ms)
{
    const bool ended = process.waitForFinished(ms);
    if (ended)
        return false;
    ::kill(pid_t(process.processId()), SIGKILL);
    process.waitForFinished(30000);
    return true;
}

} // namespace tikora::test
