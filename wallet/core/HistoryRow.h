#pragma once

#include "wallet/core/TransactionHash.h"

#include <QByteArray>
#include <QExplicitlySharedDataPointer>
#include <QJsonObject>
#include <QSharedData>
#include <QString>
#include <QtGlobal>

// One entry of an account's history: what its row shows, and the transaction as the server sent
// it for the row's view. The columns' texts are kept apart, bounded, and made from what is kept
// without reading the transaction again, so painting a row parses nothing. The transaction is
// kept as JSON text, a third of what the parsed object holds, when it is no longer than
// longestKeptText; a server that pads its transactions gets rows of their date, type, hash and
// amount alone. The indented JSON, which only an opened row shows, is made when it is asked for.
// A copy shares the entry: it is one pointer.
class HistoryRow {
public:
    // The columns of the history table, in order.
    enum Column { Date, Type, Hash, Amount, Json };
    static constexpr int columnCount = 5;

    // Bytes of a transaction's text kept whole. A native payment with all the memos a
    // transaction may carry (1,024 bytes of them, some 6 KB as JSON), eight signers and six paths
    // of eight steps, with every optional field, writes some 19 KB of JSON: it fits with room for
    // a server that spaces its JSON out.
    static constexpr int longestKeptText = 32 * 1024;
    // Characters of a transaction type kept; a longer one shows cut there.
    static constexpr int longestType = 64;

    // date: the ledger time; the amount is shown negative when the account sent it. text: the
    // transaction's JSON as the server wrote it (MessageText.h), or empty to have Qt write the
    // object.
    HistoryRow(int date, qint64 drops, bool negative, QJsonObject const& transaction, QByteArray text = QByteArray());

    // The transaction's "hash" text ("" when it has none), cut as TransactionHash cuts it.
    QString hash() const { return fields_->hash.text(); }
    // The hash as kept beside the JSON text, so that a history finds and compares rows without
    // reading them.
    TransactionHash const& transactionHash() const { return fields_->hash; }
    // False when the server's text of the transaction was longer than longestKeptText: the row
    // then has what its columns show and nothing more.
    bool keptWhole() const;
    // The bytes the row holds for its texts: its transaction's JSON when kept whole, and its
    // type. What is allocated, not what is written: a budget of these is a bound on memory.
    std::size_t keptBytes() const { return static_cast<std::size_t>(fields_->kept.capacity()); }
    // A column's text: the ledger time, the transaction type, the hash, the amount in KOX, or
    // the transaction's indented JSON; for a row not kept whole, the indented JSON of what it
    // kept: "Amount" in drops, "TransactionType", "date" and "hash".
    QString text(int column) const;

private:
    struct Fields : QSharedData {
        Fields(int date, qint64 drops, QByteArray kept, TransactionHash hash, bool negative, bool payment);

        int date;
        qint64 drops;
        // The type's text, unless it is "Payment" (its length in UTF-8 in one byte, then its
        // bytes), followed by the transaction's JSON text when it is kept whole. One block for
        // both keeps the entry no larger than one that keeps the JSON alone.
        QByteArray kept;
        TransactionHash hash;
        bool negative;
        bool payment;
    };
    QString type() const;
    // The JSON text within kept; empty when it was not kept.
    QByteArray json() const;

    QExplicitlySharedDataPointer<Fields const> fields_;
};
