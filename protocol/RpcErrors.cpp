/*
 * Builds a lookup table from the error list macro and turns codes into JSON error objects.
 * rpcErrorInfo owns one table, built on its first call. makeRpcError reads the token and numeric
 * code from a row, and the last two helpers inspect objects of that shape.
 */
#include "protocol/RpcErrors.h"

#include "foundation/Exceptions.h"
#include "protocol/JsonKeys.h"

#include <stdexcept>

namespace ondine {

RpcErrorTable::RpcErrorTable() : unknown_{RpcErrorCode::unknown, "unknown", "An unknown error code."}
{
// Each row of the list becomes an add call, with the enumerator's own name stringized as the
// token. Two rows sharing a number make this constructor throw, which then reaches the first
// caller of rpcErrorInfo.
#define KOX_RPC_ERROR_ADD(token, code, message) add(RpcErrorCode::token, #token, message);
    KOX_RPC_ERRORS(KOX_RPC_ERROR_ADD)
#undef KOX_RPC_ERROR_ADD
}

void RpcErrorTable::add(RpcErrorCode code, std::string const& token, std::string const& message)
{
    if (!rows_.try_emplace(code, RpcErrorInfo{code, token, message}).second)
        throwWithLog<std::invalid_argument>("duplicate error code");
}

RpcErrorInfo const& RpcErrorTable::lookup(RpcErrorCode code) const
{
    auto const found = rows_.find(code);
    // A code absent from the list, such as a cast of an unlisted number, falls back to the unknown
    // row.
    return found == rows_.end() ? unknown_ : found->second;
}

RpcErrorInfo const& rpcErrorInfo(RpcErrorCode code)
{
    // A function-local static, so the language guarantees a single initialisation even when the
    // first calls are concurrent.
    static RpcErrorTable const table;
    return table.lookup(code);
}

Json::Element makeRpcError(RpcErrorCode code)
{
    return makeRpcError(code, rpcErrorInfo(code).message);
}

Json::Element makeRpcError(RpcErrorCode code, std::string const& message)
{
    RpcErrorInfo const& info = rpcErrorInfo(code);
    Json::Element error;
    error[jsonkey::error] = Json::Element(info.token);
    error[jsonkey::error_code] = Json::Element(static_cast<std::int32_t>(info.code));
    error[jsonkey::error_message] = Json::Element(message);
    return error;
}

bool hasRpcError(Json::Element const& value)
{
    return value.holdsObject() && value.hasMember(jsonkey::error.c_str());
}

std::string rpcErrorText(Json::Element const& value)
{
    return value[jsonkey::error.c_str()].toString() + value[jsonkey::error_message.c_str()].toString();
}

} // namespace ondine
