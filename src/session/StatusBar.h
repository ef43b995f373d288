#pragma once

#include <QString>

namespace tikora {

class AppContext;
class ReaderSession;

// What the main window's status bar and port image show, computed from the
// shared state; the window only displays it.
struct StatusBarTexts
{
    enum class PortImage { Unchanged, Connected, NotConnected };

    QString id = QStringLiteral("Reader: ");         // panel "ID"
    QString port = QStringLiteral("Port: ");         // panel "Port"
    QString settings = QStringLiteral("Settings: "); // panel "Settings"
    QString address = QStringLiteral("Address: ");   // panel "Address"
    QString status = QStringLiteral("Status: ");     // panel "Status"
    PortImage image = PortImage::Unchanged;

    bool operator==(const StatusBarTexts&) const = default;
};

// `portOpen` and `portNumber` describe the serial port, `socketOpen` the
// network reader's connection.
StatusBarTexts ComputeStatusBar(const AppContext& ctx, bool portOpen, int portNumber, bool socketOpen);

// The same from the session: an open port shows the number in effect (it
// may be the fallback), a closed one the number saved in CommSettings.
StatusBarTexts UpdateStatusBar(const ReaderSession& session);

} // namespace tikora
