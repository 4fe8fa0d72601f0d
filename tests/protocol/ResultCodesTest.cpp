/*
 * Checks the transaction result-code table against a hand-written copy of every row. Each code
 * must map to its token and message through resultInfo, resultToken and resultText, and each token
 * must lead back to its code through resultFromToken. Further tests pin a few enumerator values
 * and the enum's size, and check that every table entry's three-letter prefix lies in its numeric
 * band with the expected row count. They also list which messages are shared by two codes and
 * check how unknown codes and near-miss tokens are answered. All tests only read the library's
 * table.
 */
#include "protocol/ResultCodes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace {

// One expected row. The code is a signed 32-bit value so the negative bands fit, and the token and
// message are compared against the library's outputs.
struct ResultCase {
    std::int32_t code;
    char const* token;
    char const* message;
};

// Written out independently of the library's list, so a mistyped row in either shows up.
ResultCase const expectedRows[] = {
    {100, "tecCLAIM", "Fee claimed. Sequence used. No action."},
    {101, "tecPATH_PARTIAL", "Path could not send full amount."},
    {102, "tecUNFUNDED_ADD", "Insufficient KOX balance for WalletAdd."},
    {103, "tecUNFUNDED_OFFER", "Insufficient balance to fund created offer."},
    {104, "tecUNFUNDED_PAYMENT", "Insufficient KOX balance to send."},
    {105, "tecFAILED_PROCESSING", "Failed to correctly process transaction."},
    {121, "tecDIR_FULL", "Can not add entry to full directory."},
    {122, "tecINSUF_RESERVE_LINE", "Insufficient reserve to add trust line."},
    {123, "tecINSUF_RESERVE_OFFER", "Insufficient reserve to create offer."},
    {124, "tecNO_DST", "Destination does not exist. Send KOX to create it."},
    {125, "tecNO_DST_INSUF_QIV", "Destination does not exist. Too little KOX sent to create it."},
    {126, "tecNO_LINE_INSUF_RESERVE", "No such line. Too little reserve to create it."},
    {127, "tecNO_LINE_REDUNDANT", "Can't set non-existent line to default."},
    {128, "tecPATH_DRY", "Path could not send partial amount."},
    {129, "tecUNFUNDED", "One of _ADD, _OFFER, or _SEND. Deprecated."},
    {130, "tecNO_ALTERNATIVE_KEY", "The operation would remove the ability to sign transactions with the account."},
    {131, "tecNO_REGULAR_KEY", "Regular key is not set."},
    {132, "tecOWNERS", "Non-zero owner count."},
    {133, "tecNO_ISSUER", "Issuer account does not exist."},
    {134, "tecNO_AUTH", "Not authorized to hold asset."},
    {135, "tecNO_LINE", "No such line."},
    {136, "tecINSUFF_FEE", "Insufficient balance to pay fee."},
    {137, "tecFROZEN", "Asset is frozen."},
    {138, "tecNO_TARGET", "Target account does not exist."},
    {139, "tecNO_PERMISSION", "No permission to perform requested operation."},
    {140, "tecNO_ENTRY", "No matching entry found."},
    {141, "tecINSUFFICIENT_RESERVE", "Insufficient reserve to complete requested operation."},
    {142, "tecNEED_MASTER_KEY", "The operation requires the use of the Master Key."},
    {143, "tecDST_TAG_NEEDED", "A destination tag is required."},
    {144, "tecINTERNAL", "An internal error has occurred during processing."},
    {145, "tecOVERSIZE", "Object exceeded serialization limits."},
    {146, "tecCRYPTOCONDITION_ERROR", "Malformed, invalid, or mismatched conditional or fulfillment."},
    {147, "tecINVARIANT_FAILED", "One or more invariants for the transaction were not satisfied."},
    {148, "tecEXPIRED", "Expiration time is passed."},
    {149, "tecDUPLICATE", "Ledger object already exists."},
    {150, "tecKILLED", "FillOrKill offer killed."},
    {-199, "tefFAILURE", "Failed to apply."},
    {-198, "tefALREADY", "The exact transaction was already in this ledger."},
    {-197, "tefBAD_ADD_AUTH", "Not authorized to add account."},
    {-196, "tefBAD_AUTH", "Transaction's public key is not authorized."},
    {-195, "tefBAD_LEDGER", "Ledger in unexpected state."},
    {-194, "tefCREATED", "Can't add an already created account."},
    {-193, "tefEXCEPTION", "Unexpected program state."},
    {-192, "tefINTERNAL", "Internal error."},
    {-191, "tefNO_AUTH_REQUIRED", "Auth is not required."},
    {-190, "tefPAST_SEQ", "This sequence number has already passed."},
    {-189, "tefWRONG_PRIOR", "This previous transaction does not match."},
    {-188, "tefMASTER_DISABLED", "Master key is disabled."},
    {-187, "tefMAX_LEDGER", "Ledger sequence too high."},
    {-186, "tefBAD_SIGNATURE", "A signature is provided for a non-signer."},
    {-185, "tefBAD_QUORUM", "Signatures provided do not meet the quorum."},
    {-184, "tefNOT_MULTI_SIGNING", "Account has no appropriate list of multi-signers."},
    {-183, "tefBAD_AUTH_MASTER", "Auth for unclaimed account needs correct master key."},
    {-182, "tefINVARIANT_FAILED", "Fee claim violated invariants for the transaction."},
    {-399, "telLOCAL_ERROR", "Local failure."},
    {-398, "telBAD_DOMAIN", "Domain too long."},
    {-397, "telBAD_PATH_COUNT", "Malformed: Too many paths."},
    {-396, "telBAD_PUBLIC_KEY", "Public key too long."},
    {-395, "telFAILED_PROCESSING", "Failed to correctly process transaction."},
    {-394, "telINSUF_FEE_P", "Fee insufficient."},
    {-393, "telNO_DST_PARTIAL", "Partial payment to create account not allowed."},
    {-392, "telCAN_NOT_QUEUE", "Can not queue at this time."},
    {-391, "telCAN_NOT_QUEUE_BALANCE", "Can not queue at this time: insufficient balance to pay all queued fees."},
    {-390, "telCAN_NOT_QUEUE_BLOCKS", "Can not queue at this time: would block later queued transaction(s)."},
    {-389, "telCAN_NOT_QUEUE_BLOCKED", "Can not queue at this time: blocking transaction in queue."},
    {-388, "telCAN_NOT_QUEUE_FEE", "Can not queue at this time: fee insufficient to replace queued transaction."},
    {-387, "telCAN_NOT_QUEUE_FULL", "Can not queue at this time: queue is full."},
    {-299, "temMALFORMED", "Malformed transaction."},
    {-298, "temBAD_AMOUNT", "Can only send positive amounts."},
    {-297, "temBAD_CURRENCY", "Malformed: Bad currency."},
    {-296, "temBAD_EXPIRATION", "Malformed: Bad expiration."},
    {-295, "temBAD_FEE", "Invalid fee, negative or not KOX."},
    {-294, "temBAD_ISSUER", "Malformed: Bad issuer."},
    {-293, "temBAD_LIMIT", "Limits must be non-negative."},
    {-292, "temBAD_OFFER", "Malformed: Bad offer."},
    {-291, "temBAD_PATH", "Malformed: Bad path."},
    {-290, "temBAD_PATH_LOOP", "Malformed: Loop in path."},
    {-289, "temBAD_SEND_QIV_LIMIT", "Malformed: Limit quality is not allowed for KOX to KOX."},
    {-288, "temBAD_SEND_QIV_MAX", "Malformed: Send max is not allowed for KOX to KOX."},
    {-287, "temBAD_SEND_QIV_NO_DIRECT", "Malformed: No Ondine direct is not allowed for KOX to KOX."},
    {-286, "temBAD_SEND_QIV_PARTIAL", "Malformed: Partial payment is not allowed for KOX to KOX."},
    {-285, "temBAD_SEND_QIV_PATHS", "Malformed: Paths are not allowed for KOX to KOX."},
    {-284, "temBAD_SEQUENCE", "Malformed: Sequence is not in the past."},
    {-283, "temBAD_SIGNATURE", "Malformed: Bad signature."},
    {-282, "temBAD_SRC_ACCOUNT", "Malformed: Bad source account."},
    {-281, "temBAD_TRANSFER_RATE", "Malformed: Transfer rate must be >= 1.0 and <= 2.0"},
    {-280, "temDST_IS_SRC", "Destination may not be source."},
    {-279, "temDST_NEEDED", "Destination not specified."},
    {-278, "temINVALID", "The transaction is ill-formed."},
    {-277, "temINVALID_FLAG", "The transaction has an invalid flag."},
    {-276, "temREDUNDANT", "Sends same currency to self."},
    {-275, "temONDINE_EMPTY", "PathSet with no paths."},
    {-274, "temDISABLED", "The transaction requires logic that is currently disabled."},
    {-273, "temBAD_SIGNER", "Malformed: No signer may duplicate account or other signers."},
    {-272, "temBAD_QUORUM", "Malformed: Quorum is unreachable."},
    {-271, "temBAD_WEIGHT", "Malformed: Weight must be a positive value."},
    {-270, "temBAD_TICK_SIZE", "Malformed: Tick size out of range."},
    {-269, "temINVALID_ACCOUNT_ID", "Malformed: A field contains an invalid account ID."},
    {-268, "temCANNOT_PREAUTH_SELF", "Malformed: An account may not preauthorize itself."},
    {-267, "temUNCERTAIN", "In process of determining result. Never returned."},
    {-266, "temUNKNOWN", "The transaction requires logic that is not implemented yet."},
    {-99, "terRETRY", "Retry transaction."},
    {-98, "terFUNDS_SPENT", "Can't set password, password set funds already spent."},
    {-97, "terINSUF_FEE_B", "Account balance can't pay fee."},
    {-96, "terNO_ACCOUNT", "The source account does not exist."},
    {-95, "terNO_AUTH", "Not authorized to hold IOUs."},
    {-94, "terNO_LINE", "No such line."},
    {-93, "terOWNERS", "Non-zero owner count."},
    {-92, "terPRE_SEQ", "Missing/inapplicable prior transaction."},
    {-91, "terLAST", "Process last."},
    {-90, "terNO_ONDINE", "Path does not permit ondining."},
    {-89, "terQUEUED", "Held until escalated fee drops."},
    {0, "tesSUCCESS", "The transaction was applied. Only final in a validated ledger."},
};

// Runs every row through all four lookups. A row that resultInfo gets right but resultToken or
// resultFromToken gets wrong still fails, and the code is streamed into each failure message to
// identify the row.
TEST(ResultCodes, everyRowHasItsTokenAndMessage)
{
    for (auto const& row : expectedRows) {
        // The int32 is cast straight to the enum, so the hand-written rows decide which enum
        // values are exercised, including negative ones such as -199.
        auto const code = static_cast<ondine::ResultCode>(row.code);
        std::string token;
        std::string text;
        // resultInfo returns true and fills both out-strings. A false return would leave token and
        // text empty, as the untouched-strings test shows, so the next two checks would fail as
        // well.
        EXPECT_TRUE(ondine::resultInfo(code, token, text)) << row.code;
        EXPECT_EQ(token, row.token) << row.code;
        EXPECT_EQ(text, row.message) << row.code;
        EXPECT_EQ(ondine::resultToken(code), row.token);
        EXPECT_EQ(ondine::resultText(code), row.message);
        // Round trip from token to the same enumerator. Two rows sharing one token could not both
        // pass here.
        EXPECT_EQ(ondine::resultFromToken(row.token), code) << row.token;
    }
    // Each row was found, and the sizes are equal, so the table holds nothing beyond the 113 rows
    // listed.
    EXPECT_EQ(ondine::resultTable().size(), std::size(expectedRows));
}

TEST(ResultCodes, enumeratorsCarryTheirCodes)
{
    // Enumerators are compared with integer literals directly, independent of the table, at the
    // ends of several bands.
    EXPECT_EQ(ondine::tesSUCCESS, 0);
    EXPECT_EQ(ondine::tecCLAIM, 100);
    EXPECT_EQ(ondine::tecKILLED, 150);
    EXPECT_EQ(ondine::tefFAILURE, -199);
    EXPECT_EQ(ondine::telCAN_NOT_QUEUE_FULL, -387);
    EXPECT_EQ(ondine::temUNKNOWN, -266);
    EXPECT_EQ(ondine::terQUEUED, -89);
    // The enum must stay four bytes, the width of the int32 codes the tests cast to it.
    EXPECT_EQ(sizeof(ondine::ResultCode), 4u);
}

// Each table entry is classified by the first three characters of its token. The map gives each
// prefix its inclusive code range and how many rows it must have.
TEST(ResultCodes, eachClassFillsItsBand)
{
    struct Band {
        std::int32_t low;
        std::int32_t high;
        std::size_t rows;
    };
    std::map<std::string, Band> const bands = {
        {"tes", {0, 0, 1}},
        {"tec", {100, 150, 36}},
        {"tef", {-199, -182, 18}},
        {"tel", {-399, -387, 13}},
        {"tem", {-299, -266, 34}},
        {"ter", {-99, -89, 11}},
    };
    std::map<std::string, std::size_t> seen;
    // Each table entry pairs a code with a token and message; texts.first is the token.
    for (auto const& [code, texts] : ondine::resultTable()) {
        // A token shorter than three characters gives a shorter prefix that matches no band.
        std::string const prefix = std::string(texts.first).substr(0, 3);
        auto const band = bands.find(prefix);
        // ASSERT ends the test at the first unknown prefix, because band would be end() and the
        // checks below dereference it.
        ASSERT_NE(band, bands.end()) << texts.first;
        EXPECT_GE(code, band->second.low) << texts.first;
        EXPECT_LE(code, band->second.high) << texts.first;
        // Codes 106 to 120 are unassigned inside the tec band, so the band's low and high bounds
        // alone would not catch an entry placed there.
        EXPECT_FALSE(code > 105 && code < 121) << texts.first << " lies in the unassigned tec gap";
        ++seen[prefix];
    }
    // seen[prefix] starts at zero on first use, so a prefix with no entries at all compares 0 with
    // its expected count and fails.
    for (auto const& [prefix, band] : bands)
        EXPECT_EQ(seen[prefix], band.rows) << prefix;
}

// Groups codes by message and keeps only messages used by more than one code. Exactly three are
// shared, each by one tec code and one negative code from another class.
TEST(ResultCodes, sharedMessagesBelongToDistinctTokens)
{
    std::map<std::string, std::set<std::int32_t>> byMessage;
    for (auto const& [code, texts] : ondine::resultTable())
        byMessage[texts.second].insert(code);
    std::map<std::string, std::set<std::int32_t>> shared;
    for (auto const& [message, codes] : byMessage)
        if (codes.size() > 1)
            shared.emplace(message, codes);
    std::map<std::string, std::set<std::int32_t>> const expected = {
        {"Failed to correctly process transaction.", {-395, 105}},
        {"No such line.", {-94, 135}},
        {"Non-zero owner count.", {-93, 132}},
    };
    // Comparing whole maps fails both when a new duplicate message appears and when one of these
    // three pairs is reworded apart.
    EXPECT_EQ(shared, expected);
}

// Codes just past a band edge (151, -100, -88, -181, -265, -300, -400), inside the tec gap (106,
// 110, 120) and between bands (1, -1) all answer "-" for both token and text.
TEST(ResultCodes, unknownCodesAnswerADash)
{
    for (std::int32_t const code : {110, 106, 120, -300, 1, -1, -400, -265, 151, -100, -88, -181}) {
        auto const result = static_cast<ondine::ResultCode>(code);
        EXPECT_EQ(ondine::resultToken(result), "-") << code;
        EXPECT_EQ(ondine::resultText(result), "-") << code;
    }
}

// For an unknown code resultInfo returns false and writes neither out-parameter, so a caller's
// preset strings survive.
TEST(ResultCodes, unknownCodeLeavesStringsUntouched)
{
    std::string token = "before";
    std::string text = "kept";
    EXPECT_FALSE(ondine::resultInfo(static_cast<ondine::ResultCode>(110), token, text));
    EXPECT_EQ(token, "before");
    EXPECT_EQ(text, "kept");
}

// resultFromToken matches the whole token exactly. Other letter case, surrounding spaces, a bare
// prefix, an extra character, the empty string, the "-" answer and a message in place of a token
// all give an empty optional.
TEST(ResultCodes, tokenLookupIsExact)
{
    EXPECT_EQ(ondine::resultFromToken("tecNO_DST_INSUF_QIV"), ondine::tecNO_DST_INSUF_QIV);
    EXPECT_EQ(ondine::resultFromToken("tesSUCCESS"), ondine::tesSUCCESS);
    for (char const* text : {"TESSUCCESS", "tessuccess", "tesSUCCESS ", " tesSUCCESS", "", "tes", "-",
                             "tesSUCCESSX", "The transaction was applied. Only final in a validated ledger."})
        EXPECT_FALSE(ondine::resultFromToken(text).has_value()) << '"' << text << '"';
    // The length constructor keeps the embedded NUL, making eleven characters. The lookup must
    // compare the full length rather than stop at the NUL.
    EXPECT_FALSE(ondine::resultFromToken(std::string("tesSUCCESS\0", 11)).has_value());
}

} // namespace
