#pragma once

#include "wallet/KeyStoreDocument.h"

#include "protocol/SecretKey.h"

#include <QByteArray>
#include <QJsonDocument>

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

} // namespace kox::test
