#include "wallet/TransactionHistory.h"

#include <algorithm>
#include <utility>

TransactionHistory::TransactionHistory(std::size_t capacity) : capacity_(std::max<std::size_t>(capacity, 1)) {}

bool TransactionHistory::addNewest(HistoryRow row)
{
    if (contains(row.hash()))
        return false;
    ++hashes_[row.hash()];
    rows_.push_front(std::move(row));
    if (rows_.size() > capacity_)
        dropOldest();
    return true;
}

void TransactionHistory::replace(std::vector<HistoryRow> rows)
{
    rows_.clear();
    hashes_.clear();
    std::size_t const kept = std::min(rows.size(), capacity_);
    hashes_.reserve(static_cast<int>(kept));
    for (std::size_t index = 0; index < kept; ++index) {
        ++hashes_[rows[index].hash()];
        rows_.push_back(std::move(rows[index]));
    }
}

bool TransactionHistory::contains(QString const& hash) const
{
    return hashes_.contains(hash);
}

void TransactionHistory::dropOldest()
{
    auto const found = hashes_.find(rows_.back().hash());
    if (--found.value() == 0)
        hashes_.erase(found);
    rows_.pop_back();
}
