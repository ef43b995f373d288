#pragma once

namespace tikora {

class AppContext;

// Only one exchange may run on the line at a time: a command that would
// start a second one while another waits is refused with this text.
inline const char* const LineBusyText = "The reader line is busy with another exchange. "
                                        "Please wait until it has finished and try again.";
// Tells the operator that the command cannot run now.
void TellLineBusy(AppContext& ctx);

} // namespace tikora
