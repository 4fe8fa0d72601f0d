#pragma once

#include <QJsonObject>
#include <QObject>
#include <QSslConfiguration>
#include <QStringList>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>

#include <functional>
#include <memory>
#include <vector>

namespace kox::test {

// A WebSocket server on a free loopback port that records what its clients send and answers as
// the test scripts it, for the cases a real ledger server would not produce on demand.
class ScriptedServer : public QObject {
public:
    // Plain ws://.
    ScriptedServer();
    // wss:// with this certificate and key.
    explicit ScriptedServer(QSslConfiguration const& tls);
    ~ScriptedServer() override;

    QUrl url() const;

    // WebSocket connections made so far (for wss://, only those whose TLS handshake succeeded).
    int connections() const { return connections_; }
    // Every text message received, in order, and the same parsed as objects.
    QStringList const& texts() const { return texts_; }
    std::vector<QJsonObject> requests() const;

    // Called for each new client and for each of its text messages.
    std::function<void(QWebSocket&)> onConnection;
    std::function<void(QWebSocket&, QJsonObject const&)> onRequest;

    void sendToAll(QString const& text);
    void sendToAll(QJsonObject const& message);
    // Drops every connection without a closing handshake: clients see the host close it.
    void abortAll();
    // Ends every connection with a closing handshake, as a server going away does: clients see
    // a disconnection and no error.
    void closeAll();

private:
    void listen();
    void accept();

    std::unique_ptr<QWebSocketServer> server_;
    std::vector<QWebSocket*> clients_;
    QStringList texts_;
    int connections_ = 0;
};

// A reply to a request: {"id": the request's id, "result": result, "status": "success", "type": "response"}.
QJsonObject replyTo(QJsonObject const& request, QJsonObject const& result);

} // namespace kox::test
