/*
 * Renders a transaction as one VALUES tuple for the Transactions insert. The metadata text and the
 * status are checked before any text is built. The tuple's order matches the header's column list:
 * identifier, type name, sending account, sequence, ledger sequence, status, raw bytes, metadata.
 */
#include "foundation/Exceptions.h"
#include "foundation/Hex.h"
#include "protocol/STTx.h"

#include <stdexcept>

// The SQL text of a transaction for a table of transactions.

namespace ondine {

namespace {

bool isUpperHexDigit(char c) noexcept
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// X' + an even number of upper-case hex digits + ': nothing in it can end the literal.
bool isBlobLiteral(std::string const& text) noexcept
{
    // For example, "X'AB'" has size 5 and 2 digits and passes, and "X''" passes as an empty blob;
    // "X'ab'" fails on lower case and "X'A'" on an odd count.
    if (text.size() < 3 || text[0] != 'X' || text[1] != '\'' || text.back() != '\'')
        return false;
    std::size_t const digits = text.size() - 3;
    if (digits % 2 != 0)
        return false;
    for (std::size_t i = 2; i < text.size() - 1; ++i) {
        if (!isUpperHexDigit(text[i]))
            return false;
    }
    return true;
}

bool isAsciiLetter(char c) noexcept
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

} // namespace

std::string const& STTx::sqlInsertHeader()
{
    static std::string const header = "INSERT OR REPLACE INTO Transactions (TransID, TransType, FromAcct, FromSeq, "
                                      "LedgerSeq, Status, RawTxn, TxnMeta) VALUES ";
    return header;
}

std::string STTx::sqlValues(std::uint32_t ledgerSequence, std::string const& escapedMetadata) const
{
    // Uses the transaction's own serialization as the raw bytes and 'V' as the status.
    return sqlValues(serialized().bytes(), ledgerSequence, 'V', escapedMetadata);
}

std::string STTx::sqlValues(Blob const& raw, std::uint32_t ledgerSequence, char status,
                            std::string const& escapedMetadata) const
{
    if (!isBlobLiteral(escapedMetadata))
        throwWithLog<std::invalid_argument>("transaction metadata is not a blob literal");
    if (!isAsciiLetter(status))
        throwWithLog<std::invalid_argument>("transaction status is not a letter");
    // The type name comes from the format table, which throws for an unknown type; raw goes
    // through sqlHexLiteral rather than being quoted as it stands.
    std::string const type = requireTxFormat(static_cast<int>(txType())).name;
    std::string const sequence = std::to_string(getU32(fdSequence));
    return "('" + toHex(txId()) + "', '" + type + "', '" + accountToText(getAccount(fdAccount)) + "', '" +
           sequence + "', '" + std::to_string(ledgerSequence) + "', '" + status + "', " + sqlHexLiteral(raw) +
           ", " + escapedMetadata + ")";
}

} // namespace ondine
