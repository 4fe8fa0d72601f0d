#pragma once

#include "Ledger.h"

#include "protocol/Tokens.h"

#include <QJsonObject>
#include <QString>

#include <cstddef>
#include <vector>

namespace ledger {

// The most accounts one client follows: a subscribe that would take it past them is refused and
// follows none of its accounts, so what a client's requests keep of it stays bounded. A wallet
// follows the accounts of its key store, a handful; this is room for hundreds of times that, and
// all the clients the server takes at once, each following this many, hold some 10 MB of them.
constexpr std::size_t mostFollowedAccounts = 1000;

// The most entries of an account's history one account_tx reply lists, newest first unless the
// request asks "forward", with a "marker" to ask for the next page when more remain; a request's
// smaller "limit" is taken. Real servers page so, and a history of years would otherwise come as
// one message of many megabytes, past what a client takes (a wallet ends the connection at 8 MiB
// and an ordinary payment's entry is some 940 bytes: 200 of them are some 190 KB).
constexpr int accountTxPageLimit = 200;
// The most bytes of entries (as compact JSON) a page holds: it ends before the entry that would
// take it past, but a page always holds one. An entry the server writes is at most some 2 MB (a
// payment submitted in a request of 1 MiB, whose paths JSON writes out at four times their bytes)
// and one of the starting ledger at most largestStartingEntry, so a reply holds at most some 2 MB
// and an envelope of a few hundred bytes whatever the entries: a quarter of what a wallet takes.
constexpr int accountTxPageBytes = 2 << 20;

// An error reply quotes the request's members as far as they fit in this many bytes of compact
// JSON: it tells the client which request it answers without sending back all it was sent.
constexpr int largestQuote = 1024;

// What one client follows: the ledger stream and the transactions of at most
// mostFollowedAccounts accounts. The accounts are kept as their identifiers, each once and in
// order, in one block: 20 bytes an account, where their texts in a tree took some 160 in many
// small blocks that the allocator could not give back once the client left.
struct Subscription {
    bool ledger = false;
    std::vector<ondine::AccountIdentifier> accounts;

    bool follows(ondine::AccountIdentifier const& account) const;
};

// The reply to one request text of a client: account_info, account_tx, subscribe or submit, as
// {"id", "result", "status": "success", "type": "response"}, or an error reply
// {"error", "error_message", "id", "request", "status": "error", "type": "response"}. command,
// when given, receives the request's "command" text when it is one of those four (empty for any
// other, or none).
QJsonObject answer(QString const& requestText, Ledger& ledger, Subscription& subscription, QString* command = nullptr);

} // namespace ledger
