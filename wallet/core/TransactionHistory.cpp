/*
 * Keeps rows in a deque, newest at the front, and indexes them in a multi-hash from each row's
 * hash key to a serial number. frontSerial_ grows with every row put in front, so the row of
 * serial s stays at index frontSerial_ - s without renumbering. addNewest extends the index and
 * replace rebuilds it. dropBeyondBounds removes the oldest rows' entries by the same arithmetic.
 */
#include "wallet/core/TransactionHistory.h"

#include <algorithm>
#include <utility>

TransactionHistory::TransactionHistory(std::size_t capacity, std::size_t keptBytes)
    : TransactionHistory(capacity, SipHashKey::random(), keptBytes)
{
}

TransactionHistory::TransactionHistory(std::size_t capacity, SipHashKey const& key, std::size_t keptBytes)
    : capacity_(std::max<std::size_t>(capacity, 1)), keptBytesBudget_(keptBytes), key_(key)
{
}

bool TransactionHistory::addNewest(HistoryRow row)
{
    uint const key = row.transactionHash().key(key_);
    if (contains(row.transactionHash(), key))
        return false;
    serials_.insert(key, ++frontSerial_);
    keptBytes_ += row.keptBytes();
    rows_.push_front(std::move(row));
    dropBeyondBounds();
    return true;
}

void TransactionHistory::replace(std::vector<HistoryRow> rows)
{
    rows_.clear();
    serials_.clear();
    keptBytes_ = 0;
    // The newest rows within both bounds; the newest one whatever it takes.
    std::size_t kept = 0;
    while (kept < std::min(rows.size(), capacity_)
           && (kept == 0 || keptBytes_ + rows[kept].keptBytes() <= keptBytesBudget_))
        keptBytes_ += rows[kept++].keptBytes();
    serials_.reserve(static_cast<int>(kept));
    // rows[i] gets serial frontSerial_ - i: starting from 5, three rows get 8, 7 and 6 at indices
    // 0, 1 and 2.
    frontSerial_ += kept;
    for (std::size_t index = 0; index < kept; ++index) {
        serials_.insert(rows[index].transactionHash().key(key_), frontSerial_ - index);
        rows_.push_back(std::move(rows[index]));
    }
}

bool TransactionHistory::contains(QString const& hash) const
{
    TransactionHash const wanted(hash);
    return contains(wanted, wanted.key(key_));
}

bool TransactionHistory::contains(TransactionHash const& hash, uint key) const
{
    // Entries sharing a key are walked in turn and each row's full hash is compared, so a key
    // collision never gives a false match.
    for (auto found = serials_.constFind(key); found != serials_.cend() && found.key() == key; ++found)
        if (rows_[static_cast<std::size_t>(frontSerial_ - found.value())].transactionHash() == hash)
            return true;
    return false;
}

void TransactionHistory::dropBeyondBounds()
{
    while (rows_.size() > 1 && (rows_.size() > capacity_ || keptBytes_ > keptBytesBudget_)) {
        // The back row sits at index size - 1, so its serial is frontSerial_ - (size - 1); only
        // that one entry of the key is removed.
        serials_.remove(rows_.back().transactionHash().key(key_), frontSerial_ - (rows_.size() - 1));
        keptBytes_ -= rows_.back().keptBytes();
        rows_.pop_back();
    }
}
