#pragma once

namespace tikora {

// Every fixed wait of the program in one place. Tests shrink them; the
// program never does.
struct Timing
{
    int netAttemptMs = 5000; // one ReceiveNet attempt
    int netQuietMs = 250;    // a network answer without an end of its own is complete after this silence
    int queryPauseMs = 2000; // network status and settings queries
    int closePauseMs = 200;  // after the output buffer drained, before closing the port
    int exitDrainMs = 10000; // draining the port when the main window closes
    int splashMs = 3000;
    int statusResetMs = 2000;       // status panel after a line error
    int connectTimerMs = 100;       // network reader selection window
    int outputDrainLimitMs = 10000; // bound on any other wait for the output buffer
};

} // namespace tikora
