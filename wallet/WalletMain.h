#pragma once

#include "wallet/DialogPrompts.h"
#include "wallet/core/AccountBook.h"
#include "wallet/core/KeyStore.h"
#include "wallet/core/OperationResult.h"
#include "wallet/core/Payment.h"
#include "wallet/core/PaymentForm.h"
#include "wallet/core/ServerConnection.h"

#include <QAbstractSocket>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QMainWindow>
#include <QString>

#include <cstddef>
#include <memory>
#include <optional>

namespace Ui {
class WalletMain;
}

// The main window. Its slots read the widgets, call the key store, the account book, the
// connection and the payment, and show the results. Its members are spread over a few sources,
// one per concern: the window and its menu commands (WalletMain.cpp), the view set-up
// (WalletMainView.cpp), the key actions (WalletMainKeys.cpp), the server connection and its
// requests (WalletMainConnection.cpp), the replies and stream messages (WalletMainReplies.cpp)
// and the payment (WalletMainSend.cpp).
class WalletMain : public QMainWindow {
    Q_OBJECT

public:
    explicit WalletMain(QWidget* parent = nullptr);
    ~WalletMain() override;

    // Refreshes the title, the status bar, the ledger tab, the fee placeholder and the send
    // controls; offline also shows the History tab and forgets the main balance and the ledger.
    // Going online does not reset the reconnection counter: a connection proves itself by how
    // long it goes on answering (ServerConnection::provedAfter), not by what the server sends.
    void updateStatus(bool online, QString const& statusText);

    // The accounts and keys the window works on; tests reach the store through it.
    KeyStore& keyStore() { return store; }
    KeyStore const& keyStore() const { return store; }
    QJsonArray accountAddresses() const { return book.addresses(); }
    ServerConnection const& serverConnection() const { return connection; }
    // Tests shorten the connection's waits through it.
    ServerConnection& serverConnection() { return connection; }

private slots:
    void onConnected();
    void doReconnect();
    void onConnectionError(QAbstractSocket::SocketError psError);
    // A connection that ended with no socket error: the server's closing handshake, handled as
    // one the remote host closed, or the socket's own end of a connection whose server sent
    // more than a message may have.
    void onDisconnected();
    void onTextMessageReceived(QString const& psMsg);
    void on_clearButton_clicked();
    void on_previewButton_clicked();
    void on_sendButton_clicked();
    void on_actionExit_triggered();
    void on_actionImport_key_triggered();
    void on_actionExport_key_triggered();
    void on_actionGenerateNew_triggered();
    void on_actionEncrypt_wallet_triggered();
    void on_actionCopy_account_address_triggered();
    void on_actionReconnect_triggered();
    void on_actionAbout_triggered();
    void txItemClicked(int pnRow, int pnCol);
    void on_actionSwitch_account_triggered();
    void on_actionProxy_triggered();

private:
    void setupView();

    // An empty list asks about every account of the store.
    void requestAccountInfo(QJsonArray const& accountList);
    void requestAccountTx(QJsonArray const& accountList);
    // False when the socket is not connected or the text did not go out; then nothing waits
    // for a reply.
    bool submitTransaction(QString const& txBlobHex);
    void subscribe();
    void connectToServer();
    // The end of a connection, however it was reported: the status, the submissions that can no
    // longer be answered and the reconnection policy.
    void handleConnectionEnd(ErrorReaction const& reaction);
    // Tells the user once that the connection was lost before the network answered count
    // submissions (nothing for none).
    void reportLostSubmissions(int count);
    // Asks for every account's balance and history again, when a payment's outcome is unknown.
    void refreshAccounts();
    // Tells the user once that count submissions were given up unanswered, and asks for the
    // accounts again (nothing for none).
    void reportUnansweredSubmissions(int count);

    // The payment of the Send tab, pressed Send (confirm) or Preview: read and checked, built and
    // signed, confirmed or previewed, submitted (WalletMainSend.cpp).
    void sendOrPreview(bool confirm);
    // The Send tab's payment as typed, the amount's text kept for the confirmation.
    struct TypedPayment {
        PaymentOrder order;
        QString amountText;
    };
    // Reads the form and checks it (PaymentForm.h) against the main account and the latest
    // ledger; shows the first refusal and answers nothing then.
    std::optional<TypedPayment> readPaymentForm();
    OperationResult buildAndSignPayment(PaymentOrder const& order, QString& json, QString& hex);
    // Whether the user agrees to send it: the question box for Send, the preview for Preview.
    bool confirmPayment(TypedPayment const& payment);
    bool previewPayment(QString const& json, QString const& hex);
    // Sends the signed blob; once it went out, the send controls wait for the next status and
    // the form is emptied but for the fee.
    void submitPayment(QString const& hex);
    void clearPaymentForm();

    // The handlers that keep transactions take the message's text too, and so does the ledger's,
    // whose malformed message the log shows as it came.
    void onAccountInfo(QJsonObject const& reply);
    void onAccountTx(QJsonObject const& reply, QByteArray const& text);
    void onSubmitResult(QJsonObject const& reply);
    void onSubscribed(QJsonObject const& reply);
    void onLedgerClosed(QJsonObject const& message, QString const& text);
    void onTransaction(QJsonObject const& message, QByteArray const& text);
    void fillHistoryTable();

    // The book takes the accounts the store has beyond it, so that both hold the same accounts
    // in the same order.
    void addStoreAccountsToBook();
    void importKey();
    void generateKey();
    // What adding an account ends with: the failure shown, or the book taking the new account,
    // the server asked about it and subscribed to it with the others, and the success text (its
    // %1 the new address) shown under the title.
    void finishAddition(OperationResult const& added, QString const& newAddress, QString const& title,
                        QString const& successText);
    void switchAccount();

    QString mainAddress() const;

    std::unique_ptr<Ui::WalletMain> ui;
    QLabel balanceLabel;
    QLabel ledgerLabel;
    QLabel networkStatusLabel;
    // The connection attempts and their sockets, the request ids, the pending requests and the
    // reconnection counter.
    ServerConnection connection;
    qint64 feeBase = 1;
    // The wallet's starting fee until the network gives one.
    ReferenceFee feeRef;
    qint64 reserveBase = 10;
    qint64 ledgerIndex = -1;
    qint64 ledgerTime = 0;
    // Cut to what a label shows of it (readLedgerClosed).
    QString ledgerHash;
    int txnCount = 0;
    // The key store asks its questions with the window's dialogs.
    DialogPrompts prompts{this};
    KeyStore store{prompts};
    // The network's side of each account, in the order of the store's.
    AccountBook book;
};
