#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gorm {

// A version of the form major.minor.patch[-pre.release][+build.ids], read strictly: no
// surrounding white space, no leading zeros in numbers or pre-release identifiers.
class SemVer {
public:
    SemVer() = default;
    // Throws std::invalid_argument "invalid version string".
    explicit SemVer(std::string const& text);

    // Replaces this version with the one the text names; on failure the fields are unspecified.
    bool fromText(std::string const& text);
    std::string toText() const;

    // Digits only, and within the range of a 32-bit signed number.
    static bool isNumericIdentifier(std::string const& s);

    std::int32_t major = 0;
    std::int32_t minor = 0;
    std::int32_t patch = 0;
    std::vector<std::string> preRelease;
    // Carried and printed, never ordered by.
    std::vector<std::string> build;
};

// -1, 0 or 1 by release precedence; build identifiers are ignored.
int compareSemVer(SemVer const& a, SemVer const& b);

// The steps of the parser; each consumes from the front of text and leaves it as it was on
// failure, except that chopIdentifiers keeps what it consumed before a failing identifier.
namespace detail {
bool chopPrefix(std::string const& prefix, std::string& text);
bool chopNumber(std::int32_t& value, std::int32_t limit, std::string& text);
bool chopIdentifier(std::string& out, bool allowLeadingZero, std::string& text);
bool chopIdentifiers(std::vector<std::string>& list, bool allowLeadingZero, std::string& text);
std::string joinIdentifiers(std::vector<std::string> const& list);
} // namespace detail

} // namespace gorm
