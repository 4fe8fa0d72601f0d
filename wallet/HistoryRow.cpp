#include "wallet/HistoryRow.h"

#include "wallet/DisplayText.h"

#include <QJsonDocument>

#include <utility>

HistoryRow::HistoryRow(int date, QString transactionType, QString hash, qint64 drops, bool negative, QJsonObject transaction)
    : fields_(std::make_shared<Fields const>(
          Fields{std::move(transaction), std::move(transactionType), std::move(hash), drops, date, negative}))
{
}

QString HistoryRow::text(int column) const
{
    switch (column) {
    case Date:
        return ledgerTimeText(fields_->date);
    case Type:
        return fields_->transactionType;
    case Hash:
        return fields_->hash;
    case Amount:
        return amountText(fields_->drops, fields_->negative, QStringLiteral("KOX"));
    case Json:
        return QString::fromUtf8(QJsonDocument(fields_->transaction).toJson(QJsonDocument::Indented));
    default:
        return QString();
    }
}
