#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace ledger {

// One misbehaviour the server keeps to with every client, for the soaks and benchmarks that run
// an attack alone, each against the bound of the wallet's that it tries.
enum class Attack {
    // Answers the opening handshake with "HTTP/1.1 101" and then header lines "a:b" without end,
    // as fast as the client reads them.
    FloodingHandshake,
    // Sends each client the close of the last ledger as it connects, and then closes the
    // connection.
    DropAfterOneMessage,
    // Answers account_tx with a reply past the largest message a wallet takes: the account's own
    // entries and then as many more made up as it takes.
    HistoryPastTheBound,
    // The first ledger close a client hears names ledger jumpedLedgerIndex, the later ones their
    // true, smaller indexes. Its first account_info goes unanswered, and each close brings it,
    // before the close, a transaction of each account it follows that the network did not apply,
    // which asks it for the balances again: a client that waits for that first reply for ever
    // never asks again.
    IndexJump,
    // The four below answer the opening handshake themselves and then stop making progress, each
    // in a way of its own (StallingConnection).
    // Sends the close of the last ledger as the client connects, and then neither reads nor
    // writes, as a server frozen or a connection dropped on the way without a word: the kernel
    // still takes what the client sends, but no ping is answered.
    FreezeAfterOneMessage,
    // Sends nothing at all once the handshake is answered, pongs included.
    SilentAfterHandshake,
    // A text frame without FIN, then empty continuation frames without end as fast as the client
    // reads them, answering each ping between them: the message never ends.
    UnfinishedMessage,
    // The close of the last ledger as a message of one-byte frames, one a second
    // (stallingByteInterval), over and over, answering each ping between them.
    ByteASecond,
};

// "flooding-handshake", "drop-after-one-message", "history-past-the-bound", "index-jump",
// "freeze-after-one-message", "silent-after-handshake", "unfinished-message", "byte-a-second".
QString attackName(Attack attack);
std::optional<Attack> attackNamed(QString const& name);
QStringList attackNames();

// Whether the attack is one of the four that stop making progress.
bool stallsConnections(Attack attack);

constexpr qint64 jumpedLedgerIndex = 1000000000000000;

// A reply of HistoryPastTheBound is at least this long: past the 8 MiB a wallet takes, by enough
// that it is no near thing.
constexpr int historyPastTheBoundBytes = 9 << 20;

// The account_tx reply as the attack has it: the reply's entries, then made-up payments of the
// account, to at least historyPastTheBoundBytes of compact JSON. A reply that is no account_tx
// success comes back as it is.
QString historyPastTheBound(QJsonObject const& reply);

} // namespace ledger
