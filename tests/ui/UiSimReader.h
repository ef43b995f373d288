#pragma once

// A simulated RS232 reader for the main window's tests.
#include "UiFixture.h"
#include "core/Settings.h"
#include "readersim/SimulatorThread.h"

namespace tikora::test {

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
