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
// back, retype or delay it, answer an id nobody asked for, or drop the connection. Seeded, so
// a run can be repeated; bounded: nothing it sends is larger than a few hundred kilobytes.
class Hostility {
public:
    explicit Hostility(std::uint32_t seed);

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
    };
    Outgoing distort(QJsonObject const& message);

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
        int disconnections = 0;
        // Of the disconnections, those with a closing handshake.
        int closings = 0;
    };
    Counts const& counts() const { return counts_; }

private:
    QJsonObject retyped(QJsonObject message);
    int below(int bound);

    std::mt19937 random_;
    // A message held back, to go out after the next one.
    std::optional<QString> held_;
    Counts counts_;
};

} // namespace ledger
