#pragma once

#include <QString>

namespace tikora {

class AppContext;
class SerialLink;

// "Unable to open the communication port." followed by the port number, the
// device it stands for, why the system refused it, and what to do about it.
QString UnableToOpenPortText(int port, const QString& device, const QString& reason);

// The same for the serial link after a failed OpenPort.
QString UnableToOpenPortText(const AppContext& ctx, const SerialLink& serial);

} // namespace tikora
