// X-Forwarded-For read from its right end, where the trusted proxies wrote.
#include "client_address.h"

#include <arpa/inet.h>

#include <algorithm>

namespace ravonik::hall {

// Parses the text to its binary form and prints it back, so different spellings of one address
// become the same string. ClientAddress depends on that: it looks addresses up in its list by
// plain string equality.
std::optional<std::string> CanonicalAddress(const std::string& text) {
  char out[INET6_ADDRSTRLEN];
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1 && inet_ntop(AF_INET, &v4, out, sizeof out))
    return std::string(out);
  in6_addr v6{};
  if (inet_pton(AF_INET6, text.c_str(), &v6) != 1) return std::nullopt;
  if (IN6_IS_ADDR_V4MAPPED(&v6)) {
    // The IPv4 address is the last four of the sixteen bytes, already in network order, so they
    // are copied without swapping.
    std::copy(v6.s6_addr + 12, v6.s6_addr + 16, reinterpret_cast<unsigned char*>(&v4));
    if (inet_ntop(AF_INET, &v4, out, sizeof out)) return std::string(out);
    return std::nullopt;
  }
  if (!inet_ntop(AF_INET6, &v6, out, sizeof out)) return std::nullopt;
  return std::string(out);
}

std::string ClientAddress(const std::string& peer, const std::string& forwarded_for,
                          const std::vector<std::string>& trusted) {
  const auto is_trusted = [&](const std::string& a) {
    return std::find(trusted.begin(), trusted.end(), a) != trusted.end();
  };
  if (!is_trusted(peer)) return peer;
  std::vector<std::string> entries;
  // An empty header or a trailing comma still yields an empty entry, which later fails to parse
  // and gives the peer.
  for (std::size_t begin = 0;;) {
    const std::size_t comma = forwarded_for.find(',', begin);
    std::string entry =
        forwarded_for.substr(begin, comma == std::string::npos ? std::string::npos : comma - begin);
    const std::size_t first = entry.find_first_not_of(" \t");
    // A blank entry is caught first, since substr throws when started at npos.
    entries.push_back(
        first == std::string::npos ? "" : entry.substr(first, entry.find_last_not_of(" \t") - first + 1));
    if (comma == std::string::npos) break;
    begin = comma + 1;
  }
  std::string client = peer;
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    const std::optional<std::string> address = CanonicalAddress(*it);
    if (!address) return peer;
    client = *address;
    // With P and Q trusted, peer P and header "A, B, Q" pass over Q and return B; A is never read.
    if (!is_trusted(client)) return client;
  }
  return client;
}

}  // namespace ravonik::hall
