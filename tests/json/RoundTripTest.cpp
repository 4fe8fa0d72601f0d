/*
 * Checks that every text form of the JSON library reads back as an equal element, and that reals
 * keep a dot under a comma-decimal locale. Random trees from a fixed seed are rendered by the
 * compact, styled, operator<< and streamed writers. Each text is parsed by DocumentReader and
 * compared with its source tree. The locale test first proves by snprintf that the comma locale is
 * in force, so a failure there is not blamed on the writers.
 */
#include "json/DocumentReader.h"
#include "json/JsonPropertyStream.h"
#include "json/StreamingWriter.h"
#include "json/Writers.h"

#include "tests/support/CommaDecimalLocale.h"
#include "tests/support/JsonBuilders.h"
#include "tests/support/MachineSkip.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <limits>
#include <random>
#include <sstream>
#include <string>

using Json::Element;
using kox::test::jsonArray;

namespace {

// Texts whose bytes need every kind of treatment: plain, escaped by name, escaped by code,
// left raw above 127.
char const* const textPieces[] = {"a", "Zq", " ", "\"", "\\", "/", "\n", "\t", "\b", "\x01", "\x1F", "\x7F",
                                  "\xC3\xA9", "\xFF", "{", "]", ":", ","};

// Counts pieces, not bytes, so a text can hold more bytes than its drawn length when it picks a
// multi-byte piece.
std::string randomText(std::mt19937& random, int minLength, int maxLength)
{
    std::string text;
    int const length = std::uniform_int_distribution<int>(minLength, maxLength)(random);
    std::uniform_int_distribution<std::size_t> piece(0, std::size(textPieces) - 1);
    for (int i = 0; i < length; ++i)
        text += textPieces[piece(random)];
    return text;
}

// Trees that every writer can express exactly: dense arrays, non-empty member names, and
// reals that are neither integral (the compact form writes 3.0 as 3) nor finer than the six
// decimals the streaming form keeps.
Element randomTree(std::mt19937& random, int depth)
{
    // Containers are likely near the root and absent from depth 4 on.
    int const containerPercent = depth < 3 ? 60 : depth < 4 ? 30 : 0;
    // Nodes at depth 1 and 2 are containers 60 percent of the time, depth 3 nodes 30 percent,
    // deeper nodes never, which stops the recursion by depth 4.
    bool const container = std::uniform_int_distribution<int>(0, 99)(random) < containerPercent;
    // Kinds 6 and 7 are array and object (the default branch); a scalar picks one of kinds 0 to 5.
    int const kind = container ? 6 + static_cast<int>(random() % 2) : std::uniform_int_distribution<int>(0, 5)(random);
    switch (kind) {
    case 0:
        return Element();
    case 1:
        return Element(static_cast<int>(random()));
    case 2:
        // Always at least 2147483648, a value no int can hold; a remainder of 5 gives 2147483653.
        return Element(2147483648u + static_cast<unsigned>(random() % 2147483648u));
    case 3: {
        int numerator = std::uniform_int_distribution<int>(-1000000, 1000000)(random);
        // A multiple of 64 would give an integral real such as 128 / 64 = 2; bumping it gives 129
        // / 64 = 2.015625. Dividing by 64 never needs more than six decimals, as 1 / 64 = 0.015625
        // shows.
        if (numerator % 64 == 0)
            ++numerator;
        return Element(numerator / 64.0);
    }
    case 4:
        return Element(randomText(random, 0, 8));
    case 5:
        return Element(random() % 2 == 0);
    case 6: {
        Element array(Json::typeArray);
        int const n = std::uniform_int_distribution<int>(0, 5)(random);
        for (int i = 0; i < n; ++i)
            array.pushBack(randomTree(random, depth + 1));
        return array;
    }
    default: {
        Element object(Json::typeObject);
        int const n = std::uniform_int_distribution<int>(0, 5)(random);
        for (int i = 0; i < n; ++i)
            object[randomText(random, 1, 4)] = randomTree(random, depth + 1);
        return object;
    }
    }
}

Element readBack(std::string const& text)
{
    Json::DocumentReader reader;
    Element root;
    // EXPECT rather than ASSERT, so the failing text and the reader's report are printed and the
    // loop goes on.
    EXPECT_TRUE(reader.parse(text, root)) << text << "\n" << reader.errorReport();
    return root;
}

} // namespace

TEST(JsonText, everyWriterReadsBackEqual)
{
    std::mt19937 random(20240611);
    for (int n = 0; n < 300; ++n) {
        Element tree = randomTree(random, 1);
        if (!tree.holdsArray() && !tree.holdsObject())
            tree = jsonArray({tree});
        EXPECT_EQ(readBack(Json::compactText(tree)), tree) << Json::compactText(tree);
        EXPECT_EQ(readBack(Json::styledText(tree)), tree) << Json::styledText(tree);
        std::ostringstream indented;
        indented << tree;
        EXPECT_EQ(readBack(indented.str()), tree) << indented.str();
        EXPECT_EQ(readBack(Json::streamedText(tree)), tree) << Json::streamedText(tree);
    }
}

// The streaming writer, the reader and the texts of property streams.
TEST(JsonText, realsIgnoreACommaDecimalLocale)
{
    kox::test::ScopedCommaDecimalLocale commaLocale;
    if (!commaLocale.active())
        KOX_SKIP_ON_THIS_MACHINE("no comma-decimal locale could be set or generated");
    char printed[8];
    std::snprintf(printed, sizeof printed, "%.1f", 1.5);
    ASSERT_STREQ(printed, "1,5") << "the locale is not in force";

    EXPECT_EQ(Json::streamedText(jsonArray({1.5, -0.25f, 3.0})), "[1.5,-0.25,3.0]");
    // 1e400 overflows a double and reads as infinity; the unquoted 1,5 reads as the two elements 1
    // and 5.
    EXPECT_EQ(readBack("[1.5, -2.5e-1, 1e400, 1,5]"), jsonArray({1.5, -0.25, std::numeric_limits<double>::infinity(), 1, 5}));

    ondine::JsonPropertyStream properties;
    {
        // The map scope ends at the closing brace, before the root element is rendered; both reals
        // come out as quoted strings with a dot.
        gorm::PropertyStream::MapScope map("m", properties);
        map.stream().put("long double", 2.5L);
        map["slot"] << 1.5;
    }
    EXPECT_EQ(Json::compactText(properties.rootElement()), "{\"m\":{\"long double\":\"2.5\",\"slot\":\"1.5\"}}");
}
