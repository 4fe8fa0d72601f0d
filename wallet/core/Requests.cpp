/*
 * Builds the text of the wallet's requests to the server: each kind's members come from its own
 * function, and requestText adds "id" and "command" and writes the object as indented JSON.
 * QJsonObject keeps its keys sorted, so the members come out by name, whatever order they were
 * inserted in.
 */
#include "wallet/core/Requests.h"

#include <QJsonDocument>

QString commandOf(RequestKind kind)
{
    switch (kind) {
    case RequestKind::AccountInfo:
        return QStringLiteral("account_info");
    case RequestKind::AccountTx:
        return QStringLiteral("account_tx");
    case RequestKind::Submit:
        return QStringLiteral("submit");
    case RequestKind::Subscribe:
        return QStringLiteral("subscribe");
    }
    // Reached only for a value outside the four kinds, such as one cast from an int; the command
    // is then empty.
    return QString();
}

QJsonObject accountInfoMembers(QString const& address)
{
    return {{QStringLiteral("account"), address}};
}

QJsonObject accountTxMembers(QString const& address)
{
    // Over every ledger the server holds, newest first: the reply is the newest page of the
    // history, as many transactions as the server sends at once.
    return {{QStringLiteral("account"), address},
            {QStringLiteral("ledger_index_min"), -1},
            {QStringLiteral("ledger_index_max"), -1},
            {QStringLiteral("forward"), false}};
}

QJsonObject submitMembers(QString const& txBlobHex)
{
    return {{QStringLiteral("tx_blob"), txBlobHex}, {QStringLiteral("fail_hard"), true}};
}

QJsonObject subscribeMembers(QJsonArray const& addresses)
{
    return {{QStringLiteral("accounts"), addresses}, {QStringLiteral("streams"), QJsonArray{QStringLiteral("ledger")}}};
}

QString requestText(int id, RequestKind kind, QJsonObject members)
{
    // insert replaces an "id" or "command" already among the members, so these two always win.
    members.insert(QStringLiteral("id"), id);
    members.insert(QStringLiteral("command"), commandOf(kind));
    return QString::fromUtf8(QJsonDocument(members).toJson(QJsonDocument::Indented));
}
