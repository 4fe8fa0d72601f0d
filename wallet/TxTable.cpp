#include "wallet/TxTable.h"

#include <QMouseEvent>

TxTable::TxTable(QWidget* parent) : QTableWidget(parent)
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setTabKeyNavigation(false);
    // Nothing listens to the request, so a right click opens no menu.
    setContextMenuPolicy(Qt::CustomContextMenu);
}

void TxTable::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        QTableWidget::mousePressEvent(event);
}
