#pragma once

#include "json/Element.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

namespace ondine {

// The errors of the ledger server's request interface: X(token, code, message). The first
// three rows come first on purpose: the table is filled in this order.
#define KOX_RPC_ERRORS(X) \
    X(actBitcoin, 34, "Account is bitcoin address.") \
    X(actExists, 18, "Account already exists.") \
    X(actMalformed, 35, "Account malformed.") \
    X(badSyntax, 1, "Syntax error.") \
    X(json_rpc, 2, "JSON-RPC transport error.") \
    X(forbidden, 3, "Bad credentials.") \
    X(general, 4, "Generic error reason.") \
    X(loadFailed, 5, "Load failed") \
    X(noPermission, 6, "You don't have permission for this command.") \
    X(noEvents, 7, "Current transport does not support events.") \
    X(notStandAlone, 8, "Operation valid in debug mode only.") \
    X(tooBusy, 9, "The server is too busy to help you now.") \
    X(slowDown, 10, "You are placing too much load on the server.") \
    X(highFee, 11, "Current transaction fee exceeds your limit.") \
    X(notEnabled, 12, "Not enabled in configuration.") \
    X(notReady, 13, "Not ready to handle this request.") \
    X(amendmentBlocked, 14, "Amendment blocked, need upgrade.") \
    X(noClosed, 15, "Closed ledger is unavailable.") \
    X(noCurrent, 16, "Current ledger is unavailable.") \
    X(noNetwork, 17, "Not synced to Ondine network.") \
    X(actNotFound, 19, "Account not found.") \
    X(insufFunds, 20, "Insufficient funds.") \
    X(lgrNotFound, 21, "Ledger not found.") \
    X(lgrNotValidated, 22, "Ledger not validated.") \
    X(masterDisabled, 23, "Master key is disabled.") \
    X(noAccount, 24, "No such account.") \
    X(noPath, 25, "Unable to find a ondine path.") \
    X(passwdChanged, 26, "Wrong key, password changed.") \
    X(srcMissing, 27, "Source is missing.") \
    X(srcUnclaimed, 28, "Source account is not claimed.") \
    X(txnNotFound, 29, "Transaction not found.") \
    X(wrongSeed, 30, "The regular key does not point as the master key.") \
    X(invalidParams, 31, "Invalid parameters.") \
    X(unknownCmd, 32, "Unknown method.") \
    X(noPathRequest, 33, "No pathfinding request in progress.") \
    X(qualityMalformed, 36, "Quality malformed.") \
    X(badBlob, 37, "Blob must be a non-empty hex string.") \
    X(badFeature, 38, "Feature unknown or invalid.") \
    X(badIssuer, 39, "Issuer account malformed.") \
    X(badMarket, 40, "No such market.") \
    X(badSecret, 41, "Secret does not match account.") \
    X(badSeed, 42, "Disallowed seed.") \
    X(channelMalformed, 43, "Payment channel is malformed.") \
    X(channelAmtMalformed, 44, "Payment channel amount is malformed.") \
    X(commandMissing, 45, "Missing command entry.") \
    X(dstActMalformed, 46, "Destination account is malformed.") \
    X(dstActMissing, 47, "Destination account not provided.") \
    X(dstActNotFound, 48, "Destination account not found.") \
    X(dstAmtMalformed, 49, "Destination amount/currency/issuer is malformed.") \
    X(dstIsrMalformed, 51, "Destination issuer is malformed.") \
    X(getsActMalformed, 52, "Gets account malformed.") \
    X(getsAmtMalformed, 53, "Gets amount malformed.") \
    X(hostIpMalformed, 54, "Host IP is malformed.") \
    X(lgrIdxsInvalid, 55, "Ledger indexes invalid.") \
    X(lgrIdxMalformed, 56, "Ledger index malformed.") \
    X(paysActMalformed, 57, "Pays account malformed.") \
    X(paysAmtMalformed, 58, "Pays amount malformed.") \
    X(portMalformed, 59, "Port is malformed.") \
    X(publicMalformed, 60, "Public key is malformed.") \
    X(signForMalformed, 61, "Signing for account is malformed.") \
    X(sendMaxMalformed, 62, "SendMax amount malformed.") \
    X(srcActMalformed, 63, "Source account is malformed.") \
    X(srcActMissing, 64, "Source account not provided.") \
    X(srcActNotFound, 65, "Source account not found.") \
    X(srcAmtMalformed, 66, "Source amount/currency/issuer is malformed.") \
    X(srcCurMalformed, 67, "Source currency is malformed.") \
    X(srcIsrMalformed, 68, "Source issuer is malformed.") \
    X(malformedStream, 69, "Stream malformed.") \
    X(deprecated, 70, "Use the new API or specify a ledger range.") \
    X(internal, 71, "Internal error.") \
    X(notImpl, 72, "Not implemented.") \
    X(notSupported, 73, "Operation not supported.")

enum class RpcErrorCode : std::int32_t {
    unknown = -1,
#define KOX_RPC_ERROR_ENUMERATOR(token, code, message) token = code,
    KOX_RPC_ERRORS(KOX_RPC_ERROR_ENUMERATOR)
#undef KOX_RPC_ERROR_ENUMERATOR
};

struct RpcErrorInfo {
    RpcErrorCode code;
    std::string token;
    std::string message;
};

class RpcErrorTable {
public:
    // Holds every row of the list above.
    RpcErrorTable();

    // Throws std::invalid_argument "duplicate error code", leaving the table as it was,
    // when the code already has a row.
    void add(RpcErrorCode code, std::string const& token, std::string const& message);

    // The row of the code, or the fallback {-1, "unknown", "An unknown error code."}.
    RpcErrorInfo const& lookup(RpcErrorCode code) const;

    std::size_t size() const { return rows_.size(); }

private:
    std::unordered_map<RpcErrorCode, RpcErrorInfo> rows_;
    RpcErrorInfo unknown_;
};

// The row of the code in the process-wide table, built on first use; the reference stays
// valid until the process ends.
RpcErrorInfo const& rpcErrorInfo(RpcErrorCode code);

// {"error": token, "error_code": code, "error_message": message}, with the row's message
// unless the caller gives one.
Json::Element makeRpcError(RpcErrorCode code);
Json::Element makeRpcError(RpcErrorCode code, std::string const& message);

// True for an object with an "error" member, whatever that member holds.
bool hasRpcError(Json::Element const& value);

// "error" directly followed by "error_message", a missing member giving the empty text.
// Throws Json::error when either member is an array or an object.
std::string rpcErrorText(Json::Element const& value);

} // namespace ondine
