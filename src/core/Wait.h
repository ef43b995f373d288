#pragma once

#include <functional>

namespace tikora {

// Processes events until `condition` holds or `ms` milliseconds have passed
// (monotonic clock); returns whether the condition holds. Sleeps between
// events, so a wait never spins a core.
bool pumpUntil(const std::function<bool()>& condition, int ms);

// A fixed pause: the window repaints and the links keep receiving, but the
// operator's input is held back until the pause ends (it is not lost).
void pause(int ms);

} // namespace tikora
