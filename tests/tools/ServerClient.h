#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QWebSocket>

#include <algorithm>
#include <vector>

namespace kox::test {

// A client of the ledger server that keeps every message the server sends it.
struct ServerClient {
    explicit ServerClient(QUrl const& url)
    {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](QString const& text) {
            sizes.push_back(text.size());
            messages.push_back(QJsonDocument::fromJson(text.toUtf8()).object());
        });
        socket.open(url);
    }
    void send(QJsonObject const& request) { socket.sendTextMessage(QString::fromUtf8(QJsonDocument(request).toJson())); }
    int count(char const* type) const
    {
        return static_cast<int>(std::count_if(messages.begin(), messages.end(),
                                              [type](QJsonObject const& message) { return message.value("type") == type; }));
    }
    bool hasReply(int id) const
    {
        return std::any_of(messages.begin(), messages.end(), [id](QJsonObject const& message) { return message.value("id") == id; });
    }

    QWebSocket socket;
    std::vector<QJsonObject> messages;
    // The length of each message's text, in the order they came.
    std::vector<int> sizes;
};

} // namespace kox::test
