#pragma once

#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <optional>
#include <random>
#include <vector>

namespace ledger {

// A server that misbehaves on purpose, for soak tests of its clients. Each message that would
// go out is passed through distort, which may deliver it, garble, cut, inflate, repeat, hold
// back, retype or delay it, answer an id nobody asked for, name a member twice in forms Qt's
// reader takes as one, nest a value far deeper than a reader goes, follow it with a flood of
// failed transactions, or drop the connection. Seeded, so a run can be repeated; bounded:
// nothing it sends is larger than a few hundred kilobytes.
class Hostility {
public:
    explicit Hostility(std::uint32_t seed);

    // The most a misbehaviour adds to the message it stands for, in UTF-8 bytes; a message of the
    // protocol is far smaller.
    static constexpr int largestAddition = 264 * 1024;

    // What goes out in place of one message: the texts in order, each after its delay in
    // milliseconds, then the connection ends when disconnect is set: with a closing handshake
    // when closes is set too (a server going away), else dropped without one.
    struct Outgoing {
        struct Text {
            QString text;
            int delayMs = 0;
        };
        std::vector<Text> texts;
        bool disconnect = false;
        bool closes = false;
        // Then a flood of that many messages of failedTransaction, as fast as the client takes
        // them. Until that many more ledgers have closed the server answers none of the client's
        // requests, and when unread is set reads none either, so that what the client asks backs
        // up in its own queue.
        int failedTransactions = 0;
        int quietLedgers = 0;
        bool unread = false;
    };
    Outgoing distort(QJsonObject const& message);

    // The n-th message of a flood: a tiny transaction of that account that the network did not
    // apply, which tells a client that its balances may have changed.
    static QString failedTransaction(QString const& account, qint64 ledgerIndex, int n);

    // How often each misbehaviour happened, and how many messages went out whole.
    struct Counts {
        int messages = 0;
        int whole = 0;
        int malformed = 0;
        int truncated = 0;
        int oversized = 0;
        int duplicated = 0;
        int reordered = 0;
        int wronglyTyped = 0;
        int unaskedIds = 0;
        int stalls = 0;
        // A member named twice, the first time with a large value of many small objects: Qt's
        // reader keeps one of the two and never frees the other's value.
        int mergedNames = 0;
        // A value nested far past the 1024 levels Qt's reader takes.
        int deeplyNested = 0;
        // Floods of failed transactions whose requests go unanswered, and those during which the
        // server does not read the client either.
        int unansweredFloods = 0;
        int unreadFloods = 0;
        int disconnections = 0;
        // Of the disconnections, those with a closing handshake.
        int closings = 0;
    };
    Counts const& counts() const { return counts_; }

private:
    QJsonObject retyped(QJsonObject message);
    QString withMergedNames(QString const& text);
    QString withDeepNesting(QString const& text);
    int below(int bound);

    std::mt19937 random_;
    // A message held back, to go out after the next one.
    std::optional<QString> held_;
    Counts counts_;
};

} // namespace ledger
