/*
 * Lists every transaction result once, in the X-macro KOX_RESULT_CODES. Both the ResultCode
 * enumeration here and the lookup table in the source file are expanded from that list, so a code,
 * its token and its message stay together. Adding a result means adding one row with an unused
 * code in the band of its class. The functions below look a code up in that table or map a token
 * back to its code, and none of them changes the table once it is built.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace ondine {

// Every transaction result of the protocol: X(token, code, message). The first three letters
// of a token name its class, and each class keeps to its own band of codes.
#define KOX_RESULT_CODES(X) \
    X(tecCLAIM, 100, "Fee claimed. Sequence used. No action.") \
    X(tecPATH_PARTIAL, 101, "Path could not send full amount.") \
    X(tecUNFUNDED_ADD, 102, "Insufficient KOX balance for WalletAdd.") \
    X(tecUNFUNDED_OFFER, 103, "Insufficient balance to fund created offer.") \
    X(tecUNFUNDED_PAYMENT, 104, "Insufficient KOX balance to send.") \
    X(tecFAILED_PROCESSING, 105, "Failed to correctly process transaction.") \
    X(tecDIR_FULL, 121, "Can not add entry to full directory.") \
    X(tecINSUF_RESERVE_LINE, 122, "Insufficient reserve to add trust line.") \
    X(tecINSUF_RESERVE_OFFER, 123, "Insufficient reserve to create offer.") \
    X(tecNO_DST, 124, "Destination does not exist. Send KOX to create it.") \
    X(tecNO_DST_INSUF_QIV, 125, "Destination does not exist. Too little KOX sent to create it.") \
    X(tecNO_LINE_INSUF_RESERVE, 126, "No such line. Too little reserve to create it.") \
    X(tecNO_LINE_REDUNDANT, 127, "Can't set non-existent line to default.") \
    X(tecPATH_DRY, 128, "Path could not send partial amount.") \
    X(tecUNFUNDED, 129, "One of _ADD, _OFFER, or _SEND. Deprecated.") \
    X(tecNO_ALTERNATIVE_KEY, 130, "The operation would remove the ability to sign transactions with the account.") \
    X(tecNO_REGULAR_KEY, 131, "Regular key is not set.") \
    X(tecOWNERS, 132, "Non-zero owner count.") \
    X(tecNO_ISSUER, 133, "Issuer account does not exist.") \
    X(tecNO_AUTH, 134, "Not authorized to hold asset.") \
    X(tecNO_LINE, 135, "No such line.") \
    X(tecINSUFF_FEE, 136, "Insufficient balance to pay fee.") \
    X(tecFROZEN, 137, "Asset is frozen.") \
    X(tecNO_TARGET, 138, "Target account does not exist.") \
    X(tecNO_PERMISSION, 139, "No permission to perform requested operation.") \
    X(tecNO_ENTRY, 140, "No matching entry found.") \
    X(tecINSUFFICIENT_RESERVE, 141, "Insufficient reserve to complete requested operation.") \
    X(tecNEED_MASTER_KEY, 142, "The operation requires the use of the Master Key.") \
    X(tecDST_TAG_NEEDED, 143, "A destination tag is required.") \
    X(tecINTERNAL, 144, "An internal error has occurred during processing.") \
    X(tecOVERSIZE, 145, "Object exceeded serialization limits.") \
    X(tecCRYPTOCONDITION_ERROR, 146, "Malformed, invalid, or mismatched conditional or fulfillment.") \
    X(tecINVARIANT_FAILED, 147, "One or more invariants for the transaction were not satisfied.") \
    X(tecEXPIRED, 148, "Expiration time is passed.") \
    X(tecDUPLICATE, 149, "Ledger object already exists.") \
    X(tecKILLED, 150, "FillOrKill offer killed.") \
    X(tefFAILURE, -199, "Failed to apply.") \
    X(tefALREADY, -198, "The exact transaction was already in this ledger.") \
    X(tefBAD_ADD_AUTH, -197, "Not authorized to add account.") \
    X(tefBAD_AUTH, -196, "Transaction's public key is not authorized.") \
    X(tefBAD_LEDGER, -195, "Ledger in unexpected state.") \
    X(tefCREATED, -194, "Can't add an already created account.") \
    X(tefEXCEPTION, -193, "Unexpected program state.") \
    X(tefINTERNAL, -192, "Internal error.") \
    X(tefNO_AUTH_REQUIRED, -191, "Auth is not required.") \
    X(tefPAST_SEQ, -190, "This sequence number has already passed.") \
    X(tefWRONG_PRIOR, -189, "This previous transaction does not match.") \
    X(tefMASTER_DISABLED, -188, "Master key is disabled.") \
    X(tefMAX_LEDGER, -187, "Ledger sequence too high.") \
    X(tefBAD_SIGNATURE, -186, "A signature is provided for a non-signer.") \
    X(tefBAD_QUORUM, -185, "Signatures provided do not meet the quorum.") \
    X(tefNOT_MULTI_SIGNING, -184, "Account has no appropriate list of multi-signers.") \
    X(tefBAD_AUTH_MASTER, -183, "Auth for unclaimed account needs correct master key.") \
    X(tefINVARIANT_FAILED, -182, "Fee claim violated invariants for the transaction.") \
    X(telLOCAL_ERROR, -399, "Local failure.") \
    X(telBAD_DOMAIN, -398, "Domain too long.") \
    X(telBAD_PATH_COUNT, -397, "Malformed: Too many paths.") \
    X(telBAD_PUBLIC_KEY, -396, "Public key too long.") \
    X(telFAILED_PROCESSING, -395, "Failed to correctly process transaction.") \
    X(telINSUF_FEE_P, -394, "Fee insufficient.") \
    X(telNO_DST_PARTIAL, -393, "Partial payment to create account not allowed.") \
    X(telCAN_NOT_QUEUE, -392, "Can not queue at this time.") \
    X(telCAN_NOT_QUEUE_BALANCE, -391, "Can not queue at this time: insufficient balance to pay all queued fees.") \
    X(telCAN_NOT_QUEUE_BLOCKS, -390, "Can not queue at this time: would block later queued transaction(s).") \
    X(telCAN_NOT_QUEUE_BLOCKED, -389, "Can not queue at this time: blocking transaction in queue.") \
    X(telCAN_NOT_QUEUE_FEE, -388, "Can not queue at this time: fee insufficient to replace queued transaction.") \
    X(telCAN_NOT_QUEUE_FULL, -387, "Can not queue at this time: queue is full.") \
    X(temMALFORMED, -299, "Malformed transaction.") \
    X(temBAD_AMOUNT, -298, "Can only send positive amounts.") \
    X(temBAD_CURRENCY, -297, "Malformed: Bad currency.") \
    X(temBAD_EXPIRATION, -296, "Malformed: Bad expiration.") \
    X(temBAD_FEE, -295, "Invalid fee, negative or not KOX.") \
    X(temBAD_ISSUER, -294, "Malformed: Bad issuer.") \
    X(temBAD_LIMIT, -293, "Limits must be non-negative.") \
    X(temBAD_OFFER, -292, "Malformed: Bad offer.") \
    X(temBAD_PATH, -291, "Malformed: Bad path.") \
    X(temBAD_PATH_LOOP, -290, "Malformed: Loop in path.") \
    X(temBAD_SEND_QIV_LIMIT, -289, "Malformed: Limit quality is not allowed for KOX to KOX.") \
    X(temBAD_SEND_QIV_MAX, -288, "Malformed: Send max is not allowed for KOX to KOX.") \
    X(temBAD_SEND_QIV_NO_DIRECT, -287, "Malformed: No Ondine direct is not allowed for KOX to KOX.") \
    X(temBAD_SEND_QIV_PARTIAL, -286, "Malformed: Partial payment is not allowed for KOX to KOX.") \
    X(temBAD_SEND_QIV_PATHS, -285, "Malformed: Paths are not allowed for KOX to KOX.") \
    X(temBAD_SEQUENCE, -284, "Malformed: Sequence is not in the past.") \
    X(temBAD_SIGNATURE, -283, "Malformed: Bad signature.") \
    X(temBAD_SRC_ACCOUNT, -282, "Malformed: Bad source account.") \
    X(temBAD_TRANSFER_RATE, -281, "Malformed: Transfer rate must be >= 1.0 and <= 2.0") \
    X(temDST_IS_SRC, -280, "Destination may not be source.") \
    X(temDST_NEEDED, -279, "Destination not specified.") \
    X(temINVALID, -278, "The transaction is ill-formed.") \
    X(temINVALID_FLAG, -277, "The transaction has an invalid flag.") \
    X(temREDUNDANT, -276, "Sends same currency to self.") \
    X(temONDINE_EMPTY, -275, "PathSet with no paths.") \
    X(temDISABLED, -274, "The transaction requires logic that is currently disabled.") \
    X(temBAD_SIGNER, -273, "Malformed: No signer may duplicate account or other signers.") \
    X(temBAD_QUORUM, -272, "Malformed: Quorum is unreachable.") \
    X(temBAD_WEIGHT, -271, "Malformed: Weight must be a positive value.") \
    X(temBAD_TICK_SIZE, -270, "Malformed: Tick size out of range.") \
    X(temINVALID_ACCOUNT_ID, -269, "Malformed: A field contains an invalid account ID.") \
    X(temCANNOT_PREAUTH_SELF, -268, "Malformed: An account may not preauthorize itself.") \
    X(temUNCERTAIN, -267, "In process of determining result. Never returned.") \
    X(temUNKNOWN, -266, "The transaction requires logic that is not implemented yet.") \
    X(terRETRY, -99, "Retry transaction.") \
    X(terFUNDS_SPENT, -98, "Can't set password, password set funds already spent.") \
    X(terINSUF_FEE_B, -97, "Account balance can't pay fee.") \
    X(terNO_ACCOUNT, -96, "The source account does not exist.") \
    X(terNO_AUTH, -95, "Not authorized to hold IOUs.") \
    X(terNO_LINE, -94, "No such line.") \
    X(terOWNERS, -93, "Non-zero owner count.") \
    X(terPRE_SEQ, -92, "Missing/inapplicable prior transaction.") \
    X(terLAST, -91, "Process last.") \
    X(terNO_ONDINE, -90, "Path does not permit ondining.") \
    X(terQUEUED, -89, "Held until escalated fee drops.") \
    X(tesSUCCESS, 0, "The transaction was applied. Only final in a validated ledger.")

// The codes fall into bands by class: tes is 0; tec runs from 100 to 150 with nothing between 106
// and 120; ter from -99 to -89; tef from -199 to -182; tem from -299 to -266; and tel from -399 to
// -387. Within each band the codes rise by one in the order listed, apart from that gap. For
// example, -185 lies in -199 to -182 and is tefBAD_QUORUM.
enum ResultCode : std::int32_t {
// Each row becomes token = code, so the enumerator names are the tokens exactly as listed and the
// message goes unused here. A row reusing a code would still compile as a second enumerator with
// the same value, while the table would keep only the first of the two.
#define KOX_RESULT_ENUMERATOR(token, code, message) token = code,
    // The expansion leaves a comma after the last enumerator, which an enumeration allows. The
    // enum is unscoped with a fixed std::int32_t base, so a ResultCode converts implicitly to the
    // int32_t key of ResultTable, and any int32_t can be cast to a ResultCode even when no row
    // carries it.
    KOX_RESULT_CODES(KOX_RESULT_ENUMERATOR)
#undef KOX_RESULT_ENUMERATOR
};

using ResultTable = std::unordered_map<std::int32_t, std::pair<char const*, char const*>>;

// Code -> {token, message}; built on first use, read-only afterwards.
ResultTable const& resultTable();

// Assigns token and message of a known code; leaves both untouched otherwise.
bool resultInfo(ResultCode code, std::string& token, std::string& text);

// "-" for a code that is not in the table.
std::string resultToken(ResultCode code);
// Like resultToken, but for the message. For tesSUCCESS it returns "The transaction was applied.
// Only final in a validated ledger.", and for a code outside the list, such as ResultCode cast
// from 1, it returns "-" as well. Only resultInfo tells an unknown code apart from a known one.
std::string resultText(ResultCode code);

// Exact, case-sensitive match of the whole token.
std::optional<ResultCode> resultFromToken(std::string const& token);

} // namespace ondine
