/*
 * Builds, signs and checks validations: objects under a fixed field template, signed over their
 * VAL-prefixed signing digest. The constructor fills the fields, signs them and writes the
 * Signature, marking the result trusted. Readers recover the signer from SigningPubKey, and
 * isValid checks the stored signature against the digest under the canonical flag. Copy and move
 * into caller buffers go through emplace.
 */
#include "protocol/STValidation.h"

#include "foundation/Exceptions.h"
#include "protocol/DiagnosticLog.h"

#include <exception>
#include <stdexcept>
#include <utility>

namespace ondine {

namespace {

// Four fields are required (Flags, LedgerHash, SigningTime, SigningPubKey) and the rest are
// optional; Signature is among the optional ones, so the template holds while it is still unset.
struct ValidationFormat : FieldTemplate {
    ValidationFormat()
    {
        constexpr FieldPresence R = FieldPresence::Required;
        constexpr FieldPresence O = FieldPresence::Optional;
        add(fdFlags, R);
        add(fdLedgerHash, R);
        add(fdLedgerSequence, O);
        add(fdCloseTime, O);
        add(fdLoadFee, O);
        add(fdAmendments, O);
        add(fdBaseFee, O);
        add(fdReserveBase, O);
        add(fdReserveIncrement, O);
        add(fdSigningTime, R);
        add(fdSigningPubKey, R);
        add(fdSignature, O);
        add(fdConsensusHash, O);
        add(fdCookie, O);
    }
};

} // namespace

FieldTemplate const& validationFormat()
{
    // Built once, on the first call, and shared by every caller afterwards.
    static ValidationFormat const format;
    return format;
}

STValidation::STValidation(Bits256 const& ledgerHash, std::uint32_t ledgerSeq, Bits256 const& consensusHash,
                           std::uint32_t signTime, PublicKey const& publicKey, SecretKey const& secretKey,
                           NodeIdentifier const& nodeId, bool isFull, ValidationFees const& fees,
                           std::vector<Bits256> const& amendments)
    : STObject(validationFormat(), fdValidation), nodeId_(nodeId), trusted_(false), seenTime_(signTime)
{
    // seenTime_ starts at the signing time, and trusted_ stays false until the signature is
    // written.
    setBits256(fdLedgerHash, ledgerHash);
    setBits256(fdConsensusHash, consensusHash);
    setU32(fdSigningTime, signTime);
    setBlob(fdSigningPubKey, publicKey.slice());
    if (isFull)
        setFlag(validationFullFlag);
    setU32(fdLedgerSequence, ledgerSeq);
    // Each fee is written only when given; otherwise its optional field stays absent.
    if (fees.loadFee)
        setU32(fdLoadFee, *fees.loadFee);
    if (fees.baseFee)
        setU64(fdBaseFee, *fees.baseFee);
    if (fees.reserveBase)
        setU32(fdReserveBase, *fees.reserveBase);
    if (fees.reserveIncrement)
        setU32(fdReserveIncrement, *fees.reserveIncrement);
    if (!amendments.empty())
        setVector256(fdAmendments, STVector256(fdAmendments, amendments));
    // This flag and every other field are set before signingHash() is taken, and Signature is
    // written after the digest. Because of the flag, isValid later demands a canonical signature.
    setFlag(validationCanonicalFlag);

    setBlob(fdSignature, signHash(publicKey, secretKey, signingHash()));
    trusted_ = true;
}

Bits256 STValidation::ledgerHash() const
{
    return getBits256(fdLedgerHash);
}

Bits256 STValidation::consensusHash() const
{
    return getBits256(fdConsensusHash);
}

std::uint32_t STValidation::signTime() const
{
    return getU32(fdSigningTime);
}

bool STValidation::isFull() const noexcept
{
    return (flags() & validationFullFlag) != 0;
}

std::optional<PublicKey> STValidation::storedSigner() const
{
    std::optional<Slice> const bytes = findBlob(fdSigningPubKey);
    // An absent SigningPubKey and bytes that do not form a key both give nullopt.
    return bytes ? PublicKey::fromBytes(*bytes) : std::nullopt;
}

PublicKey STValidation::signerPublic() const
{
    std::optional<PublicKey> const key = storedSigner();
    // Unlike storedSigner, a missing or bad key throws here.
    if (!key)
        throwWithLog<std::runtime_error>("Invalid validation public key");
    return *key;
}

Bits256 STValidation::signingHash() const
{
    return signingDigest(DigestPrefix::VAL);
}

bool STValidation::isValid() const
{
    // The overload taking a digest lets a caller pass one it has already computed.
    return isValid(signingHash());
}

bool STValidation::isValid(Bits256 const& signingHash) const noexcept
{
    // Any exception while reading fields or checking is logged and answered false, so the noexcept
    // promise holds.
    try {
        std::optional<PublicKey> const key = storedSigner();
        if (!key)
            return false;
        Blob const signature = getBlob(fdSignature);
        // The canonical flag stored in the validation decides whether only canonical signatures
        // pass.
        return checkDigestSignature(*key, signingHash, Slice(signature), (flags() & validationCanonicalFlag) != 0);
    } catch (std::exception const&) {
        logError("Exception validating validation");
        return false;
    }
}

Blob STValidation::serialized() const
{
    return STObject::serialized().bytes();
}

Blob STValidation::signatureBytes() const
{
    return getBlob(fdSignature);
}

STBase* STValidation::copyInto(std::size_t size, void* buffer) const
{
    return emplace<STValidation>(size, buffer, *this);
}

STBase* STValidation::moveInto(std::size_t size, void* buffer)
{
    return emplace<STValidation>(size, buffer, std::move(*this));
}

} // namespace ondine
