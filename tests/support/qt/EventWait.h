#pragma once

#include <functional>

namespace kox::test {

// Runs the event loop until the condition holds; false when it did not within the time. The
// machine may be loaded: give the wallet and the servers seconds, not milliseconds.
bool waitUntil(std::function<bool()> const& condition, int timeoutMs = 15000);

// Runs the event loop for that long, for checks that something does not happen.
void runEventsFor(int milliseconds);

} // namespace kox::test
