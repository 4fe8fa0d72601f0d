#include "tests/support/GoldenPayment.h"

#include <gtest/gtest.h>

#include <utility>

namespace kox::test::golden {

using namespace ondine;

namespace {

// The blob of the fields before the signature, the signature's field header and length, the
// signature and the fields after it.
Form signedForm(std::string const& before, std::string const& header, std::string const& signature,
                std::string const& after, std::string id, std::string styledJson)
{
    return {before + header + signature + after, std::move(id), std::move(styledJson), signature, before + after};
}

} // namespace

STTx signedPayment(bool tagged)
{
    std::optional<SecretKey> const secret = secretKeyFromHex(secretKeyHex);
    std::optional<AccountIdentifier> const destination = accountFromText(destinationAddress);
    EXPECT_TRUE(secret);
    EXPECT_TRUE(destination);
    // An empty, unsigned Payment then fails every comparison, where signing with no key would
    // end the program.
    if (!secret || !destination)
        return STTx(TxType::Payment, [](STObject&) {});
    PublicKey const key = derivePublicKey(*secret);
    STTx tx(TxType::Payment, [&](STObject& object) {
        object[fdAccount] = accountIdOf(key);
        object[fdFee] = STAmount(fdGeneric, feeDrops);
        object[fdFlags] = flags;
        object[fdSequence] = sequence;
        object[fdSigningPubKey] = key.slice();
        object[fdAmount] = STAmount(fdGeneric, amountDrops);
        object[fdDestination] = *destination;
        if (tagged) {
            object[fdDestinationTag] = destinationTag;
            Bits256 invoice;
            EXPECT_TRUE(invoice.parseHex(invoiceIdHex, true));
            object[fdInvoiceID] = invoice;
        }
    });
    tx.sign(key, *secret);
    return tx;
}

char const senderAddress[] = "1Hb9fJwWyBN1j9sVRW59hDkukGNbAdtyT4";
char const destinationAddress[] = "1cMh228HTCiwS8ZsaakH8A8wze1JR5ZsP";

// Each blob, field by field in field-code order:
//   12 0000                TransactionType (UInt16 2): Payment
//   22 80000000            Flags (UInt32 2): fully canonical signature
//   24 00000007            Sequence (UInt32 4)
//   2E 0012D687            DestinationTag (UInt32 14): 1234567 (second form only)
//   5011 0123...EF         InvoiceID (Hash256 17), 32 bytes (second form only)
//   61 40000000017D7840    Amount (Amount 1): native, positive, 25000000 drops
//   68 400000000000000C    Fee (Amount 8): native, positive, 12 drops
//   73 21 0330...D020      SigningPubKey (Blob 3): 33 bytes
//   74 46|47 3044|3045...  TxnSignature (Blob 4): the DER signature, 70 or 71 bytes
//   81 14 B5F7...37E8      Account (Account 1): 20 bytes
//   83 14 06AF...7ECC      Destination (Account 3): 20 bytes

Form const& plainPayment()
{
    static Form const form = signedForm(
        "120000"
        "2280000000"
        "2400000007"
        "6140000000017D7840"
        "68400000000000000C"
        "7321" + std::string(publicKeyHex),
        "7446",
        "304402207EE794AE7B415C8F185C4FB17976C356166866A927D8CC5EAF3A7AF186D33F3F0220202378CF34BDD3C53031FAA2DACC579397B9B350726613A6A71E4885A6D5A7E6",
        "8114"
        "B5F762798A53D543A014CAF8B297CFF8F2F937E8"
        "8314"
        "06AFD46BCDFD22EF94AC122AA11F241244A37ECC",
        "5ABB4DCE397CD486BF8F95DCFD0F8F8C770F2EE89252C473FDE7BEDC1F7C1B49",
        R"({
   "Account" : "1Hb9fJwWyBN1j9sVRW59hDkukGNbAdtyT4",
   "Amount" : "25000000",
   "Destination" : "1cMh228HTCiwS8ZsaakH8A8wze1JR5ZsP",
   "Fee" : "12",
   "Flags" : 2147483648,
   "Sequence" : 7,
   "SigningPubKey" : "0330E7FC9D56BB25D6893BA3F317AE5BCF33B3291BD63DB32654A313222F7FD020",
   "TransactionType" : "Payment",
   "TxnSignature" : "304402207EE794AE7B415C8F185C4FB17976C356166866A927D8CC5EAF3A7AF186D33F3F0220202378CF34BDD3C53031FAA2DACC579397B9B350726613A6A71E4885A6D5A7E6",
   "hash" : "5ABB4DCE397CD486BF8F95DCFD0F8F8C770F2EE89252C473FDE7BEDC1F7C1B49"
}
)");
    return form;
}

Form const& taggedPayment()
{
    static Form const form = signedForm(
        "120000"
        "2280000000"
        "2400000007"
        "2E0012D687"
        "5011"
        "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF"
        "6140000000017D7840"
        "68400000000000000C"
        "7321" + std::string(publicKeyHex),
        "7447",
        "304502210097E7E783E56CA7F3705CB4DA83DAB9DADEB141E248CA0C6E941A05FC68D99DC702202234B0F8D810CCB5F0AF15561A8677EF9E74C8BDC5DBCCF2DB441BC7FD337E5A",
        "8114"
        "B5F762798A53D543A014CAF8B297CFF8F2F937E8"
        "8314"
        "06AFD46BCDFD22EF94AC122AA11F241244A37ECC",
        "38ABE4EB43544F42E807B9153A511F445A7209666EE1AABCC7D2D3A09583975C",
        R"({
   "Account" : "1Hb9fJwWyBN1j9sVRW59hDkukGNbAdtyT4",
   "Amount" : "25000000",
   "Destination" : "1cMh228HTCiwS8ZsaakH8A8wze1JR5ZsP",
   "DestinationTag" : 1234567,
   "Fee" : "12",
   "Flags" : 2147483648,
   "InvoiceID" : "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF",
   "Sequence" : 7,
   "SigningPubKey" : "0330E7FC9D56BB25D6893BA3F317AE5BCF33B3291BD63DB32654A313222F7FD020",
   "TransactionType" : "Payment",
   "TxnSignature" : "304502210097E7E783E56CA7F3705CB4DA83DAB9DADEB141E248CA0C6E941A05FC68D99DC702202234B0F8D810CCB5F0AF15561A8677EF9E74C8BDC5DBCCF2DB441BC7FD337E5A",
   "hash" : "38ABE4EB43544F42E807B9153A511F445A7209666EE1AABCC7D2D3A09583975C"
}
)");
    return form;
}

} // namespace kox::test::golden
