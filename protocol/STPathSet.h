#pragma once

#include "protocol/Currency.h"
#include "protocol/STBase.h"
#include "protocol/Tokens.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace ondine {

class SerialIter;

// The bytes that end a path and a path set on the wire.
inline constexpr std::uint8_t pathSeparator = 0xFF;
inline constexpr std::uint8_t pathSetEnd = 0x00;

// One step of a payment path: an account, a currency, an issuer, or a mix of them.
class PathElement {
public:
    static constexpr std::int32_t AccountBit = 0x01;
    static constexpr std::int32_t CurrencyBit = 0x10;
    static constexpr std::int32_t IssuerBit = 0x20;

    // The bits follow from the values: an all-zero account or issuer is not named, and the
    // native currency (all zero) only when forced. A step that would name nothing could not be
    // told apart from the end of its path set on the wire, so it throws std::runtime_error
    // "bad path element".
    PathElement(AccountIdentifier const& account, CurrencyCode const& currency, AccountIdentifier const& issuer,
                bool forceCurrency);

    std::int32_t type() const noexcept { return type_; }
    AccountIdentifier const& account() const noexcept { return account_; }
    CurrencyCode const& currency() const noexcept { return currency_; }
    AccountIdentifier const& issuer() const noexcept { return issuer_; }
    bool accountIsZero() const noexcept { return accountIsZero_; }
    std::uint64_t hash() const noexcept { return hash_; }

    Json::Element toJson() const;

    friend bool operator==(PathElement const& a, PathElement const& b) noexcept;
    friend bool operator!=(PathElement const& a, PathElement const& b) noexcept { return !(a == b); }

private:
    std::int32_t type_;
    AccountIdentifier account_;
    CurrencyCode currency_;
    AccountIdentifier issuer_;
    bool accountIsZero_;
    std::uint64_t hash_;
};

// The steps of one path, in order.
class PaymentPath {
public:
    PaymentPath() = default;
    PaymentPath(std::initializer_list<PathElement> steps) : steps_(steps) {}

    std::size_t size() const noexcept { return steps_.size(); }
    bool empty() const noexcept { return steps_.empty(); }
    PathElement const& operator[](std::size_t i) const { return steps_[i]; }
    std::vector<PathElement>::const_iterator begin() const noexcept { return steps_.begin(); }
    std::vector<PathElement>::const_iterator end() const noexcept { return steps_.end(); }
    void push_back(PathElement const& step) { steps_.push_back(step); }

    // Whether some step names exactly this account, currency and issuer.
    bool hasSeen(AccountIdentifier const& account, CurrencyCode const& currency,
                 AccountIdentifier const& issuer) const noexcept;

    Json::Element toJson() const;

    friend bool operator==(PaymentPath const& a, PaymentPath const& b) noexcept { return a.steps_ == b.steps_; }
    friend bool operator!=(PaymentPath const& a, PaymentPath const& b) noexcept { return !(a == b); }

private:
    std::vector<PathElement> steps_;
};

// The payment paths of a transaction, written as a stream of steps with separators and an end
// byte instead of a length prefix.
class STPathSet : public STBase {
public:
    explicit STPathSet(FieldDef const& field) noexcept : STBase(field) {}
    STPathSet(SerialIter& iter, FieldDef const& field);

    // Appends base with tail added, unless an earlier path equals the result: then the set is
    // left as it was and the answer is false.
    bool addIfNew(PaymentPath const& base, PathElement const& tail);

    std::size_t size() const noexcept { return paths_.size(); }
    bool empty() const noexcept { return paths_.empty(); }
    PaymentPath const& operator[](std::size_t i) const { return paths_[i]; }
    std::vector<PaymentPath>::const_iterator begin() const noexcept { return paths_.begin(); }
    std::vector<PaymentPath>::const_iterator end() const noexcept { return paths_.end(); }
    void push_back(PaymentPath const& path) { paths_.push_back(path); }

    STBase* copyInto(std::size_t size, void* buffer) const override;
    STBase* moveInto(std::size_t size, void* buffer) override;
    SerialTypeId typeId() const override { return SerialTypeId::PathSet; }
    Json::Element toJson(int options) const override;
    void serialize(SerialWriter& writer) const override;
    bool sameValue(STBase const& other) const override;
    bool holdsDefault() const override { return paths_.empty(); }

private:
    std::vector<PaymentPath> paths_;
};

} // namespace ondine
