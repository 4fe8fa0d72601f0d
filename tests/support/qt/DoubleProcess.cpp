/*
 * Runs the doubles program apart and follows what it prints. readLines turns each complete line
 * into counters and flags, and runs both on readyRead and while waiting. ask writes a command and
 * pumps lines until one starts with the expected answer or 30 seconds pass. Counters keep the
 * highest number seen, so a repeated or late line never lowers them.
 */
#include "support/qt/DoubleProcess.h"

#include "support/qt/ProgramApart.h"

#include <QDeadlineTimer>

#include <algorithm>

namespace kox::test {

DoubleProcess::DoubleProcess(QString const& program, QStringList const& arguments)
{
    // A client says where it goes, a server where it listens.
    url_ = arguments.contains(QStringLiteral("--silent-client"))
               ? startListening(process_, program, arguments, failure_, QStringLiteral("Sending to "))
               : startListening(process_, program, arguments, failure_);
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] { readLines(); });
    // Lines buffered before the signal was connected raise no new readyRead, so they are read
    // here.
    readLines();
    // The proxy says its port right after the server's URL.
    if (arguments.contains(QStringLiteral("--proxy")))
        while (proxyPort_ == 0 && process_.waitForReadyRead(30000))
            readLines();
}

DoubleProcess::~DoubleProcess()
{
    stopProgram(process_);
}

QNetworkProxy DoubleProcess::proxy() const
{
    return QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxyPort_);
}

bool DoubleProcess::behave()
{
    return !ask("behave", "behaving").isEmpty();
}

qint64 DoubleProcess::endlessWritten()
{
    QByteArray const line = ask("endless", "endless ");
    // "endless 4096" gives 4096 after the eight characters of "endless "; a line without a number
    // gives 0.
    return line.isEmpty() ? -1 : line.mid(8).toLongLong();
}

QByteArray DoubleProcess::ask(QByteArray const& command, QByteArray const& answer)
{
    // answer_ is set before the write so readLines catches the reply; clearing answered_ keeps an
    // earlier reply from counting.
    answer_ = answer;
    answered_.clear();
    process_.write(command + '\n');
    QDeadlineTimer const deadline(30000);
    readLines();
    // Each wait is bounded by what remains of the 30 seconds, so the whole exchange gives up after
    // about that long.
    while (answered_.isEmpty() && !deadline.hasExpired() && process_.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
        readLines();
    // Once cleared, later lines that start the same no longer overwrite answered_.
    answer_.clear();
    return answered_;
}

void DoubleProcess::readLines()
{
    while (process_.canReadLine()) {
        QByteArray const line = process_.readLine().trimmed();
        int const space = line.indexOf(' ');
        QByteArray const word = space < 0 ? line : line.left(space);
        QByteArray const value = space < 0 ? QByteArray() : line.mid(space + 1);
        // Runs before the keyword dispatch, so an answer such as "behaving" is caught even though
        // it sets nothing.
        if (!answer_.isEmpty() && line.startsWith(answer_))
            answered_ = line;
        if (word == "handshake")
            handshakes_ = std::max(handshakes_, value.toInt());
        else if (word == "connection")
            connections_ = std::max(connections_, value.toInt());
        else if (word == "written")
            written_ = true;
        else if (word == "request")
            requests_.append(QByteArray::fromBase64(value));
        else if (word == "passed")
            passed_ = std::max(passed_, value.toInt());
        else if (word == "done" || word == "ended") {
            // Unlike the counters, sent_ takes the latest count, not the highest.
            sent_ = value.toInt();
            (word == "done" ? done_ : ended_) = true;
        } else if (word == "proxy")
            proxyPort_ = static_cast<quint16>(value.toUInt());
    }
}

} // namespace kox::test
