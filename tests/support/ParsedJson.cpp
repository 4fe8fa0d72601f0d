/*
 * Test helpers that parse JSON into an object under the root name "tx". One expects the parse to
 * fail and returns the message after checking error, error_code 31 and a count of exactly three
 * members. The other expects success and returns the object.
 */
#include "tests/support/ParsedJson.h"

#include "protocol/JsonToObject.h"

#include <gtest/gtest.h>

#include <utility>

namespace kox::test {

std::string parseFailure(Json::Element const& json)
{
    ondine::ObjectFromJson const parsed("tx", json);
    EXPECT_FALSE(parsed.object.has_value()) << json.toStyledText();
    if (!parsed.error.holdsObject()) {
        ADD_FAILURE() << "no error object for " << json.toStyledText();
        // With no error object there is no message to read; the test is already marked failed.
        return "";
    }
    EXPECT_EQ(parsed.error["error"], Json::Element("invalidParams"));
    EXPECT_EQ(parsed.error["error_code"], Json::Element(31));
    EXPECT_EQ(parsed.error.count(), 3u);
    return parsed.error["error_message"].toString();
}

ondine::STObject parsedObject(Json::Element const& json)
{
    ondine::ObjectFromJson parsed("tx", json);
    EXPECT_TRUE(parsed.error.holdsNull()) << json.toStyledText() << parsed.error.toStyledText();
    if (!parsed.object) {
        ADD_FAILURE() << "no object for " << json.toStyledText();
        // An empty generic object lets the caller go on after the recorded failure, so its later
        // checks still report.
        return ondine::STObject(ondine::fdGeneric);
    }
    return std::move(*parsed.object);
}

} // namespace kox::test
