/*
 * Runs a QWebSocketServer on a loopback port that the system picks, in plain or TLS mode, and
 * starts listening as soon as it is constructed. Each accepted client is parented to this object
 * and kept in clients_. Its text messages are appended to texts_ and handed, parsed, to onRequest.
 * A client that disconnects is dropped from clients_ and deleted later. The send, abort and close
 * helpers walk clients_, and the destructor empties that list before it aborts anything.
 */
#include "ScriptedServer.h"

#include "TestServers.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <algorithm>

namespace kox::test {

ScriptedServer::ScriptedServer() : server_(std::make_unique<QWebSocketServer>("scripted", QWebSocketServer::NonSecureMode))
{
    listen();
}

ScriptedServer::ScriptedServer(QSslConfiguration const& tls)
    : server_(std::make_unique<QWebSocketServer>("scripted", QWebSocketServer::SecureMode))
{
    server_->setSslConfiguration(tls);
    listen();
}

ScriptedServer::~ScriptedServer()
{
    // Aborting a client reports its disconnection, which would change the list under the loop.
    std::vector<QWebSocket*> clients;
    clients.swap(clients_);
    for (QWebSocket* client : clients) {
        // Removes the handlers connected with this object as context, so no disconnection handler
        // runs while the server is being destroyed.
        client->disconnect(this);
        client->abort();
    }
    server_->close();
}

void ScriptedServer::listen()
{
    // Port 0 lets the system choose a free port, and url() reports the one it chose. A failure to
    // listen fails the test without stopping the constructor.
    EXPECT_TRUE(server_->listen(QHostAddress::LocalHost, 0)) << server_->errorString().toStdString();
    connect(server_.get(), &QWebSocketServer::newConnection, this, &ScriptedServer::accept);
}

QUrl ScriptedServer::url() const
{
    return server_->serverUrl();
}

void ScriptedServer::accept()
{
    // Drains every pending connection, because one newConnection signal can stand for several.
    while (QWebSocket* client = server_->nextPendingConnection()) {
        ++connections_;
        client->setParent(this);
        clients_.push_back(client);
        connect(client, &QWebSocket::textMessageReceived, this, [this, client](QString const& text) {
            // The raw text is kept even when it is not a JSON object, and such a text reaches
            // onRequest as an empty object.
            texts_ << text;
            if (onRequest)
                onRequest(*client, QJsonDocument::fromJson(text.toUtf8()).object());
        });
        connect(client, &QWebSocket::disconnected, this, [this, client] {
            clients_.erase(std::remove(clients_.begin(), clients_.end(), client), clients_.end());
            // deleteLater, because this runs inside the client's own signal.
            client->deleteLater();
        });
        if (onConnection)
            onConnection(*client);
    }
}

std::vector<QJsonObject> ScriptedServer::requests() const
{
    // Parses again on each call, in arrival order; a text that is not a JSON object gives an empty
    // object.
    std::vector<QJsonObject> parsed;
    for (QString const& text : texts_)
        parsed.push_back(QJsonDocument::fromJson(text.toUtf8()).object());
    return parsed;
}

void ScriptedServer::sendToAll(QString const& text)
{
    for (QWebSocket* client : clients_)
        client->sendTextMessage(text);
}

void ScriptedServer::sendToAll(QJsonObject const& message)
{
    sendToAll(compact(message));
}

void ScriptedServer::abortAll()
{
    // Walks a copy, because abort emits disconnected, and that handler erases the client from
    // clients_.
    for (QWebSocket* client : std::vector<QWebSocket*>(clients_))
        client->abort();
}

void ScriptedServer::closeAll()
{
    // Walks a copy for the same reason, since a close can end in a disconnected signal that edits
    // clients_.
    for (QWebSocket* client : std::vector<QWebSocket*>(clients_))
        client->close(QWebSocketProtocol::CloseCodeGoingAway);
}

QJsonObject replyTo(QJsonObject const& request, QJsonObject const& result)
{
    return {{"id", request.value("id")}, {"result", result}, {"status", "success"}, {"type", "response"}};
}

} // namespace kox::test
