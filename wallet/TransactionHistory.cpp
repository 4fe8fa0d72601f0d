#include "wallet/TransactionHistory.h"

#include <QHash>

#include <algorithm>
#include <utility>

TransactionHistory::TransactionHistory(std::size_t capacity) : capacity_(std::max<std::size_t>(capacity, 1)) {}

bool TransactionHistory::addNewest(HistoryRow row)
{
    // The row's hash is read from its text only when another row has the same key.
    if (serials_.contains(row.hashKey()) && contains(row.hash(), row.hashKey()))
        return false;
    serials_.insert(row.hashKey(), ++frontSerial_);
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
        serials_.insert(rows[index].hashKey(), frontSerial_ - index);
        rows_.push_back(std::move(rows[index]));
    }
}

bool TransactionHistory::contains(QString const& hash) const
{
    return contains(hash, qHash(hash));
}

bool TransactionHistory::contains(QString const& hash, uint key) const
{
    for (auto found = serials_.constFind(key); found != serials_.cend() && found.key() == key; ++found)
        if (rows_[static_cast<std::size_t>(frontSerial_ - found.value())].hash() == hash)
            return true;
    return false;
}

void TransactionHistory::dropOldest()
{
    serials_.remove(rows_.back().hashKey(), frontSerial_ - (rows_.size() - 1));
    rows_.pop_back();
}
