#pragma once

#include "protocol/Currency.h"
#include "protocol/IOUAmount.h"
#include "protocol/STBase.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ondine {

class SerialIter;

// An amount: a count of native drops, or an issued decimal number (a 16-digit mantissa and a
// power of ten) of a currency and its issuer.
class STAmount : public STBase {
public:
    static constexpr std::uint64_t minMantissa = IOUAmount::minMantissa;
    static constexpr std::uint64_t maxMantissa = IOUAmount::maxMantissa;
    static constexpr int minExponent = IOUAmount::minExponent;
    static constexpr int maxExponent = IOUAmount::maxExponent;
    static constexpr int zeroExponent = IOUAmount::zeroExponent;
    static constexpr std::uint64_t maxNative = 100000000000000000ULL;

    // The exchange rate of one to one.
    static std::uint64_t const rateOne;

    // Selects the constructors that take the members as they are, without the canonical pass.
    struct Unchecked {};

    // From the wire; issued amounts end canonical.
    STAmount(SerialIter& iter, FieldDef const& field);
    STAmount(FieldDef const& field, CurrencyIssuer const& issue, std::uint64_t mantissa, int exponent, bool native,
             bool negative);
    STAmount(FieldDef const& field, CurrencyIssuer const& issue, std::uint64_t mantissa, int exponent, bool native,
             bool negative, Unchecked) noexcept;
    STAmount(CurrencyIssuer const& issue, std::uint64_t mantissa, int exponent, bool native, bool negative,
             Unchecked) noexcept;
    // Native drops, not passed through the canonical pass.
    STAmount(FieldDef const& field, std::int64_t drops) noexcept;
    STAmount(FieldDef const& field, std::uint64_t drops, bool negative = false) noexcept;
    // Native drops; a zero amount is never negative.
    STAmount(std::uint64_t drops, bool negative) noexcept;
    // Canonical; native when the currency is.
    STAmount(FieldDef const& field, CurrencyIssuer const& issue, std::uint64_t mantissa, int exponent, bool negative);
    STAmount(CurrencyIssuer const& issue, std::uint64_t mantissa, int exponent, bool negative);
    STAmount(CurrencyIssuer const& issue, std::uint32_t mantissa, int exponent, bool negative);
    STAmount(CurrencyIssuer const& issue, std::int64_t mantissa, int exponent);
    STAmount(CurrencyIssuer const& issue, int mantissa, int exponent);
    STAmount(IOUAmount const& amount, CurrencyIssuer const& issue);
    explicit STAmount(QIVAmount const& amount);

    static std::unique_ptr<STAmount> makeFromSerial(SerialIter& iter, FieldDef const& field);

    // Native: exponent 0 and at most 10^17 drops, else std::runtime_error "Native currency
    // amount out of range". Issued: zero as (0, -100), otherwise the mantissa in
    // [10^15, 10^16 - 1] and the exponent in [-96, 80]; too small becomes zero, too large throws
    // std::runtime_error "value overflow". A zero amount is never negative.
    void makeCanonical();

    CurrencyIssuer const& issue() const noexcept { return issue_; }
    std::uint64_t mantissa() const noexcept { return mantissa_; }
    int exponent() const noexcept { return exponent_; }
    bool native() const noexcept { return native_; }
    bool negative() const noexcept { return negative_; }

    // Replaces the pair and with it the native flag; the number stays as it is.
    void setCurrencyIssuer(CurrencyIssuer const& issue) noexcept;

    void writeJson(Json::Element& element) const;

    QIVAmount asQIVAmount() const;
    IOUAmount asIOUAmount() const;

    STAmount operator-() const;

    STBase* copyInto(std::size_t size, void* buffer) const override;
    STBase* moveInto(std::size_t size, void* buffer) override;
    SerialTypeId typeId() const override { return SerialTypeId::Amount; }
    // The text, "/", the currency, and for an issued amount "/" and the issuer.
    std::string labeledText() const override;
    std::string valueText() const override;
    Json::Element toJson(int options) const override;
    void serialize(SerialWriter& writer) const override;
    bool sameValue(STBase const& other) const override;
    bool holdsDefault() const override { return native_ && mantissa_ == 0; }

private:
    CurrencyIssuer issue_;
    std::uint64_t mantissa_;
    std::int32_t exponent_;
    bool native_;
    bool negative_;
};

// Same kind and currency (the issuer does not count), sign, exponent and mantissa.
bool operator==(STAmount const& a, STAmount const& b) noexcept;
inline bool operator!=(STAmount const& a, STAmount const& b) noexcept { return !(a == b); }

// The signed drops of a native amount; std::runtime_error "amount is not native!" otherwise.
std::int64_t signedDrops(STAmount const& amount);

// Decimal text with an optional sign, fraction and exponent, in the given pair; canonical.
STAmount amountFromText(CurrencyIssuer const& issue, std::string const& text);

// A drops string or number, an object {"value", "currency", "issuer"}, an array of the same
// three, or the text "value/currency/issuer"; throws std::runtime_error.
STAmount amountFromJsonElement(FieldDef const& field, Json::Element const& element);
// The same without throwing: the failure goes to the diagnostic journal and false is returned.
bool tryAmountFromJsonElement(STAmount& result, Json::Element const& element);

// offerIn / offerOut as a rate: the exponent + 100 in the top byte, the mantissa below; 0 when
// there is no rate.
std::uint64_t exchangeRate(STAmount const& offerOut, STAmount const& offerIn);
STAmount amountFromRate(std::uint64_t rate);

} // namespace ondine
