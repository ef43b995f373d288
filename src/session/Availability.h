#pragma once

#include "core/Records.h"

#include <QHash>
#include <QString>
#include <optional>

namespace tikora {

class AppContext;

// What decides which commands are offered: the reader settings and the state
// of the network link.
struct CommandState
{
    qint16 interface = RS232;
    qint16 readerType = KVT;
    qint16 readerMode = ModeSTA;
    bool netConnected = false;

    static CommandState of(const AppContext& ctx);
};

// The main window's menu rules (ApplyMenuRules) as data.
struct MenuRules
{
    // Menus and items shown (true) or hidden (false); absent: left as they are.
    QHash<QString, bool> visible;
    // The rule of an item or toolbar key (by name or key): enabled or not.
    // An item without a rule is allowed.
    QHash<QString, bool> rules;
    // The toolbar Password's tool tip; empty: left as it is.
    QString passwordTip;
};

// The rules for `state`, in the order of ApplyMenuRules. `before` holds the
// rules in force: where the rules leave an item alone (the toolbar Password
// on TCP/IP in modes J, STA and SA) it keeps its state.
MenuRules menuRules(const CommandState& state, const QHash<QString, bool>& before = {});

// The reader commands the menus, the poll window and the command line offer.
enum class ReaderCommand {
    ReaderVersion,    // Commands > Get Reader Version
    ResetReader,      // Commands > Reset Reader
    SendCommand,      // Commands > Send Command
    NetworkStatus,    // Commands > Get Status
    NetworkSettings,  // TCP/IP > Get Nework Settings
    TraxTotals,       // DC > Get Total Records
    TraxRecordSize,   // DC > Set TRAX Record Size
    AccessTotals,     // STA/SA > Get Total Records
    AddCard,          // STA/SA > Add Card Data
    RemoveCard,       // STA/SA > Remove Card Data
    PollAllReaders,   // the poll window's All Readers, poll --all
    AccessAllReaders, // the access-control window's All Readers, --all-readers of the list transfers
    ClockAllReaders,  // get-time and set-time --all-readers
    Purge,            // the poll window's Poll & Purge and Purge
};

// Why `command` is not offered in `state`; nothing when it is. A command
// with a menu item is offered when the rules show its menu and allow the
// item (DC totals on TCP/IP aside: the command line refuses them). The
// windows offer an "All Readers" choice, and the command line takes its flag,
// only where the rule of that kind of work allows it.
std::optional<QString> unavailable(ReaderCommand command, const CommandState& state);

} // namespace tikora
