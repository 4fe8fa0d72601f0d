/*
 * Tests the transaction class built on STObject. Golden payments from test support are checked
 * byte for byte, by identifier, by JSON and by signature, and an OpenSSL-based reference verifier
 * cross-checks the signatures. The helpers derive secret keys from numbers, read a transaction
 * from bytes, and recompute the prefixed SHA-512 halves used for the identifier and the signing
 * hash. Further tests cover assembly through a callback, single and multi-signature verification
 * and its messages, length, depth and template checks on reading, text, JSON and SQL output,
 * account and local checks, and heap placement inside STVar.
 */
#include "foundation/Digests.h"
#include "foundation/Hex.h"
#include "protocol/ObjectSigning.h"
#include "protocol/STArray.h"
#include "protocol/STTx.h"
#include "tests/support/CryptoReference.h"
#include "tests/support/GoldenPayment.h"
#include "tests/support/ReadCases.h"
#include "tests/support/Signatures.h"
#include "tests/support/Wire.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace ondine;
namespace golden = kox::test::golden;

using kox::test::bytesOf;
using kox::test::errorOf;

// Parses a hex secret. If parsing fails, the test is marked failed and a fallback key made of 63
// zeros and a 1 is returned, so the test can still run.
SecretKey secretOf(std::string const& hex)
{
    std::optional<SecretKey> const key = secretKeyFromHex(hex);
    EXPECT_TRUE(key) << hex;
    return key.value_or(SecretKey(Slice(bytesOf(std::string(63, '0') + "1"))));
}

// Left-pads the decimal digits of n to 64 characters, so 12 becomes 62 zeros followed by "12". The
// digits are then parsed as hex.
SecretKey numberedSecret(int n)
{
    std::string hex = std::to_string(n);
    return secretOf(std::string(64 - hex.size(), '0') + hex);
}

STTx readTx(Blob const& bytes)
{
    // Reading goes through the STTx constructor from a SerialIter, which applies the length and
    // template checks that the reading tests expect.
    return STTx(SerialIter(bytes.data(), bytes.size()));
}

std::string blobHex(STTx const& tx)
{
    return toHex(tx.serialized().bytes());
}

// Builds three letters, a zero byte and the bytes, then takes truncatedSha512. With "TXN" this
// gives the identifier; with "STX" it gives the signing hash.
Bits256 prefixedDigest(char const* letters, Blob const& bytes)
{
    Blob data(letters, letters + 3);
    data.push_back(0);
    data.insert(data.end(), bytes.begin(), bytes.end());
    return truncatedSha512(Slice(data));
}

TEST(GoldenPayment, bytesIdentifierAndJson)
{
    for (bool tagged : {false, true}) {
        SCOPED_TRACE(tagged ? "tagged" : "plain");
        golden::Form const& form = tagged ? golden::taggedPayment() : golden::plainPayment();
        STTx const tx = golden::signedPayment(tagged);
        EXPECT_EQ(blobHex(tx), form.hex);
        EXPECT_EQ(toHex(tx.txId()), form.id);
        EXPECT_EQ(tx.toJson(0).toStyledText(), form.styledJson);

        // The identifier is the first half of SHA-512 over "TXN", 0 and the blob; what is
        // signed is "STX", 0 and the blob without its signature.
        Blob const blob = bytesOf(form.hex);
        EXPECT_EQ(tx.txId(), prefixedDigest("TXN", blob));
        // Copying into a plain STObject and clearing TxnSignature gives exactly the bytes that
        // follow the STX prefix when signing.
        STObject unsigned_(tx);
        unsigned_.clearField(fdTxnSignature);
        Blob expectedSigning{'S', 'T', 'X', 0};
        Blob const unsignedBlob = unsigned_.serialized().bytes();
        expectedSigning.insert(expectedSigning.end(), unsignedBlob.begin(), unsignedBlob.end());
        EXPECT_EQ(txSigningBytes(tx), expectedSigning);
        EXPECT_EQ(tx.signingHash(), prefixedDigest("STX", unsigned_.serialized().bytes()));

        STTx const back = readTx(blob);
        EXPECT_EQ(back.txId(), tx.txId());
        EXPECT_EQ(blobHex(back), form.hex);
        EXPECT_EQ(back.toJson(0), tx.toJson(0));
        EXPECT_EQ(back.txType(), TxType::Payment);
        // A single-signed golden payment passes whether or not multi-signing is allowed.
        EXPECT_TRUE(back.verifySignatures(false).ok);
        EXPECT_EQ(back.verifySignatures(true).error, "");
        EXPECT_TRUE(checkSignature(derivePublicKey(secretOf(golden::secretKeyHex)), Slice(txSigningBytes(back)),
                                   Slice(back.signatureBytes()), true));
    }
}

// The same signatures through OpenSSL's own SHA-512 and ECDSA, apart from this library's digests
// and curve code: a hashing fault that signing and checking share passes the test above, and
// would have been baked into its blobs, but not this one.
TEST(GoldenPayment, signaturesHoldUnderAnIndependentVerifier)
{
    using kox::test::referenceSha512Half;
    using kox::test::referenceVerifies;
    Blob const goldenKey = bytesOf(golden::publicKeyHex);
    PublicKey const otherKey = derivePublicKey(numberedSecret(2));
    for (bool tagged : {false, true}) {
        SCOPED_TRACE(tagged ? "tagged" : "plain");
        golden::Form const& form = tagged ? golden::taggedPayment() : golden::plainPayment();
        // What is signed, laid out by hand: "STX", 0 and the blob without its TxnSignature field.
        Blob const signingData = bytesOf("53545800" + form.unsignedHex);
        Blob const signature = bytesOf(form.signature);
        EXPECT_TRUE(referenceVerifies(goldenKey, signingData, signature));
        // The reference's own SHA-512 half over the TXN prefix and the blob must equal the stored
        // identifier.
        EXPECT_EQ(toHex(referenceSha512Half(bytesOf("54584E00" + form.hex))), form.id);

        // The reference refuses too: another message, another key.
        Blob changed = signingData;
        // Flipping one bit of the last signed byte must break the signature.
        changed.back() ^= 0x01;
        EXPECT_FALSE(referenceVerifies(goldenKey, changed, signature));
        // The full blob, which includes the signature, is not what was signed, so the signature
        // fails over it too.
        EXPECT_FALSE(referenceVerifies(goldenKey, bytesOf(form.hex), signature));
        EXPECT_FALSE(referenceVerifies(otherKey, signingData, signature));
    }

    // Signatures made now, for other keys and messages than the golden ones.
    std::string nextPayment = golden::plainPayment().unsignedHex;
    // Replaces the Sequence field's bytes so the value goes from 7 to 8, giving a message that no
    // golden form has signed.
    nextPayment.replace(nextPayment.find("2400000007"), 10, "2400000008");
    struct Case {
        char const* name;
        SecretKey secret;
        Blob message;
    };
    Case const cases[] = {
        {"key 1, no bytes", numberedSecret(1), {}},
        {"key 2, one byte", numberedSecret(2), {0x00}},
        {"golden key, the next sequence's payment", secretOf(golden::secretKeyHex), bytesOf("53545800" + nextPayment)},
        {"key 3, more than one block of SHA-512", numberedSecret(3), Blob(1000, 0xA5)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        PublicKey const key = derivePublicKey(c.secret);
        // sign must produce signatures the reference accepts for keys and messages made here, not
        // only for the stored golden ones.
        ByteBuffer const signature = sign(key, c.secret, Slice(c.message));
        EXPECT_TRUE(referenceVerifies(key, c.message, signature));
    }
}

TEST(STTx, assemblyFillsTheTemplate)
{
    STTx const tx(TxType::Payment, [](STObject&) {});
    // The Payment template creates 21 entries even though the assembler sets nothing. Destination
    // and Amount hold defaults, and TxnSignature stays absent.
    EXPECT_EQ(tx.size(), 21u);
    EXPECT_EQ(tx.fieldDef(), fdTransaction);
    EXPECT_TRUE(tx.hasField(fdDestination));
    EXPECT_TRUE(tx.hasField(fdAmount));
    EXPECT_EQ(tx.getAccount(fdDestination), AccountIdentifier());
    EXPECT_EQ(tx.getAmount(fdAmount), STAmount(std::uint64_t{0}, false));
    EXPECT_FALSE(tx.hasField(fdTxnSignature));
    EXPECT_EQ(tx.getU16(fdTransactionType), 0u);
    // The identifier is the TXN digest, and without a signature signatureBytes is empty.
    EXPECT_EQ(tx.txId(), tx.digest(DigestPrefix::TXN));
    EXPECT_EQ(tx.signatureBytes(), Blob());

    STTx const fee(TxType::SetFee, [](STObject& o) { o.setU64(fdBaseFee, 10); });
    EXPECT_EQ(fee.txType(), TxType::SetFee);
    EXPECT_EQ(fee.toJson(0)["TransactionType"], Json::Element("SetFee"));

    // There is no format for type 6, so construction throws.
    EXPECT_EQ(errorOf([] { STTx(static_cast<TxType>(6), [](STObject&) {}); }), "Invalid transaction type 6");
    // An empty Assembler is still called, so std::function throws bad_function_call.
    EXPECT_THROW(STTx(TxType::Payment, STTx::Assembler()), std::bad_function_call);
}

TEST(STTxDeathTest, anAssemblerMayNotChangeTheType)
{
    // A changed TransactionType ends the process rather than throwing, which is why this runs as a
    // death test.
    EXPECT_DEATH(STTx(TxType::Payment, [](STObject& o) { o.setU16(fdTransactionType, 3); }),
                 "Transaction type was mutated during assembly");
}

TEST(STTx, signingChangesTheIdentifierButNotTheSigningData)
{
    STTx tx = golden::signedPayment(false);
    Bits256 const signedId = tx.txId();
    Blob const signingBytes = txSigningBytes(tx);
    // Copies every present field except TxnSignature into a fresh Payment. Its signing data
    // matches the golden one, but its identifier differs until sign restores the golden
    // identifier, so signing the same data with the same key gives the same signature.
    STTx fresh(TxType::Payment, [&](STObject& o) {
        for (STVar const& entry : tx) {
            if (entry->typeId() != SerialTypeId::NotPresent && entry->fieldDef() != fdTxnSignature)
                o.replaceField(*entry);
        }
    });
    EXPECT_NE(fresh.txId(), signedId);
    EXPECT_EQ(txSigningBytes(fresh), signingBytes);
    fresh.sign(derivePublicKey(secretOf(golden::secretKeyHex)), secretOf(golden::secretKeyHex));
    EXPECT_EQ(fresh.txId(), signedId);
}

TEST(STTx, singleSignatureFailures)
{
    STTx const good = golden::signedPayment(false);
    Blob const signature = good.signatureBytes();

    // Sets both the signature and Flags on a copy. Flags is itself signed, so changing it alone
    // would also break the original signature.
    auto withSignature = [&](Blob const& bytes, std::uint32_t flags) {
        STTx tx = good;
        tx.setBlob(fdTxnSignature, bytes);
        tx.setU32(fdFlags, flags);
        return tx.verifySignatures(false);
    };
    Blob changed = signature;
    changed[10] ^= 0x01;
    EXPECT_EQ(withSignature(changed, tfFullyCanonicalSig).error, "Invalid signature.");
    EXPECT_FALSE(withSignature(changed, tfFullyCanonicalSig).ok);

    // The high-S twin is a valid signature, refused only when the flag asks for the canonical
    // form. Changing Flags changes the signed data, so the twin is of a signature over it.
    SecretKey const secret = secretOf(golden::secretKeyHex);
    for (std::uint32_t flags : {tfFullyCanonicalSig, 0u}) {
        STTx tx = good;
        tx.setU32(fdFlags, flags);
        tx.sign(derivePublicKey(secret), secret);
        EXPECT_TRUE(tx.verifySignatures(false).ok);
        tx.setBlob(fdTxnSignature, kox::test::highSTwin(Slice(tx.signatureBytes())));
        SignatureCheck const check = tx.verifySignatures(false);
        // The high-S twin passes only when Flags is 0.
        EXPECT_EQ(check.ok, flags == 0) << flags;
        EXPECT_EQ(check.error, flags == 0 ? "" : "Invalid signature.") << flags;
    }

    STTx unsignedTx = good;
    // A missing signature is reported with the same message as a wrong one.
    unsignedTx.clearField(fdTxnSignature);
    EXPECT_EQ(unsignedTx.verifySignatures(false).error, "Invalid signature.");

    STTx both = good;
    // Even an empty Signers array next to a TxnSignature makes verifySingleSigner refuse.
    both.editArray(fdSigners);
    EXPECT_EQ(both.verifySingleSigner().error, "Cannot both single- and multi-sign.");
}

TEST(STTx, aStoredKeyThatIsNoKeyIsAnInvalidSignature)
{
    STTx const good = golden::signedPayment(false);
    Blob const key = good.getBlob(fdSigningPubKey);
    Blob offCurve = key;
    offCurve[0] = 0x02;
    std::fill(offCurve.begin() + 1, offCurve.end(), 0xFF);
    Blob uncompressedTag = key;
    uncompressedTag[0] = 0x04;
    // The bad keys are: one byte short, the uncompressed tag on a compressed-length key, the
    // offCurve bytes, empty, and 65 bytes of 0x04. Each one yields the generic signature message.
    for (Blob const& bad : {Blob(key.begin(), key.end() - 1), uncompressedTag, offCurve, Blob(), Blob(65, 0x04)}) {
        STTx tx = good;
        tx.setBlob(fdSigningPubKey, bad);
        EXPECT_EQ(tx.verifySignatures(false).error, "Invalid signature.") << toHex(bad);
    }
}

// A Payment of the account of secret 100 signed by the accounts of the given secrets, in the
// given order.
STTx multiSigned(std::vector<int> const& signers)
{
    // The owner is the account of secret 100, and the destination is the account of secret 200.
    PublicKey const owner = derivePublicKey(numberedSecret(100));
    STTx tx(TxType::Payment, [&](STObject& o) {
        o[fdAccount] = accountIdOf(owner);
        o[fdSequence] = 1u;
        o[fdFee] = STAmount(fdGeneric, std::uint64_t{30});
        o[fdAmount] = STAmount(fdGeneric, std::uint64_t{1000});
        o[fdDestination] = accountIdOf(derivePublicKey(numberedSecret(200)));
        o[fdFlags] = tfFullyCanonicalSig;
    });
    STArray array(fdSigners);
    for (int n : signers) {
        SecretKey const secret = numberedSecret(n);
        PublicKey const key = derivePublicKey(secret);
        AccountIdentifier const account = accountIdOf(key);
        // Each signer signs data built from the transaction and its own account, so a signature
        // copied to another signer fails, as the tampered case below shows.
        SerialWriter const data = multiSigningBytes(tx, account);
        STObject signer(fdSigner);
        signer.setAccount(fdAccount, account);
        signer.setBlob(fdSigningPubKey, key.slice());
        signer.setBlob(fdTxnSignature, sign(key, secret, Slice(data.bytes())));
        array.push_back(std::move(signer));
    }
    tx.setArray(fdSigners, array);
    return tx;
}

// The numbers 1 to 20 ordered by the accounts of their secrets, as signers must be.
std::vector<int> byAccount(std::vector<int> numbers)
{
    // Orders the numbers by account identifier, deriving both keys again on every comparison.
    std::sort(numbers.begin(), numbers.end(), [](int a, int b) {
        return accountIdOf(derivePublicKey(numberedSecret(a))) < accountIdOf(derivePublicKey(numberedSecret(b)));
    });
    return numbers;
}

TEST(STTx, multiSignatures)
{
    std::vector<int> const sorted = byAccount({1, 2, 3});
    STTx const good = multiSigned(sorted);
    EXPECT_TRUE(good.verifySignatures(true).ok);
    // The multi-signed form travels like any other transaction.
    STTx const back = readTx(good.serialized().bytes());
    EXPECT_TRUE(back.verifySignatures(true).ok) << back.verifySignatures(true).error;
    // Signer objects read back from bytes come out with a template.
    EXPECT_NE(back.getArray(fdSigners)[0].fieldTemplate(), nullptr);
    // Without multi-signing allowed the empty key is checked as a single signature.
    EXPECT_EQ(good.verifySignatures(false).error, "Cannot both single- and multi-sign.");

    struct Case {
        std::vector<int> signers;
        std::string error;
    };
    std::vector<int> const nine = byAccount({1, 2, 3, 4, 5, 6, 7, 8, 9});
    Case const cases[] = {
        {{sorted[1], sorted[0], sorted[2]}, "Unsorted Signers array."},
        {{sorted[0], sorted[0]}, "Duplicate Signers not allowed."},
        // The owner as signer is refused before the duplicate and order tests.
        {{100, 100}, "Invalid multisigner."},
        {nine, "Invalid Signers array size."},
        {{std::vector<int>(nine.begin(), nine.begin() + 8)}, ""},
        {{}, "Invalid Signers array size."},
    };
    for (auto const& c : cases) {
        SignatureCheck const check = multiSigned(c.signers).verifySignatures(true);
        EXPECT_EQ(check.error, c.error);
        EXPECT_EQ(check.ok, c.error.empty());
    }

    STTx tampered = good;
    STArray signers = tampered.getArray(fdSigners);
    // Copying signer 0's signature onto signer 1 fails, and the message names signer 1's account.
    signers[1].setBlob(fdTxnSignature, signers[0].getBlob(fdTxnSignature));
    tampered.setArray(fdSigners, signers);
    std::string const account = accountToText(signers[1].getAccount(fdAccount));
    EXPECT_EQ(tampered.verifySignatures(true).error, "Invalid signature on account " + account + ".");

    STTx badKey = good;
    signers = badKey.getArray(fdSigners);
    // A 33-byte key of 0x05 bytes cannot verify, and the message names the account that carries
    // it.
    signers[0].setBlob(fdSigningPubKey, Blob(33, 0x05));
    badKey.setArray(fdSigners, signers);
    EXPECT_EQ(badKey.verifySignatures(true).error,
              "Invalid signature on account " + accountToText(signers[0].getAccount(fdAccount)) + ".");

    STTx both = good;
    both.setBlob(fdTxnSignature, Blob{0x30});
    EXPECT_EQ(both.verifySignatures(true).error, "Cannot both single- and multi-sign.");

    STTx none(TxType::Payment, [](STObject&) {});
    // With neither a key nor signers, multi mode reports an empty SigningPubKey, while single mode
    // reports an invalid signature.
    EXPECT_EQ(none.verifySignatures(true).error, "Empty SigningPubKey.");
    EXPECT_EQ(none.verifySignatures(false).error, "Invalid signature.");

    // A signer object without an account reaches the guard of the whole check.
    STTx noAccount = good;
    signers = noAccount.getArray(fdSigners);
    // Removing Account from a signer object makes the check fail as a whole instead of naming an
    // account.
    signers[0].removeField(fdAccount);
    noAccount.setArray(fdSigners, signers);
    EXPECT_EQ(noAccount.verifySignatures(true).error, "Internal signature check failure.");
}

TEST(STTx, readingChecksLengthAndTemplate)
{
    // Builds size zero bytes. Sizes from 32 up to 1048576 pass the length check and fail later
    // with other messages.
    auto lengthError = [](std::size_t size) {
        Blob const bytes(size, 0x00);
        return errorOf([&] { readTx(bytes); });
    };
    EXPECT_EQ(lengthError(31), "Transaction length invalid");
    EXPECT_EQ(lengthError(1048577), "Transaction length invalid");
    EXPECT_NE(lengthError(32), "Transaction length invalid");
    EXPECT_NE(lengthError(1048576), "Transaction length invalid");

    // Most cases append bytes after a complete plain payment, so every field before them reads
    // correctly.
    std::string const head = golden::plainPayment().hex;
    std::string const sender = "8114" + toHex(accountIdOf(derivePublicKey(secretOf(golden::secretKeyHex))));
    kox::test::expectReadCases({
        // A field header whose type byte names a type below 16 in the long form.
        {head + "0001", "gFID: uncommon type out of range 1", ""},
        {"1200FF" + head.substr(6), "Invalid transaction type 255", ""},
        {head + "91", "Unknown field", "Unknown field: field_type=9, field_name=1"},
        {head + "7305ABCD", "invalid SerialIter getRaw", ""},
        {head + "73FF", "b1>254", ""},
        {head + "F1", "Illegal terminator in object", "Encountered object with end of array marker"},
        {head + "F9E1", "Illegal terminator in array", "Encountered array with end of object marker"},
        {head + "F961", "Non-object in array", "Array contains non-object"},
        {head + "2400000008", "Field 'Sequence' found in disallowed location.",
         "STObject::applyTemplate failed: Field 'Sequence' found in disallowed location."},
        {head + "8214" + sender.substr(4),
         "Field 'Owner' found in disallowed location.",
         "STObject::applyTemplate failed: Field 'Owner' found in disallowed location."},
        {head + "0112" "00", "empty path", "Empty path in pathset"},
        {head + "8113" + std::string(38, '0'), "Invalid STAccount size", ""},
    }, [](std::string const& hex) { readTx(bytesOf(hex)); });
}

TEST(STTx, everyTruncationOfTheGoldenBlobFailsCleanly)
{
    Blob const blob = bytesOf(golden::taggedPayment().hex);
    std::vector<std::string> const allowed = {
        "Transaction length invalid",     "invalid SerialIter get8",        "invalid SerialIter get16",
        "invalid SerialIter get32",       "invalid SerialIter get64",       "invalid SerialIter getBitString",
        "invalid SerialIter getRaw",      "Field 'Account' is required but missing.",
        "Field 'Destination' is required but missing.", "Field 'SigningPubKey' is required but missing.",
        "Field 'Fee' is required but missing.", "Field 'Amount' is required but missing.",
        "Field 'Sequence' is required but missing.",
    };
    // Every proper prefix, including the empty one, must fail with a listed message: too short, a
    // getter running out of bytes, or a required field missing because the cut fell before it.
    for (std::size_t size = 0; size < blob.size(); ++size) {
        Blob const prefix(blob.begin(), blob.begin() + static_cast<std::ptrdiff_t>(size));
        std::string const error = errorOf([&] { readTx(prefix); });
        EXPECT_NE(std::find(allowed.begin(), allowed.end(), error), allowed.end()) << size << ": " << error;
    }
    EXPECT_EQ(errorOf([&] { readTx(blob); }), "no error");
}

TEST(STTx, nestingPastTheLimitIsRefused)
{
    std::string nested = "2400000001";
    // Appends a Memos array whose element holds twelve nested objects after a complete payment, so
    // reading stops at the STVar depth limit.
    for (int i = 0; i < 12; ++i)
        nested = "E9" + nested + "E1";
    std::string const memos = "F9" + std::string("EA") + nested + "E1" + "F1";
    EXPECT_EQ(errorOf([&] { readTx(bytesOf(golden::plainPayment().hex + memos)); }),
              "Maximum nesting depth of STVar exceeded");
}

TEST(STTx, textAndJson)
{
    STTx const tx = golden::signedPayment(false);
    std::string const text = tx.labeledText();
    // labeledText begins with the quoted 64-digit identifier, which takes 66 characters.
    EXPECT_EQ(text.substr(0, 66), "\"" + golden::plainPayment().id + "\"");
    EXPECT_EQ(text.substr(66, 20), " = {Transaction = {T");
    EXPECT_EQ(text.back(), '}');
    EXPECT_EQ(tx.valueText().substr(0, 9), "{Payment,");

    // With the binary flag set, the JSON holds only the identifier as hash and the blob hex as tx.
    Json::Element const binary = tx.toJson(0, true);
    EXPECT_EQ(binary.memberNames(), (std::vector<std::string>{"hash", "tx"}));
    EXPECT_EQ(binary["tx"], Json::Element(golden::plainPayment().hex));
    EXPECT_EQ(binary["hash"], Json::Element(golden::plainPayment().id));
    EXPECT_EQ(tx.toJson(0, false), tx.toJson(0));
}

TEST(STTx, sqlValues)
{
    STTx const tx = golden::signedPayment(false);
    EXPECT_EQ(STTx::sqlInsertHeader(), "INSERT OR REPLACE INTO Transactions (TransID, TransType, FromAcct, FromSeq, "
                                       "LedgerSeq, Status, RawTxn, TxnMeta) VALUES ");
    // This overload writes the transaction's own blob, status 'V', the ledger number and meta as
    // given.
    EXPECT_EQ(tx.sqlValues(99, "X'AB'"), "('" + golden::plainPayment().id + "', 'Payment', '" +
                                             golden::senderAddress + "', '7', '99', 'V', X'" +
                                             golden::plainPayment().hex + "', X'AB')");
    // An empty Blob writes X'' for the raw transaction, and 4294967295, the largest 32-bit value,
    // prints in full.
    EXPECT_EQ(tx.sqlValues(Blob(), 4294967295u, 'c', "X''"),
              "('" + golden::plainPayment().id + "', 'Payment', '" + golden::senderAddress +
                  "', '7', '4294967295', 'c', X'', X'')");
    // Each malformed meta throws invalid_argument, whether its digits are odd in number or lower
    // case, its X is lower case, or text trails it.
    for (std::string const meta : {"", "X'", "X'A'", "X'ab'", "x'AB'", "X'AB' ; DROP TABLE Transactions", "'AB'",
                                   "X'AB''", "NULL"})
        EXPECT_THROW(tx.sqlValues(1, meta), std::invalid_argument) << meta;
    // Status characters such as a quote, a digit, a space, NUL or a non-ASCII byte throw as well.
    for (char status : {'\'', '1', ' ', '\0', static_cast<char>(0xC3)})
        EXPECT_THROW(tx.sqlValues(Blob(), 1, status, "X''"), std::invalid_argument) << static_cast<int>(status);
}

TEST(STTx, namedAccountsAndChecks)
{
    STTx const tx = golden::signedPayment(false);
    std::set<AccountIdentifier> const named = tx.namedAccounts();
    // namedAccounts returns exactly the sender and the destination.
    EXPECT_EQ(named.size(), 2u);
    EXPECT_EQ(named.count(*accountFromText(golden::destinationAddress)), 1u);
    EXPECT_EQ(named.count(*accountFromText(golden::senderAddress)), 1u);

    // localChecksPass writes reason only when it fails, so "untouched" survives a pass.
    std::string reason = "untouched";
    EXPECT_TRUE(localChecksPass(tx, reason));
    EXPECT_EQ(reason, "untouched");

    // Account is set to the default identifier and Destination keeps its default, so the account
    // check fails.
    STTx const noDestination(TxType::Payment, [](STObject& o) { o[fdAccount] = AccountIdentifier(); });
    EXPECT_FALSE(localChecksPass(noDestination, reason));
    EXPECT_EQ(reason, "An account field is invalid.");

    for (TxType type : {TxType::EnableAmendment, TxType::SetFee}) {
        // Both pseudo types fail local checks even though they are built through the ordinary
        // constructor.
        STTx const pseudo(type, [](STObject& o) { o[fdAccount] = AccountIdentifier(); });
        EXPECT_TRUE(isPseudoTransaction(pseudo));
        EXPECT_FALSE(localChecksPass(pseudo, reason));
        EXPECT_EQ(reason, "Cannot submit pseudo transactions.");
    }
    EXPECT_FALSE(isPseudoTransaction(tx));
    EXPECT_FALSE(isPseudoTransaction(STObject(fdGeneric)));

    STTx withMemo = tx;
    STObject memo(fdMemo);
    // A space is not allowed in MemoType, so the memo check fails.
    memo.setBlob(fdMemoType, Blob{' '});
    withMemo.editArray(fdMemos).push_back(memo);
    EXPECT_FALSE(localChecksPass(withMemo, reason));
    EXPECT_EQ(reason, "The MemoType and MemoFormat fields may only contain characters that are allowed in URLs "
                      "under RFC 3986.");
}

TEST(STTx, copiesHeapPlacementAndSterilizing)
{
    STTx const tx = golden::signedPayment(true);
    std::shared_ptr<STTx const> const clean = sterilizedTx(tx);
    EXPECT_EQ(clean->txId(), tx.txId());
    EXPECT_TRUE(clean->sameValue(tx));

    int const before = CountedObject<STTx>::counter().count();
    // A transaction held in an STVar lives on the heap. A copy allocates a new one, while a move
    // keeps the address, so two STTx are live: the copy and the moved one.
    STVar held(tx);
    EXPECT_TRUE(held.onHeap());
    EXPECT_EQ(held->typeId(), SerialTypeId::Transaction);
    STBase const* const address = &held.value();
    STVar copy(held);
    EXPECT_TRUE(copy.onHeap());
    EXPECT_NE(&copy.value(), address);
    STVar moved(std::move(held));
    EXPECT_EQ(&moved.value(), address);
    EXPECT_EQ(CountedObject<STTx>::counter().count(), before + 2);
    EXPECT_EQ(static_cast<STTx const&>(copy.value()).txId(), tx.txId());

    // A transaction taken from inside the value it replaces.
    STObject outer(fdGeneric);
    outer.emplaceBack(STVar(tx));
    STVar holder(outer);
    STVar const& inner = *static_cast<STObject const&>(holder.value()).begin();
    // Moving the inner transaction out of the object it replaces must keep its identifier.
    holder = std::move(const_cast<STVar&>(inner));
    EXPECT_EQ(static_cast<STTx const&>(holder.value()).txId(), tx.txId());
    EXPECT_STREQ(CountedObject<STTx>::counter().label(), "STTx");
}

TEST(STTx, fromAnObject)
{
    STTx const tx = golden::signedPayment(false);
    Blob const blob = tx.serialized().bytes();
    SerialIter iter(blob.data(), blob.size());
    // The fields are read as a plain object with fdTransaction, then moved into STTx, which
    // applies the Payment template and yields the same identifier.
    STObject fields(iter, fdTransaction, 0);
    STTx const again(std::move(fields));
    EXPECT_EQ(again.txId(), tx.txId());
    // A copy of a templated transaction holds the not-present Paths, which a Default field may
    // not hold explicitly.
    STObject templated(tx);
    EXPECT_EQ(errorOf([&] { STTx(std::move(templated)); }), "Field 'Paths' may not be explicitly set to default.");
    STObject wrong(fdGeneric);
    wrong.setU16(fdTransactionType, 3);
    // With only TransactionType 3 set, the first missing required field reported is Account.
    EXPECT_EQ(errorOf([&] { STTx(std::move(wrong)); }), "Field 'Account' is required but missing.");
}

} // namespace
