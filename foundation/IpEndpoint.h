#pragma once

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/basic_endpoint.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <istream>
#include <optional>
#include <string>

namespace gorm {

// An IP address, version 4 or 6, with a port; port 0 means the text form shows none.
class IpEndpoint {
public:
    IpEndpoint() = default;
    explicit IpEndpoint(boost::asio::ip::address const& address, std::uint16_t port = 0)
        : address_(address), port_(port)
    {
    }

    boost::asio::ip::address const& address() const { return address_; }
    std::uint16_t port() const { return port_; }
    IpEndpoint withPort(std::uint16_t port) const { return IpEndpoint(address_, port); }

    // Surrounding white space is allowed; anything left after the endpoint is not.
    static std::optional<IpEndpoint> tryParse(std::string const& text);
    // The default endpoint, 0.0.0.0 without a port, when the text is not an endpoint.
    static IpEndpoint parseOrUnspecified(std::string const& text);

    // "a.b.c.d", "a.b.c.d:port", "v6" or "[v6]:port".
    std::string toText() const;

    friend bool operator==(IpEndpoint const& a, IpEndpoint const& b);
    // IPv4 before IPv6, then by address, then by port.
    friend bool operator<(IpEndpoint const& a, IpEndpoint const& b);

private:
    boost::asio::ip::address address_;
    std::uint16_t port_ = 0;
};

inline bool operator!=(IpEndpoint const& a, IpEndpoint const& b) { return !(a == b); }
inline bool operator>(IpEndpoint const& a, IpEndpoint const& b) { return b < a; }
inline bool operator<=(IpEndpoint const& a, IpEndpoint const& b) { return !(b < a); }
inline bool operator>=(IpEndpoint const& a, IpEndpoint const& b) { return !(a < b); }

// Reads "a.b.c.d[:port]", "[v6][:port]" or the older "address port" form, where a space
// separates the port; an unbracketed IPv6 address can take a port only that way. A bad text
// sets the fail state and leaves the endpoint as it was.
std::istream& operator>>(std::istream& in, IpEndpoint& endpoint);

template <typename Protocol = boost::asio::ip::tcp>
boost::asio::ip::basic_endpoint<Protocol> endpointToAsio(IpEndpoint const& endpoint)
{
    return {endpoint.address(), endpoint.port()};
}

template <typename Protocol>
IpEndpoint endpointFromAsio(boost::asio::ip::basic_endpoint<Protocol> const& endpoint)
{
    return IpEndpoint(endpoint.address(), endpoint.port());
}

bool isPrivateAddress(boost::asio::ip::address_v4 const& address);
bool isPrivateAddress(boost::asio::ip::address_v6 const& address);
bool isPrivateAddress(IpEndpoint const& endpoint);

bool isPublicAddress(boost::asio::ip::address_v4 const& address);
bool isPublicAddress(boost::asio::ip::address_v6 const& address);
bool isPublicAddress(IpEndpoint const& endpoint);

// The classful network letter: 'A', 'B', 'C' or 'D' (224.0.0.0 and above).
char addressClassLetter(boost::asio::ip::address_v4 const& address);

} // namespace gorm
