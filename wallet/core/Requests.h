#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// The kind of a request waiting for its reply.
enum class RequestKind { AccountInfo = 0, AccountTx = 1, Submit = 2, Subscribe = 3 };

// The "command" of a request of that kind.
QString commandOf(RequestKind kind);

// The members of each request besides "id" and "command".
QJsonObject accountInfoMembers(QString const& address);
QJsonObject accountTxMembers(QString const& address);
QJsonObject submitMembers(QString const& txBlobHex);
QJsonObject subscribeMembers(QJsonArray const& addresses);

// The text message of one request: the members with "id" and "command", written indented with
// the members sorted by name.
QString requestText(int id, RequestKind kind, QJsonObject members);
