#pragma once

#include "wallet/core/ErrorReaction.h"

#include <QByteArray>
#include <QNetworkProxy>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtGlobal>

#include <functional>
#include <optional>

class QUrl;

// A proxy's answer to CONNECT is a status line and a header or two, some forty bytes; the CONNECT
// Qt sends the relay is a few lines as well. The relay reads at most this much of either, and
// anything not whole within it is refused.
constexpr qint64 largestProxyAnswer = 4 * 1024;

// What the relay holds of the bytes it passes, each way: in the socket it reads them from, and
// again in the one it writes them to. It reads only while the other side has room, so a side
// that stops reading stops the other one, and the relay holds 4 x relayBuffer at most.
constexpr qint64 relayBuffer = 64 * 1024;

// Qt's way through an HTTP proxy reads the proxy's answer to CONNECT on a socket of its own,
// beyond the watch's reach, without a bound, and keeps all of it: some 40 to 75 MB a second from
// a proxy whose answer never ends, however short the attempt's time limit. So a connection
// attempt through the user's HTTP proxy goes through a relay of the wallet's own instead, which
// Qt takes as its proxy: the relay makes the CONNECT to the user's proxy itself, reads its answer
// within largestProxyAnswer, and then only passes bytes. It listens on loopback alone, for one
// connection, from Qt's socket, which names a token of this relay's in its CONNECT; a
// connection without it is dropped. It lives as long as its attempt.
class ProxyRelay : public QObject {
public:
    // The attempt is to reach host and port through proxy, an HTTP proxy. onFailure is told why
    // the relay failed before the connection was through, from the event loop; the relay has
    // ended then, and the attempt with it.
    ProxyRelay(QNetworkProxy const& proxy, QString const& host, quint16 port,
               std::function<void(ErrorReaction const&)> onFailure);
    ~ProxyRelay() override;
    ProxyRelay(ProxyRelay const&) = delete;
    ProxyRelay& operator=(ProxyRelay const&) = delete;

    // The proxy Qt is to take for the attempt: this relay, with its token.
    QNetworkProxy entry() const;

    // Ends the relay's connections and stops listening, failed or not.
    void close();

    // The HTTP proxy Qt would take for a connection to url, if any: the application's proxy,
    // which Qt does not take for a loopback host.
    static std::optional<QNetworkProxy> httpProxyFor(QUrl const& url);

    // The port a connection to a ws or wss URL reaches: the URL's own, or the scheme's.
    static quint16 portOf(QUrl const& url);

private:
    void accept();
    void readRequest(QTcpSocket* candidate);
    void drop(QTcpSocket* candidate);
    void readAnswer();
    void startPassing();
    // As much as the other side has room for; called whenever either side can go on.
    void pass(QTcpSocket& from, QTcpSocket& to);
    void endPassing(QTcpSocket& closed, QTcpSocket& other);
    void fail(ErrorReaction const& reaction);

    QNetworkProxy const proxy_;
    QByteArray const target_;
    QByteArray const token_;
    std::function<void(ErrorReaction const&)> const onFailure_;
    QTcpServer listener_;
    // The connection whose CONNECT is being read, and Qt's once its token was right.
    QPointer<QTcpSocket> candidate_;
    QPointer<QTcpSocket> wallet_;
    QTcpSocket proxySocket_;
    bool passing_ = false;
    bool ended_ = false;
};
