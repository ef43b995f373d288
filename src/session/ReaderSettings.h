#pragma once

#include <QString>

namespace tikora {

class ReaderSession;

// The reader type, mode and interface of the program (Setup > Reader
// Settings, tikora-cli reader-settings).
struct ReaderSettings
{
    int type = 0;
    int mode = 0;
    int interface = 0;
};

// The command that tells a reader its mode ("" for DC, which has none).
QString modeCommand(int mode);

// What the window offers for a reader type: WLX 100 readers have no mode DC,
// and only they are reached over TCP/IP.
bool modeOffered(int type, int mode);
bool interfaceOffered(int type, int interface);

struct ReaderSettingsSaved
{
    bool stored = true;    // every value that changed was stored
    bool modeSent = false; // the mode command went out
};

// Save of the Reader Settings window: stores the values that changed
// (shared record and store together), tells the current reader its mode on
// the interface now stored (no NUL marker; the answer is not shown) and
// reloads every setting. The command line's reader-settings does the same.
ReaderSettingsSaved SaveReaderSettings(ReaderSession& session, const ReaderSettings& settings);

} // namespace tikora
