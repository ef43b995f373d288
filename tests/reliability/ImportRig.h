/*
 * Builds one throwaway program folder for a crash test and runs a real tikora-cli import against
 * it. The constructor prepares the fixture's companion database with `people`, points the home
 * settings at that same database, then writes `pollFile` next to them. The caller either calls
 * start() on its own QProcess, so it can kill the process, or calls import() to run to the end.
 * reopen() refreshes the test's own connection.
 */
#pragma once

#include "CliProcess.h"
#include "CompanionFixture.h"
#include "core/CompanionDatabase.h"
#include "core/Settings.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace tikora::test {

// A program folder whose companion database (holding `people`) tikora-cli
// imports the poll file `fileName` into, as a real process.
struct ImportRig
{
    CompanionFixture f;
    QString pollPath;

    ImportRig(Product product, CompanionFixture::Backend backend, const QStringList& people,
              const QString& fileName, const QByteArray& pollFile)
        : f(product, backend)
    {
        // When the fixture is not ready, pollPath stays empty and no file is written, so callers
        // must check f.ready() first.
        if (!f.ready())
            return;
        f.addPeople(people);
        // Both settings carry the fixture's own data source and file, so the child process opens
        // the very database the test reads back.
        f.home.put(setting::Application, QStringLiteral("Data Source"), f.ctx().AppSettings.DataSource);
        f.home.put(setting::Application, QStringLiteral("Data File"), f.ctx().DatabaseSettings.DataFile);
        pollPath = QDir(f.home.path()).filePath(fileName);
        QFile file(pollPath);
        if (file.open(QIODevice::WriteOnly))
            file.write(pollFile);
    }

    void start(QProcess& process) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // qEnvironmentVariable yields an empty string when the variable is unset, so the child
        // then gets an empty PGPASSWORD.
        env.insert(QStringLiteral("PGPASSWORD"), qEnvironmentVariable("TIKORA_TEST_PSQL_PASSWORD"));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(TIKORA_CLI),
                      {QStringLiteral("--home"), f.home.path(), QStringLiteral("import"), pollPath});
    }

    CliResult import() const
    {
        QProcess process;
        start(process);
        // If the process does not start within 10 s, a default-constructed CliResult comes back
        // instead of a finished run.
        if (!process.waitForStarted(10000))
            return {};
        return finishCli(process);
    }

    // The test's own connection does not survive a restart of the server.
    bool reopen()
    {
        CloseCompanionDatabase(f.ctx());
        return OpenCompanionDatabase(f.ctx());
    }
};

} // namespace tikora::test
