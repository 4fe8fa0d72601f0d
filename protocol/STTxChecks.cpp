/*
 * Decides whether a transaction's signatures hold, for a single signer's key and signature or for
 * an array of multi-signers, and runs the checks made before submission. verifySignatures chooses
 * between the two paths. An empty SigningPubKey with multi-signing allowed goes to
 * verifyMultiSigners, and anything else goes to verifySingleSigner. Each check returns a
 * SignatureCheck whose error names the first problem found, and exceptions from field access and
 * key parsing become failures rather than escaping.
 */
#include "protocol/MemoChecks.h"
#include "protocol/ObjectSigning.h"
#include "protocol/STArray.h"
#include "protocol/STTx.h"

#include <exception>
#include <optional>

// The signature checks of transactions and the checks made before one is submitted.

namespace ondine {

namespace {

// The largest Signers array accepted; an empty array or more than 8 entries fails.
constexpr std::size_t maxSigners = 8;

SignatureCheck passed()
{
    return {true, {}};
}

SignatureCheck failed(std::string error)
{
    return {false, std::move(error)};
}

// A stored key that is not a valid public key makes the signature invalid; it never reaches
// the key type's own check, which would end the process.
bool validSignature(Blob const& keyBytes, Slice data, Blob const& signature, bool fullyCanonical)
{
    try {
        std::optional<PublicKey> const key = PublicKey::fromBytes(Slice(keyBytes));
        return key && checkSignature(*key, data, Slice(signature), fullyCanonical);
    } catch (std::exception const&) {
        return false;
    }
}

} // namespace

SignatureCheck STTx::verifySignatures(bool allowMultiSign) const
{
    try {
        // Any exception from reading fields on either path ends in the catch below as an internal
        // failure.
        if (allowMultiSign && getBlob(fdSigningPubKey).empty())
            return verifyMultiSigners();
        return verifySingleSigner();
    } catch (std::exception const&) {
        return failed("Internal signature check failure.");
    }
}

SignatureCheck STTx::verifySingleSigner() const
{
    if (hasField(fdSigners))
        return failed("Cannot both single- and multi-sign.");
    bool valid = false;
    try {
        // The transaction's own flag decides whether only fully canonical signatures pass.
        bool const fullyCanonical = (flags() & tfFullyCanonicalSig) != 0;
        Blob const bytes = txSigningBytes(*this);
        valid = validSignature(getBlob(fdSigningPubKey), Slice(bytes), getBlob(fdTxnSignature), fullyCanonical);
    } catch (std::exception const&) {
        valid = false;
    }
    return valid ? passed() : failed("Invalid signature.");
}

SignatureCheck STTx::verifyMultiSigners() const
{
    if (!hasField(fdSigners))
        return failed("Empty SigningPubKey.");
    if (hasField(fdTxnSignature))
        return failed("Cannot both single- and multi-sign.");
    STArray const& signers = getArray(fdSigners);
    if (signers.empty() || signers.size() > maxSigners)
        return failed("Invalid Signers array size.");

    // The shared prefix is built once. Each signer then gets its own copy with its account
    // appended, so each signature covers the transaction plus that signer's account.
    SerialWriter const start = startMultiSigningBytes(*this);
    AccountIdentifier const txAccount = getAccount(fdAccount);
    bool const fullyCanonical = (flags() & tfFullyCanonicalSig) != 0;
    // Starts default-constructed, and the first account is compared against it too. Equality is
    // tested before order so duplicates get their own message. For example, A, B passes; B, A
    // fails as unsorted; A, A fails as duplicate.
    AccountIdentifier previous;
    for (STObject const& signer : signers) {
        AccountIdentifier const account = signer.getAccount(fdAccount);
        // A signer may not be the transaction's own account.
        if (account == txAccount)
            return failed("Invalid multisigner.");
        if (account == previous)
            return failed("Duplicate Signers not allowed.");
        if (account < previous)
            return failed("Unsorted Signers array.");
        previous = account;

        bool valid = false;
        try {
            SerialWriter data = start;
            data.putRaw(account);
            valid = validSignature(signer.getBlob(fdSigningPubKey), Slice(data.bytes()),
                                   signer.getBlob(fdTxnSignature), fullyCanonical);
        } catch (std::exception const&) {
            valid = false;
        }
        // The first bad signature ends the loop and names its account.
        if (!valid)
            return failed("Invalid signature on account " + accountToText(account) + ".");
    }
    return passed();
}

bool isPseudoTransaction(STObject const& object)
{
    auto const* const type = dynamic_cast<STUInt16 const*>(object.findField(fdTransactionType));
    if (type == nullptr)
        return false;
    // A missing TransactionType counts as not pseudo; only EnableAmendment and SetFee count as
    // pseudo.
    auto const value = static_cast<TxType>(type->value());
    return value == TxType::EnableAmendment || value == TxType::SetFee;
}

bool localChecksPass(STObject const& object, std::string& reason)
{
    // Checks run in the order memos, account fields, pseudo type, and only the first failure's
    // reason is reported.
    if (!checkMemos(object, reason))
        return false;
    for (STVar const& entry : object) {
        // Any account field left at its default value fails the whole object.
        if (auto const* const account = dynamic_cast<STAccount const*>(&entry.value())) {
            if (account->holdsDefault()) {
                reason = "An account field is invalid.";
                return false;
            }
        }
    }
    if (isPseudoTransaction(object)) {
        reason = "Cannot submit pseudo transactions.";
        return false;
    }
    return true;
}

} // namespace ondine
