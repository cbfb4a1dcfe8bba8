// The check that a webhook URL may be called: only http and https, no user
// information, no local names, no numeric host spellings that resolvers read
// as addresses, the optional host allow-list, and every address the host
// stands for public. The check hands back the addresses it approved, and the
// request connects only to those (see webhook_http.hpp): a name that resolves
// to another address by the time the request is made (DNS rebinding) cannot
// lead it to a private one.
//
// IPv6 addresses that carry an IPv4 address (NAT64 64:ff9b::/96, local-use
// NAT64 64:ff9b:1::/48 by its last 32 bits, 6to4 2002::/16, IPv4-compatible
// ::/96) are judged by the IPv4 rules as well; IPv4-mapped addresses
// (::ffff:0:0/96) are never public, nor are Teredo (2001::/32), discard-only
// (100::/64) and ORCHID (2001:10::/28, 2001:20::/28) addresses, nor the 6to4
// relay anycast range 192.88.99.0/24.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::events {

struct IpAddress {
  bool v6 = false;
  std::array<std::uint8_t, 16> bytes{};  // IPv4 in the first four bytes

  static IpAddress v4_of(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d);
  // Dotted-decimal IPv4 or any IPv6 text form (no brackets, no zone).
  static std::optional<IpAddress> parse_v4(std::string_view text);
  static std::optional<IpAddress> parse_v6(std::string_view text);
  std::string to_string() const;
  bool operator==(const IpAddress&) const = default;
};

bool ipv4_is_public(const IpAddress& address);
bool ipv6_is_public(const IpAddress& address);
bool ip_is_public(const IpAddress& address);

// The allow-list rule: exact entries, and "*.<domain>" entries matching every
// sub-domain of <domain> (not <domain> itself).
bool host_is_allowed(std::string_view host, const std::vector<std::string>& allowed_hosts);

// How names are resolved and which addresses may be reached.
struct TargetNetwork {
  // Addresses of `host` (no brackets) for `port`; empty when it does not
  // resolve. Default: the system resolver.
  std::function<std::vector<IpAddress>(const std::string& host, std::uint16_t port)> resolve;
  // Default: ip_is_public.
  std::function<bool(const IpAddress&)> address_allowed;
};

// What a URL that passed the check may be connected to.
struct CheckedTarget {
  std::string host;  // as in the URL; IPv6 literals without brackets
  std::uint16_t port = 0;
  bool literal = false;  // the host is an address, nothing to resolve
  std::vector<IpAddress> addresses;  // every address approved, duplicates dropped
};

// Nothing when the URL must not be called. May block while a name resolves.
std::optional<CheckedTarget> check_webhook_target(std::string_view url, const std::vector<std::string>& allowed_hosts,
                                                  const TargetNetwork& network = {});
inline bool webhook_url_is_safe(std::string_view url, const std::vector<std::string>& allowed_hosts,
                                const TargetNetwork& network = {}) {
  return check_webhook_target(url, allowed_hosts, network).has_value();
}

// The system resolver (getaddrinfo, stream sockets).
std::vector<IpAddress> resolve_with_system(const std::string& host, std::uint16_t port);

}  // namespace kestrune::events
