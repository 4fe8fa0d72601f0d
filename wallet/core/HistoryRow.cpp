#include "wallet/core/HistoryRow.h"

#include "wallet/core/DisplayText.h"
#include "wallet/core/JsonText.h"
#include "wallet/core/LogExcerpt.h"

#include <QJsonDocument>

#include <utility>

namespace {

// The type of all but every row of a wallet's history: the rows share its one text.
QString const& paymentType()
{
    static QString const type = QStringLiteral("Payment");
    return type;
}

// The bytes in front of the JSON text that hold a type other than a payment's.
int typePrefixSize(QByteArray const& kept)
{
    return kept.isEmpty() ? 0 : 1 + static_cast<unsigned char>(kept.at(0));
}

} // namespace

HistoryRow::Fields::Fields(int date, qint64 drops, QByteArray kept, TransactionHash hash, bool negative, bool payment)
    : date(date), drops(drops), kept(std::move(kept)), hash(std::move(hash)), negative(negative), payment(payment)
{
}

HistoryRow::HistoryRow(int date, qint64 drops, bool negative, QJsonObject const& transaction, QByteArray text)
{
    // Qt's compact text reads back as the same object.
    if (text.isEmpty())
        text = QJsonDocument(transaction).toJson(QJsonDocument::Compact);
    if (text.size() > longestKeptText)
        text = QByteArray();
    QString const type = transaction.value(QLatin1String("TransactionType")).toString();
    bool const payment = type == paymentType();
    QByteArray kept;
    if (payment) {
        kept = std::move(text);
    } else {
        // At most longestType + 3 characters of three bytes each: the length fits its byte.
        QByteArray const name = shortenedText(type, longestType).toUtf8();
        kept.reserve(1 + name.size() + text.size());
        kept += static_cast<char>(name.size());
        kept += name;
        kept += text;
    }
    // Qt's writer, and a caller's buffer, leave room to grow: a row holds exactly its bytes, so
    // that a history's budget counts what its rows hold.
    kept.squeeze();
    fields_ = new Fields(date, drops, std::move(kept), TransactionHash(transaction.value(QLatin1String("hash")).toString()),
                         negative, payment);
}

bool HistoryRow::keptWhole() const
{
    return !json().isEmpty();
}

QString HistoryRow::type() const
{
    if (fields_->payment)
        return paymentType();
    QByteArray const& kept = fields_->kept;
    return QString::fromUtf8(kept.constData() + 1, typePrefixSize(kept) - 1);
}

QByteArray HistoryRow::json() const
{
    QByteArray const& kept = fields_->kept;
    if (fields_->payment)
        return kept;
    int const start = typePrefixSize(kept);
    return QByteArray::fromRawData(kept.constData() + start, kept.size() - start);
}

QString HistoryRow::text(int column) const
{
    switch (column) {
    case Date:
        return ledgerTimeText(fields_->date);
    case Type:
        return type();
    case Hash:
        return hash();
    case Amount:
        return amountText(fields_->drops, fields_->negative, QStringLiteral("KOX"));
    case Json: {
        QByteArray const text = json();
        QJsonObject const transaction =
            text.isEmpty() ? QJsonObject{{QLatin1String("Amount"), QString::number(fields_->drops)},
                                         {QLatin1String("TransactionType"), type()},
                                         {QLatin1String("date"), fields_->date},
                                         {QLatin1String("hash"), hash()}}
                           : readJsonObject(text).value_or(QJsonObject());
        return QString::fromUtf8(QJsonDocument(transaction).toJson(QJsonDocument::Indented));
    }
    default:
        return QString();
    }
}
