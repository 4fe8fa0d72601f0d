#pragma once

#include <QJsonObject>
#include <QString>
#include <QtGlobal>

#include <memory>

// One entry of an account's history: a transaction and the figures its row shows. The texts
// are made when they are asked for, so the indented JSON, which only an opened row shows, is
// never made for the others. A copy shares the entry: it costs a reference count.
class HistoryRow {
public:
    // The columns of the history table, in order.
    enum Column { Date, Type, Hash, Amount, Json };
    static constexpr int columnCount = 5;

    // The amount is shown negative when the account sent it.
    HistoryRow(int date, QString transactionType, QString hash, qint64 drops, bool negative, QJsonObject transaction);

    QString const& hash() const { return fields_->hash; }
    // A column's text: the ledger time, the type, the hash, the amount in KOX, or the
    // transaction's indented JSON.
    QString text(int column) const;

private:
    struct Fields {
        QJsonObject transaction;
        QString transactionType;
        QString hash;
        qint64 drops;
        int date;
        bool negative;
    };
    std::shared_ptr<Fields const> fields_;
};
