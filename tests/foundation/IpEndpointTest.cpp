/*
 * Checks IpEndpoint parsing, writing and stream reading, its ordering, and its conversion to and
 * from Boost.Asio and socket addresses. It also checks the private, public and class-letter tests
 * on addresses. Parse cases are a table of input text and either its expected written form or a
 * refusal. Each accepted endpoint must parse back to itself from its own written text. Ordering is
 * checked over every pair of a sorted list, and raw socket structures are read to check byte
 * order.
 */
#include "foundation/IpEndpoint.h"

#include <gtest/gtest.h>

#include <boost/asio/ip/udp.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Parses text the test expects to be valid. A refusal is recorded as a non-fatal failure, and the
// default endpoint is returned so the test can go on.
gorm::IpEndpoint endpoint(std::string const& text)
{
    auto const parsed = gorm::IpEndpoint::tryParse(text);
    EXPECT_TRUE(parsed) << '"' << text << '"';
    return parsed.value_or(gorm::IpEndpoint());
}

} // namespace

TEST(IpEndpoint, parsesAndWritesBack)
{
    struct Case {
        std::string text;
        std::optional<std::string> written; // nothing: the text is refused
        // The port expected after parsing; 0 when the text gives none.
        std::uint16_t port = 0;
    };
    auto const refused = std::nullopt;
    // Written forms drop a zero port and accept a space or a leading + before the port. IPv6 gets
    // brackets only with a port, and 2001:db8::1:80 stays an address, since an unbracketed IPv6
    // port needs a space. Surrounding whitespace is trimmed. Anything after the port, out-of-range
    // ports, zone suffixes, host names and empty text are refused.
    std::vector<Case> const cases = {
        {"192.168.1.2:80", "192.168.1.2:80", 80},
        {"192.168.1.2", "192.168.1.2"},
        {"1.2.3.4 80", "1.2.3.4:80", 80},
        {"1.2.3.4:65535", "1.2.3.4:65535", 65535},
        {"1.2.3.4:0", "1.2.3.4"},
        {"1.2.3.4:+8", "1.2.3.4:8", 8},
        {"[::1]:80", "[::1]:80", 80},
        {"[::1] 80", "[::1]:80", 80},
        {"[::1]", "::1"},
        {"::1", "::1"},
        {"2001:db8::1 80", "[2001:db8::1]:80", 80},
        {"2001:db8::1:80", "2001:db8::1:80"},
        {"2001:0DB8:0000:0000:0000:0000:0000:0001", "2001:db8::1"},
        {"::ffff:1.2.3.4", "::ffff:1.2.3.4"},
        {" \t1.2.3.4:80 \n", "1.2.3.4:80", 80},
        {"1.2.3.4:80x", refused},
        {"1.2.3.4:80 9", refused},
        {"1.2.3.4:80:90", refused},
        {"1.2.3.4 :80", refused},
        {"1.2.3.4:65536", refused},
        {"1.2.3.4:-1", refused},
        {"1.2.3.4x", refused},
        {"1.2.3", refused},
        {"256.1.1.1", refused},
        {"111.222.133.2444", refused},
        {"[::1", refused},
        {"[::1 ]", refused},
        {"[::1]x", refused},
        {"[1.2.3.4]:80", "1.2.3.4:80", 80},
        {std::string(64, '1'), refused},
        {std::string(65, '0'), refused},
        {"fe80::1%eth0", refused},
        {"localhost", refused},
        {"", refused},
        {"   ", refused},
    };
    for (auto const& c : cases) {
        auto const parsed = gorm::IpEndpoint::tryParse(c.text);
        ASSERT_EQ(parsed.has_value(), c.written.has_value()) << '"' << c.text << '"';
        if (!parsed) {
            // For refused text, parseOrUnspecified falls back to the default endpoint.
            EXPECT_EQ(gorm::IpEndpoint::parseOrUnspecified(c.text), gorm::IpEndpoint());
            continue;
        }
        EXPECT_EQ(parsed->toText(), *c.written) << '"' << c.text << '"';
        EXPECT_EQ(parsed->port(), c.port) << '"' << c.text << '"';
        // Round trip: the written text must parse to an equal endpoint.
        EXPECT_EQ(gorm::IpEndpoint::tryParse(parsed->toText()), parsed) << '"' << c.text << '"';
    }
    // The default endpoint writes as the IPv4 any address, with no port.
    EXPECT_EQ(gorm::IpEndpoint().toText(), "0.0.0.0");
}

TEST(IpEndpoint, streamReadingStopsAfterTheEndpointAndKeepsTheTargetOnFailure)
{
    std::istringstream in("10.0.0.1:51235 rest");
    gorm::IpEndpoint read;
    // Reading stops at the space and leaves the rest in the stream for the next read.
    ASSERT_TRUE(in >> read);
    EXPECT_EQ(read.toText(), "10.0.0.1:51235");
    std::string rest;
    in >> rest;
    EXPECT_EQ(rest, "rest");

    // Bad text fails the stream and must leave the target with its earlier value.
    for (std::string const text : {"10.0.0.1:port", "1.2.3.4:99999", "nonsense", "[::1"}) {
        std::istringstream bad(text);
        gorm::IpEndpoint kept = endpoint("5.6.7.8:9");
        EXPECT_FALSE(bad >> kept) << '"' << text << '"';
        EXPECT_EQ(kept.toText(), "5.6.7.8:9") << '"' << text << '"';
    }
}

TEST(IpEndpoint, ordersIpv4BeforeIpv6ThenByAddressThenByPort)
{
    std::vector<std::string> const ascending = {
        "0.0.0.0",      "1.2.3.4:80", "1.2.3.4:81",  "1.255.255.255", "2.0.0.0",
        "255.255.255.255:65535",      "::",          "::1",           "[::1]:1",
        "2001:db8::1",  "fe80::1",    "ff02::1",
    };
    for (std::size_t i = 0; i < ascending.size(); ++i) {
        for (std::size_t j = 0; j < ascending.size(); ++j) {
            auto const a = endpoint(ascending[i]);
            auto const b = endpoint(ascending[j]);
            EXPECT_EQ(a < b, i < j) << ascending[i] << " < " << ascending[j];
            EXPECT_EQ(a == b, i == j) << ascending[i] << " == " << ascending[j];
            EXPECT_EQ(a >= b, i >= j) << ascending[i] << " >= " << ascending[j];
        }
    }
    // withPort changes only the port.
    EXPECT_EQ(endpoint("1.2.3.4:80").withPort(81), endpoint("1.2.3.4:81"));
}

TEST(IpEndpoint, scopeIdsTellLinkLocalAddressesApart)
{
    // Two endpoints with the same link-local address bytes and port, differing only in scope id.
    auto const bytes = boost::asio::ip::make_address_v6("fe80::1").to_bytes();
    gorm::IpEndpoint const scope1(boost::asio::ip::address_v6(bytes, 1), 80);
    gorm::IpEndpoint const scope2(boost::asio::ip::address_v6(bytes, 2), 80);
    EXPECT_NE(scope1, scope2);
    // The lower scope id orders first, and the scope survives the round trip through Asio.
    EXPECT_LT(scope1, scope2);
    EXPECT_EQ(gorm::endpointFromAsio(gorm::endpointToAsio(scope2)), scope2);
}

TEST(IpEndpoint, convertsToAndFromSocketAddresses)
{
    auto const v4 = gorm::endpointToAsio(endpoint("192.0.2.7:8443"));
    ASSERT_EQ(v4.data()->sa_family, AF_INET);
    sockaddr_in in4;
    std::memcpy(&in4, v4.data(), sizeof in4);
    EXPECT_EQ(in4.sin_port, htons(8443));
    EXPECT_EQ(in4.sin_addr.s_addr, htonl(0xC0000207u));

    // The template argument picks the Asio protocol, here UDP, while the IPv4 conversion uses the
    // default.
    auto const v6 = gorm::endpointToAsio<boost::asio::ip::udp>(endpoint("[2001:db8::2]:53"));
    ASSERT_EQ(v6.data()->sa_family, AF_INET6);
    sockaddr_in6 in6;
    std::memcpy(&in6, v6.data(), sizeof in6);
    EXPECT_EQ(in6.sin6_port, htons(53));
    EXPECT_EQ(in6.sin6_flowinfo, 0u);
    // The first byte of 2001 and the last byte of ::2.
    EXPECT_EQ(in6.sin6_addr.s6_addr[0], 0x20);
    EXPECT_EQ(in6.sin6_addr.s6_addr[15], 0x02);

    EXPECT_EQ(gorm::endpointFromAsio(v4).toText(), "192.0.2.7:8443");
    // Converting back gives the same text, with the IPv6 address in brackets because a port is
    // present.
    EXPECT_EQ(gorm::endpointFromAsio(v6).toText(), "[2001:db8::2]:53");
}

TEST(IpAddressClass, privatePublicAndClassLetter)
{
    struct Case {
        std::string address;
        bool isPrivate;
        bool isPublic;
        // '-' marks IPv6 rows, for which no letter is checked.
        char letter = '-'; // IPv4 only
    };
    std::vector<Case> const cases = {
        {"0.0.0.0", false, true, 'A'},
        {"8.8.8.8", false, true, 'A'},
        {"9.255.255.255", false, true, 'A'},
        {"10.0.0.1", true, false, 'A'},
        {"10.255.255.255", true, false, 'A'},
        {"11.0.0.0", false, true, 'A'},
        {"127.0.0.1", true, false, 'A'},
        {"127.255.255.255", true, false, 'A'},
        {"128.0.0.0", false, true, 'B'},
        {"172.15.255.255", false, true, 'B'},
        {"172.16.0.0", true, false, 'B'},
        {"172.31.255.255", true, false, 'B'},
        {"172.32.0.0", false, true, 'B'},
        {"191.255.255.255", false, true, 'B'},
        {"192.0.0.0", false, true, 'C'},
        {"192.167.255.255", false, true, 'C'},
        {"192.168.1.2", true, false, 'C'},
        {"192.169.0.0", false, true, 'C'},
        {"223.255.255.255", false, true, 'C'},
        {"224.0.0.0", false, false, 'D'},
        {"224.0.0.1", false, false, 'D'},
        {"239.255.255.255", false, false, 'D'},
        {"240.0.0.0", false, true, 'D'},
        {"255.255.255.255", false, true, 'D'},
        {"2001:db8::1", false, true},
        {"2606:4700::1111", false, true},
        {"::1", true, false},
        {"::2", false, true},
        {"::", false, false},
        {"fe80::1", true, false},
        {"febf:ffff::1", true, false},
        {"fec0::1", false, true},
        {"fc00::1", true, false},
        {"fdff:ffff::1", true, false},
        {"fbff::1", false, true},
        {"ff02::1", false, false},
        {"ff0e::1", false, false},
        {"::ffff:10.0.0.1", true, false},
        {"::ffff:127.0.0.1", true, false},
        {"::ffff:8.8.8.8", false, true},
        {"::ffff:224.0.0.1", false, false},
    };
    // In IPv6 the table counts ::1, fe80::/10 and fc00::/7 as private, so fec0::1 and fbff::1 just
    // outside them are public. ::, ff02::1 and ff0e::1 are neither. A ::ffff: mapped address
    // follows the IPv4 address it carries.
    for (auto const& c : cases) {
        auto const address = boost::asio::ip::make_address(c.address);
        // Each address is checked through an endpoint with a port and through the bare address
        // type, and both must give the same answers.
        gorm::IpEndpoint const withPort(address, 443);
        EXPECT_EQ(gorm::isPrivateAddress(withPort), c.isPrivate) << c.address;
        EXPECT_EQ(gorm::isPublicAddress(withPort), c.isPublic) << c.address;
        if (address.is_v4()) {
            EXPECT_EQ(gorm::isPrivateAddress(address.to_v4()), c.isPrivate) << c.address;
            EXPECT_EQ(gorm::isPublicAddress(address.to_v4()), c.isPublic) << c.address;
            EXPECT_EQ(gorm::addressClassLetter(address.to_v4()), c.letter) << c.address;
        } else {
            EXPECT_EQ(gorm::isPrivateAddress(address.to_v6()), c.isPrivate) << c.address;
            EXPECT_EQ(gorm::isPublicAddress(address.to_v6()), c.isPublic) << c.address;
        }
    }
}
