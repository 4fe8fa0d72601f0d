#pragma once

#include "wallet/core/SipHash.h"

#include <QString>
#include <QtGlobal>

#include <array>
#include <cstdint>
#include <variant>

// A transaction's "hash" text in the form a history keeps and compares it: the 32 bytes that 64
// upper-case hex digits write, as servers send hashes, or else the text itself, whatever a
// faulty or hostile server sent (empty, lower-case, of another length, not hex). A text longer
// than any hash is kept by its first characters and a digest of the whole, so that a server
// cannot make a row hold megabytes of it. Two are equal when their texts are; comparing them
// reads no JSON.
class TransactionHash {
public:
    // Characters of a text kept whole; a longer one shows cut there.
    static constexpr int longestText = 64;

    explicit TransactionHash(QString const& text);

    // The text, or the first characters of a longer one and "...".
    QString text() const;
    // The key of a history's index: SipHash of the hash under the history's key, cut to the
    // width of Qt's hash tables.
    uint key(SipHashKey const& key) const;

    bool operator==(TransactionHash const& other) const { return form_ == other.form_; }
    bool operator!=(TransactionHash const& other) const { return !(*this == other); }

private:
    using Bytes = std::array<std::uint8_t, 32>;
    // A text beyond longestText: its start as shown, and the first half of the SHA-256 of the
    // whole text, which tells apart texts that start alike.
    struct LongText {
        QString shown;
        std::array<std::uint8_t, 16> digest;

        bool operator==(LongText const& other) const { return digest == other.digest && shown == other.shown; }
    };
    // A text that is not the hex of bytes cannot be mistaken for it, nor a short text for a
    // long one: the forms differ.
    std::variant<Bytes, QString, LongText> form_;
};
