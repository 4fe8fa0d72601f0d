#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkProxy>
#include <QObject>
#include <QTcpServer>

#include <functional>

class QTcpSocket;

namespace kox::test {

// What a ProxyDouble answers a client's CONNECT with. The endless ones go on as the socket
// drains until the client leaves, or ProxyDouble::mostEndless bytes over all its answers.
enum class ConnectAnswer {
    // "HTTP/1.1 200 Connection established", and from then on the bytes between the client and
    // the loopback server the double stands in front of, both ways.
    Pass,
    // "HTTP/1.1 200 Connection established", then a header line that never ends.
    HeaderLineWithoutEnd,
    // The same status line, then header lines "a:b" without end.
    HeadersWithoutEnd,
    // "HTTP/1.1 403 Forbidden".
    Refusal,
    // Says nothing at all.
    Silence,
};

// An HTTP proxy on a free loopback port that looks up no name: whatever host a CONNECT names, a
// connection it passes goes to the one loopback port it was made for. So a client may name a
// server by a host name that is not loopback, which Qt sends through a proxy, and still no name
// and no byte leaves the machine.
class ProxyDouble : public QObject {
public:
    // The loopback port a passed connection reaches (0: none, every Pass is refused).
    explicit ProxyDouble(quint16 serverPort = 0);

    // An HTTP proxy at this double, to install as the application's proxy.
    QNetworkProxy proxy() const;

    // The answer to each CONNECT, by its number (1 for the first); none passes them all.
    std::function<ConnectAnswer(int)> answer;
    // Called as each connection is passed to the server, with the count passed so far.
    std::function<void(int)> onPassed;
    // Bytes at most that the endless answers write, over all of them.
    qint64 mostEndless = qint64(256) << 20;

    // Each request as it came, its request line and headers: a client's CONNECT names its target
    // here.
    QList<QByteArray> const& requests() const { return requests_; }
    // Connections passed to the server so far.
    int passed() const { return passed_; }
    // Bytes written so far in the endless answers.
    qint64 endlessWritten() const { return endlessWritten_; }

private:
    void accept();
    void answerRequest(QTcpSocket* client);
    void pass(QTcpSocket* client);

    QTcpServer server_;
    quint16 serverPort_;
    QList<QByteArray> requests_;
    int passed_ = 0;
    qint64 endlessWritten_ = 0;
};

} // namespace kox::test
