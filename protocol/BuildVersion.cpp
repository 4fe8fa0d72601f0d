/*
 * Supplies the server's version strings and the peer protocol version. Each getter builds its
 * value once in a function-local static, so the version literal is checked on first use rather
 * than at start-up. fullVersionText goes through versionText, so it gets the same check.
 */
#include "protocol/BuildVersion.h"

#include "foundation/Exceptions.h"
#include "foundation/SemVer.h"

namespace ondine {

namespace {
char const versionLiteral[] = "1.2.0-b9";
}

namespace detail {

std::string checkedVersionText(std::string const& literal)
{
    gorm::SemVer version;
    // The round trip also rejects text that parses but prints differently, so only the canonical
    // form is accepted.
    if (!version.fromText(literal) || version.toText() != literal)
        fatalLogicError(literal + ": Bad server version string");
    return literal;
}

} // namespace detail

std::string const& versionText()
{
    static std::string const text = detail::checkedVersionText(versionLiteral);
    return text;
}

std::string const& fullVersionText()
{
    static std::string const text = "vizu-" + versionText();
    return text;
}

ProtoVersion makeProtoVersion(std::uint32_t packed)
{
    return {static_cast<std::uint16_t>(packed >> 16), static_cast<std::uint16_t>(packed & 0xFFFF)};
}

std::uint32_t packProtoVersion(ProtoVersion v)
{
    // Example: {1, 2} packs to 0x00010002, and makeProtoVersion splits that back into {1, 2}.
    return static_cast<std::uint32_t>(v.major) << 16 | v.minor;
}

std::string protoVersionText(ProtoVersion v)
{
    return std::to_string(v.major) + "." + std::to_string(v.minor);
}

ProtoVersion const& currentProtoVersion()
{
    static ProtoVersion const version{1, 2};
    return version;
}

ProtoVersion const& minimumProtoVersion()
{
    static ProtoVersion const version{1, 2};
    return version;
}

} // namespace ondine
