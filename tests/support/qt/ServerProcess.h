#pragma once

#include "support/qt/ProgramApart.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <map>
#include <utility>

namespace kox::test {

// The ledger server program, run apart so that what the process around it measures is its own:
// started on a free loopback port with --trace, and read as it tells of the connections its
// clients open and the requests it takes. It is killed when this goes.
class ServerProcess {
public:
    // program: the path of kox-ledger-server; arguments: its options but --port and --trace.
    ServerProcess(QString const& program, QStringList const& arguments);
    ~ServerProcess();
    ServerProcess(ServerProcess const&) = delete;
    ServerProcess& operator=(ServerProcess const&) = delete;

    // Empty when it did not start listening within some seconds; what it wrote then is in
    // failure().
    QUrl url() const { return url_; }
    QString failure() const { return failure_; }
    // Its process id, as /proc names it, for the figures of its memory.
    QString processId() const { return QString::number(process_.processId()); }

    // Connections its clients opened so far, as far as its lines have been read.
    int connections() const { return connections_; }
    // Requests of that command it took ("other" for those it does not know), on that connection
    // (numbered from 1) or, with 0, on any.
    int requests(QString const& command, int connection = 0) const;

    // Stops the program where it is, as a hung server: its sockets stay open, and the system
    // still takes what its clients send and accepts new connections, but nothing answers.
    // thaw() lets it run on.
    void freeze();
    void thaw();

private:
    void readLines();
    void sendSignal(int number);

    ProgramApart process_;
    QUrl url_;
    QString failure_;
    int connections_ = 0;
    std::map<std::pair<int, QString>, int> requests_;
};

} // namespace kox::test
