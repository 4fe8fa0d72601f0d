/*
 * Keeps rows newest first in a deque, indexed by a multi-hash from each hash's SipHash key to a
 * serial number. frontSerial_ only grows, so pushing a row in front moves no index entry: a row's
 * index is frontSerial_ minus its serial.
 */
#include "wallet/TransactionHistory.h"

#include <algorithm>
#include <utility>

TransactionHistory::TransactionHistory(std::size_t capacity) : TransactionHistory(capacity, SipHashKey::random()) {}

// A capacity of 0 becomes 1.
TransactionHistory::TransactionHistory(std::size_t capacity, SipHashKey const& key)
    : capacity_(std::max<std::size_t>(capacity, 1)), key_(key)
{
}

bool TransactionHistory::addNewest(HistoryRow row)
{
    uint const key = row.transactionHash().key(key_);
    if (contains(row.transactionHash(), key))
        return false;
    serials_.insert(key, ++frontSerial_);
    rows_.push_front(std::move(row));
    if (rows_.size() > capacity_)
        dropOldest();
    return true;
}

void TransactionHistory::replace(std::vector<HistoryRow> rows)
{
    rows_.clear();
    serials_.clear();
    std::size_t const kept = std::min(rows.size(), capacity_);
    serials_.reserve(static_cast<int>(kept));
    frontSerial_ += kept;
    for (std::size_t index = 0; index < kept; ++index) {
        // With frontSerial_ 10 and three rows kept, it becomes 13 and the rows get serials 13, 12
        // and 11, at indexes 0, 1 and 2.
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
    for (auto found = serials_.constFind(key); found != serials_.cend() && found.key() == key; ++found)
        if (rows_[static_cast<std::size_t>(frontSerial_ - found.value())].transactionHash() == hash)
            return true;
    return false;
}

void TransactionHistory::dropOldest()
{
    // The back row's serial is frontSerial_ minus its index, and removing only that key and serial
    // pair leaves rows with a colliding key indexed.
    serials_.remove(rows_.back().transactionHash().key(key_), frontSerial_ - (rows_.size() - 1));
    rows_.pop_back();
}
