#pragma once

// The server list of a benchmark program whose window connects to a server the program runs on
// loopback: the one port that server listens on. Include it in the program's one source file.
#include "wallet/core/ServerList.h"

#include <QString>
#include <QUrl>

namespace bench {

inline quint16 serverPort = 0;

} // namespace bench

QList<QUrl> defaultServers()
{
    return {QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(bench::serverPort))};
}
