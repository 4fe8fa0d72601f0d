/*
 * Splits a URL with one case-insensitive regular expression, then normalizes the pieces: the
 * scheme is lowered in the classic locale, and a literal IP host is rewritten as its address text.
 */
#include "foundation/Url.h"

#include "foundation/IpEndpoint.h"
#include "foundation/LexicalCast.h"

#include <boost/algorithm/string/case_conv.hpp>
#include <boost/regex.hpp>

#include <locale>

namespace ondine {

namespace {

boost::regex const& urlPattern()
{
    // The user, password and host groups are lazy and cannot cross a slash, so the path starts at
    // the first '/' after the host.
    static boost::regex const pattern(
        R"((?i)\`\s*([[:alpha:]][-+.[:alpha:][:digit:]]*)://(?:([^/]*?)(?::([^/]*?))?@)?([^/]*?)(?::([[:digit:]]+))?(/.*)?\s*?\')");
    return pattern;
}

} // namespace

bool splitUrl(UrlParts& out, std::string const& url)
{
    boost::smatch match;
    try {
        if (!boost::regex_match(url, match, urlPattern()))
            return false;
    } catch (std::exception const&) {
        // A text too complex for the matcher is no URL either.
        return false;
    }

    // Filled aside and moved in last, so out stays untouched on every false return.
    UrlParts parts;
    parts.scheme = boost::algorithm::to_lower_copy(match.str(1), std::locale::classic());
    parts.user = match.str(2);
    parts.password = match.str(3);
    std::string const host = match.str(4);
    auto const literal = gorm::IpEndpoint::tryParse(host);
    parts.host = literal ? literal->address().to_string() : host;
    // An empty group means no port was written, so port stays unset rather than 0.
    if (match[5].length() > 0)
        parts.port = gorm::lexicalConvertOr(match.str(5), 0);
    parts.path = match.str(6);
    out = std::move(parts);
    return true;
}

} // namespace ondine
