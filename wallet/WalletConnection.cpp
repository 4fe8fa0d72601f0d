/*
 * Handles WalletMain's connection. Requests go through connection and default to the addresses
 * member. A session restarts by reconnecting, and once connected it asks for account info,
 * transactions and a subscription. Slot bodies run under logFailures, so no exception leaves them.
 */
#include "wallet/WalletMain.h"

#include "wallet/ServerList.h"
#include "wallet/SlotGuard.h"

void WalletMain::requestAccountInfo(QJsonArray const& accountList)
{
    // An empty list means addresses is sent instead.
    connection.requestAccountInfo(accountList.isEmpty() ? addresses : accountList);
}

void WalletMain::requestAccountTx(QJsonArray const& accountList)
{
    connection.requestAccountTx(accountList.isEmpty() ? addresses : accountList);
}

bool WalletMain::submitTransaction(QString const& txBlobHex)
{
    return connection.submitTransaction(txBlobHex);
}

void WalletMain::subscribe()
{
    connection.subscribe(addresses);
}

void WalletMain::connectToServer()
{
    connection.socket.open(pickServer(defaultServers()));
}

void WalletMain::doReconnect()
{
    logFailures("Reconnecting", [this] {
        updateStatus(false, QStringLiteral("Reconnecting"));
        // The old connection closes before a new one opens on a server picked from the defaults.
        connection.closeIfConnected();
        connectToServer();
    });
}

void WalletMain::onConnected()
{
    logFailures("Starting the session", [this] {
        // However often the connection comes back, each message is handled once.
        connect(&connection.socket, &QWebSocket::textMessageReceived, this, &WalletMain::onTextMessageReceived,
                Qt::UniqueConnection);
        requestAccountInfo({});
        requestAccountTx({});
        subscribe();
    });
}

void WalletMain::onConnectionError(QAbstractSocket::SocketError psError)
{
    logFailures("Handling a connection error", [this, psError] {
        ErrorReaction const reaction = errorReaction(psError, connection.socket.errorString());
        updateStatus(false, reaction.statusText);
        connection.afterError(reaction, [this] { doReconnect(); });
    });
}

void WalletMain::on_actionReconnect_triggered()
{
    // A reconnect the user asks for starts the counter over from 0.
    connection.reconnectCount = 0;
    doReconnect();
}
