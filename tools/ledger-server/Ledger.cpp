/*
 * Keeps accounts in a std::map by address and a list of taken transactions that close turns into
 * the next ledger. apply changes balances and sequences at once and records a Taken. close then
 * numbers the ledger, chains its hash from the previous one, and builds each transaction's
 * metadata from the accounts as they stand at that moment. It appends that metadata to the
 * histories and returns the stream messages. The constructor gives firstIndex a hash of its own,
 * so the chain has a start.
 */
#include "Ledger.h"

#include "foundation/Digests.h"
#include "protocol/Tokens.h"

#include <QDateTime>
#include <QJsonArray>

#include <array>

namespace ledger {

namespace {

// The bound addAccount checks, in drops: 100,000,000,000 KOX at 1,000,000 drops each, 10^17, well
// inside qint64.
constexpr qint64 totalDrops = 100000000000LL * 1000000LL;
// Unix time of 2000-01-01 00:00:00 UTC, the origin of ledger time that ledgerTimeNow subtracts.
constexpr qint64 ledgerEpoch = 946684800;

// Chains hashes: the previous hash's text, then index and closeTime as four bytes each, most
// significant first, go through truncatedSha512. For index 1001 (0x3E9) the index bytes are 00 00
// 03 E9, and the same inputs always give the same hash.
QString nextHash(QString const& previous, std::uint32_t index, std::uint32_t closeTime)
{
    QByteArray seed = previous.toLatin1();
    std::array<std::uint8_t, 8> numbers{};
    for (int shift = 0; shift < 4; ++shift) {
        numbers[static_cast<std::size_t>(shift)] = static_cast<std::uint8_t>(index >> (24 - 8 * shift));
        numbers[static_cast<std::size_t>(4 + shift)] = static_cast<std::uint8_t>(closeTime >> (24 - 8 * shift));
    }
    seed.append(reinterpret_cast<char const*>(numbers.data()), static_cast<int>(numbers.size()));
    return QString::fromStdString(
        ondine::truncatedSha512(ondine::Slice(reinterpret_cast<std::uint8_t const*>(seed.constData()), static_cast<std::size_t>(seed.size())))
            .toText());
}

} // namespace

QString addressText(ondine::AccountIdentifier const& account)
{
    return QString::fromStdString(ondine::accountToText(account));
}

std::uint32_t ledgerTimeNow()
{
    return static_cast<std::uint32_t>(QDateTime::currentSecsSinceEpoch() - ledgerEpoch);
}

// The starting ledger counts as closed: its hash comes from an empty previous hash and time 0, and
// closedTime_ stays 0 until the first close.
Ledger::Ledger(LedgerSettings const& settings)
    : settings_(settings), closedIndex_(settings.firstIndex), closedHash_(nextHash(QString(), settings.firstIndex, 0))
{
}

// Checks run in this order and failure is written only when false is returned; a balance of 0 or
// of exactly totalDrops is accepted.
bool Ledger::addAccount(QString const& address, qint64 balance, std::uint32_t sequence, QString& failure)
{
    if (!ondine::accountFromText(address.toStdString())) {
        failure = QStringLiteral("not an account address: %1").arg(address);
        return false;
    }
    if (balance < 0 || balance > totalDrops) {
        failure = QStringLiteral("balance out of range for %1").arg(address);
        return false;
    }
    if (accounts_.count(address) != 0) {
        failure = QStringLiteral("account given twice: %1").arg(address);
        return false;
    }
    accounts_[address] = Account{balance, sequence, {}};
    return true;
}

// The pointer stays valid while other accounts are added, since std::map does not move its nodes;
// it is null for an unknown address.
Account* Ledger::account(QString const& address)
{
    auto const found = accounts_.find(address);
    return found == accounts_.end() ? nullptr : &found->second;
}

Account const* Ledger::account(QString const& address) const
{
    auto const found = accounts_.find(address);
    return found == accounts_.end() ? nullptr : &found->second;
}

// The sender must already have an account root, or at throws std::out_of_range. With a balance of
// 100, fee 10 and amount 50, the sender is left with 40 and its sequence goes up by one.
void Ledger::apply(QJsonObject const& tx, QString const& sender, QString const& receiver, qint64 fee, qint64 amount,
                   EngineResult const& result)
{
    Account& source = accounts_.at(sender);
    source.balance -= fee + amount;
    ++source.sequence;
    bool created = false;
    // With amount 0 the receiver is not looked up, so a fee-only claim neither creates nor credits
    // it, and close adds no node for it.
    if (amount > 0) {
        auto const found = accounts_.find(receiver);
        created = found == accounts_.end();
        if (created)
            accounts_[receiver] = Account{amount, 1, {}};
        else
            found->second.balance += amount;
    }
    // Whether the receiver was created is kept so that close reports a CreatedNode with NewFields
    // rather than a ModifiedNode.
    open_.push_back({tx, sender, receiver, created, amount, result});
}

namespace {

QJsonObject accountRootNode(QString const& address, Account const& account, bool created)
{
    QJsonObject const fields{{QStringLiteral("Account"), address},
                             {QStringLiteral("Balance"), QString::number(account.balance)},
                             {QStringLiteral("Sequence"), static_cast<qint64>(account.sequence)}};
    QJsonObject const node{{QStringLiteral("LedgerEntryType"), QStringLiteral("AccountRoot")},
                           {created ? QStringLiteral("NewFields") : QStringLiteral("FinalFields"), fields}};
    return {{created ? QStringLiteral("CreatedNode") : QStringLiteral("ModifiedNode"), node}};
}

} // namespace

// Index, time and hash change first so every message carries the new ones; txn_count is taken
// before open_ is cleared.
std::vector<QJsonObject> Ledger::close(std::uint32_t closeTime)
{
    ++closedIndex_;
    closedTime_ = closeTime;
    closedHash_ = nextHash(closedHash_, closedIndex_, closeTime);
    closedTxnCount_ = static_cast<int>(open_.size());

    std::vector<QJsonObject> messages;
    int index = 0;
    // Nodes show each account as it stands at the close, not as it was when apply ran: two
    // payments from one sender in one ledger both report its final balance and sequence.
    for (Taken& taken : open_) {
        // date is written into the stored tx, so the history entry and the stream message both
        // carry the close time.
        taken.tx.insert(QStringLiteral("date"), static_cast<qint64>(closeTime));
        QJsonArray nodes{accountRootNode(taken.sender, accounts_.at(taken.sender), false)};
        if (taken.amount > 0)
            nodes.append(accountRootNode(taken.receiver, accounts_.at(taken.receiver), taken.receiverCreated));
        QJsonObject const meta{{QStringLiteral("AffectedNodes"), nodes},
                               {QStringLiteral("TransactionIndex"), index++},
                               {QStringLiteral("TransactionResult"), taken.result.token}};
        QJsonObject const entry{{QStringLiteral("meta"), meta}, {QStringLiteral("tx"), taken.tx}, {QStringLiteral("validated"), true}};
        accounts_.at(taken.sender).history.push_back(entry);
        // The receiver gets the entry whenever it has an account root, even for a fee-only claim
        // that never touched it.
        if (Account* receiver = account(taken.receiver))
            receiver->history.push_back(entry);
        messages.push_back({{QStringLiteral("type"), QStringLiteral("transaction")},
                            {QStringLiteral("engine_result"), taken.result.token},
                            {QStringLiteral("engine_result_code"), taken.result.code},
                            {QStringLiteral("engine_result_message"), taken.result.message},
                            {QStringLiteral("ledger_hash"), closedHash_},
                            {QStringLiteral("ledger_index"), static_cast<qint64>(closedIndex_)},
                            {QStringLiteral("meta"), meta},
                            {QStringLiteral("status"), QStringLiteral("closed")},
                            {QStringLiteral("transaction"), taken.tx},
                            {QStringLiteral("validated"), true}});
    }
    open_.clear();
    return messages;
}

QJsonObject Ledger::ledgerFigures() const
{
    // validated_ledgers spans firstIndex to the last closed index: after three closes from 1000 it
    // reads "1000-1003", and before any close "1000-1000".
    return {{QStringLiteral("fee_base"), settings_.feeBase},
            {QStringLiteral("fee_ref"), settings_.feeRef},
            {QStringLiteral("ledger_hash"), closedHash_},
            {QStringLiteral("ledger_index"), static_cast<qint64>(closedIndex_)},
            {QStringLiteral("ledger_time"), static_cast<qint64>(closedTime_)},
            {QStringLiteral("reserve_base"), settings_.reserveBase},
            {QStringLiteral("reserve_inc"), settings_.reserveInc},
            {QStringLiteral("txn_count"), closedTxnCount_},
            {QStringLiteral("validated_ledgers"), QStringLiteral("%1-%2").arg(settings_.firstIndex).arg(closedIndex_)}};
}

} // namespace ledger
