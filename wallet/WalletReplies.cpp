/*
 * Handles each text message from the server: reads it as JSON, lets the connection route it, and
 * sends it to a reply or stream handler. The handlers keep each account's sequence, balance and
 * history in containers indexed like the address list, which accountIndexOf searches. Messages
 * about addresses not in the list change nothing but still refresh the status. Native payments
 * from the stream update balances in place and put a row at the front of each involved history,
 * skipping a hash already there. The table then gets one new row or a full refill. Each ledger
 * close expires unanswered submissions against the new ledger index.
 */
#include "wallet/WalletMain.h"

#include "wallet/LogExcerpt.h"
#include "wallet/ServerMessages.h"
#include "wallet/SlotGuard.h"
#include "wallet/TransactionView.h"

#include "ui_WalletMain.h"

#include <QDebug>
#include <QJsonDocument>

#include <algorithm>

void WalletMain::onTextMessageReceived(QString const& psMsg)
{
    try {
        // Text that is not a JSON object gives an empty QJsonObject, which is then routed like any
        // other message.
        QJsonObject const message = QJsonDocument::fromJson(psMsg.toUtf8()).object();
        MessageRoute const route = connection.route(message, psMsg);
        switch (route.action) {
        case MessageRoute::Reply:
            switch (route.kind) {
            case RequestKind::AccountInfo:
                onAccountInfo(message);
                break;
            case RequestKind::AccountTx:
                onAccountTx(message);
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
            // A submit error is shown at once, with no account refresh.
            submitErrorOutcome(message).show();
            break;
        case MessageRoute::LedgerClosed:
            onLedgerClosed(message);
            break;
        case MessageRoute::Transaction:
            onTransaction(message);
            break;
        case MessageRoute::Nothing:
            break;
        }
    } catch (...) {
        // The handlers read the whole message before they change anything.
        qDebug().noquote() << "Malformed JSON message received:" << logExcerpt(psMsg);
    }
}

std::optional<std::size_t> WalletMain::accountIndexOf(QString const& address) const
{
    // The search is linear and returns the first matching index; an unknown address gives nullopt.
    for (int index = 0; index < addresses.size(); ++index)
        if (addresses.at(index).toString() == address)
            return static_cast<std::size_t>(index);
    return std::nullopt;
}

void WalletMain::onAccountInfo(QJsonObject const& reply)
{
    AccountState const state = readAccountInfo(reply);
    // An account that is not in the list is ignored, but the status is still reported online.
    if (auto const index = accountIndexOf(state.account)) {
        sequences[*index] = state.sequence;
        balances[*index] = state.balance;
    }
    updateStatus(true, QStringLiteral("Account info retrieved"));
}

void WalletMain::onAccountTx(QJsonObject const& reply)
{
    AccountHistory history = readAccountTx(reply);
    if (auto const index = accountIndexOf(history.account)) {
        // The rows read replace the account's whole history rather than merging with it.
        histories[*index] = std::move(history.rows);
        if (*index == mainAccount)
            fillHistoryTable();
    }
    updateStatus(true, QStringLiteral("New transaction entry received"));
}

void WalletMain::onSubmitResult(QJsonObject const& reply)
{
    // The balance, sequence and history follow from the transaction stream; when the reply
    // leaves the outcome unknown, they are asked for at once.
    OperationResult const outcome = submitOutcome(reply);
    // Only the unreadable outcome asks for the accounts again.
    if (outcome == submitReplyUnreadable)
        refreshAccounts();
    outcome.show();
}

void WalletMain::refreshAccounts()
{
    requestAccountInfo({});
    requestAccountTx({});
}

void WalletMain::onSubscribed(QJsonObject const& reply)
{
    LedgerFigures const figures = readSubscribed(reply);
    // Figures of another type are no figures: the window keeps those it has.
    if (figures.wellFormed) {
        feeBase = figures.feeBase;
        // feeRef is assigned directly, both here and when a ledger closes.
        feeRef = figures.feeRef;
        ledgerIndex = figures.ledgerIndex;
        reserveBase = figures.reserveBase;
    }
    updateStatus(true, QStringLiteral("Subscribed to ledger and account notifications"));
}

void WalletMain::onLedgerClosed(QJsonObject const& message)
{
    ClosedLedger const ledger = readLedgerClosed(message);
    if (!ledger.wellFormed) {
        // The log shows the parsed object serialized compactly again, not the exact text that
        // arrived.
        qDebug().noquote() << "Malformed ledger message received:"
                            << logExcerpt(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
        return;
    }
    ledgerIndex = ledger.ledgerIndex;
    feeBase = ledger.feeBase;
    feeRef = ledger.feeRef;
    reserveBase = ledger.reserveBase;
    ledgerHash = ledger.ledgerHash;
    ledgerTime = ledger.ledgerTime;
    txnCount = ledger.txnCount;
    updateStatus(true, QStringLiteral("ledger %1 closed").arg(ledgerHash.left(6)));
    // Expiry is measured against the ledger index just stored. Any positive count refreshes every
    // account and shows the unanswered box once for the whole batch.
    if (connection.expireUnansweredSubmissions(ledgerIndex) > 0) {
        refreshAccounts();
        submissionUnanswered.show();
    }
}

void WalletMain::onTransaction(QJsonObject const& message)
{
    TransactionNews const news = readTransaction(message);
    if (!news.succeeded) {
        // The outcome is not known: ask for every balance again.
        requestAccountInfo({});
        return;
    }
    if (news.nativePayment) {
        // Every account root in the transaction that belongs to the list takes its new balance and
        // sequence.
        for (AccountRootChange const& root : news.accountRoots) {
            if (auto const index = accountIndexOf(root.account)) {
                balances[*index] = root.balance;
                sequences[*index] = root.sequence;
            }
        }
        // A nullopt account, meaning the address is not in the list, or a hash already in that
        // history adds nothing. Inserting at begin() keeps the newest transaction at index 0.
        auto addRow = [&](std::optional<std::size_t> account, bool negative) {
            if (!account || historyContains(news.hash, *account))
                return;
            std::vector<HistoryRow>& history = histories[*account];
            history.insert(history.begin(), historyRow(news.date, news.transactionType, news.hash, news.amount, negative,
                                                       news.transactionJson));
            if (*account == mainAccount)
                showNewestHistoryRow();
        };
        // The sender's row is marked negative and the destination's is not. A payment between two
        // of the wallet's own accounts adds one row to each history.
        addRow(accountIndexOf(news.account), true);
        addRow(accountIndexOf(news.destination), false);
    } else {
        // Only native payments can be applied here; the histories are read again instead.
        requestAccountTx({});
    }
    ledgerLabel.setText(QStringLiteral("Current ledger: %1").arg(news.ledgerIndex));
}

bool WalletMain::historyContains(QString const& hash, std::size_t account) const
{
    std::vector<HistoryRow> const& history = histories[account];
    // Each row's third field is compared with the hash.
    return std::any_of(history.begin(), history.end(), [&](HistoryRow const& row) { return row[2] == hash; });
}

void WalletMain::fillHistoryTable()
{
    // Every row is drawn with five columns, each field index matching its column index.
    std::vector<HistoryRow> const& history = histories[mainAccount];
    TxTable* table = ui->txView;
    // One repaint for the whole table, not one per cell.
    table->setUpdatesEnabled(false);
    table->clearContents();
    table->clearSelection();
    table->setRowCount(static_cast<int>(history.size()));
    for (int row = 0; row < static_cast<int>(history.size()); ++row)
        for (int column = 0; column < 5; ++column)
            table->setItem(row, column, new QTableWidgetItem(history[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)]));
    table->setUpdatesEnabled(true);
}

void WalletMain::showNewestHistoryRow()
{
    // The table shows the rest of the history already: one new row at the top gives what a
    // refill would, without making every row again for each transaction that comes in.
    std::vector<HistoryRow> const& history = histories[mainAccount];
    TxTable* table = ui->txView;
    // A single insert is used only when the table is exactly one row behind the history. For
    // example, a table of 3 rows with a history of 4 inserts one row, while a history of 6 refills
    // the table.
    if (table->rowCount() + 1 != static_cast<int>(history.size())) {
        fillHistoryTable();
        return;
    }
    table->clearSelection();
    table->insertRow(0);
    for (int column = 0; column < 5; ++column)
        table->setItem(0, column, new QTableWidgetItem(history.front()[static_cast<std::size_t>(column)]));
}

void WalletMain::txItemClicked(int pnRow, int pnCol)
{
    Q_UNUSED(pnCol)
    logFailures("Opening a transaction", [this, pnRow] {
        // Whichever cell was clicked, the row's transaction opens.
        QTableWidgetItem const* item = ui->txView->item(pnRow, 4);
        if (!item)
            return;
        TransactionView view(nullptr, item->text());
        view.exec();
    });
}
