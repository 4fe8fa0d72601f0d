#include "foundation/Url.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

struct Expected {
    std::string scheme, user, password, host;
    std::optional<std::uint16_t> port;
    std::string path;
};

void expectParts(ondine::UrlParts const& parts, Expected const& e, std::string const& url)
{
    EXPECT_EQ(parts.scheme, e.scheme) << url;
    EXPECT_EQ(parts.user, e.user) << url;
    EXPECT_EQ(parts.password, e.password) << url;
    EXPECT_EQ(parts.host, e.host) << url;
    EXPECT_EQ(parts.port, e.port) << url;
    EXPECT_EQ(parts.path, e.path) << url;
}

} // namespace

TEST(SplitUrl, splitsEachPart)
{
    auto const none = std::nullopt;
    std::vector<std::pair<std::string, Expected>> const cases = {
        {"HTTPS://alice:s3cret@example.com:8443/a/b", {"https", "alice", "s3cret", "example.com", 8443, "/a/b"}},
        {"wss://ledger.example.org", {"wss", "", "", "ledger.example.org", none, ""}},
        {"wss://ledger.example.org/", {"wss", "", "", "ledger.example.org", none, "/"}},
        {"ws://bob@host:80", {"ws", "bob", "", "host", 80, ""}},
        {"http://[::1]:8443/x", {"http", "", "", "::1", 8443, "/x"}},
        {"http://[2001:DB8::1]/", {"http", "", "", "2001:db8::1", none, "/"}},
        {"http://127.0.0.1:51234", {"http", "", "", "127.0.0.1", 51234, ""}},
        {"http://host:99999/p", {"http", "", "", "host", 0, "/p"}},
        {"http://host:65535", {"http", "", "", "host", 65535, ""}},
        {"http://host:0", {"http", "", "", "host", 0, ""}},
        {"  git+ssh://host/repo?q=1#f ", {"git+ssh", "", "", "host", none, "/repo?q=1#f "}},
        {"a.b-c://h", {"a.b-c", "", "", "h", none, ""}},
        {"file:///etc/hosts", {"file", "", "", "", none, "/etc/hosts"}},
    };
    for (auto const& [url, expected] : cases) {
        ondine::UrlParts parts;
        ASSERT_TRUE(ondine::splitUrl(parts, url)) << url;
        expectParts(parts, expected, url);
    }
}

TEST(SplitUrl, refusesTextsThatAreNoUrlAndLeavesTheOutputAlone)
{
    std::vector<std::string> const refused = {
        "", "example.com", "http:/host", "http:host", "1http://host", "+http://host", "://host", "http ://host",
        "mailto:alice@example.com",
    };
    for (auto const& url : refused) {
        ondine::UrlParts parts;
        parts.host = "kept";
        parts.port = 7;
        EXPECT_FALSE(ondine::splitUrl(parts, url)) << url;
        EXPECT_EQ(parts.host, "kept") << url;
        EXPECT_EQ(parts.port, std::optional<std::uint16_t>(7)) << url;
    }
}
