#include "wallet/WalletMain.h"

#include "wallet/MessageBoxes.h"
#include "wallet/SlotGuard.h"
#include "wallet/core/LogExcerpt.h"
#include "wallet/core/ServerList.h"
#include "wallet/core/ServerMessages.h"

#include <QTimer>

void WalletMain::requestAccountInfo(QJsonArray const& accountList)
{
    connection.requestAccountInfo(accountList.isEmpty() ? book.addresses() : accountList);
}

void WalletMain::requestAccountTx(QJsonArray const& accountList)
{
    connection.requestAccountTx(accountList.isEmpty() ? book.addresses() : accountList);
}

bool WalletMain::submitTransaction(QString const& txBlobHex)
{
    return connection.submitTransaction(txBlobHex);
}

void WalletMain::reportLostSubmissions(int count)
{
    // Shown from the event loop, not from inside the socket's signal: the reconnection goes on
    // while the box is open, and its replies bring the balance and the history.
    if (count > 0)
        QTimer::singleShot(0, this, [] { showResult(submissionCutOff); });
}

void WalletMain::subscribe()
{
    connection.subscribe(book.addresses());
}

void WalletMain::connectToServer()
{
    connection.open(pickServer(defaultServers()));
}

void WalletMain::doReconnect()
{
    logFailures("Reconnecting", [this] {
        int const lost = connection.forgetUnansweredSubmissions();
        updateStatus(false, QStringLiteral("Reconnecting"));
        connection.closeIfConnected();
        connectToServer();
        reportLostSubmissions(lost);
    });
}

void WalletMain::onConnected()
{
    logFailures("Starting the session", [this] {
        requestAccountInfo({});
        requestAccountTx({});
        subscribe();
    });
}

void WalletMain::onConnectionError(QAbstractSocket::SocketError psError)
{
    logFailures("Handling a connection error",
                [this, psError] { handleConnectionEnd(errorReaction(psError, connection.socket().errorString())); });
}

void WalletMain::onDisconnected()
{
    logFailures("Handling the end of the connection", [this] {
        if (!connection.claimServerClose())
            return;
        QWebSocketProtocol::CloseCode const code = connection.socket().closeCode();
        if (code == QWebSocketProtocol::CloseCodeTooMuchData)
            connection.logAboutServer(QStringLiteral("The connection was ended: the server sent more than the %1 bytes a "
                                                     "message may have (%2)")
                                          .arg(QString::number(largestServerMessage),
                                               logExcerpt(connection.socket().closeReason())),
                                      QtWarningMsg);
        handleConnectionEnd(closeReaction(code));
    });
}

void WalletMain::handleConnectionEnd(ErrorReaction const& reaction)
{
    int const lost = connection.forgetUnansweredSubmissions();
    updateStatus(false, reaction.statusText);
    // The reconnection waits for the event loop: here the attempt that ended is still inside its
    // own signal, and the next one, opened from it, could fail at once and report its end inside
    // this one's.
    connection.afterError(reaction, [this] { QTimer::singleShot(0, this, &WalletMain::doReconnect); });
    reportLostSubmissions(lost);
}

void WalletMain::on_actionReconnect_triggered()
{
    connection.reconnectCount = 0;
    doReconnect();
}
