/*
 * Checks the transaction, ledger-entry and inner-object format tables against fixed expectations.
 * It covers the order of each registry, type code and name lookups in both directions, template
 * sizes and field positions, and the errors or empty results for unknown codes and names.
 * templateText flattens a template into "name mark" strings so that a whole template can be
 * compared as one vector. The last test checks how 16-bit type fields print their values.
 */
#include "protocol/FormatNames.h"
#include "protocol/InnerObjectFormats.h"
#include "protocol/LedgerFormats.h"
#include "protocol/STInteger.h"
#include "protocol/TxFormats.h"
#include "tests/support/ReadCases.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace ondine;

using kox::test::errorOf;

// Each entry's presence value, cast to int, indexes the three-string table, so the enum order must
// match "R", "O", "D". For example, Paths in the Payment template reads "Paths D".
std::vector<std::string> templateText(FieldTemplate const& fields)
{
    std::vector<std::string> text;
    for (FieldTemplateEntry const& entry : fields) {
        char const* const presence[] = {"R", "O", "D"};
        text.push_back(entry.field->name() + " " + presence[static_cast<int>(entry.presence)]);
    }
    return text;
}

TEST(TxFormats, everyFormatByNameAndType)
{
    struct Case {
        char const* name;
        int type;
        std::size_t ownFields;
    };
    // Rows are in registry order because formats()[i] is compared with cases[i], so a new format
    // needs its row at the same place. ownFields leaves out the 14 fields that every transaction
    // template starts with.
    Case const cases[] = {
        {"AccountSet", 3, 9},          {"TrustSet", 20, 3},
        {"OfferCreate", 7, 4},         {"OfferCancel", 8, 1},
        {"SetRegularKey", 5, 1},       {"Payment", 0, 7},
        {"EscrowCreate", 1, 6},        {"EscrowFinish", 2, 4},
        {"EscrowCancel", 4, 2},        {"EnableAmendment", 100, 2},
        {"SetFee", 101, 5},            {"TicketCreate", 10, 2},
        {"TicketCancel", 11, 1},       {"SignerListSet", 12, 2},
        {"PaymentChannelCreate", 13, 6}, {"PaymentChannelFund", 14, 3},
        {"PaymentChannelClaim", 15, 5}, {"CheckCreate", 16, 5},
        {"CheckCash", 17, 3},          {"CheckCancel", 18, 1},
        {"DepositPreauth", 19, 2},
    };
    TxFormats const& formats = TxFormats::singleton();
    ASSERT_EQ(formats.formats().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        Case const& c = cases[i];
        EXPECT_EQ(formats.formats()[i]->name, c.name);
        EXPECT_EQ(static_cast<int>(formats.typeForName(c.name)), c.type);
        TxFormats::Entry const& entry = requireTxFormat(c.type);
        EXPECT_EQ(entry.name, c.name);
        // For example, Payment has 14 common fields plus 7 of its own, giving 21, the length of
        // the list in thePaymentTemplate.
        ASSERT_EQ(entry.fields.size(), 14 + c.ownFields) << c.name;
        EXPECT_EQ(entry.fields[0].field, &fdTransactionType);
        EXPECT_EQ(txFormatName(c.type), std::optional<std::string>(c.name));
    }
    // Codes in gaps of the table (6, 9), just past either range (21, 102), or negative must each
    // throw with the code in the message.
    for (int type : {6, 9, 21, 102, -1})
        EXPECT_EQ(errorOf([&] { requireTxFormat(type); }), "Invalid transaction type " + std::to_string(type));
    // Name lookup is case-sensitive, so "payment" does not find "Payment".
    EXPECT_EQ(errorOf([&] { formats.typeForName("payment"); }), "Unknown format name");
    EXPECT_EQ(txFormatName(6), std::nullopt);
}

TEST(TxFormats, thePaymentTemplate)
{
    FieldTemplate const& payment = requireTxFormat(0).fields;
    std::vector<std::string> const expected = {
        "TransactionType R", "Flags O",        "SourceTag O",       "Account R",         "Sequence R",
        "PreviousTxnID O",   "LastLedgerSequence O", "AccountTxnID O", "Fee R",          "OperationLimit O",
        "Memos O",           "SigningPubKey R", "TxnSignature O",   "Signers O",         "Destination R",
        "Amount R",          "SendMax O",      "Paths D",           "InvoiceID O",       "DestinationTag O",
        "DeliverMin O",
    };
    EXPECT_EQ(templateText(payment), expected);
    // Positions are zero-based. The 14 common fields take 0 to 13, so Destination, the first field
    // of Payment's own, is 14 and Paths is 17. A field not in the template gives -1.
    EXPECT_EQ(payment.positionOf(fdDestination), 14);
    EXPECT_EQ(payment.positionOf(fdPaths), 17);
    EXPECT_EQ(payment.positionOf(fdOwner), -1);
}

TEST(LedgerFormats, everyFormatByNameAndType)
{
    struct Case {
        char const* name;
        char letter;
        std::size_t ownFields;
    };
    // ownFields leaves out the 3 fields every ledger template starts with, which the Amendments
    // check below shows as LedgerIndex, LedgerEntryType and Flags.
    Case const cases[] = {
        {"AccountRoot", 'a', 15}, {"DirectoryNode", 'd', 10}, {"Offer", 'o', 10}, {"OndineState", 'r', 11},
        {"Escrow", 'u', 12},      {"LedgerHashes", 'h', 3},   {"Amendments", 'f', 2}, {"FeeSettings", 's', 4},
        {"Ticket", 'T', 5},       {"SignerList", 'S', 6},     {"PayChannel", 'x', 13}, {"Check", 'C', 12},
        {"DepositPreauth", 'p', 5},
    };
    LedgerFormats const& formats = LedgerFormats::singleton();
    ASSERT_EQ(formats.formats().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        Case const& c = cases[i];
        EXPECT_EQ(formats.formats()[i]->name, c.name);
        EXPECT_EQ(static_cast<int>(formats.typeForName(c.name)), c.letter);
        auto const* entry = formats.findByType(static_cast<LedgerEntryType>(c.letter));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->fields.size(), 3 + c.ownFields) << c.name;
        EXPECT_EQ(ledgerEntryFormatName(c.letter), std::optional<std::string>(c.name));
    }
    // Letter codes are plain integers, so the 'r' of OndineState reads back as 114.
    EXPECT_EQ(static_cast<int>(formats.typeForName("OndineState")), 114);
    // For a code with no ledger format, both lookups report absence instead of throwing.
    EXPECT_EQ(formats.findByType(static_cast<LedgerEntryType>('z')), nullptr);
    EXPECT_EQ(ledgerEntryFormatName('z'), std::nullopt);
    EXPECT_EQ(templateText(formats.findByType(LedgerEntryType::Amendments)->fields),
              (std::vector<std::string>{"LedgerIndex O", "LedgerEntryType R", "Flags R", "Amendments O",
                                        "Majorities O"}));
}

TEST(InnerObjectFormats, signersAndSignerEntriesOnly)
{
    InnerObjectFormats const& formats = InnerObjectFormats::singleton();
    // Only Signer and SignerEntry have inner templates, so another object field such as Memo gives
    // null.
    ASSERT_NE(formats.templateForField(fdSigner), nullptr);
    EXPECT_EQ(templateText(*formats.templateForField(fdSigner)),
              (std::vector<std::string>{"Account R", "SigningPubKey R", "TxnSignature R"}));
    EXPECT_EQ(templateText(*formats.templateForField(fdSignerEntry)),
              (std::vector<std::string>{"Account R", "SignerWeight R"}));
    EXPECT_EQ(formats.typeForName("Signer"), 0xE0010);
    EXPECT_EQ(formats.typeForName("SignerEntry"), 0xE000B);
    EXPECT_EQ(formats.templateForField(fdMemo), nullptr);
}

TEST(FormatNames, typeFieldsShowTheirFormat)
{
    // A TransactionType value prints as its format name in both JSON and text. A LedgerEntryType
    // of 0, which matches no format, and a non-type field such as SignerWeight both keep the plain
    // number.
    EXPECT_EQ(STUInt16(fdTransactionType, 0).toJson(0), Json::Element("Payment"));
    EXPECT_EQ(STUInt16(fdTransactionType, 0).valueText(), "Payment");
    EXPECT_EQ(STUInt16(fdLedgerEntryType, 'a').labeledText(), "LedgerEntryType = AccountRoot");
    EXPECT_EQ(STUInt16(fdLedgerEntryType, 0).toJson(0), Json::Element(0));
    EXPECT_EQ(STUInt16(fdSignerWeight, 0).toJson(0), Json::Element(0));
}

} // namespace
