// Who sent a request: the peer of its connection, or, when that peer is a proxy the hall trusts
// (--trusted-proxy), the address the proxy says it came from in X-Forwarded-For.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ravonik::hall {

// An IPv4 or IPv6 address in the one text inet_ntop gives it (an IPv4 address mapped into IPv6
// as IPv4), or nothing when `text` is not an address.
std::optional<std::string> CanonicalAddress(const std::string& text);

// The client's address. Each proxy appends the address it was reached from to X-Forwarded-For,
// so only its right end is written by proxies the hall trusts: the entries are read from the
// right, trusted proxies passed over, and the first other address is the client. A peer that is
// not trusted, a header missing, or an entry that is not an address (nothing left of it can be
// believed) gives the peer itself; a chain of trusted proxies alone gives the left-most.
// `peer` and `trusted` are canonical (CanonicalAddress).
std::string ClientAddress(const std::string& peer, const std::string& forwarded_for,
                          const std::vector<std::string>& trusted);

}  // namespace ravonik::hall
