#pragma once

// tikora-cli as a real process: its exit status and what it printed.
#include "SimRig.h"

#include <QProcess>
#include <QStringList>

namespace tikora::test {

struct CliResult
{
    int status = -1; // -1: did not start, crashed or hung
    QString out;
    QString err;
};

// Waits for a started tikora-cli to end (two minutes at most). One that has
// ended already is taken as it ended (waitForFinished() says false for it).
inline CliResult finishCli(QProcess& process)
{
    CliResult run;
    if (process.state() != QProcess::NotRunning && !process.waitForFinished(120000)) {
        // Hung: what it said so far tells where.
        process.kill();
        process.waitForFinished();
        run.out = QString::fromUtf8(process.readAllStandardOutput());
        run.err = QStringLiteral("(killed after 120 s) ") + QString::fromUtf8(process.readAllStandardError());
        return run;
    }
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// Runs tikora-cli with `arguments`, `input` on its standard input.
inline CliResult cli(const QStringList& arguments, const QByteArray& input = {})
{
    QProcess process;
    process.setProgram(QStringLiteral(TIKORA_CLI));
    process.setArguments(arguments);
    process.start();
    if (!process.waitForStarted(10000))
        return {};
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    return finishCli(process);
}

// A run on the rig's program folder.
inline CliResult cli(const SimRig& rig, const QStringList& arguments)
{
    return cli(QStringList{QStringLiteral("--home"), rig.home.path()} + arguments);
}

} // namespace tikora::test
