#pragma once

#include "wallet/core/ServerMessages.h"
#include "wallet/core/TransactionHistory.h"

#include <QJsonArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// What the network says of the wallet's accounts, one record per account of the key store and
// in its order: the balance, the next sequence number and the history. The window shows it; the
// replies and stream messages change it here, where no widget is needed to check them.
class AccountBook {
public:
    struct Account {
        QString address;
        qint64 balance = 0;
        // The sequence number a new transaction of the account carries.
        std::int32_t sequence = 0;
        TransactionHistory history;
    };

    // An account with no balance, sequence number or history yet.
    void add(QString const& address);
    void removeLast();

    std::size_t size() const { return accounts_.size(); }
    Account const& at(std::size_t index) const { return accounts_.at(index); }
    std::optional<std::size_t> indexOf(QString const& address) const;
    // Every address, in order: the accounts the requests ask about.
    QJsonArray addresses() const;

    // Until the network tells it again, an account's balance is not known: it reads as none.
    void forgetBalance(std::size_t index);

    // The account an account_info reply names takes its balance and sequence number; the
    // account_tx reply's rows become its history. Each answers the account changed, if any.
    std::optional<std::size_t> applyAccountInfo(AccountState const& state);
    std::optional<std::size_t> applyAccountTx(AccountHistory reply);
    // A successful native payment: the account roots it changed take their balances and
    // sequence numbers, and the sender's and the receiver's histories take its row unless they
    // have it. Answers the accounts whose history took the row, the sender's first.
    std::vector<std::size_t> applyPayment(TransactionNews const& news);

private:
    std::vector<Account> accounts_;
};
