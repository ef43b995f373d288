/*
 * Builds and reads the port combo boxes. The first PortCount entries are numbered ports that carry
 * their plain label and number in custom item-data roles, and after them come the devices the
 * system reports, each carrying its device path. Picking a device entry stores that path as the
 * device of the numbered port selected last, rewrites the numbered texts through refresh and
 * selects that number again, so the current index normally stays on a numbered entry.
 */
#include "readers/PortCombo.h"

#include "core/AppContext.h"
#include "core/Settings.h"
#include "link/PortSettings.h"
#include "readers/LineChoices.h"

#include <QComboBox>
#include <QSerialPortInfo>

namespace tikora::portcombo {

namespace {

constexpr int LabelRole = Qt::UserRole + 1;  // "Com 1"
constexpr int DeviceRole = Qt::UserRole + 2; // a found device (entries after the numbers)
constexpr int PortRole = Qt::UserRole + 3;   // the number of a numbered entry

QString entryText(const QString& label, const QString& device)
{
    return QStringLiteral("%1  (%2)").arg(label, device);
}

} // namespace

QString label(int port, bool spaced)
{
    return (spaced ? QStringLiteral("Com %1") : QStringLiteral("Com%1")).arg(port);
}

void refresh(QComboBox* combo, AppContext& ctx)
{
    // Only the numbered entries are rewritten. Device entries after them keep their text.
    for (int i = 0; i < combo->count() && i < linechoice::PortCount; ++i) {
        const int port = combo->itemData(i, PortRole).toInt();
        combo->setItemText(i, entryText(combo->itemData(i, LabelRole).toString(), portDevice(ctx, port)));
    }
}

void addDevice(QComboBox* combo, const QString& device, const QString& description)
{
    combo->addItem(QStringLiteral("%1 - %2").arg(device, description));
    combo->setItemData(combo->count() - 1, device, DeviceRole);
}

void fill(QComboBox* combo, AppContext& ctx, bool spaced)
{
    combo->clear();
    for (int port = 1; port <= linechoice::PortCount; ++port) {
        const QString plain = label(port, spaced);
        combo->addItem(entryText(plain, portDevice(ctx, port)));
        combo->setItemData(combo->count() - 1, plain, LabelRole);
        combo->setItemData(combo->count() - 1, port, PortRole);
    }
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : ports) {
        const QString device = info.systemLocation();
        // A device without a description is shown with its port name instead.
        const QString description = info.description().isEmpty() ? info.portName() : info.description();
        addDevice(combo, device, description);
    }
    // The port number selected last, to which a found device is assigned.
    combo->setProperty("lastPortIndex", 0);
    // Numbered indices only remember themselves in lastPortIndex. A device index maps its path to
    // port lastPortIndex + 1 (index 2 gives port 3). Setting the index back to target then fires
    // this handler again with a numbered index, which stores the same target.
    QObject::connect(combo, &QComboBox::currentIndexChanged, combo, [combo, &ctx](int index) {
        if (index < 0)
            return;
        if (index < linechoice::PortCount) {
            combo->setProperty("lastPortIndex", index);
            return;
        }
        const QString device = combo->itemData(index, DeviceRole).toString();
        const int target = combo->property("lastPortIndex").toInt();
        const int port = target + 1;
        // An entry without device data changes no setting, but the selection still returns to the
        // numbered port.
        if (!device.isEmpty())
            PutSetting(ctx, setting::Communication, setting::portDeviceField(port), device);
        refresh(combo, ctx);
        combo->setCurrentIndex(target);
    });
}

int selectedPort(const QComboBox* combo)
{
    const int index = combo->currentIndex();
    // Device entries and an empty selection both give 0, so callers get a port number only for
    // entries 0..PortCount-1.
    return index >= 0 && index < linechoice::PortCount ? index + 1 : 0;
}

QString selectedLabel(const QComboBox* combo)
{
    // Device entries carry no label role, so this is "" while one of them is selected.
    return combo->currentData(LabelRole).toString();
}

} // namespace tikora::portcombo
