/*
 * Checks the RPC error table: each of the 72 codes must map to its token and message, and
 * makeRpcError must build an object with exactly the members error, error_code and error_message.
 * Codes without a row, including the hole at 50 and the int32 extremes, resolve to one shared
 * fallback entry whose code is -1. A default-built RpcErrorTable refuses a second row for a code
 * it holds: it throws, logs a warning and keeps the old row. The remaining tests cover replacing
 * only the message with a caller's text, and the readers hasRpcError and rpcErrorText.
 */
#include "protocol/RpcErrors.h"
#include "tests/support/CapturingSink.h"
#include "tests/support/JsonBuilders.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using kox::test::jsonArray;
using kox::test::jsonObject;
using ondine::RpcErrorCode;

namespace {

// One expected entry. The code is int32 so it can be cast to RpcErrorCode and also placed as an
// integer in the expected JSON.
struct Row {
    std::int32_t code;
    char const* token;
    char const* message;
};

// Written out independently of the library's list, so a mistyped row in either shows up.
Row const expectedRows[] = {
    {1, "badSyntax", "Syntax error."},
    {2, "json_rpc", "JSON-RPC transport error."},
    {3, "forbidden", "Bad credentials."},
    {4, "general", "Generic error reason."},
    {5, "loadFailed", "Load failed"},
    {6, "noPermission", "You don't have permission for this command."},
    {7, "noEvents", "Current transport does not support events."},
    {8, "notStandAlone", "Operation valid in debug mode only."},
    {9, "tooBusy", "The server is too busy to help you now."},
    {10, "slowDown", "You are placing too much load on the server."},
    {11, "highFee", "Current transaction fee exceeds your limit."},
    {12, "notEnabled", "Not enabled in configuration."},
    {13, "notReady", "Not ready to handle this request."},
    {14, "amendmentBlocked", "Amendment blocked, need upgrade."},
    {15, "noClosed", "Closed ledger is unavailable."},
    {16, "noCurrent", "Current ledger is unavailable."},
    {17, "noNetwork", "Not synced to Ondine network."},
    {18, "actExists", "Account already exists."},
    {19, "actNotFound", "Account not found."},
    {20, "insufFunds", "Insufficient funds."},
    {21, "lgrNotFound", "Ledger not found."},
    {22, "lgrNotValidated", "Ledger not validated."},
    {23, "masterDisabled", "Master key is disabled."},
    {24, "noAccount", "No such account."},
    {25, "noPath", "Unable to find a ondine path."},
    {26, "passwdChanged", "Wrong key, password changed."},
    {27, "srcMissing", "Source is missing."},
    {28, "srcUnclaimed", "Source account is not claimed."},
    {29, "txnNotFound", "Transaction not found."},
    {30, "wrongSeed", "The regular key does not point as the master key."},
    {31, "invalidParams", "Invalid parameters."},
    {32, "unknownCmd", "Unknown method."},
    {33, "noPathRequest", "No pathfinding request in progress."},
    {34, "actBitcoin", "Account is bitcoin address."},
    {35, "actMalformed", "Account malformed."},
    {36, "qualityMalformed", "Quality malformed."},
    {37, "badBlob", "Blob must be a non-empty hex string."},
    {38, "badFeature", "Feature unknown or invalid."},
    {39, "badIssuer", "Issuer account malformed."},
    {40, "badMarket", "No such market."},
    {41, "badSecret", "Secret does not match account."},
    {42, "badSeed", "Disallowed seed."},
    {43, "channelMalformed", "Payment channel is malformed."},
    {44, "channelAmtMalformed", "Payment channel amount is malformed."},
    {45, "commandMissing", "Missing command entry."},
    {46, "dstActMalformed", "Destination account is malformed."},
    {47, "dstActMissing", "Destination account not provided."},
    {48, "dstActNotFound", "Destination account not found."},
    {49, "dstAmtMalformed", "Destination amount/currency/issuer is malformed."},
    {51, "dstIsrMalformed", "Destination issuer is malformed."},
    {52, "getsActMalformed", "Gets account malformed."},
    {53, "getsAmtMalformed", "Gets amount malformed."},
    {54, "hostIpMalformed", "Host IP is malformed."},
    {55, "lgrIdxsInvalid", "Ledger indexes invalid."},
    {56, "lgrIdxMalformed", "Ledger index malformed."},
    {57, "paysActMalformed", "Pays account malformed."},
    {58, "paysAmtMalformed", "Pays amount malformed."},
    {59, "portMalformed", "Port is malformed."},
    {60, "publicMalformed", "Public key is malformed."},
    {61, "signForMalformed", "Signing for account is malformed."},
    {62, "sendMaxMalformed", "SendMax amount malformed."},
    {63, "srcActMalformed", "Source account is malformed."},
    {64, "srcActMissing", "Source account not provided."},
    {65, "srcActNotFound", "Source account not found."},
    {66, "srcAmtMalformed", "Source amount/currency/issuer is malformed."},
    {67, "srcCurMalformed", "Source currency is malformed."},
    {68, "srcIsrMalformed", "Source issuer is malformed."},
    {69, "malformedStream", "Stream malformed."},
    {70, "deprecated", "Use the new API or specify a ledger range."},
    {71, "internal", "Internal error."},
    {72, "notImpl", "Not implemented."},
    {73, "notSupported", "Operation not supported."},
};

// Builds the exact object makeRpcError should return, so a single equality checks member names,
// value types and values. error_code goes in as an integer, not a string.
Json::Element errorObject(char const* token, std::int32_t code, char const* message)
{
    return jsonObject({{"error", Json::Element(token)},
                       {"error_code", Json::Element(code)},
                       {"error_message", Json::Element(message)}});
}

} // namespace

TEST(RpcErrors, everyRowHasItsTokenAndMessage)
{
    for (auto const& row : expectedRows) {
        auto const code = static_cast<RpcErrorCode>(row.code);
        // rpcErrorInfo returns a reference to an entry. Its code member is checked too, so an
        // entry filed under the wrong key fails even if token and message match.
        auto const& info = ondine::rpcErrorInfo(code);
        EXPECT_EQ(info.code, code) << row.code;
        EXPECT_EQ(info.token, row.token) << row.code;
        EXPECT_EQ(info.message, row.message) << row.code;
        // The JSON must agree with the same row, so the table lookup and the object builder cannot
        // drift apart.
        EXPECT_EQ(ondine::makeRpcError(code), errorObject(row.token, row.code, row.message)) << row.code;
    }
    // RpcErrorTable() is a freshly built table, so its size reflects the default rows.
    EXPECT_EQ(ondine::RpcErrorTable().size(), std::size(expectedRows));
    // Pins the hand-written list at 72 rows, codes 1 to 73 without 50. A row deleted from both
    // lists at once still fails here.
    EXPECT_EQ(std::size(expectedRows), 72u);
}

TEST(RpcErrors, enumeratorsCarryTheirCodes)
{
    // unknown is -1, the code the fallback entry carries. The checks at 49 and 51 sit on either
    // side of the unassigned 50.
    EXPECT_EQ(static_cast<std::int32_t>(RpcErrorCode::unknown), -1);
    EXPECT_EQ(static_cast<std::int32_t>(RpcErrorCode::badSyntax), 1);
    EXPECT_EQ(static_cast<std::int32_t>(RpcErrorCode::invalidParams), 31);
    EXPECT_EQ(static_cast<std::int32_t>(RpcErrorCode::dstAmtMalformed), 49);
    EXPECT_EQ(static_cast<std::int32_t>(RpcErrorCode::dstIsrMalformed), 51);
    EXPECT_EQ(static_cast<std::int32_t>(RpcErrorCode::notSupported), 73);
    // The enum is pinned at four bytes, the size of the int32 values the tests cast to it.
    EXPECT_EQ(sizeof(RpcErrorCode), 4u);
}

TEST(RpcErrors, unknownCodesGiveTheFallback)
{
    auto const fallback = errorObject("unknown", -1, "An unknown error code.");
    // -2147483647 - 1 keeps the minimum within int, since the literal 2147483648 does not fit an
    // int and its negation would have a wider type.
    for (std::int32_t const code : {0, 50, -1, 74, -2, 1000, -2147483647 - 1, 2147483647}) {
        auto const& info = ondine::rpcErrorInfo(static_cast<RpcErrorCode>(code));
        // The fallback reports unknown rather than echoing the code asked for, so callers cannot
        // tell which unknown code produced it.
        EXPECT_EQ(info.code, RpcErrorCode::unknown) << code;
        EXPECT_EQ(info.token, "unknown") << code;
        EXPECT_EQ(info.message, "An unknown error code.") << code;
        EXPECT_EQ(ondine::makeRpcError(static_cast<RpcErrorCode>(code)), fallback) << code;
    }
    // Every fallback is the one entry, which outlives the call.
    EXPECT_EQ(&ondine::rpcErrorInfo(static_cast<RpcErrorCode>(0)), &ondine::rpcErrorInfo(static_cast<RpcErrorCode>(50)));
}

// Adding a code the table already holds throws std::invalid_argument with "duplicate error code",
// keeps the stored row and does not grow the table. Each refusal is also logged at warning level.
TEST(RpcErrors, aSecondRowForACodeIsRefusedAndLogged)
{
    ondine::RpcErrorTable table;
    // The capture is in scope before the adds, so it records the warning written alongside each
    // throw.
    kox::test::ScopedDiagnosticCapture capture(gorm::warning);
    // Codes from the middle and both ends of the range, so the refusal does not depend on
    // position.
    for (auto const code : {RpcErrorCode::actBitcoin, RpcErrorCode::badSyntax, RpcErrorCode::notSupported}) {
        try {
            table.add(code, "replaced", "Replaced.");
            // Reached only if add did not throw. ADD_FAILURE marks the test failed but lets the
            // loop continue.
            ADD_FAILURE() << static_cast<int>(code);
        } catch (std::invalid_argument const& e) {
            EXPECT_STREQ(e.what(), "duplicate error code");
        }
        // The refused add must not have overwritten the row before throwing.
        EXPECT_NE(table.lookup(code).token, "replaced");
    }
    EXPECT_EQ(table.size(), 72u);
    // One log line per refused add, three in all, with the exception type and message in a fixed
    // format.
    EXPECT_EQ(capture.texts(), std::vector<std::string>(
                                   3, "Throwing exception of type std::invalid_argument: duplicate error code"));

    // Code 50 has no row, so the same call succeeds and the table grows from 72 to 73.
    table.add(static_cast<RpcErrorCode>(50), "fifty", "Fifty.");
    EXPECT_EQ(table.lookup(static_cast<RpcErrorCode>(50)).token, "fifty");
    EXPECT_EQ(table.size(), 73u);
}

// A caller's message replaces only error_message; token and code stay the table's. An empty string
// is used as given rather than falling back to the default message. An unknown code keeps the
// fallback token and -1 alongside the caller's text.
TEST(RpcErrors, callersMessageReplacesOnlyTheMessage)
{
    EXPECT_EQ(ondine::makeRpcError(RpcErrorCode::invalidParams),
              errorObject("invalidParams", 31, "Invalid parameters."));
    EXPECT_EQ(ondine::makeRpcError(RpcErrorCode::invalidParams, "Field 'tx.Fee' has bad type."),
              errorObject("invalidParams", 31, "Field 'tx.Fee' has bad type."));
    EXPECT_EQ(ondine::makeRpcError(RpcErrorCode::invalidParams, ""), errorObject("invalidParams", 31, ""));
    EXPECT_EQ(ondine::makeRpcError(static_cast<RpcErrorCode>(50), "mine"), errorObject("unknown", -1, "mine"));

    auto const error = ondine::makeRpcError(RpcErrorCode::tooBusy);
    ASSERT_TRUE(error.holdsObject());
    // The member names must come out in exactly this order.
    EXPECT_EQ(error.memberNames(), (std::vector<std::string>{"error", "error_code", "error_message"}));
    EXPECT_TRUE(error["error"].holdsString());
    EXPECT_TRUE(error["error_code"].holdsInt());
    EXPECT_TRUE(error["error_message"].holdsString());
}

// hasRpcError is true for any object with an error member, whatever its value, null and false
// included. Non-objects and objects lacking that member give false.
TEST(RpcErrors, hasRpcErrorLooksForTheMemberOnly)
{
    struct Case {
        char const* what;
        Json::Element value;
        bool expected;
    };
    std::vector<Case> const cases = {
        {"null", Json::Element(), false},
        {"string", Json::Element("error"), false},
        {"array", jsonArray({Json::Element("error")}), false},
        {"empty object", Json::Element(Json::typeObject), false},
        {"other members", jsonObject({{"error_message", Json::Element("x")}}), false},
        {"null error", jsonObject({{"error", Json::Element()}}), true},
        {"false error", jsonObject({{"error", Json::Element(false)}}), true},
        {"full object", ondine::makeRpcError(RpcErrorCode::badSyntax), true},
    };
    for (auto const& c : cases)
        EXPECT_EQ(ondine::hasRpcError(c.value), c.expected) << c.what;
}

// rpcErrorText joins error and error_message with no separator and turns scalars into text, so 7
// and true give "7true". A missing member adds nothing, and null or an empty object gives "".
TEST(RpcErrors, errorTextJoinsTokenAndMessage)
{
    struct Case {
        Json::Element value;
        char const* expected;
    };
    std::vector<Case> const cases = {
        {jsonObject({{"error", Json::Element("badSyntax")}, {"error_message", Json::Element("Syntax error.")}}),
         "badSyntaxSyntax error."},
        {jsonObject({{"error", Json::Element("badSyntax")}}), "badSyntax"},
        {jsonObject({{"error_message", Json::Element("Syntax error.")}}), "Syntax error."},
        {jsonObject({{"error", Json::Element(7)}, {"error_message", Json::Element(true)}}), "7true"},
        {Json::Element(Json::typeObject), ""},
        {Json::Element(), ""},
        {ondine::makeRpcError(RpcErrorCode::txnNotFound), "txnNotFoundTransaction not found."},
    };
    for (auto const& c : cases)
        EXPECT_EQ(ondine::rpcErrorText(c.value), c.expected);

    // An array or object in either member cannot be turned into text, and rpcErrorText throws
    // Json::error.
    for (auto const& bad : {jsonObject({{"error", jsonArray({})}}),
                            jsonObject({{"error_message", Json::Element(Json::typeObject)}})})
        EXPECT_THROW(ondine::rpcErrorText(bad), Json::error);
}
