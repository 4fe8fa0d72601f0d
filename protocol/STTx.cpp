/*
 * Builds transactions from an assembler callback, from serialized bytes or from an existing
 * object, and keeps the transaction type and identifier beside the fields. Every constructor ends
 * by checking the fields against the template of the type and computing txId_ as the TXN digest.
 * sign renews that digest after writing the signature. Also renders the transaction as JSON or
 * labeled text, and produces its signing bytes and a reparsed copy.
 */
#include "protocol/STTx.h"

#include "foundation/Exceptions.h"
#include "foundation/Hex.h"

#include <stdexcept>

namespace ondine {

namespace {

constexpr std::size_t minTxLength = 32;
constexpr std::size_t maxTxLength = 1048576;

// TransactionType as it stands, 0 when it is not there.
TxType typeOf(STObject const& object)
{
    // A field that is absent or not a 16-bit integer gives 0 through the null from dynamic_cast.
    auto const* const type = dynamic_cast<STUInt16 const*>(object.findField(fdTransactionType));
    return static_cast<TxType>(type == nullptr ? 0 : type->value());
}

} // namespace

STTx::STTx(TxType type, Assembler const& assemble) : STObject(fdTransaction), txType_(type)
{
    // The template and type go in before the assembler runs, so it sees the required fields to
    // fill; the type is read back afterwards to catch any change.
    resetToTemplate(requireTxFormat(static_cast<int>(type)).fields);
    setU16(fdTransactionType, static_cast<std::uint16_t>(type));
    assemble(*this);
    txType_ = typeOf(*this);
    if (txType_ != type)
        fatalLogicError("Transaction type was mutated during assembly");
    // Computed last, once every field is final.
    txId_ = digest(DigestPrefix::TXN);
}

STTx::STTx(SerialIter& iter) : STObject(fdTransaction), txType_(TxType::Payment)
{
    // All remaining input counts as the transaction, so the iterator must hold it and nothing
    // else; for example, 31 bytes throw before any field is read.
    std::size_t const length = iter.remaining();
    if (length < minTxLength || length > maxTxLength)
        throwWithLog<std::runtime_error>("Transaction length invalid");
    readFields(iter, 0);
    // completeFromFields overwrites txType_ with the stored type and applies its template; an
    // unknown type throws there.
    completeFromFields();
}

STTx::STTx(STObject&& object) : STObject(std::move(object)), txType_(TxType::Payment)
{
    completeFromFields();
}

void STTx::completeFromFields()
{
    // The type must be read first because the template to apply depends on it.
    txType_ = static_cast<TxType>(getU16(fdTransactionType));
    applyTemplate(requireTxFormat(static_cast<int>(txType_)).fields);
    txId_ = digest(DigestPrefix::TXN);
}

Blob STTx::signatureBytes() const
{
    try {
        // Any exception getBlob raises becomes an empty blob.
        return getBlob(fdTxnSignature);
    } catch (std::exception const&) {
        return {};
    }
}

Bits256 STTx::signingHash() const
{
    return signingDigest(DigestPrefix::STX);
}

std::set<AccountIdentifier> STTx::namedAccounts() const
{
    std::set<AccountIdentifier> accounts;
    // Each field's dynamic type decides what it adds: accounts at their default value and amounts
    // with a zero issuer add nothing, and the set drops duplicates.
    for (STVar const& entry : *this) {
        if (auto const* const account = dynamic_cast<STAccount const*>(&entry.value())) {
            if (!account->holdsDefault())
                accounts.insert(account->value());
        } else if (auto const* const amount = dynamic_cast<STAmount const*>(&entry.value())) {
            if (!amount->issue().issuer.isZero())
                accounts.insert(amount->issue().issuer);
        }
    }
    return accounts;
}

void STTx::sign(PublicKey const& publicKey, SecretKey const& secretKey)
{
    // The new signature changes the fields, so the TXN identifier is recomputed only after it is
    // stored.
    Blob const bytes = txSigningBytes(*this);
    ByteBuffer signature = ondine::sign(publicKey, secretKey, Slice(bytes));
    setBlob(fdTxnSignature, std::move(signature));
    txId_ = digest(DigestPrefix::TXN);
}

Json::Element STTx::toJson(int) const
{
    static constexpr Json::StaticText hashKey("hash");
    Json::Element json = STObject::toJson(0);
    json[hashKey] = Json::Element(toHex(txId_));
    return json;
}

Json::Element STTx::toJson(int options, bool binary) const
{
    if (!binary)
        return toJson(options);
    static constexpr Json::StaticText txKey("tx");
    static constexpr Json::StaticText hashKey("hash");
    Json::Element json(Json::typeObject);
    // With binary, the whole serialization is hex-encoded instead of rendering the fields member
    // by member.
    json[txKey] = Json::Element(toHex(serialized().bytes()));
    json[hashKey] = Json::Element(toHex(txId_));
    return json;
}

std::string STTx::labeledText() const
{
    return "\"" + toHex(txId_) + "\" = {" + STObject::labeledText() + "}";
}

STBase* STTx::copyInto(std::size_t size, void* buffer) const
{
    return emplace<STTx>(size, buffer, *this);
}

STBase* STTx::moveInto(std::size_t size, void* buffer)
{
    return emplace<STTx>(size, buffer, std::move(*this));
}

Blob txSigningBytes(STObject const& object)
{
    return prefixedFields(object, DigestPrefix::STX, FieldSelection::SigningFields).bytes();
}

std::shared_ptr<STTx const> sterilizedTx(STTx const& tx)
{
    // Serializing and reading back keeps only what the binary form carries; reading can throw just
    // as the byte constructor does.
    SerialWriter const writer = tx.serialized();
    SerialIter iter(writer.data(), static_cast<std::size_t>(writer.size()));
    return std::make_shared<STTx const>(iter);
}

} // namespace ondine
