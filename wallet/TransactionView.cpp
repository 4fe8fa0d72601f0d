#include "wallet/TransactionView.h"

#include "wallet/core/DisplayText.h"
#include "wallet/core/JsonRead.h"
#include "wallet/core/JsonText.h"

#include "ui_TransactionView.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

constexpr qint64 fullyCanonicalSig = 0x80000000LL;

// The transaction with its amounts in whole units, its date as a local time and its flags by
// name. Members the transaction does not have stay absent.
QString readableTransaction(QString const& transactionJson)
{
    QJsonObject transaction = readJsonObject(transactionJson.toUtf8()).value_or(QJsonObject());
    for (QLatin1String const key : {QLatin1String("Amount"), QLatin1String("Fee")}) {
        if (transaction.contains(key))
            transaction.insert(key, dropsText(transaction.value(key).toString().toLongLong(nullptr, 10)));
    }
    if (transaction.contains(QLatin1String("date")))
        transaction.insert(QLatin1String("date"), ledgerTimeText(int32Of(transaction.value(QLatin1String("date")))));
    if (transaction.contains(QLatin1String("Flags")))
        transaction.insert(QLatin1String("Flags"), int64Of(transaction.value(QLatin1String("Flags"))) == fullyCanonicalSig
                                                       ? QStringLiteral("tfFullyCanonicalSig")
                                                       : QStringLiteral("todo: fix output"));
    return QString::fromUtf8(QJsonDocument(transaction).toJson(QJsonDocument::Indented));
}

} // namespace

TransactionView::TransactionView(QWidget* parent, QString const& transactionJson, bool keptWhole)
    : QDialog(parent), ui(std::make_unique<Ui::TransactionView>()), readableText(readableTransaction(transactionJson)),
      rawText(transactionJson)
{
    ui->setupUi(this);
    if (!keptWhole) {
        ui->txDataLabel->setWordWrap(true);
        ui->txDataLabel->setText(QStringLiteral("The server's text of this transaction was too long to keep whole. "
                                                "Its date, type, hash and amount:"));
    }
    // The text came from a server: shown as it is, never as markup, and no link in it opens.
    ui->txBrowser->setOpenLinks(false);
    ui->txBrowser->setOpenExternalLinks(false);
    ui->txBrowser->setPlainText(rawText);
}

TransactionView::~TransactionView() = default;

void TransactionView::on_changeViewButton_clicked()
{
    readableShown = !readableShown;
    ui->txBrowser->setPlainText(readableShown ? readableText : rawText);
    ui->changeViewButton->setText(readableShown ? QStringLiteral("Raw View") : QStringLiteral("Human View"));
}
