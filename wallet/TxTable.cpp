#include "wallet/TxTable.h"

#include "wallet/core/HistoryRow.h"
#include "wallet/core/TransactionHistory.h"

#include <QMouseEvent>
#include <QSignalBlocker>

#include <cstddef>
#include <utility>

namespace {

// A cell of a history row. It keeps the row, not its text: the transaction's indented JSON is
// made when a row is opened, and the other texts when the cell is painted. Its item type tells
// its column, which keeps the cell, one of five a row, to the least it can be.
class HistoryCell : public QTableWidgetItem {
public:
    HistoryCell(HistoryRow row, int column) : QTableWidgetItem(UserType + column), row_(std::move(row)) {}

    QVariant data(int role) const override
    {
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return row_.text(type() - UserType);
        return QTableWidgetItem::data(role);
    }

    HistoryRow const& row() const { return row_; }

private:
    HistoryRow row_;
};

} // namespace

TxTable::TxTable(QWidget* parent) : QTableWidget(parent)
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setTabKeyNavigation(false);
    // Nothing listens to the request, so a right click opens no menu.
    setContextMenuPolicy(Qt::CustomContextMenu);
}

void TxTable::showHistory(TransactionHistory const& history)
{
    // One repaint for the whole table, not one per cell.
    setUpdatesEnabled(false);
    clearContents();
    clearSelection();
    setRowCount(static_cast<int>(history.size()));
    {
        // And one change for the views, not one per cell: announcing each new item costs
        // three times the making of it.
        QSignalBlocker const quiet(model());
        for (int row = 0; row < rowCount(); ++row)
            setRow(row, history);
    }
    if (rowCount() > 0)
        emit model()->dataChanged(model()->index(0, 0), model()->index(rowCount() - 1, columnCount() - 1));
    setUpdatesEnabled(true);
}

void TxTable::showNewestRow(TransactionHistory const& history)
{
    // Before the row came, the table showed the rest of the history: its top row is the one now
    // second, and the rows the history has just dropped are its last. Anything else is shown
    // afresh.
    int const rows = static_cast<int>(history.size());
    std::optional<HistoryRow> const top = historyRow(0);
    bool const showedTheRest = rows == 1 ? rowCount() == 0
                                         : rows <= rowCount() + 1 && top && top->transactionHash() == history.at(1).transactionHash();
    if (!showedTheRest) {
        showHistory(history);
        return;
    }
    clearSelection();
    insertRow(0);
    setRow(0, history);
    if (rowCount() > rows)
        setRowCount(rows);
}

void TxTable::setRow(int row, TransactionHistory const& history)
{
    HistoryRow const& entry = history.at(static_cast<std::size_t>(row));
    for (int column = 0; column < HistoryRow::columnCount; ++column)
        setItem(row, column, new HistoryCell(entry, column));
}

std::optional<HistoryRow> TxTable::historyRow(int row) const
{
    if (auto const* cell = dynamic_cast<HistoryCell const*>(item(row, 0)))
        return cell->row();
    return std::nullopt;
}

void TxTable::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        QTableWidget::mousePressEvent(event);
}
