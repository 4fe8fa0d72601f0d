#pragma once

#include "wallet/SipHash.h"

#include <QString>
#include <QtGlobal>

#include <array>
#include <cstdint>
#include <variant>

// A transaction's "hash" text in the form a history keeps and compares it: the 32 bytes that 64
// upper-case hex digits write, as servers send hashes, or else the text itself, whatever a
// faulty or hostile server sent (empty, lower-case, of another length, not hex). Two are equal
// when their texts are; comparing them reads no JSON.
class TransactionHash {
public:
    explicit TransactionHash(QString const& text);

    QString text() const;
    // The key of a history's index: SipHash of the hash under the history's key, cut to the
    // width of Qt's hash tables.
    uint key(SipHashKey const& key) const;

    bool operator==(TransactionHash const& other) const { return form_ == other.form_; }
    bool operator!=(TransactionHash const& other) const { return !(*this == other); }

private:
    using Bytes = std::array<std::uint8_t, 32>;
    // A text that is not the hex of bytes cannot be mistaken for it: the forms differ.
    std::variant<Bytes, QString> form_;
};
