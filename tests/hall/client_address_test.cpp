// The client's address behind trusted proxies: X-Forwarded-For read from its right end.
#include "client_address.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ravonik::hall {
namespace {

TEST(HallClientAddressTest, TheRightMostAddressNotTrustedIsTheClient) {
  const std::vector<std::string> trusted = {"127.0.0.1", "10.0.0.2", "::1"};
  struct Case {
    const char* what;
    std::string peer, forwarded_for, client;
  };
  const Case cases[] = {
      {"a peer not trusted: its header is the client's own writing", "192.0.2.7", "198.51.100.1",
       "192.0.2.7"},
      {"the proxy with no header", "127.0.0.1", "", "127.0.0.1"},
      {"the proxy naming its client", "127.0.0.1", "198.51.100.1", "198.51.100.1"},
      {"a client's own entries left of the proxy's are not believed", "127.0.0.1",
       "203.0.113.9, 198.51.100.1", "198.51.100.1"},
      {"two trusted proxies in a row", "127.0.0.1", "203.0.113.9,198.51.100.1, 10.0.0.2", "198.51.100.1"},
      {"only trusted proxies: the left-most", "127.0.0.1", "10.0.0.2, 127.0.0.1", "10.0.0.2"},
      {"an entry that is not an address: nothing left of it is believed", "127.0.0.1",
       "198.51.100.1, unknown", "127.0.0.1"},
      {"an address with a port is not an address", "127.0.0.1", "198.51.100.1:4000", "127.0.0.1"},
      {"an empty entry at the right end", "127.0.0.1", "198.51.100.1,", "127.0.0.1"},
      {"IPv6 in its canonical form", "::1", "2001:DB8:0:0::1", "2001:db8::1"},
      {"IPv4 mapped into IPv6 is IPv4", "127.0.0.1", "::ffff:198.51.100.1", "198.51.100.1"},
      {"a trusted proxy mapped into IPv6 is passed over", "127.0.0.1", "198.51.100.1, ::ffff:10.0.0.2",
       "198.51.100.1"},
  };
  for (const Case& c : cases) EXPECT_EQ(ClientAddress(c.peer, c.forwarded_for, trusted), c.client) << c.what;
}

TEST(HallClientAddressTest, AddressesHaveOneTextAndNamesNone) {
  // A leading zero is ambiguous: some parsers read 010 as octal 8, others as 10.
  EXPECT_EQ(CanonicalAddress("010.0.0.1"), std::nullopt);
  EXPECT_EQ(CanonicalAddress("localhost"), std::nullopt);
  EXPECT_EQ(CanonicalAddress(""), std::nullopt);
  // The mapped form gives plain IPv4 in either letter case, so one host cannot appear under two
  // texts.
  EXPECT_EQ(CanonicalAddress("::FFFF:127.0.0.1"), "127.0.0.1");
  EXPECT_EQ(CanonicalAddress("0:0:0:0:0:0:0:1"), "::1");
}

}  // namespace
}  // namespace ravonik::hall
