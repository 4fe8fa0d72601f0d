#pragma once

#include "wallet/core/HistoryRow.h"
#include "wallet/core/OperationResult.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// Server replies and stream messages read into plain values. Every member the wallet reads is
// read here; a missing member or one of another type reads as 0, false or empty.

// account_info: the account's next sequence number and balance.
struct AccountState {
    QString account;
    std::int32_t sequence = 0;
    qint64 balance = 0;
};
AccountState readAccountInfo(QJsonObject const& reply);

// account_tx: the account's validated, successful transactions as history rows, newest first.
// With the reply's text, the rows keep their transactions' text from it (MessageText.h).
struct AccountHistory {
    QString account;
    std::vector<HistoryRow> rows;
};
AccountHistory readAccountTx(QJsonObject const& reply, QByteArray const& text = QByteArray());

// The least reference fee taken from a server. A payment whose fee field is left empty pays the
// network's reference fee: one below a drop would sign a payment with no fee, or with a negative
// Fee whose amount is malformed, which no network applies.
constexpr qint64 lowestReferenceFee = 1;

// subscribe: the figures of the current ledger.
struct LedgerFigures {
    qint64 feeBase = 0;
    // Nothing for a fee below lowestReferenceFee: the window keeps the last one it took.
    std::optional<qint64> feeRef;
    qint64 ledgerIndex = 0;
    qint64 reserveBase = 0;
    // False when a member is there with a value of another type or out of range.
    bool wellFormed = true;
};
LedgerFigures readSubscribed(QJsonObject const& reply);

// ledgerClosed stream message.
struct ClosedLedger {
    qint64 ledgerIndex = 0;
    qint64 feeBase = 0;
    // Nothing for a fee below lowestReferenceFee, as in LedgerFigures.
    std::optional<qint64> feeRef;
    qint64 reserveBase = 0;
    // Cut to longestShownServerText characters and "...", as a label shows it.
    QString ledgerHash;
    qint64 ledgerTime = 0;
    int txnCount = 0;
    // False when a member is there with a value of another type or out of range.
    bool wellFormed = true;
};
ClosedLedger readLedgerClosed(QJsonObject const& message);

// An account root that a transaction created or changed.
struct AccountRootChange {
    QString account;
    qint64 balance = 0;
    std::int32_t sequence = 0;
};

// transaction stream message.
struct TransactionNews {
    bool succeeded = false;
    // A Payment of the native currency: applied at once; anything else asks for the histories.
    bool nativePayment = false;
    std::vector<AccountRootChange> accountRoots;
    QString account;
    QString destination;
    QString hash;
    int date = 0;
    QString transactionType;
    qint64 amount = 0;
    QJsonObject transaction;
    // The transaction's text in the message, when it was read with it.
    QByteArray transactionText;
    qint64 ledgerIndex = 0;
};
TransactionNews readTransaction(QJsonObject const& message, QByteArray const& text = QByteArray());

// Characters of a server's text that a box or a label shows; a longer one is cut there: a text
// of megabytes would stall the window while it lays the text out.
constexpr int longestShownServerText = 500;

// The message box a submit reply asks for; submitReplyUnreadable for a reply that names no
// engine result.
OperationResult submitOutcome(QJsonObject const& reply);
// The boxes of a submission whose outcome the wallet cannot know: its connection was lost
// before the reply, no reply came in time, or the reply could not be read.
extern OperationResult const submissionCutOff;
extern OperationResult const submissionUnanswered;
extern OperationResult const submitReplyUnreadable;
// The message box of an error reply to a submit.
OperationResult submitErrorOutcome(QJsonObject const& reply);
