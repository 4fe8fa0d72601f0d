#pragma once

// The account_tx reply the wallet reads, as a server writes it: the main account's payments
// to and from one other account, in compact text.

#include "protocol/PublicKey.h"
#include "protocol/SecretKey.h"
#include "protocol/Tokens.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <cstdio>
#include <cstring>
#include <string>

namespace bench {

// The address of the account whose secret key is that scalar.
inline QString accountAddress(int scalar)
{
    char hex[65];
    std::snprintf(hex, sizeof hex, "%064X", scalar);
    return QString::fromStdString(
        ondine::accountToText(ondine::accountIdOf(ondine::derivePublicKey(*ondine::secretKeyFromHex(hex)))));
}

// The secret key of the main account: scalar 1.
inline std::string mainAccountSecret()
{
    return std::string(63, '0') + "1";
}

inline QString const& mainAccountAddress()
{
    static QString const address = accountAddress(1);
    return address;
}

inline QString const& otherAccountAddress()
{
    static QString const address = accountAddress(2);
    return address;
}

inline QJsonObject accountPayment(int n, bool sent)
{
    QString const& main = mainAccountAddress();
    QString const& other = otherAccountAddress();
    return {{"Account", sent ? main : other},
            {"Amount", QString::number(1000000 + n)},
            {"Destination", sent ? other : main},
            {"Fee", "10"},
            {"Flags", 2147483648.0},
            {"Sequence", n + 1},
            {"SigningPubKey", "0279BE667EF9DCBBAC55A06295CE870B07029BFCDB2DCE28D959F2815B16F81798"},
            {"TransactionType", "Payment"},
            {"TxnSignature", QString(142, 'A')},
            {"date", 604303682 + n},
            {"hash", QString("%1").arg(n, 64, 16, QLatin1Char('0')).toUpper()}};
}

// The reply with that many entries, under an id of 10 characters (blanks, then digits) that
// setAccountTxId writes in place; the n-th entry's hash is hashOf(n) when it is given.
inline QByteArray accountTxReply(int entries, QString (*hashOf)(int) = nullptr)
{
    QJsonArray transactions;
    for (int n = 0; n < entries; ++n) {
        QJsonObject payment = accountPayment(n, n % 2 == 0);
        if (hashOf)
            payment["hash"] = hashOf(n);
        transactions.append(QJsonObject{{"meta", QJsonObject{{"TransactionResult", "tesSUCCESS"}, {"TransactionIndex", 0}}},
                                        {"tx", payment},
                                        {"validated", true}});
    }
    QJsonObject const result{{"account", mainAccountAddress()}, {"transactions", transactions}};
    QByteArray const rest = QJsonDocument(QJsonObject{{"result", result}, {"status", "success"}, {"type", "response"}})
                                .toJson(QJsonDocument::Compact);
    return "{\"id\":         0," + rest.mid(1);
}

inline void setAccountTxId(QByteArray& text, int id)
{
    QByteArray const digits = QByteArray::number(id).rightJustified(10, ' ');
    std::memcpy(text.data() + 6, digits.constData(), 10);
}

} // namespace bench
