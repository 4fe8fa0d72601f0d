#pragma once

#include "support/qt/ProgramApart.h"

#include <QByteArray>
#include <QList>
#include <QNetworkProxy>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace kox::test {

// The test doubles' program (tests/support/qt/DoublesMain.cpp), run apart so that what a test's
// process measures holds nothing of what the double holds: a server's or a client's socket, its
// TLS layer and what it has yet to write are the machine's business, and count in the double's
// process alone.
// It is killed when this goes.
class DoubleProcess {
public:
    // program: the path of test_doubles; arguments: its options.
    DoubleProcess(QString const& program, QStringList const& arguments);
    ~DoubleProcess();
    DoubleProcess(DoubleProcess const&) = delete;
    DoubleProcess& operator=(DoubleProcess const&) = delete;

    // The server's URL, or the one the client goes to; empty when it did not start, and then
    // failure() says why.
    QUrl url() const { return url_; }
    QString failure() const { return failure_; }
    // The proxy in front of the server, with --proxy.
    QNetworkProxy proxy() const;

    // As far as the double's lines have been read (the event loop reads them): handshakes asked
    // for, connections whose handshake was accepted, whether a fixed reply was written, the
    // CONNECT requests as they came and the connections the proxy passed on.
    int handshakes() const { return handshakes_; }
    int connections() const { return connections_; }
    bool written() const { return written_; }
    QList<QByteArray> const& requests() const { return requests_; }
    int passed() const { return passed_; }

    // With --silent-client: the messages it sent, once it sent all of them (done) or the server
    // ended the connection (ended).
    int sent() const { return sent_; }
    bool done() const { return done_; }
    bool ended() const { return ended_; }

    // From now on every handshake is accepted and every CONNECT passed on; true once the double
    // says so, so that no attempt after the call meets the misbehaviour.
    bool behave();
    // What the proxy's endless answers have written so far, asked of the double; -1 when it did
    // not answer.
    qint64 endlessWritten();

private:
    void readLines();
    // Sends the command and reads lines until one starts with the answer; that line, or an empty
    // one when none came within some seconds.
    QByteArray ask(QByteArray const& command, QByteArray const& answer);

    ProgramApart process_;
    QUrl url_;
    QString failure_;
    quint16 proxyPort_ = 0;
    int handshakes_ = 0;
    int connections_ = 0;
    bool written_ = false;
    QList<QByteArray> requests_;
    int passed_ = 0;
    int sent_ = 0;
    bool done_ = false;
    bool ended_ = false;
    QByteArray answer_;
    QByteArray answered_;
};

} // namespace kox::test
