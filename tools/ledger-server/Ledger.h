#pragma once

#include "protocol/Tokens.h"

#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace ledger {

// The figures every ledger carries.
struct LedgerSettings {
    qint64 feeBase = 10;
    qint64 feeRef = 10;
    qint64 reserveBase = 20000000;
    qint64 reserveInc = 5000000;
    std::uint32_t firstIndex = 1000;
};

// The engine's verdict on a submitted transaction: a result token, its code and its message.
struct EngineResult {
    QString token;
    int code = 0;
    QString message;
};

// One account root: its balance in drops, the sequence number its next transaction carries and
// its transactions as account_tx lists them ({"meta", "tx", "validated"}), oldest first.
struct Account {
    qint64 balance = 0;
    std::uint32_t sequence = 1;
    std::vector<QJsonObject> history;
};

// The ledger the server keeps in memory: accounts by address and the last closed ledger.
class Ledger {
public:
    explicit Ledger(LedgerSettings const& settings = {});

    // Fails (with the reason) for a text that is not an account address, a balance outside
    // 0..100,000,000,000 KOX or an address already present.
    bool addAccount(QString const& address, qint64 balance, std::uint32_t sequence, QString& failure);
    Account* account(QString const& address);
    Account const* account(QString const& address) const;

    // Takes a payment the engine accepted or whose fee it claimed: the sender pays the fee and
    // the amount (0 when only the fee is claimed) and uses its sequence number at once; a
    // receiver that has no account root gets one. It is in the ledger closed next.
    void apply(QJsonObject const& tx, QString const& sender, QString const& receiver, qint64 fee, qint64 amount,
               EngineResult const& result);

    // Closes the open ledger at that ledger time (seconds since 2000-01-01 UTC); answers the
    // "transaction" stream message of each transaction in it, whose accounts' histories now
    // hold it.
    std::vector<QJsonObject> close(std::uint32_t closeTime);

    LedgerSettings const& settings() const { return settings_; }
    std::uint32_t closedIndex() const { return closedIndex_; }
    QString closedHash() const { return closedHash_; }
    std::uint32_t closedTime() const { return closedTime_; }
    int closedTxnCount() const { return closedTxnCount_; }
    std::uint32_t firstIndex() const { return settings_.firstIndex; }

    // The figures of the last closed ledger as the "ledger" stream reports them.
    QJsonObject ledgerFigures() const;

private:
    struct Taken {
        QJsonObject tx;
        QString sender;
        QString receiver;
        bool receiverCreated;
        qint64 amount;
        EngineResult result;
    };

    LedgerSettings settings_;
    std::vector<Taken> open_;
    std::map<QString, Account> accounts_;
    std::uint32_t closedIndex_;
    QString closedHash_;
    std::uint32_t closedTime_ = 0;
    int closedTxnCount_ = 0;
};

// The address that names the account in the ledger's table and in messages.
QString addressText(ondine::AccountIdentifier const& account);

// Seconds since 2000-01-01 00:00:00 UTC, now.
std::uint32_t ledgerTimeNow();

} // namespace ledger
