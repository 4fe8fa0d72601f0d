#pragma once

#include "wallet/core/HistoryRow.h"
#include "wallet/core/SipHash.h"
#include "wallet/core/TransactionHash.h"

#include <QMultiHash>
#include <QString>

#include <cstddef>
#include <deque>
#include <vector>

// An account's history, newest first. A new row goes to the front and a hash is found in
// constant time, however long the history and whatever hashes a server chooses. It holds at
// most its capacity of rows, and rows whose kept texts take at most its budget of bytes, and
// drops the oldest beyond either, so a server that keeps sending transactions, or pads them,
// cannot grow it without end.
class TransactionHistory {
public:
    // Far more than any real account makes: 30,000 ordinary payments take some 38 MB, 18 MB of
    // it their texts.
    static constexpr std::size_t maxRows = 30000;
    // Bytes of the rows' kept texts (HistoryRow::keptBytes): a server that pads each transaction
    // up to HistoryRow::longestKeptText fills it with some 2,000 rows. A row takes some 1.3 KB
    // besides its text (its hash within its bound, the table's cells, the index and the rest),
    // so a history takes at most some 64 MiB + 30,000 x 1.3 KB, about 110 MB.
    static constexpr std::size_t maxKeptBytes = 64u << 20;

    TransactionHistory() : TransactionHistory(maxRows) {}
    // Its index under a key drawn from the secure random engine, which no server can learn;
    // throws as the engine does.
    explicit TransactionHistory(std::size_t capacity, std::size_t keptBytes = maxKeptBytes);
    // Under a key the caller knows, for the tests that need hashes of one key.
    TransactionHistory(std::size_t capacity, SipHashKey const& key, std::size_t keptBytes = maxKeptBytes);

    // Puts the row at the front unless a row has its hash already; false when one has. The
    // newest row always stays.
    bool addNewest(HistoryRow row);
    // The history as a whole, rows newest first; the newest that fit are kept.
    void replace(std::vector<HistoryRow> rows);
    bool contains(QString const& hash) const;

    std::size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    std::size_t capacity() const { return capacity_; }
    // The bytes its rows' kept texts take.
    std::size_t keptBytes() const { return keptBytes_; }
    // Row 0 is the newest.
    HistoryRow const& at(std::size_t index) const { return rows_.at(index); }

private:
    bool contains(TransactionHash const& hash, uint key) const;
    // Drops the oldest rows while the history holds more than either of its bounds.
    void dropBeyondBounds();

    std::deque<HistoryRow> rows_;
    // The rows by the key of their hash, as serial numbers: the row of serial s is at index
    // frontSerial_ - s, whatever was added in front of it since. A key is keyed by key_: a
    // server cannot pick hashes that share one, and those that share one by chance are told
    // apart by comparing their kept hashes, which reads no row's JSON.
    QMultiHash<uint, quint64> serials_;
    quint64 frontSerial_ = 0;
    std::size_t capacity_;
    std::size_t keptBytesBudget_;
    std::size_t keptBytes_ = 0;
    SipHashKey key_;
};
