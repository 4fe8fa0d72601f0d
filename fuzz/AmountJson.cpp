// Amounts from any JSON value (strings, numbers, objects and arrays of the amount's members): the
// parser either gives a canonical amount that every form of it gives back or throws an
// exception of the library, and its non-throwing form agrees.

#include "support/AmountChecks.h"
#include "support/FuzzInput.h"

#include "json/Element.h"
#include "protocol/STAmount.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>

using namespace ondine;
using kox::fuzz::FuzzInput;

namespace {

std::string memberName(FuzzInput& input)
{
    static char const* const names[] = {"value", "currency", "issuer"};
    std::uint8_t const choice = input.byte();
    return choice < 3 * 64 ? names[choice % 3] : input.text();
}

// One byte picks the kind; arrays and objects nest at most depth levels.
Json::Element elementOf(FuzzInput& input, int depth)
{
    switch (input.byte() % 8) {
    case 0:
        return Json::Element();
    case 1:
        return Json::Element(static_cast<int>(input.u32()));
    case 2:
        return Json::Element(static_cast<unsigned>(input.u32()));
    case 3:
        return Json::Element(input.real());
    case 4:
        return Json::Element(input.text());
    case 5:
        return Json::Element((input.byte() & 1) != 0);
    case 6: {
        Json::Element array(Json::typeArray);
        for (int n = depth > 0 ? input.byte() % 5 : 0; n > 0; --n)
            array.pushBack(elementOf(input, depth - 1));
        return array;
    }
    default: {
        Json::Element object(Json::typeObject);
        for (int n = depth > 0 ? input.byte() % 5 : 0; n > 0; --n) {
            std::string const name = memberName(input);
            object[name] = elementOf(input, depth - 1);
        }
        return object;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    FuzzInput input(data, size);
    Json::Element const element = elementOf(input, 3);

    std::optional<STAmount> amount;
    try {
        amount = amountFromJsonElement(fdGeneric, element);
    } catch (std::exception const&) {
    }
    STAmount quiet(0, false);
    FUZZ_CHECK(tryAmountFromJsonElement(quiet, element) == amount.has_value());
    if (!amount)
        return 0;
    FUZZ_CHECK(kox::fuzz::sameAmount(quiet, *amount));
    kox::fuzz::checkParsedAmount(*amount);
    return 0;
}
