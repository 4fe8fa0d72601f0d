#pragma once

#include "wallet/core/HistoryRow.h"

#include <QTableWidget>

#include <optional>

class TransactionHistory;

// The history table: rows open on a double click, and only the left button selects. It shows a
// history as it is, newest first; a cell makes its text only when the view asks for it.
class TxTable : public QTableWidget {
public:
    explicit TxTable(QWidget* parent = nullptr);

    // Shows the whole history in place of what the table showed.
    void showHistory(TransactionHistory const& history);
    // Shows the row just added at the front of the history the table shows: one new row at the
    // top, and the oldest one gone when the history dropped it.
    void showNewestRow(TransactionHistory const& history);
    // The history row the table shows in that row, if any.
    std::optional<HistoryRow> historyRow(int row) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void setRow(int row, TransactionHistory const& history);
};
