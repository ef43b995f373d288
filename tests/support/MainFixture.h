#pragma once

// A started test home and a main window on it (the window builds the
// program's reader session), and a simulated reader for it.
#include "TestHome.h"
#include "core/Settings.h"
#include "readersim/SimulatorThread.h"
#include "session/ReaderSession.h"
#include "ui/main/frmMDI.h"

#include <QSqlQuery>
#include <QStringList>
#include <memory>

namespace tikora::test {

struct Setting
{
    QString key;
    QString field;
    QString value;
};

struct MainFixture
{
    explicit MainFixture(const QList<Setting>& settings = {})
    {
        for (const Setting& s : settings)
            home.put(s.key, s.field, s.value);
        if (!home.start())
            qFatal("test home did not start");
        window = std::make_unique<frmMDI>(*home.ctx);
    }

    AppContext& ctx() { return *home.ctx; }
    ReaderSession& session() { return window->session(); }

    TestHome home;
    std::unique_ptr<frmMDI> window;
};

// Every Registry row as "key/field=value", in order.
inline QStringList registryRows(const AppContext& ctx)
{
    QStringList rows;
    QSqlQuery query(ctx.SettingsDb.db());
    query.exec(QStringLiteral("SELECT \"RegKey\", \"RegField\", \"RegValue\" FROM \"Registry\" "
                              "ORDER BY \"RegKey\", \"RegField\""));
    while (query.next())
        rows << QStringLiteral("%1/%2=%3")
                    .arg(query.value(0).toString(), query.value(1).toString(), query.value(2).toString());
    return rows;
}

// Puts one RS232 reader "front" (its clock standing still) on the simulated
// line "line", reached as the default port 2, and drops the pause after
// sends. Returns the device, "" when the line did not open.
inline QString addFrontReader(MainFixture& f, readersim::SimulatorThread& sim, const QString& version = {})
{
    readersim::LineConfig line;
    line.name = QStringLiteral("line");
    line.kind = readersim::LineKind::RS232;
    readersim::ReaderState reader;
    reader.name = QStringLiteral("front");
    reader.version = version;
    reader.clockRunning = false;
    line.readers = {reader};
    QString error;
    const QString device = sim.simulator()->addSerialLine(line, &error);
    if (device.isEmpty()) {
        qWarning("simulated line: %s", qPrintable(error));
        return {};
    }
    if (!PutSetting(f.ctx(), setting::Communication, setting::portDeviceField(2), device))
        return {};
    f.ctx().CommSettings.MachineSpeed = 0;
    return device;
}

} // namespace tikora::test
