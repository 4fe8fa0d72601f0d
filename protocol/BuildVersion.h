#pragma once

#include <cstdint>
#include <string>

namespace ondine {

// The library's own version "1.2.0-b9", checked once on first use to be a semantic version
// that prints back as written; a literal that fails the check ends the process.
std::string const& versionText();
// The version under the server program's name: "vizu-" and the version.
std::string const& fullVersionText();

// The version of the peer protocol.
struct ProtoVersion {
    std::uint16_t major;
    std::uint16_t minor;
};

// Major in the upper 16 bits, minor in the lower.
ProtoVersion makeProtoVersion(std::uint32_t packed);
std::uint32_t packProtoVersion(ProtoVersion v);
// "major.minor" in decimal.
std::string protoVersionText(ProtoVersion v);

ProtoVersion const& currentProtoVersion();
ProtoVersion const& minimumProtoVersion();

namespace detail {
// The literal itself when it is a semantic version that prints back byte for byte;
// otherwise the process ends with "<literal>: Bad server version string".
std::string checkedVersionText(std::string const& literal);
} // namespace detail

} // namespace ondine
