#pragma once

#include "wallet/core/KeyStoreDocument.h"

#include "protocol/SecretKey.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>

#include <cstdio>
#include <vector>

namespace kox::test {

// The key store text of save number generation: a plain store whose second account has a key
// of its own for every generation, so that no two generations are alike.
inline QByteArray generationText(int generation)
{
    std::vector<AccountRecord> accounts;
    for (int scalar : {1, generation + 2}) {
        char hex[65];
        std::snprintf(hex, sizeof hex, "%064X", scalar);
        ondine::SecretKey const key = *ondine::secretKeyFromHex(hex);
        ondine::PublicKey const publicKey = ondine::derivePublicKey(key);
        accounts.push_back({key, publicKey, {}, ondine::accountIdOf(publicKey)});
    }
    return QJsonDocument(keyStoreDocument(accounts, generation % 2, {})).toJson(QJsonDocument::Indented);
}

// The proxy that settings save number generation stores: SOCKS5 and HTTP in turn, each with a
// host and port of its own.
inline QNetworkProxy generationProxy(int generation)
{
    return QNetworkProxy(generation % 2 == 0 ? QNetworkProxy::Socks5Proxy : QNetworkProxy::HttpProxy,
                         QStringLiteral("proxy-%1.example").arg(generation), static_cast<quint16>(1 + generation % 65535));
}

// The settings file as that save leaves it.
inline QByteArray settingsGenerationText(int generation)
{
    QNetworkProxy const proxy = generationProxy(generation);
    QJsonObject const stored{{"proxyAddress", proxy.hostName()},
                             {"proxyPort", static_cast<int>(proxy.port())},
                             {"proxyType", static_cast<int>(proxy.type())}};
    return QJsonDocument(QJsonObject{{"Dummy", 0}, {"Proxy", stored}}).toJson(QJsonDocument::Indented);
}

} // namespace kox::test
