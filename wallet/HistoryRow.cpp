#include "wallet/HistoryRow.h"

#include "wallet/DisplayText.h"

#include <QHash>
#include <QJsonDocument>

#include <utility>

namespace {

QString hashOf(QJsonObject const& transaction)
{
    return transaction.value(QLatin1String("hash")).toString();
}

} // namespace

HistoryRow::Fields::Fields(QByteArray transaction, uint hashKey, int date, qint64 drops, bool negative)
    : hashKey(hashKey), date(date), transaction(std::move(transaction)), drops(drops), negative(negative)
{
}

HistoryRow::HistoryRow(int date, qint64 drops, bool negative, QJsonObject const& transaction, QByteArray text)
{
    // Qt's compact text reads back as the same object.
    if (text.isEmpty())
        text = QJsonDocument(transaction).toJson(QJsonDocument::Compact);
    fields_ = new Fields(std::move(text), qHash(hashOf(transaction)), date, drops, negative);
}

QJsonObject HistoryRow::transaction() const
{
    return QJsonDocument::fromJson(fields_->transaction).object();
}

QString HistoryRow::hash() const
{
    return hashOf(transaction());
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
