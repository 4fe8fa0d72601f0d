#pragma once

#include <QList>
#include <QUrl>

// The ledger servers the wallet picks from for each connection. The list is a build setting,
// checked when the build is configured (wss everywhere, ws for loopback hosts alone), and its
// definition is linked into each program: the wallet gets the configured list, test programs
// a loopback server of their own.
QList<QUrl> defaultServers();
