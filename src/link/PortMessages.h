#pragma once

#include <QString>

namespace tikora {

class AppContext;

// "Unable to open the communication port." followed by the port number, the
// device it stands for, why the system refused it, and what to do about it.
QString UnableToOpenPortText(int port, const QString& device, const QString& reason);

// The same for the context's serial port after a failed OpenPort.
QString UnableToOpenPortText(const AppContext& ctx);

} // namespace tikora
