#pragma once

#include <QString>

namespace tikora {

class AppContext;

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

// `portOpen` and `portNumber` describe the serial port in effect.
StatusBarTexts ComputeStatusBar(const AppContext& ctx, bool portOpen, int portNumber);

// The same from the context's serial link (closed and CommSettings.Port
// when there is none).
StatusBarTexts UpdateStatusBar(const AppContext& ctx);

} // namespace tikora
