/*
 * Takes each text message from the server, reads it as a JSON object and lets the connection
 * decide whether it answers one of its requests or is stream news. Replies go by request kind to
 * handlers that fold account data into the book and ledger figures into the window's fields, then
 * refresh the status as online. Each ledger close also expires requests left unanswered and, if
 * any were, asks for every account again. Where an outcome is unknown, the handlers re-request
 * balances or histories instead of guessing. Any exception from the chain is logged with an
 * excerpt so it never reaches Qt's event loop.
 */
#include "wallet/WalletMain.h"

#include "wallet/MessageBoxes.h"
#include "wallet/SlotGuard.h"
#include "wallet/TransactionView.h"
#include "wallet/core/JsonText.h"
#include "wallet/core/LogExcerpt.h"
#include "wallet/core/ServerMessages.h"

#include "ui_WalletMain.h"


#include <optional>

void WalletMain::onTextMessageReceived(QString const& psMsg)
{
    try {
        QByteArray const text = psMsg.toUtf8();
        // A refused text reads as an empty object: a malformed message.
        QJsonObject const message = readJsonObject(text).value_or(QJsonObject());
        MessageRoute const route = connection.route(message, psMsg);
        // The route's action picks the handler. The transaction handlers get the text as UTF-8
        // bytes, and the ledger handler gets the original QString so its log shows the message
        // exactly as it came.
        switch (route.action) {
        case MessageRoute::Reply:
            switch (route.kind) {
            case RequestKind::AccountInfo:
                onAccountInfo(message);
                break;
            case RequestKind::AccountTx:
                onAccountTx(message, text);
                break;
            case RequestKind::Submit:
                onSubmitResult(message);
                break;
            case RequestKind::Subscribe:
                onSubscribed(message);
                break;
            }
            break;
        case MessageRoute::SubmitError:
            // A submit error is shown straight from the message and skips onSubmitResult, so no
            // account refresh follows it.
            showResult(submitErrorOutcome(message));
            break;
        case MessageRoute::LedgerClosed:
            onLedgerClosed(message, psMsg);
            break;
        case MessageRoute::Transaction:
            onTransaction(message, text);
            break;
        case MessageRoute::Nothing:
            break;
        }
    } catch (...) {
        // The handlers read the whole message before they change anything.
        connection.logAboutServer(QStringLiteral("Malformed JSON message received: ") + logExcerpt(psMsg));
    }
}

void WalletMain::onAccountInfo(QJsonObject const& reply)
{
    book.applyAccountInfo(readAccountInfo(reply));
    // The status is reported online even when the book found nothing to apply.
    updateStatus(true, QStringLiteral("Account info retrieved"));
}

void WalletMain::onAccountTx(QJsonObject const& reply, QByteArray const& text)
{
    // applyAccountTx answers the index of the account it updated; the visible table is refilled
    // only when that is the main account.
    if (book.applyAccountTx(readAccountTx(reply, text)) == store.mainAccount())
        fillHistoryTable();
    updateStatus(true, QStringLiteral("New transaction entry received"));
}

void WalletMain::onSubmitResult(QJsonObject const& reply)
{
    // The balance, sequence and history follow from the transaction stream; when the reply
    // leaves the outcome unknown, they are asked for at once.
    OperationResult const outcome = submitOutcome(reply);
    // Only the unreadable outcome triggers a refresh; every other outcome is just shown.
    if (outcome == submitReplyUnreadable)
        refreshAccounts();
    showResult(outcome);
}

void WalletMain::refreshAccounts()
{
    requestAccountInfo({});
    requestAccountTx({});
}

void WalletMain::reportUnansweredSubmissions(int count)
{
    // A count of zero returns before any request or box.
    if (count == 0)
        return;
    refreshAccounts();
    showResult(submissionUnanswered);
}

void WalletMain::onSubscribed(QJsonObject const& reply)
{
    LedgerFigures const figures = readSubscribed(reply);
    // Figures of another type are no figures: the window keeps those it has.
    if (figures.wellFormed) {
        feeBase = figures.feeBase;
        // feeRef takes the new value through take(), not by plain assignment.
        feeRef.take(figures.feeRef);
        ledgerIndex = figures.ledgerIndex;
        reserveBase = figures.reserveBase;
    }
    updateStatus(true, QStringLiteral("Subscribed to ledger and account notifications"));
}

void WalletMain::onLedgerClosed(QJsonObject const& message, QString const& text)
{
    ClosedLedger const ledger = readLedgerClosed(message);
    // A malformed ledger leaves every field and the status unchanged, and it expires no requests
    // either.
    if (!ledger.wellFormed) {
        connection.logAboutServer(QStringLiteral("Malformed ledger message received: ") + logExcerpt(text));
        return;
    }
    ledgerIndex = ledger.ledgerIndex;
    feeBase = ledger.feeBase;
    feeRef.take(ledger.feeRef);
    reserveBase = ledger.reserveBase;
    ledgerHash = ledger.ledgerHash;
    ledgerTime = ledger.ledgerTime;
    txnCount = ledger.txnCount;
    // The status names the ledger by the first 6 characters of its hash.
    updateStatus(true, QStringLiteral("ledger ") + ledgerHash.left(6) + QStringLiteral(" closed"));
    // Expiry is checked only after the new ledger's figures are stored.
    reportUnansweredSubmissions(connection.expireUnansweredRequests());
}

void WalletMain::onTransaction(QJsonObject const& message, QByteArray const& text)
{
    TransactionNews const news = readTransaction(message, text);
    // Because of the early return, a failed transaction also leaves the ledger label as it was.
    if (!news.succeeded) {
        // The outcome is not known: ask for every balance again.
        requestAccountInfo({});
        return;
    }
    if (news.nativePayment) {
        // applyPayment answers the accounts it changed. A new row is drawn only for the main
        // account; other accounts' histories change only in the book.
        for (std::size_t const account : book.applyPayment(news))
            if (account == store.mainAccount())
                ui->txView->showNewestRow(book.at(store.mainAccount()).history);
    } else {
        // Only native payments can be applied here; the histories are read again instead.
        requestAccountTx({});
    }
    // The label follows the transaction's ledger whether the payment was applied here or the
    // histories were asked for again.
    ledgerLabel.setText(QStringLiteral("Current ledger: %1").arg(news.ledgerIndex));
}

void WalletMain::fillHistoryTable()
{
    ui->txView->showHistory(book.at(store.mainAccount()).history);
}

void WalletMain::txItemClicked(int pnRow, int pnCol)
{
    Q_UNUSED(pnCol)
    logFailures("Opening a transaction", [this, pnRow] {
        // Whichever cell was clicked, the row's transaction opens.
        std::optional<HistoryRow> const row = ui->txView->historyRow(pnRow);
        if (!row)
            return;
        TransactionView view(nullptr, row->text(HistoryRow::Json), row->keptWhole());
        view.exec();
    });
}
