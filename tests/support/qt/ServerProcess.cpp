/*
 * Runs the ledger server program in a process of its own, always on port 0 with --trace, and
 * counts what its standard output reports. The constructor starts it through startListening, then
 * connects readyReadStandardOutput to readLines and calls readLines once at once, so that lines
 * already buffered before the connection was made are not left waiting for the next signal.
 * readLines keeps the highest connection number seen and a count per connection and command, which
 * connections() and requests() read. freeze and thaw stop and resume the process by signal, and
 * the destructor stops it.
 */
#include "support/qt/ServerProcess.h"

#include "support/qt/ProgramApart.h"

#include <QRegularExpression>

#include <algorithm>

#include <signal.h>

namespace kox::test {

ServerProcess::ServerProcess(QString const& program, QStringList const& arguments)
{
    url_ = startListening(process_, program, QStringList{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--trace")} + arguments,
                          failure_);
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] { readLines(); });
    readLines();
}

ServerProcess::~ServerProcess()
{
    stopProgram(process_);
}

// Sums the counts of every key whose command matches, over all connections when connection is 0.
// For example, with {(1,"account_info"):2, (2,"account_info"):1}, requests("account_info") gives 3
// and requests("account_info", 2) gives 1.
int ServerProcess::requests(QString const& command, int connection) const
{
    int count = 0;
    for (auto const& [key, taken] : requests_)
        if (key.second == command && (connection == 0 || key.first == connection))
            count += taken;
    return count;
}

void ServerProcess::freeze()
{
    sendSignal(SIGSTOP);
}

void ServerProcess::thaw()
{
    sendSignal(SIGCONT);
}

void ServerProcess::sendSignal(int number)
{
    // Never to 0, which would reach every process of the group, the tests' own among them.
    qint64 const id = process_.processId();
    if (id > 0)
        ::kill(static_cast<pid_t>(id), number);
}

void ServerProcess::readLines()
{
    // Static, so each pattern is compiled once and shared by every instance.
    static QRegularExpression const opened(QStringLiteral("^connection (\\d+) opened$"));
    static QRegularExpression const request(QStringLiteral("^connection (\\d+): (\\S+)$"));
    // Only whole lines are taken; a line still missing its end stays in the process's buffer until
    // a later readyReadStandardOutput brings the rest.
    while (process_.canReadLine()) {
        QString const line = QString::fromUtf8(process_.readLine()).trimmed();
        QRegularExpressionMatch const open = opened.match(line);
        if (open.hasMatch()) {
            // Keeps the largest number reported, so a line seen late or out of order never lowers
            // the count; "connection 3 opened" makes it 3 even if the line for 2 was not read yet.
            connections_ = std::max(connections_, open.captured(1).toInt());
            continue;
        }
        QRegularExpressionMatch const taken = request.match(line);
        // Keyed by connection number and the single word after the colon, so the same command on
        // two connections is counted apart.
        if (taken.hasMatch())
            ++requests_[{taken.captured(1).toInt(), taken.captured(2)}];
    }
}

} // namespace kox::test
