// kox-ledger-server: a ledger server for development and tests, on a loopback port.
#include "LedgerServer.h"
#include "StartingLedger.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QTextStream>

#include <cstdio>

namespace {

// Prints the reason on standard error under the program's name; the returned 2 becomes the exit
// status wherever main returns it.
int refuse(QString const& reason)
{
    QTextStream(stderr) << "kox-ledger-server: " << reason << '\n';
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kox-ledger-server"));

    QCommandLineParser parser;
    // The description's %1 to %3 take the page size and the connection and follower limits, so the
    // help text follows those constants.
    parser.setApplicationDescription(QStringLiteral(
        "A KOX ledger server for development and tests. It keeps accounts in memory only, so each start begins "
        "anew from its starting ledger and --account options. It listens on 127.0.0.1 and "
        "answers account_info, account_tx, subscribe and submit over WebSocket (account_tx in pages of at most "
        "%1 transactions, newest first, with a marker for the next); it closes a ledger at every interval and "
        "pushes the ledger stream. Submitted native payments are verified, checked and applied at the "
        "next close, and pushed to the accounts' followers; other transactions are refused. It serves at most %2 "
        "connections at once (one more is refused at its handshake with HTTP 503 and the reason), and a client "
        "follows at most %3 accounts (a subscribe past them is refused with slowDown).\n\nStarting ledger file (every member optional; balances in drops, history oldest first):\n"
        "  {\"fee_base\": 10, \"fee_ref\": 10, \"reserve_base\": 20000000, \"reserve_inc\": 5000000,\n"
        "   \"ledger_index\": 1000, \"accounts\": [{\"account\": \"1Hb9fJwWyBN1j9sVRW59hDkukGNbAdtyT4\",\n"
        "     \"balance\": \"1000000000\", \"sequence\": 1,\n"
        "     \"history\": [{\"meta\": {...}, \"tx\": {...}, \"validated\": true}]}]}")
                                         .arg(ledger::accountTxPageLimit)
                                         .arg(ledger::mostClients)
                                         .arg(ledger::mostFollowedAccounts));
    parser.addHelpOption();
    QCommandLineOption const portOption(QStringLiteral("port"), QStringLiteral("Port to listen on; 0 picks a free one (default 6016)."),
                                        QStringLiteral("port"), QStringLiteral("6016"));
    QCommandLineOption const startingLedgerOption(QStringLiteral("starting-ledger"),
                                                  QStringLiteral("The ledger to start from, a JSON file (above)."),
                                                  QStringLiteral("file"));
    // The first name of --starting-ledger, which commands written before it still use.
    QCommandLineOption olderStartingLedgerOption(QStringLiteral("seed"), QString(), QStringLiteral("file"));
    olderStartingLedgerOption.setFlags(QCommandLineOption::HiddenFromHelp);
    QCommandLineOption const accountOption(QStringLiteral("account"),
                                           QStringLiteral("An account to add, with its balance in drops (repeatable)."),
                                           QStringLiteral("address=drops"));
    QCommandLineOption const intervalOption(QStringLiteral("close-interval"),
                                            QStringLiteral("Seconds between ledger closes (default 3)."), QStringLiteral("seconds"),
                                            QStringLiteral("3"));
    QCommandLineOption const hostileOption(
        QStringLiteral("hostile"),
        QStringLiteral("Misbehave on purpose, for soak tests: garble, cut, inflate, repeat, reorder and retype messages, "
                       "answer ids nobody asked for, name members twice in forms a reader takes as one, nest values "
                       "far too deep, flood clients with failed transactions while leaving their requests unanswered "
                       "or unread, stall and drop connections, as the seed decides."),
        QStringLiteral("seed"));
    QCommandLineOption const attackOption(
        QStringLiteral("attack"),
        QStringLiteral("Keep to one attack with every client, alone (in place of --hostile), for soak tests and "
                       "benchmarks. flooding-handshake answers the opening handshake with HTTP/1.1 101 and then "
                       "header lines without end; drop-after-one-message sends one ledgerClosed and closes the "
                       "connection; history-past-the-bound answers account_tx with a reply of more than 8 MiB; "
                       "index-jump names ledger 10^15 in the first close a client hears and the true indexes after, "
                       "leaves its first account_info unanswered and tells it of a failed transaction of each of its "
                       "accounts at every close; freeze-after-one-message sends one ledgerClosed and then neither "
                       "reads nor writes; silent-after-handshake sends nothing after the opening handshake; "
                       "unfinished-message sends a text frame without FIN and then empty continuation frames without "
                       "end; byte-a-second sends a ledgerClosed a byte a second, in frames of one byte. The last two "
                       "answer pings."),
        QStringLiteral("name"));
    QCommandLineOption const traceOption(
        QStringLiteral("trace"), QStringLiteral("Write a line for each connection a client opens and each request the server "
                                                "takes (\"connection 3 opened\", \"connection 3: account_info\")."));
    parser.addOptions({portOption, startingLedgerOption, olderStartingLedgerOption, accountOption, intervalOption, hostileOption,
                       attackOption, traceOption});
    // Handles --help and unknown options itself, ending the program before the checks below.
    parser.process(application);
    // Positional arguments have no use here, so any one is an error that names the first.
    if (!parser.positionalArguments().isEmpty())
        return refuse(QStringLiteral("unexpected argument %1; see --help").arg(parser.positionalArguments().first()));

    bool portOk = false;
    uint const port = parser.value(portOption).toUInt(&portOk);
    // toUInt rejects signs and text; the upper bound keeps the later cast to quint16 exact.
    if (!portOk || port > 65535)
        return refuse(QStringLiteral("--port must be a number from 0 to 65535"));
    bool intervalOk = false;
    double const interval = parser.value(intervalOption).toDouble(&intervalOk);
    // Written as a negated range so that a NaN also fails; 0.1 to 3600 seconds becomes 100 to
    // 3,600,000 milliseconds, well within an int.
    if (!intervalOk || !(interval >= 0.1 && interval <= 3600))
        return refuse(QStringLiteral("--close-interval must be from 0.1 to 3600 seconds"));

    QString failure;
    std::unique_ptr<ledger::Ledger> ledger;
    // Both names feed one list, so a file under each, or either name twice, is refused below.
    QStringList const startingLedgers = parser.values(startingLedgerOption) + parser.values(olderStartingLedgerOption);
    if (startingLedgers.size() > 1)
        return refuse(QStringLiteral("--starting-ledger names one file"));
    if (!startingLedgers.isEmpty()) {
        // On a failed open, errorString gives the reason shown after the file's name.
        QFile file(startingLedgers.first());
        if (!file.open(QIODevice::ReadOnly))
            return refuse(QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString()));
        // The whole file is read into memory and parsed at once; a failure is reported with the
        // file's name before readStartingLedger's reason.
        ledger = ledger::readStartingLedger(file.readAll(), failure);
        if (!ledger)
            return refuse(QStringLiteral("%1: %2").arg(file.fileName(), failure));
    } else {
        // Without a file the ledger starts from Ledger's own defaults.
        ledger = std::make_unique<ledger::Ledger>();
    }
    // Accounts from --account are added after the file's, in the order given; the first one
    // refused stops the start with its reason.
    for (QString const& account : parser.values(accountOption))
        if (!ledger::addAccountArgument(*ledger, account, failure))
            return refuse(failure);

    std::optional<ledger::Attack> attack;
    if (parser.isSet(attackOption)) {
        // The two modes exclude each other; the check runs only when --attack is given.
        if (parser.isSet(hostileOption))
            return refuse(QStringLiteral("--attack and --hostile go one at a time"));
        // An unknown name is refused with the list from attackNames.
        attack = ledger::attackNamed(parser.value(attackOption));
        if (!attack)
            return refuse(QStringLiteral("--attack must be one of %1").arg(ledger::attackNames().join(QStringLiteral(", "))));
    }

    // The interval is cut to whole milliseconds: 2.5555 seconds gives 2555.
    ledger::LedgerServer server(std::move(ledger), static_cast<int>(interval * 1000));
    // Passed even when unset, as an empty optional.
    server.setAttack(attack);
    QTextStream out(stdout);
    if (parser.isSet(traceOption))
        server.trace = [&out](QString const& line) { out << line << Qt::endl; };
    if (parser.isSet(hostileOption)) {
        bool seedOk = false;
        // The seed is checked only here, after the server exists; any unsigned number is accepted.
        uint const hostileSeed = parser.value(hostileOption).toUInt(&seedOk);
        if (!seedOk)
            return refuse(QStringLiteral("--hostile must be a number"));
        server.setHostility(std::make_unique<ledger::Hostility>(hostileSeed));
    }
    ledger::makeRoomForConnections();
    // The server listens only once every option has passed its check; a failure is reported with
    // the port tried.
    if (!server.listen(static_cast<quint16>(port), failure))
        return refuse(QStringLiteral("cannot listen on 127.0.0.1:%1: %2").arg(port).arg(failure));
    // Scripts and tests read the address from the first line.
    out << "Listening on " << server.url().toString() << Qt::endl;
    // Runs the event loop until the application quits; its result is the exit status.
    return application.exec();
}
