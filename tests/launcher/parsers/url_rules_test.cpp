/*
 * Checks which hosts count as this PC, which address may be queried for updates and where an
 * installer may be downloaded from. An empty problem text means the address is accepted; otherwise
 * the text is a sentence that ends with the address. The split parts are passed in by hand, so the
 * rules are tested without splitting an address or using the network.
 */
#include "url_rules.h"

#include <gtest/gtest.h>

#include <optional>

TEST(UrlRules, LoopbackHosts) {
  for (const char* host : {"localhost", "LocalHost", "127.0.0.1", "127.255.10.2", "::1", "[::1]"})
    EXPECT_TRUE(isLoopbackHost(host)) << host;
  for (const char* host : {"", "example.org", "127.0.0.1.example.org", "128.0.0.1", "127.1", "0177.0.0.1",
                           "127.0.0.256", "127.0.0.01", "0x7f.0.0.1", "localhost.", "[::2]", "10.0.0.1"})
    EXPECT_FALSE(isLoopbackHost(host)) << host;
}

TEST(UrlRules, AReplacedQueryAddressUsesHttpsUnlessItIsOnThisPc) {
  EXPECT_EQ(queryAddressProblem("https://example.org/r", {true, "example.org"}), "");
  // The host in the parts carries no port, so 8080 does not disturb the loopback test.
  EXPECT_EQ(queryAddressProblem("http://127.0.0.1:8080/r", {false, "127.0.0.1"}), "");
  EXPECT_EQ(queryAddressProblem("http://example.org/r", {false, "example.org"}),
            "the update address must use https (plain http only on this PC): http://example.org/r");
}

TEST(UrlRules, TheInstallerComesFromThePrefixOverHttps) {
  // With prefixRule set the whole prefix must match, so the right host with another path is
  // refused. Without it https or a loopback host is enough. An address that cannot be split is
  // refused either way.
  const std::string prefix = "https://example.org/kit/releases/download/";
  struct Case {
    const char* what;
    std::string url;
    std::optional<UrlParts> parts;  // empty: the address cannot be split
    bool prefixRule;
    std::string problem;
  } cases[] = {
      {"inside the prefix", prefix + "v1/Setup.exe", UrlParts{true, "example.org"}, true, ""},
      {"another site", "https://mirror.example.net/Setup.exe", UrlParts{true, "mirror.example.net"}, true,
       "the release points to another site: https://mirror.example.net/Setup.exe"},
      {"the prefix's host, another path", "https://example.org/other/Setup.exe", UrlParts{true, "example.org"}, true,
       "the release points to another site: https://example.org/other/Setup.exe"},
      {"local query: any https site", "https://mirror.example.net/Setup.exe", UrlParts{true, "mirror.example.net"},
       false, ""},
      {"local query: local http", "http://127.0.0.1:9/Setup.exe", UrlParts{false, "127.0.0.1"}, false, ""},
      {"local query: plain http elsewhere", "http://mirror.example.net/Setup.exe",
       UrlParts{false, "mirror.example.net"}, false,
       "the release's installer is not offered over https: http://mirror.example.net/Setup.exe"},
      {"cannot be split", "ftp://mirror.example.net/Setup.exe", std::nullopt, true,
       "the release points to another site: ftp://mirror.example.net/Setup.exe"},
      {"local query: cannot be split", "https://[::1/Setup.exe", std::nullopt, false,
       "the release points to another site: https://[::1/Setup.exe"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(installerAddressProblem(c.url, c.parts, c.prefixRule, prefix), c.problem) << c.what;
}
