#pragma once

#include "wallet/TransactionHash.h"

#include <QByteArray>
#include <QExplicitlySharedDataPointer>
#include <QJsonObject>
#include <QSharedData>
#include <QString>
#include <QtGlobal>

// One entry of an account's history: a transaction and the amount its row shows. The
// transaction is kept as JSON text, a third of what the parsed object holds, and the row's
// texts are made when they are asked for: the indented JSON, which only an opened row shows,
// is never made for the others. A copy shares the entry: it is one pointer.
class HistoryRow {
public:
    // The columns of the history table, in order.
    enum Column { Date, Type, Hash, Amount, Json };
    static constexpr int columnCount = 5;

    // date: the ledger time; the amount is shown negative when the account sent it. text: the
    // transaction's JSON as the server wrote it (MessageText.h), or empty to have Qt write the
    // object.
    HistoryRow(int date, qint64 drops, bool negative, QJsonObject const& transaction, QByteArray text = QByteArray());

    // The transaction's "hash" text ("" when it has none).
    QString hash() const { return fields_->hash.text(); }
    // The hash as kept beside the JSON text, so that a history finds and compares rows without
    // reading them.
    TransactionHash const& transactionHash() const { return fields_->hash; }
    // A column's text: the ledger time, the transaction type, the hash, the amount in KOX, or
    // the transaction's indented JSON.
    QString text(int column) const;

private:
    struct Fields : QSharedData {
        Fields(QByteArray transaction, TransactionHash hash, int date, qint64 drops, bool negative);

        int date;
        QByteArray transaction;
        qint64 drops;
        bool negative;
        TransactionHash hash;
    };
    QJsonObject transaction() const;

    QExplicitlySharedDataPointer<Fields const> fields_;
};
