#pragma once

#include "Ledger.h"

#include <QJsonObject>
#include <QString>

#include <cstddef>
#include <set>

namespace ledger {

// The most accounts one client follows: a subscribe that would take it past them is refused and
// follows none of its accounts, so what a client's requests keep of it stays bounded. A wallet
// follows the accounts of its key store.
constexpr std::size_t mostFollowedAccounts = 10000;

// What one client follows: the ledger stream and the transactions of at most
// mostFollowedAccounts accounts.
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
