#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ondine {

struct UrlParts {
    std::string scheme; // lower case
    std::string user;
    std::string password;
    std::string host; // a literal IPv6 address without its brackets
    std::optional<std::uint16_t> port; // 0 when the written port does not fit 16 bits
    std::string path; // from the first '/' after the host, may be empty
};

// "scheme://[user[:password]@]host[:port][/path]"; false, with out untouched, for any other text.
bool splitUrl(UrlParts& out, std::string const& url);

} // namespace ondine
