/*
 * Maps each Attack to its command-line name and back, tells which attacks stall a connection, and
 * builds the oversized account_tx reply that HistoryPastTheBound sends. The names table is what
 * all three name functions read, so they agree with each other. historyPastTheBound writes the
 * reply with an empty transactions list and splices the entries in as text, so the padding is
 * joined as bytes rather than built into a JSON array.
 */
#include "Attack.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <array>
#include <utility>

namespace ledger {

namespace {

// attackNames lists the names in this order. An enumerator left out of the table gets an empty
// name from attackName, and attackNamed never returns it.
std::array<std::pair<Attack, char const*>, 8> const names{{
    {Attack::FloodingHandshake, "flooding-handshake"},
    {Attack::DropAfterOneMessage, "drop-after-one-message"},
    {Attack::HistoryPastTheBound, "history-past-the-bound"},
    {Attack::IndexJump, "index-jump"},
    {Attack::FreezeAfterOneMessage, "freeze-after-one-message"},
    {Attack::SilentAfterHandshake, "silent-after-handshake"},
    {Attack::UnfinishedMessage, "unfinished-message"},
    {Attack::ByteASecond, "byte-a-second"},
}};

QByteArray compact(QJsonObject const& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The n-th made-up payment to the account, of the size of an ordinary one.
QByteArray madeUpEntry(QString const& account, int n)
{
    // Each field that varies is taken from n, so every entry differs. Amount is 1000000+n,
    // Sequence is n+1, and hash is n as 64 upper-case hex digits: n=26 gives 62 zeros and then
    // "1A".
    QJsonObject const tx{{QStringLiteral("Account"), QStringLiteral("1Hb9fJwWyBN1j9sVRW59hDkukGNbAdtyT4")},
                         {QStringLiteral("Amount"), QString::number(1000000 + n)},
                         {QStringLiteral("Destination"), account},
                         {QStringLiteral("Fee"), QStringLiteral("10")},
                         {QStringLiteral("Sequence"), n + 1},
                         {QStringLiteral("SigningPubKey"), QString(66, QLatin1Char('0'))},
                         {QStringLiteral("TransactionType"), QStringLiteral("Payment")},
                         {QStringLiteral("TxnSignature"), QString(142, QLatin1Char('A'))},
                         {QStringLiteral("date"), 604303682 + n},
                         {QStringLiteral("hash"), QStringLiteral("%1").arg(n, 64, 16, QLatin1Char('0')).toUpper()}};
    QJsonObject const meta{{QStringLiteral("TransactionIndex"), 0}, {QStringLiteral("TransactionResult"), QStringLiteral("tesSUCCESS")}};
    return compact({{QStringLiteral("meta"), meta}, {QStringLiteral("tx"), tx}, {QStringLiteral("validated"), true}});
}

} // namespace

QString attackName(Attack attack)
{
    for (auto const& [each, name] : names)
        if (each == attack)
            return QLatin1String(name);
    // This is reached only by an attack that has no entry in the table.
    return {};
}

std::optional<Attack> attackNamed(QString const& name)
{
    for (auto const& [attack, each] : names)
        if (name == QLatin1String(each))
            return attack;
    // The match is exact and case-sensitive, so "Index-Jump" is not found.
    return std::nullopt;
}

QStringList attackNames()
{
    QStringList list;
    for (auto const& entry : names)
        list << QLatin1String(entry.second);
    return list;
}

bool stallsConnections(Attack attack)
{
    switch (attack) {
    case Attack::FreezeAfterOneMessage:
    case Attack::SilentAfterHandshake:
    case Attack::UnfinishedMessage:
    case Attack::ByteASecond:
        return true;
    case Attack::FloodingHandshake:
    case Attack::DropAfterOneMessage:
    case Attack::HistoryPastTheBound:
    case Attack::IndexJump:
        break;
    }
    return false;
}

QString historyPastTheBound(QJsonObject const& reply)
{
    QJsonObject result = reply.value(QLatin1String("result")).toObject();
    QJsonArray const own = result.value(QLatin1String("transactions")).toArray();
    // A reply with no transactions list, such as an error reply, comes back unchanged as compact
    // text.
    if (!result.contains(QLatin1String("transactions")))
        return QString::fromUtf8(compact(reply));
    // The reply with an empty list, and the entries written into its place.
    result.insert(QStringLiteral("transactions"), QJsonArray());
    // With the marker removed, the reply claims to be the whole history, so the client has no
    // later page to ask for.
    result.remove(QStringLiteral("marker"));
    QJsonObject shell = reply;
    shell.insert(QStringLiteral("result"), result);
    QByteArray const text = compact(shell);
    // This gives the offset just past the list's '['. sizeof counts the literal's terminating NUL,
    // hence the -1: the 16 characters of "transactions":[ added to the match's index.
    int const place = text.indexOf("\"transactions\":[]") + static_cast<int>(sizeof "\"transactions\":[") - 1;
    QByteArray entries;
    entries.reserve(historyPastTheBoundBytes + 4096);
    for (QJsonValue const entry : own)
        entries += (entries.isEmpty() ? "" : ",") + compact(entry.toObject());
    QString const account = result.value(QLatin1String("account")).toString();
    // The loop counts the shell's bytes as well as the entries, so the whole reply, not just its
    // list, reaches historyPastTheBoundBytes.
    for (int n = 0; text.size() + entries.size() < historyPastTheBoundBytes; ++n)
        entries += (entries.isEmpty() ? "" : ",") + madeUpEntry(account, n);
    // The entries go between '[' and ']', and the text on both sides is kept as written.
    return QString::fromUtf8(text.left(place) + entries + text.mid(place));
}

} // namespace ledger
