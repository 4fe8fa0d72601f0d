// The doubles a test runs apart from the code it measures, so that what the test's process holds is
// that code's alone: a raw frame server, a proxy in front of it, or a server that answers each
// handshake with a fixed text. Run by DoubleProcess, which reads what it says on its output, one
// event a line, and tells it what to do next on its input.
//
//   test_doubles [--tls CERTIFICATE_PEM KEY_PEM] [--handshake ANSWER | --fixed-reply BASE64]
//                [--send-on-connection BASE64] [--proxy ANSWER] [--write-window QUEUED CHUNK]
//   test_doubles --silent-client URL COUNT MESSAGE_FILE
//   test_doubles --run-apart PROGRAM [ARGUMENTS...]
//
// A server says "Listening on URL" first, then "proxy PORT", "handshake N", "connection N",
// "written", "request BASE64" and "passed N" as they happen. On "behave" it accepts every
// handshake and passes every CONNECT from then on and says "behaving"; on "endless" it says
// "endless BYTES", what its endless answers wrote so far. A silent client (SilentClient) says
// "Sending to URL", then "done N" once it sent the message COUNT times and "ended N" once the
// server ended the connection, each with the count it sent. One that runs a program apart
// (ProgramApart) starts it as a test does, says "apart PID" once it listens, and is there to be
// killed as a test may be.
#include "support/qt/Drain.h"
#include "support/qt/ProgramApart.h"
#include "support/qt/ProxyDouble.h"
#include "support/qt/RawFrameServer.h"
#include "support/qt/SilentClient.h"

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QSocketNotifier>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include <unistd.h>

using namespace kox::test;

namespace {

void say(QByteArray const& line)
{
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

[[noreturn]] void refuse(QByteArray const& why)
{
    std::fprintf(stderr, "test_doubles: %s\n", why.constData());
    std::exit(2);
}

std::map<QByteArray, HandshakeReply> const handshakeReplies{
    {"accept", HandshakeReply::Accept},
    {"silence", HandshakeReply::Silence},
    {"status-without-end", HandshakeReply::StatusWithoutEnd},
    {"endless-headers", HandshakeReply::EndlessHeaders},
    {"long-reason", HandshakeReply::LongReason},
    {"refusals-without-end", HandshakeReply::RefusalsWithoutEnd},
};

std::map<QByteArray, ConnectAnswer> const connectAnswers{
    {"pass", ConnectAnswer::Pass},
    {"header-line-without-end", ConnectAnswer::HeaderLineWithoutEnd},
    {"headers-without-end", ConnectAnswer::HeadersWithoutEnd},
    {"refusal", ConnectAnswer::Refusal},
    {"silence", ConnectAnswer::Silence},
};

// The value the option names, or the program ends saying what it does not know.
template <typename Value>
Value named(std::map<QByteArray, Value> const& names, QByteArray const& name, char const* what)
{
    auto const found = names.find(name);
    if (found == names.end())
        refuse(QByteArray("no ") + what + " named " + name);
    return found->second;
}

// Answers each opening handshake with the same text, all at once, and then says no more.
class FixedReplyServer : public QObject {
public:
    explicit FixedReplyServer(QByteArray reply) : reply_(std::move(reply))
    {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* client = server_.nextPendingConnection()) {
                connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
                connect(client, &QTcpSocket::readyRead, client, [this, client] {
                    if (!client->peek(client->bytesAvailable()).contains("\r\n\r\n"))
                        return;
                    client->readAll();
                    client->write(reply_);
                    say("written");
                });
            }
        });
    }

    QUrl url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(server_.serverPort())); }

private:
    QTcpServer server_;
    QByteArray const reply_;
};

constexpr int longestCommand = 4096;

// Hands each line of the input to take as a command. The end of the input, as when the test that
// runs the double goes, however it goes, ends the double.
std::unique_ptr<QSocketNotifier> takeCommands(std::function<void(QByteArray const&)> take)
{
    auto notifier = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, [take = std::move(take), input = QByteArray()]() mutable {
        char buffer[4096];
        ssize_t const got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            QCoreApplication::exit(0);
            return;
        }
        input.append(buffer, static_cast<int>(got));
        // A command is a word; what runs on without a line's end past a few KiB is none.
        if (input.size() > longestCommand && !input.contains('\n'))
            input.clear();
        for (int end = input.indexOf('\n'); end >= 0; end = input.indexOf('\n')) {
            QByteArray const command = input.left(end).trimmed();
            input.remove(0, end + 1);
            take(command);
        }
    });
    return notifier;
}

// Sends the message that many times and reads nothing; says when it is done or dropped.
int runSilentClient(QStringList const& arguments)
{
    if (arguments.size() != 5)
        refuse("--silent-client takes a URL, a count and a message file");
    QFile file(arguments[4]);
    if (!file.open(QIODevice::ReadOnly))
        refuse("cannot read " + arguments[4].toUtf8());
    QUrl const url(arguments[2]);
    SilentClient client(url, file.readAll(), arguments[3].toInt());
    say("Sending to " + url.toEncoded());
    bool toldDone = false;
    bool toldEnded = false;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (client.done() && !toldDone) {
            toldDone = true;
            say("done " + QByteArray::number(client.sent()));
        }
        if (client.ended() && !toldEnded) {
            toldEnded = true;
            say("ended " + QByteArray::number(client.sent()));
        }
    });
    look.start(10);
    auto const commands = takeCommands([](QByteArray const&) {});
    return QCoreApplication::exec();
}

// Runs the program as a test runs one apart, until the end of the input.
int runApart(QStringList const& arguments)
{
    if (arguments.size() < 3)
        refuse("--run-apart takes a program and its arguments");
    ProgramApart program;
    QString failure;
    if (startListening(program, arguments[2], arguments.mid(3), failure).isEmpty())
        refuse(failure.toUtf8());
    say("apart " + QByteArray::number(program.processId()));
    auto const commands = takeCommands([](QByteArray const&) {});
    int const status = QCoreApplication::exec();
    stopProgram(program);
    return status;
}

struct Options {
    std::optional<QSslConfiguration> tls;
    HandshakeReply handshake = HandshakeReply::Accept;
    std::optional<QByteArray> fixedReply;
    std::optional<QByteArray> sendOnConnection;
    std::optional<ConnectAnswer> proxy;
};

Options read(QStringList const& arguments)
{
    Options options;
    auto const value = [&](int& at) {
        if (at + 1 >= arguments.size())
            refuse(arguments[at].toUtf8() + " needs a value");
        return arguments[++at].toUtf8();
    };
    for (int at = 1; at < arguments.size(); ++at) {
        QString const& option = arguments[at];
        if (option == QLatin1String("--tls")) {
            QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
            tls.setLocalCertificate(QSslCertificate(value(at)));
            tls.setPrivateKey(QSslKey(value(at), QSsl::Ec));
            tls.setPeerVerifyMode(QSslSocket::VerifyNone);
            options.tls = tls;
        } else if (option == QLatin1String("--handshake")) {
            options.handshake = named(handshakeReplies, value(at), "handshake answer");
        } else if (option == QLatin1String("--fixed-reply")) {
            options.fixedReply = QByteArray::fromBase64(value(at));
        } else if (option == QLatin1String("--send-on-connection")) {
            options.sendOnConnection = QByteArray::fromBase64(value(at));
        } else if (option == QLatin1String("--proxy")) {
            options.proxy = named(connectAnswers, value(at), "proxy answer");
        } else if (option == QLatin1String("--write-window")) {
            writeWindow().queued = value(at).toLongLong();
            writeWindow().chunk = value(at).toLongLong();
            if (writeWindow().queued <= 0 || writeWindow().chunk <= 0)
                refuse("--write-window takes two counts of bytes");
        } else {
            refuse("unknown option " + option.toUtf8());
        }
    }
    return options;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (QCoreApplication::arguments().value(1) == QLatin1String("--silent-client"))
        return runSilentClient(QCoreApplication::arguments());
    if (QCoreApplication::arguments().value(1) == QLatin1String("--run-apart"))
        return runApart(QCoreApplication::arguments());
    Options const options = read(QCoreApplication::arguments());
    bool behaving = false;

    std::unique_ptr<FixedReplyServer> fixed;
    std::unique_ptr<RawFrameServer> server;
    if (options.fixedReply) {
        fixed = std::make_unique<FixedReplyServer>(*options.fixedReply);
        say("Listening on " + fixed->url().toEncoded());
    } else {
        server = options.tls ? std::make_unique<RawFrameServer>(*options.tls) : std::make_unique<RawFrameServer>();
        server->handshakeReply = [&](int number) {
            say("handshake " + QByteArray::number(number));
            return behaving ? HandshakeReply::Accept : options.handshake;
        };
        server->onConnection = [&](RawFrameConnection& connection, int number) {
            say("connection " + QByteArray::number(number));
            if (options.sendOnConnection)
                connection.sendText(*options.sendOnConnection);
        };
        say("Listening on " + server->url().toEncoded());
    }

    std::unique_ptr<ProxyDouble> proxy;
    if (options.proxy) {
        proxy = std::make_unique<ProxyDouble>(server ? static_cast<quint16>(server->url().port()) : quint16(0));
        proxy->answer = [&](int number) {
            say("request " + proxy->requests().value(number - 1).toBase64());
            return behaving ? ConnectAnswer::Pass : *options.proxy;
        };
        proxy->onPassed = [&](int passed) { say("passed " + QByteArray::number(passed)); };
        say("proxy " + QByteArray::number(proxy->proxy().port()));
    }

    auto const commands = takeCommands([&](QByteArray const& command) {
        if (command == "behave") {
            behaving = true;
            say("behaving");
        } else if (command == "endless") {
            say("endless " + QByteArray::number(proxy ? proxy->endlessWritten() : 0));
        }
    });
    return QCoreApplication::exec();
}
