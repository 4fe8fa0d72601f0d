#pragma once

#include "wallet/HistoryRow.h"

#include <QMultiHash>
#include <QString>

#include <cstddef>
#include <deque>
#include <vector>

// An account's history, newest first. A new row goes to the front and a hash is found in
// constant time, however long the history. It holds at most its capacity of rows and drops
// the oldest beyond it, so a server that keeps sending transactions cannot grow it without end.
class TransactionHistory {
public:
    // Far more than any real account makes; a history this long is some 40 MB.
    static constexpr std::size_t maxRows = 30000;

    TransactionHistory() : TransactionHistory(maxRows) {}
    explicit TransactionHistory(std::size_t capacity);

    // Puts the row at the front unless a row has its hash already; false when one has.
    bool addNewest(HistoryRow row);
    // The history as a whole, rows newest first; the newest that fit are kept.
    void replace(std::vector<HistoryRow> rows);
    bool contains(QString const& hash) const;

    std::size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    std::size_t capacity() const { return capacity_; }
    // Row 0 is the newest.
    HistoryRow const& at(std::size_t index) const { return rows_.at(index); }

private:
    bool contains(QString const& hash, uint key) const;
    void dropOldest();

    std::deque<HistoryRow> rows_;
    // The rows by their hash key, as serial numbers: the row of serial s is at index
    // frontSerial_ - s, whatever was added in front of it since. A key is a hash's qHash, which
    // other hashes may share: a row found by it is compared before it counts.
    QMultiHash<uint, quint64> serials_;
    quint64 frontSerial_ = 0;
    std::size_t capacity_;
};
