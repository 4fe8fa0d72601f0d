/*
 * Builds lookup tables over the result list. A map from code to token and message is filled once
 * from a constant array that the X-macro expands into, and a reverse map from token to code is
 * built from that map on first use. An unknown code gives false or "-", and an unknown token gives
 * none.
 */
#include "protocol/ResultCodes.h"

#include <iterator>

namespace ondine {

namespace {

struct ResultRow {
    std::int32_t code;
    char const* token;
    char const* message;
};

// #token turns each enumerator name into its string, so the text always matches the enum.
#define KOX_RESULT_ROW(token, code, message) {code, #token, message},
constexpr ResultRow resultRows[] = {KOX_RESULT_CODES(KOX_RESULT_ROW)};
#undef KOX_RESULT_ROW

} // namespace

ResultTable const& resultTable()
{
    static ResultTable const table = [] {
        ResultTable built;
        built.reserve(std::size(resultRows));
        for (auto const& row : resultRows)
            built.emplace(row.code, std::make_pair(row.token, row.message));
        return built;
    }();
    return table;
}

namespace {

std::pair<char const*, char const*> const* findResult(ResultCode code)
{
    auto const& table = resultTable();
    auto const found = table.find(code);
    return found == table.end() ? nullptr : &found->second;
}

} // namespace

bool resultInfo(ResultCode code, std::string& token, std::string& text)
{
    auto const* found = findResult(code);
    if (found == nullptr)
        return false;
    token = found->first;
    text = found->second;
    return true;
}

std::string resultToken(ResultCode code)
{
    auto const* found = findResult(code);
    return found == nullptr ? "-" : found->first;
}

std::string resultText(ResultCode code)
{
    auto const* found = findResult(code);
    return found == nullptr ? "-" : found->second;
}

std::optional<ResultCode> resultFromToken(std::string const& token)
{
    // Built on the first call from resultTable's own static, which must therefore exist first.
    static std::unordered_map<std::string, ResultCode> const byToken = [] {
        std::unordered_map<std::string, ResultCode> built;
        auto const& table = resultTable();
        built.reserve(table.size());
        for (auto const& [code, texts] : table)
            built.emplace(texts.first, static_cast<ResultCode>(code));
        return built;
    }();
    auto const found = byToken.find(token);
    if (found == byToken.end())
        return std::nullopt;
    return found->second;
}

} // namespace ondine
