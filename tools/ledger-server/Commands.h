#pragma once

#include "Ledger.h"

#include <QJsonObject>
#include <QString>

#include <set>

namespace ledger {

// What one client follows: the ledger stream and the transactions of some accounts.
struct Subscription {
    bool ledger = false;
    std::set<QString> accounts;
};

// The reply to one request text of a client: account_info, account_tx, subscribe or submit, as
// {"id", "result", "status": "success", "type": "response"}, or an error reply
// {"error", "error_message", "id", "request", "status": "error", "type": "response"}. command,
// when given, receives the request's "command" text when it is one of those four (empty for any
// other, or none).
QJsonObject answer(QString const& requestText, Ledger& ledger, Subscription& subscription, QString* command = nullptr);

} // namespace ledger
