#include "foundation/Logs.h"

#include <date/date.h>

#include <algorithm>
#include <chrono>
#include <locale>
#include <string_view>

namespace ondine {

namespace {

constexpr std::size_t longestLine = 12288;
constexpr std::string_view cutMark = "...";

// JSON members whose values must never reach a log, each with its quotes.
constexpr std::string_view secretMembers[] = {
    "\"seed\"",       "\"seed_hex\"",   "\"secret\"",         "\"master_key\"",     "\"master_seed\"",
    "\"master_seed_hex\"", "\"passphrase\"", "\"secret_key_hex\"", "\"secret_key_wif\"",
};

char const* severityTag(gorm::LogLevel level)
{
    switch (level) {
    case gorm::trace:
        return "TRC ";
    case gorm::debug:
        return "DBG ";
    case gorm::info:
        return "NFO ";
    case gorm::warning:
        return "WRN ";
    case gorm::error:
        return "ERR ";
    default:
        return "FTL ";
    }
}

// The first unescaped double quote at or after `from`, or npos.
std::size_t closingQuote(std::string const& line, std::size_t from)
{
    for (std::size_t at = line.find_first_of("\"\\", from); at != std::string::npos;
         at = line.find_first_of("\"\\", at + 2)) {
        if (line[at] == '"')
            return at;
        if (at + 1 >= line.size())
            break;
    }
    return std::string::npos;
}

// Every occurrence of a member's value: the text between the first quote after the name and
// its closing quote, or to the end of the line when the value is not closed.
void maskSecretValues(std::string& line)
{
    for (std::string_view const member : secretMembers) {
        std::size_t at = line.find(member.data(), 0, member.size());
        while (at != std::string::npos) {
            std::size_t const open = line.find('"', at + member.size());
            if (open == std::string::npos)
                break;
            std::size_t const close = closingQuote(line, open + 1);
            std::size_t const end = close == std::string::npos ? line.size() : close;
            std::fill(line.begin() + static_cast<std::ptrdiff_t>(open + 1), line.begin() + static_cast<std::ptrdiff_t>(end), '*');
            if (close == std::string::npos)
                break;
            at = line.find(member.data(), close + 1, member.size());
        }
    }
}

} // namespace

void Logs::formatLine(std::string& output, std::string const& message, gorm::LogLevel level,
                      std::string const& partition)
{
    output.clear();
    output.reserve(message.size() + partition.size() + 100);
    // The classic locale keeps month names English and digits ungrouped whatever the user's.
    output += date::format(std::locale::classic(), "%Y-%b-%d %T", std::chrono::system_clock::now());
    output += ' ';
    if (!partition.empty()) {
        output += partition;
        output += ':';
    }
    output += severityTag(level);
    output += message;
    if (output.size() > longestLine) {
        output.resize(longestLine - cutMark.size());
        output += cutMark;
    }
    maskSecretValues(output);
}

} // namespace ondine
