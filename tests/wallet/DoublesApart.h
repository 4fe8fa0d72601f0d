#pragma once

#include "support/qt/DoubleProcess.h"

#include <QStringList>

#include <functional>
#include <memory>

namespace kox::test {

// The doubles' program run apart with these options, for a test that holds the wallet's memory
// to a bound: what the double holds is then in its own process.
std::unique_ptr<DoubleProcess> doublesApart(QStringList const& options);

// Runs the case against a fresh double run apart with these options, over ws, then over wss with
// a self-signed certificate (given to the double) that the sockets trust meanwhile.
void overWsAndWssApart(QStringList const& options, std::function<void(DoubleProcess&)> const& run);

} // namespace kox::test
