#pragma once

#include <QTableWidget>

// The history table: rows open on a double click, and only the left button selects.
class TxTable : public QTableWidget {
public:
    explicit TxTable(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};
