#pragma once

#include "support/FuzzCheck.h"

#include "json/Element.h"
#include "protocol/Currency.h"
#include "protocol/Fields.h"
#include "protocol/STAmount.h"
#include "protocol/Serializer.h"

#include <cstddef>

namespace kox::fuzz {

inline bool sameAmount(ondine::STAmount const& a, ondine::STAmount const& b)
{
    return a == b && a.issue().issuer == b.issue().issuer;
}

// What holds for every amount a parser gives: the canonical form, and the same amount back from
// its text, its wire form and its JSON.
inline void checkParsedAmount(ondine::STAmount const& amount)
{
    using namespace ondine;
    if (amount.native()) {
        FUZZ_CHECK(amount.issue().currency.isZero());
        FUZZ_CHECK(amount.exponent() == 0 && amount.mantissa() <= STAmount::maxNative);
    } else if (amount.mantissa() == 0) {
        FUZZ_CHECK(amount.exponent() == STAmount::zeroExponent);
    } else {
        FUZZ_CHECK(amount.mantissa() >= STAmount::minMantissa && amount.mantissa() <= STAmount::maxMantissa);
        FUZZ_CHECK(amount.exponent() >= STAmount::minExponent && amount.exponent() <= STAmount::maxExponent);
    }
    FUZZ_CHECK(amount.mantissa() != 0 || !amount.negative());

    FUZZ_CHECK(sameAmount(amountFromText(amount.issue(), amount.valueText()), amount));
    FUZZ_CHECK(!amount.labeledText().empty());

    SerialWriter writer;
    amount.serialize(writer);
    SerialIter reader(writer.data(), static_cast<std::size_t>(writer.size()));
    STAmount const back(reader, fdGeneric);
    FUZZ_CHECK(reader.remaining() == 0);
    FUZZ_CHECK(sameAmount(back, amount));

    // Some currencies are written as a text that reads as another: the unset one as "1", and
    // codes of lower-case letters, which read back upper-cased.
    CurrencyCode readBack;
    if (currencyFromText(readBack, currencyToText(amount.issue().currency)) && readBack == amount.issue().currency) {
        STAmount const fromJson = amountFromJsonElement(fdGeneric, amount.toJson(0));
        FUZZ_CHECK(sameAmount(fromJson, amount));
    }

    STAmount const negated = -amount;
    FUZZ_CHECK(negated.mantissa() == amount.mantissa());
    FUZZ_CHECK(negated.negative() == (amount.mantissa() != 0 && !amount.negative()));
}

} // namespace kox::fuzz
