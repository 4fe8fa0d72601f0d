#pragma once

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace kox::test {

// Runs the event loop until the condition holds; false when it did not within the time. The
// machine may be loaded: give the wallet and the servers seconds, not milliseconds.
bool waitUntil(std::function<bool()> const& condition, int timeoutMs = 15000);

// Runs the event loop for that long, for checks that something does not happen.
void runEventsFor(int milliseconds);

// Keeps in largest the largest value that look answers, asked every millisecond while the event
// loop runs, from now until the timer stops or goes. A value the figure takes between two looks
// goes unseen: held to a bound, the largest seen passes it only when the figure did, but a value
// the figure must reach can go unseen on a loaded machine.
template <typename Figure, typename Look>
void watchLargest(QTimer& timer, Figure& largest, Look const& look)
{
    QObject::connect(&timer, &QTimer::timeout, [&largest, look] { largest = std::max(largest, static_cast<Figure>(look())); });
    timer.start(1);
}

} // namespace kox::test
