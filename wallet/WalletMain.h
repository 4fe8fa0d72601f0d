#pragma once

#include "wallet/AccountBook.h"
#include "wallet/AccountRecord.h"
#include "wallet/OperationResult.h"
#include "wallet/SecureContainers.h"
#include "wallet/ServerConnection.h"

#include <QAbstractSocket>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QMainWindow>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLockFile;

namespace Ui {
class WalletMain;
}

// The main window. Its members are spread over a few sources, one per concern: the window and
// its menu commands (WalletMain.cpp), the view set-up (WalletView.cpp), the key store file
// (KeyStore.cpp), its encryption and unlocking (KeyStoreEncryption.cpp), the key actions
// (KeyActions.cpp), the server connection and its requests (WalletConnection.cpp), the
// replies and stream messages (WalletReplies.cpp) and the payment (WalletSend.cpp).
class WalletMain : public QMainWindow {
    Q_OBJECT

public:
    explicit WalletMain(QWidget* parent = nullptr);
    ~WalletMain() override;

    // Refreshes the title, the status bar, the ledger tab, the fee placeholder and the send
    // controls; offline also shows the History tab and forgets the main balance and the ledger.
    void updateStatus(bool online, QString const& statusText);

    // Writes the whole store to keyStore.json. The old file stays whole until the new one has
    // replaced it; with overwriteFirst the old content is overwritten with '0' characters once
    // the new file is in place. Answers OperationResult::none or the failure to show. A saved
    // store whose old content could not be overwritten is still saved: unwipedCopy, when given,
    // gets the name under which the old content remains (empty when it was wiped).
    OperationResult saveKeyStore(bool overwriteFirst, QString* unwipedCopy = nullptr);

    // Adds an account with a new random key, or one made from a secret-key text, and saves.
    OperationResult addRandomAccount(QString& newAddress);
    OperationResult importSecretKey(SecureString const& keyText, QString& newAddress);

    // Makes the main account's secret key usable: at once for a plain record, else after the pass
    // phrase opened it (asked for again until it does, or OperationResult::password when the
    // user cancels). The caller uses the key once, then calls wipeUnlockedKey on every way out.
    OperationResult unlockMainAccount();
    // Zeroes the main account's key again when it is kept wrapped; a plain key stays.
    void wipeUnlockedKey();

    // The main account's secret-key token, unlocked for it.
    OperationResult exportSecretKeyText(QString& text);

    QJsonArray accountAddresses() const { return book.addresses(); }
    std::size_t mainAccountIndex() const { return mainAccount; }
    std::vector<AccountRecord> const& accountRecords() const { return accounts; }
    ServerConnection const& serverConnection() const { return connection; }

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

    // The payment of the Send tab: read, checked, built and signed, confirmed (confirm) or
    // previewed, submitted (WalletSend.cpp).
    void sendOrPreview(bool confirm);
    OperationResult buildAndSignPayment(QString const& receiver, qint64 amount, qint64 fee, qint64 destinationTag,
                                        QString const& invoice, QString& json, QString& hex);

    // The handlers that keep transactions take the message's text too.
    void onAccountInfo(QJsonObject const& reply);
    void onAccountTx(QJsonObject const& reply, QByteArray const& text);
    void onSubmitResult(QJsonObject const& reply);
    void onSubscribed(QJsonObject const& reply);
    void onLedgerClosed(QJsonObject const& message);
    void onTransaction(QJsonObject const& message, QByteArray const& text);
    void fillHistoryTable();

    OperationResult loadKeyStore(QString& newAddress);
    OperationResult lockKeyStore(QString const& path);
    OperationResult loadAccounts(QJsonObject const& document);
    OperationResult convertLegacyKeyStore(QJsonObject const& document);
    // Opens the older form's key with the pass phrase and encrypts it anew, master key pair and
    // all, into the encryption members and the record.
    OperationResult convertEncryptedLegacyRecord(QJsonObject const& document, ondine::AccountIdentifier const& accountId,
                                                 std::optional<AccountRecord>& record);
    OperationResult firstRun(QString& newAddress);
    OperationResult addAccount(AccountRecord const& record);
    void dropLastAccount();
    // Wraps a new account's key under the master key when the store is encrypted.
    bool protectNewKey(AccountRecord& record) const;
    void importKey();
    void generateKey();
    // Asks the server about an account just added, and subscribes to it with the others.
    void requestNewAccount(QString const& newAddress);
    void encryptKeyStore();
    void switchAccount();

    QString mainAddress() const;

    std::unique_ptr<Ui::WalletMain> ui;
    QLabel balanceLabel;
    QLabel ledgerLabel;
    QLabel networkStatusLabel;
    // The socket, the request ids, the pending requests and the reconnection counter.
    ServerConnection connection;
    qint64 feeBase = 1;
    qint64 feeRef = 1;
    qint64 reserveBase = 10;
    qint64 ledgerIndex = -1;
    qint64 ledgerTime = 0;
    QString ledgerHash;
    int txnCount = 0;
    int iterations = 0;
    std::string masterPublicKey;
    ondine::Blob salt;
    ondine::Blob encryptedMasterKey;
    std::size_t mainAccount = 0;
    std::vector<AccountRecord> accounts;
    // The network's side of each account, in the order of accounts.
    AccountBook book;
    // Held for the window's life: a second wallet on the same store would erase the accounts
    // this one adds.
    std::unique_ptr<QLockFile> keyStoreLock;
    // Set once a store was read whole, or found missing: only then may a save replace the file.
    bool storeLoaded = false;
};
