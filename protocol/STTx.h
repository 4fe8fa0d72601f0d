#pragma once

#include "foundation/CountedObject.h"
#include "protocol/PublicKey.h"
#include "protocol/STObject.h"
#include "protocol/SecretKey.h"
#include "protocol/TxFormats.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

namespace ondine {

// The transaction flag saying its signatures must be fully canonical (low S).
inline constexpr std::uint32_t tfFullyCanonicalSig = 0x80000000u;

// The answer of a signature check: ok, or the reason it failed.
struct SignatureCheck {
    bool ok;
    std::string error;
};

// A transaction: an object under the template of its type, with its identifier, the digest
// of all its fields under the prefix TXN, kept beside the fields.
class STTx : public STObject, public CountedObject<STTx> {
public:
    static char const* countedObjectLabel() noexcept { return "STTx"; }

    // Sets the transaction's fields; it must leave TransactionType as it found it.
    using Assembler = std::function<void(STObject&)>;

    // The template's required fields start with their defaults; the assembler fills in the
    // rest. An unknown type throws; an assembler that changes the type ends the process.
    STTx(TxType type, Assembler const& assemble);
    // From untrusted bytes: between 32 and 1048576 of them, else std::runtime_error
    // "Transaction length invalid"; then the reading and template errors of objects.
    explicit STTx(SerialIter& iter);
    explicit STTx(SerialIter&& iter) : STTx(iter) {}
    // Takes the object's fields and checks them against the template of their type.
    explicit STTx(STObject&& object);
    STTx(STTx const& other) = default;
    STTx(STTx&& other) noexcept = default;
    ~STTx() override = default;

    // Kept current by this class only: changes through the object interface leave it stale
    // until the next sign.
    Bits256 const& txId() const noexcept { return txId_; }
    TxType txType() const noexcept { return txType_; }

    // Empty when there is none or it cannot be read.
    Blob signatureBytes() const;
    Bits256 signingHash() const;
    // Every account the transaction names, and the issuer of every issued amount.
    std::set<AccountIdentifier> namedAccounts() const;

    // Stores the signature of the signing data in TxnSignature and renews the identifier.
    void sign(PublicKey const& publicKey, SecretKey const& secretKey);

    // Never throw: every defect is an answer with its reason.
    SignatureCheck verifySignatures(bool allowMultiSign) const;
    SignatureCheck verifySingleSigner() const;
    SignatureCheck verifyMultiSigners() const;

    // The fields' JSON with the member "hash"; with binary, {"tx": the blob, "hash"}.
    Json::Element toJson(int options) const override;
    Json::Element toJson(int options, bool binary) const;
    std::string labeledText() const override;

    static std::string const& sqlInsertHeader();
    std::string sqlValues(std::uint32_t ledgerSequence, std::string const& escapedMetadata) const;
    // The metadata must be a blob literal (X' upper-case hex ') and the status one ASCII
    // letter; anything else throws std::invalid_argument, so no data can change what the
    // statement does.
    std::string sqlValues(Blob const& raw, std::uint32_t ledgerSequence, char status,
                          std::string const& escapedMetadata) const;

    STBase* copyInto(std::size_t size, void* buffer) const override;
    STBase* moveInto(std::size_t size, void* buffer) override;
    SerialTypeId typeId() const override { return SerialTypeId::Transaction; }

private:
    // Type, template check and identifier, once the fields are in.
    void completeFromFields();

    Bits256 txId_;
    TxType txType_;
};

// "STX" and a zero byte, then the fields that signatures cover.
Blob txSigningBytes(STObject const& object);

// An amendment or fee change made by the network itself.
bool isPseudoTransaction(STObject const& object);

// The checks a transaction must pass before it is submitted; on failure reason tells why.
bool localChecksPass(STObject const& object, std::string& reason);

// A copy holding exactly what the binary form carries.
std::shared_ptr<STTx const> sterilizedTx(STTx const& tx);

} // namespace ondine
