#pragma once

#include <QString>

class QComboBox;

namespace tikora {

class AppContext;

// The port lists of the configuration windows. Entry i (0..15) is port
// number i + 1, shown as "Com N" (or "ComN") with the device it stands for;
// after them come the devices the system reports (USB adapters and the
// like). Choosing one of those makes it the device of the port number that
// was selected before (setting Communication/PortDevice<N>) and selects that
// number again.
namespace portcombo {

// `spaced`: "Com 1" (directory windows) or "Com1" (detection window).
void fill(QComboBox* combo, AppContext& ctx, bool spaced);
// Adds a device entry after the numbered ones (fill adds those the system
// reports).
void addDevice(QComboBox* combo, const QString& device, const QString& description);
// The plain label of a port number as the list names it ("Com 1").
QString label(int port, bool spaced);
// The selected port number (index + 1), 0 when none is.
int selectedPort(const QComboBox* combo);
// The plain label of the selected entry ("Com1"), without the device.
QString selectedLabel(const QComboBox* combo);
// Re-reads the device of every number (after a mapping changed).
void refresh(QComboBox* combo, AppContext& ctx);

} // namespace portcombo

} // namespace tikora
