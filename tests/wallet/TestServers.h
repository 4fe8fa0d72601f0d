#pragma once

#include <QUrl>

namespace kox::test {

// The server every wallet window connects to from its next connection on. Only a loopback URL is
// taken: anything else fails the running test and leaves the wallet pointed at a loopback port
// where nothing listens, so no test ever reaches beyond this machine.
void useServer(QUrl const& url);

// A loopback port where nothing listens: every connection is refused. The default.
QUrl noServer();

bool isLoopbackUrl(QUrl const& url);

} // namespace kox::test
