#pragma once

#include "foundation/Bytes.h"
#include "foundation/CountedObject.h"
#include "foundation/FixedBits.h"
#include "protocol/FieldTemplate.h"
#include "protocol/PublicKey.h"
#include "protocol/STObject.h"
#include "protocol/SecretKey.h"
#include "protocol/Tokens.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace ondine {

// A full validation, as opposed to a partial one.
inline constexpr std::uint32_t validationFullFlag = 0x00000001u;
// The signature is fully canonical (low S): the bit of tfFullyCanonicalSig.
inline constexpr std::uint32_t validationCanonicalFlag = 0x80000000u;

// The fields of a validation, in order; not part of any format registry.
FieldTemplate const& validationFormat();

// What a validator votes for the network's fees; each value is sent only when present.
struct ValidationFees {
    std::optional<std::uint32_t> loadFee;
    std::optional<std::uint64_t> baseFee;
    std::optional<std::uint32_t> reserveBase;
    std::optional<std::uint32_t> reserveIncrement;
};

// A validator's signed statement about a ledger, signed over the prefix VAL. Its fields can
// be changed afterwards, but then it no longer checks as valid.
class STValidation : public STObject, public CountedObject<STValidation> {
public:
    static char const* countedObjectLabel() noexcept { return "STValidation"; }

    // Sets the fields, signs them with the secret key of publicKey and trusts the result.
    STValidation(Bits256 const& ledgerHash, std::uint32_t ledgerSeq, Bits256 const& consensusHash,
                 std::uint32_t signTime, PublicKey const& publicKey, SecretKey const& secretKey,
                 NodeIdentifier const& nodeId, bool isFull, ValidationFees const& fees,
                 std::vector<Bits256> const& amendments);
    STValidation(STValidation const& other) = default;
    STValidation(STValidation&& other) noexcept = default;
    ~STValidation() override = default;

    Bits256 ledgerHash() const;
    Bits256 consensusHash() const;
    std::uint32_t signTime() const;
    std::uint32_t seenTime() const noexcept { return seenTime_; }
    bool isFull() const noexcept;
    bool isTrusted() const noexcept { return trusted_; }
    NodeIdentifier const& nodeId() const noexcept { return nodeId_; }

    // The key in SigningPubKey; std::runtime_error "Invalid validation public key" when the
    // field does not hold a compressed key of a point on the curve.
    PublicKey signerPublic() const;
    Bits256 signingHash() const;
    // A damaged key or signature is not valid; neither throws.
    bool isValid() const;
    bool isValid(Bits256 const& signingHash) const noexcept;

    Blob serialized() const;
    Blob signatureBytes() const;

    STBase* copyInto(std::size_t size, void* buffer) const override;
    STBase* moveInto(std::size_t size, void* buffer) override;

private:
    // Only bytes that make a key of a point on the curve: SigningPubKey may have been
    // replaced since signing.
    std::optional<PublicKey> storedSigner() const;

    NodeIdentifier nodeId_;
    bool trusted_ = false;
    std::uint32_t seenTime_ = 0;
};

} // namespace ondine
