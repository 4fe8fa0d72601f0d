/*
 * Builds a history entry's shared fields once, keeping the transaction as compact JSON text with
 * its hash beside it, and makes each column's text only when asked, parsing the text again for the
 * type and JSON columns.
 */
#include "wallet/HistoryRow.h"

#include "wallet/DisplayText.h"
#include "wallet/JsonText.h"

#include <QJsonDocument>

#include <utility>

HistoryRow::Fields::Fields(QByteArray transaction, TransactionHash hash, int date, qint64 drops, bool negative)
    : date(date), transaction(std::move(transaction)), drops(drops), negative(negative), hash(std::move(hash))
{
}

HistoryRow::HistoryRow(int date, qint64 drops, bool negative, QJsonObject const& transaction, QByteArray text)
{
    // Qt's compact text reads back as the same object.
    if (text.isEmpty())
        text = QJsonDocument(transaction).toJson(QJsonDocument::Compact);
    // toString gives an empty text when "hash" is missing or is not a string.
    TransactionHash hash(transaction.value(QLatin1String("hash")).toString());
    fields_ = new Fields(std::move(text), std::move(hash), date, drops, negative);
}

QJsonObject HistoryRow::transaction() const
{
    // Text that does not parse as an object yields an empty object, so the Type column comes out
    // empty.
    return readJsonObject(fields_->transaction).value_or(QJsonObject());
}

QString HistoryRow::text(int column) const
{
    switch (column) {
    case Date:
        return ledgerTimeText(fields_->date);
    case Type:
        return transaction().value(QLatin1String("TransactionType")).toString();
    case Hash:
        return hash();
    case Amount:
        return amountText(fields_->drops, fields_->negative, QStringLiteral("KOX"));
    case Json:
        return QString::fromUtf8(QJsonDocument(transaction()).toJson(QJsonDocument::Indented));
    default:
        return QString();
    }
}
