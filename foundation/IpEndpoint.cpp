/*
 * Parses, prints, orders and classifies IP endpoints. operator>> drives parsing. readAddressText
 * collects the address characters and settles whether a port may follow, and addressFromText tries
 * IPv6 and then IPv4. An optional port is then read after the separator. tryParse applies this to
 * whole strings. The classifiers sort addresses into private and public ranges, judging an
 * IPv4-mapped IPv6 address by its IPv4 form.
 */
#include "foundation/IpEndpoint.h"

#include <boost/algorithm/string/trim.hpp>

#include <locale>
#include <sstream>
#include <tuple>

namespace gorm {

namespace {

using boost::asio::ip::address;
using boost::asio::ip::address_v4;
using boost::asio::ip::address_v6;

// The longest accepted address text is one less; IPv4 texts are at most 15 long.
constexpr std::size_t addressTextLimit = 65;
constexpr std::size_t longestV4Text = 15;

bool isAddressCharacter(char c)
{
    // A scope suffix such as "%1" is not among these characters, so text that carries one fails to
    // parse.
    return c == '.' || c == ':' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isWhiteSpace(char c)
{
    // The classic locale keeps the answer independent of the global locale.
    return std::isspace(c, std::locale::classic());
}

// Only what is already buffered counts: the reader never waits for more input.
bool charactersAvailable(std::istream& in)
{
    return in.good() && in.rdbuf()->in_avail() > 0;
}

std::optional<address> addressFromText(std::string const& text)
{
    boost::system::error_code ec;
    // IPv6 is tried first; an IPv4 text fails it and falls through to the IPv4 attempt.
    address_v6 const v6 = boost::asio::ip::make_address_v6(text, ec);
    if (!ec)
        return address(v6);
    address_v4 const v4 = boost::asio::ip::make_address_v4(text, ec);
    if (!ec)
        return address(v4);
    return std::nullopt;
}

std::istream& failed(std::istream& in)
{
    in.setstate(std::ios_base::failbit);
    return in;
}

// Reads the address characters up to white space or the terminator (consumed). The
// terminator is ']' after an opening bracket; otherwise a '.' makes it ':' (IPv4) and a ':'
// makes it a space (an unbracketed IPv6 address cannot take a port after a colon).
bool readAddressText(std::istream& in, std::string& text, bool& bracketed)
{
    char c;
    if (!in.get(c))
        return false;
    bracketed = c == '[';
    char terminator = bracketed ? ']' : '\0';
    bool closed = false;
    // Outside brackets, the character already read is the first of the address, so the loop starts
    // with it in hand instead of reading another.
    bool haveCharacter = !bracketed;
    while (haveCharacter || (charactersAvailable(in) && in.get(c))) {
        haveCharacter = false;
        if (isWhiteSpace(c) || (terminator != '\0' && c == terminator)) {
            closed = c == terminator;
            break;
        }
        if (!isAddressCharacter(c)) {
            in.unget();
            return false;
        }
        text.push_back(c);
        if (text.size() >= addressTextLimit)
            return false;
        if (terminator == '\0')
            terminator = c == '.' ? ':' : c == ':' ? ' ' : '\0';
        // Once the text is taken as IPv4 it may not pass 15 characters, the length of
        // 255.255.255.255.
        if (terminator == ':' && text.size() > longestV4Text)
            return false;
    }
    // An opening bracket without its closing one is no address.
    return !bracketed || closed;
}

} // namespace

std::istream& operator>>(std::istream& in, IpEndpoint& endpoint)
{
    std::string text;
    text.reserve(addressTextLimit);
    bool bracketed = false;
    if (!readAddressText(in, text, bracketed))
        return failed(in);

    // After ']' only white space or ':' may follow; any other character is put back and the read
    // fails.
    if (bracketed && charactersAvailable(in)) {
        char c;
        in.get(c);
        if (!isWhiteSpace(c) && c != ':') {
            in.unget();
            return failed(in);
        }
    }

    std::optional<address> const parsed = addressFromText(text);
    if (!parsed)
        return failed(in);

    // With nothing more buffered there is no port, and the endpoint keeps port 0.
    if (!charactersAvailable(in)) {
        endpoint = IpEndpoint(*parsed);
        return in;
    }
    // Unsigned extraction would take "-1" as 65535.
    in >> std::ws;
    if (in.peek() == '-')
        return failed(in);
    std::uint16_t port = 0;
    // A failed or out-of-range port read sets the fail state and leaves the endpoint unassigned.
    if (in >> port)
        endpoint = IpEndpoint(*parsed, port);
    return in;
}

std::optional<IpEndpoint> IpEndpoint::tryParse(std::string const& text)
{
    std::istringstream in(boost::algorithm::trim_copy(text));
    in.imbue(std::locale::classic());
    IpEndpoint endpoint;
    if (!(in >> endpoint) || in.peek() != std::char_traits<char>::eof())
        return std::nullopt;
    return endpoint;
}

IpEndpoint IpEndpoint::parseOrUnspecified(std::string const& text)
{
    return tryParse(text).value_or(IpEndpoint());
}

std::string IpEndpoint::toText() const
{
    bool const v6 = address_.is_v6();
    std::string text;
    text.reserve(v6 ? (port_ != 0 ? 72 : 64) : (port_ != 0 ? 21 : 15));
    // Port 0 prints the bare address, so an endpoint read without a port prints back the same way.
    if (port_ == 0)
        return text += address_.to_string();
    // An IPv6 address goes in brackets so that the port's colon is not read as part of the
    // address.
    if (v6)
        text += '[';
    text += address_.to_string();
    if (v6)
        text += ']';
    text += ':';
    text += std::to_string(port_);
    return text;
}

bool operator==(IpEndpoint const& a, IpEndpoint const& b)
{
    return a.address_ == b.address_ && a.port_ == b.port_;
}

bool operator<(IpEndpoint const& a, IpEndpoint const& b)
{
    return std::tie(a.address_, a.port_) < std::tie(b.address_, b.port_);
}

bool isPrivateAddress(address_v4 const& address)
{
    std::uint32_t const a = address.to_uint();
    return (a & 0xFF000000u) == 0x0A000000u     // 10.0.0.0/8
           || (a & 0xFFF00000u) == 0xAC100000u  // 172.16.0.0/12
           || (a & 0xFFFF0000u) == 0xC0A80000u  // 192.168.0.0/16
           || (a & 0xFF000000u) == 0x7F000000u; // 127.0.0.0/8
}

bool isPublicAddress(address_v4 const& address)
{
    return !isPrivateAddress(address) && !address.is_multicast();
}

bool isPrivateAddress(address_v6 const& address)
{
    // An IPv4-mapped address, ::ffff:a.b.c.d, is judged by the IPv4 ranges.
    if (address.is_v4_mapped())
        return isPrivateAddress(boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address));
    address_v6::bytes_type const b = address.to_bytes();
    bool const uniqueLocal = (b[0] & 0xFE) == 0xFC;                 // fc00::/7
    bool const linkLocal = b[0] == 0xFE && (b[1] & 0xC0) == 0x80;  // fe80::/10
    return uniqueLocal || linkLocal || address.is_loopback();
}

bool isPublicAddress(address_v6 const& address)
{
    if (address.is_v4_mapped())
        return isPublicAddress(boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address));
    // The unspecified address :: is neither private nor public here.
    return !isPrivateAddress(address) && !address.is_multicast() && !address.is_unspecified();
}

bool isPrivateAddress(IpEndpoint const& endpoint)
{
    address const& a = endpoint.address();
    return a.is_v4() ? isPrivateAddress(a.to_v4()) : isPrivateAddress(a.to_v6());
}

bool isPublicAddress(IpEndpoint const& endpoint)
{
    address const& a = endpoint.address();
    return a.is_v4() ? isPublicAddress(a.to_v4()) : isPublicAddress(a.to_v6());
}

char addressClassLetter(address_v4 const& address)
{
    return "AAAABBCD"[address.to_uint() >> 29];
}

} // namespace gorm
