// JSON text of any bytes through the reader: a text it accepts, written compactly or styled and
// read again, gives the same compact text, and an equal tree when it holds no reals; a text it
// refuses has a report.
//
// Reals are written with 16 significant digits, and without a point when the digits are whole,
// so they read back as the nearest such real or as integers. Two kinds the reader refuses to take
// back at all: reals that are not finite, and whole ones written as integers too large for it;
// and a negative zero comes back as the integer 0.

#include "support/FuzzCheck.h"

#include "json/DocumentReader.h"
#include "json/Element.h"
#include "json/Writers.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

struct Reals {
    bool any = false;
    bool unreadable = false;
    // Written "-0", it reads back as the integer 0.
    bool negativeZero = false;
};

void findReals(Json::Element const& element, Reals& reals)
{
    if (element.holdsReal()) {
        reals.any = true;
        double const value = element.toDouble();
        char text[32];
        std::snprintf(text, sizeof text, "%.16g", value);
        std::string const written = text;
        bool const integral = written.find_first_of(".eE") == std::string::npos;
        if (!std::isfinite(value) || (integral && (value > 4294967295.0 || value < -2147483648.0)))
            reals.unreadable = true;
        reals.negativeZero = reals.negativeZero || (value == 0 && std::signbit(value));
        return;
    }
    if (element.holdsArray() || element.holdsObject())
        for (auto child = element.begin(); child != element.end(); ++child)
            findReals(*child, reals);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    char const* const text = reinterpret_cast<char const*>(data);
    Json::Element root;
    Json::DocumentReader reader;
    if (!reader.parse(text, text + size, root)) {
        FUZZ_CHECK(!reader.errorReport().empty());
        return 0;
    }
    Reals reals;
    findReals(root, reals);
    if (reals.unreadable)
        return 0;
    std::string const compact = Json::compactText(root);
    for (std::string const& written : {compact, Json::styledText(root)}) {
        Json::Element again;
        Json::DocumentReader second;
        FUZZ_CHECK(second.parse(written, again));
        FUZZ_CHECK(reals.negativeZero || Json::compactText(again) == compact);
        FUZZ_CHECK(reals.any || again == root);
    }
    return 0;
}
