// The webhook target check.
#include "engine/events/webhook_target.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

namespace kestrune::events {

namespace {

// Decides whether a webhook URL may be called and, if so, which addresses the connection may use.
// check_webhook_target() goes from cheap tests on the text to the one slow step, the name lookup:
// it parses with libcurl, refuses by scheme, user information and host spelling, applies the
// allow-list, then judges the literal or resolved addresses with ip_is_public() or the caller's
// replacement. A later step cannot undo a refusal, so an allow-list entry does not admit a local
// name. No state is kept between calls.
std::string_view trim_blanks(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Turns "[::1]" into "::1", the form that the address parser and the resolver take.
std::string_view strip_brackets(std::string_view s) {
  while (!s.empty() && s.front() == '[') s.remove_prefix(1);
  while (!s.empty() && s.back() == '[') s.remove_suffix(1);
  while (!s.empty() && s.front() == ']') s.remove_prefix(1);
  while (!s.empty() && s.back() == ']') s.remove_suffix(1);
  return s;
}

bool is_local_name(std::string_view host) {
  // Trailing dots go first, so "localhost." is caught too. The suffixes below carry their own dot:
  // "a.local" matches, "mylocal" does not.
  std::string_view h = trim_blanks(host);
  while (!h.empty() && h.back() == '.') h.remove_suffix(1);
  const std::string lower = ascii_lower(h);
  if (lower.empty()) return false;
  return lower == "localhost" || lower == "localhost.localdomain" || ends_with(lower, ".localhost") ||
         ends_with(lower, ".local");
}

bool is_decimal_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_integer_host(std::string_view host) {
  if (!is_decimal_digits(host)) return false;
  std::uint64_t value = 0;
  for (char c : host) {
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Tested after every digit, so value is at most 0xFFFFFFFF before the next multiplication and
    // cannot overflow 64 bits. "2130706433" stays in range and gives true: it is 127 * 2^24 + 1,
    // another spelling of 127.0.0.1.
    if (value > 0xFFFFFFFFull) return false;
  }
  return true;
}

// Numeric address spellings beyond the plain dotted quad: "0x7f000001",
// "127.1", "10.0.1", "0177.0.0.1", "0x7f.0.0.1".
bool is_other_numeric_notation(std::string_view host) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = host.find('.', start);
    parts.push_back(host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (parts.empty() || parts.size() > 4) return false;
  bool any_hex = false, any_leading_zero = false;
  for (std::string_view p : parts) {
    if (p.empty()) return false;
    if (p.size() > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
      std::string_view digits = p.substr(2);
      if (!std::all_of(digits.begin(), digits.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
        return false;
      any_hex = true;
    } else if (is_decimal_digits(p)) {
      if (p.size() > 1 && p[0] == '0') any_leading_zero = true;
    } else {
      return false;
    }
  }
  if (parts.size() == 1) return any_hex;
  if (parts.size() == 2 || parts.size() == 3) return true;
  return any_hex || any_leading_zero;
}

bool in_v4(const IpAddress& a, std::uint8_t b0, std::uint8_t b1, unsigned prefix) {
  const std::uint32_t value = (std::uint32_t{a.bytes[0]} << 24) | (std::uint32_t{a.bytes[1]} << 16) |
                              (std::uint32_t{a.bytes[2]} << 8) | a.bytes[3];
  const std::uint32_t net = (std::uint32_t{b0} << 24) | (std::uint32_t{b1} << 16);
  // Shifting a 32-bit value by 32 is undefined, hence the separate case for prefix 0. For 172.16
  // with prefix 12 the mask is 0xFFF00000, so 172.31.x.x matches and 172.32.x.x does not.
  const std::uint32_t mask = prefix == 0 ? 0 : ~std::uint32_t{0} << (32 - prefix);
  return (value & mask) == (net & mask);
}

bool v4_in(const IpAddress& a, std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, unsigned prefix) {
  const std::uint32_t value = (std::uint32_t{a.bytes[0]} << 24) | (std::uint32_t{a.bytes[1]} << 16) |
                              (std::uint32_t{a.bytes[2]} << 8) | a.bytes[3];
  const std::uint32_t net = (std::uint32_t{b0} << 24) | (std::uint32_t{b1} << 16) | (std::uint32_t{b2} << 8);
  // There is no case for 0 here, so prefix must be 1 to 32; the callers pass 24.
  const std::uint32_t mask = ~std::uint32_t{0} << (32 - prefix);
  return (value & mask) == (net & mask);
}

bool v6_prefix(const IpAddress& a, std::initializer_list<std::uint8_t> head, unsigned prefix_bits) {
  // Bytes that head leaves out are zero and are compared too: {0x01, 0x00} with 64 bits also
  // requires the next six bytes to be zero. With {0xfe, 0x80} and 10 bits, the leading groups fe80
  // to febf match. head may hold at most 16 bytes.
  std::array<std::uint8_t, 16> net{};
  std::size_t i = 0;
  for (std::uint8_t b : head) net[i++] = b;
  for (unsigned bit = 0; bit < prefix_bits; ++bit) {
    const unsigned byte = bit / 8, shift = 7 - bit % 8;
    if (((a.bytes[byte] >> shift) & 1u) != ((net[byte] >> shift) & 1u)) return false;
  }
  return true;
}

// offset must be at most 12: 12 reads the last 32 bits, 2 the bytes right after the 6to4 prefix.
IpAddress embedded_v4(const IpAddress& a, std::size_t offset) {
  return IpAddress::v4_of(a.bytes[offset], a.bytes[offset + 1], a.bytes[offset + 2], a.bytes[offset + 3]);
}

struct UrlHandle {
  CURLU* h = curl_url();
  ~UrlHandle() { curl_url_cleanup(h); }
};

// Gives nothing both for an absent part and for a failed read. The text is allocated by libcurl,
// so it is copied and then released with curl_free().
std::optional<std::string> url_part(CURLU* h, CURLUPart part, unsigned flags = 0) {
  char* value = nullptr;
  if (curl_url_get(h, part, &value, flags) != CURLUE_OK || value == nullptr) return std::nullopt;
  std::string out(value);
  curl_free(value);
  return out;
}

}  // namespace

IpAddress IpAddress::v4_of(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  // v6 stays false and the other twelve bytes stay zero, which matters because operator== compares
  // all sixteen.
  IpAddress ip;
  ip.bytes[0] = a;
  ip.bytes[1] = b;
  ip.bytes[2] = c;
  ip.bytes[3] = d;
  return ip;
}

std::optional<IpAddress> IpAddress::parse_v4(std::string_view text) {
  if (text.size() > 15) return std::nullopt;
  // inet_pton takes only the dotted quad of four decimal numbers.
  std::string s(text);
  in_addr addr{};
  if (inet_pton(AF_INET, s.c_str(), &addr) != 1) return std::nullopt;
  IpAddress ip;
  std::memcpy(ip.bytes.data(), &addr, 4);
  return ip;
}

std::optional<IpAddress> IpAddress::parse_v6(std::string_view text) {
  // 45 characters is the longest form: six groups of four hex digits, six colons and a dotted quad
  // of 15.
  if (text.size() > 45) return std::nullopt;
  std::string s(text);
  in6_addr addr{};
  if (inet_pton(AF_INET6, s.c_str(), &addr) != 1) return std::nullopt;
  IpAddress ip;
  ip.v6 = true;
  std::memcpy(ip.bytes.data(), &addr, 16);
  return ip;
}

std::string IpAddress::to_string() const {
  char buf[INET6_ADDRSTRLEN] = {};
  inet_ntop(v6 ? AF_INET6 : AF_INET, bytes.data(), buf, sizeof buf);
  return buf;
}

bool ipv4_is_public(const IpAddress& a) {
  // These are the refused ranges; an address in none of them counts as public. 198.18 with prefix
  // 15 also covers 198.19, and 240 with prefix 4 reaches up to 255.255.255.255.
  return !(in_v4(a, 0, 0, 8) || in_v4(a, 10, 0, 8) || in_v4(a, 100, 64, 10) || in_v4(a, 127, 0, 8) ||
           in_v4(a, 169, 254, 16) || in_v4(a, 172, 16, 12) || v4_in(a, 192, 0, 0, 24) || v4_in(a, 192, 0, 2, 24) ||
           in_v4(a, 192, 168, 16) || in_v4(a, 198, 18, 15) || v4_in(a, 198, 51, 100, 24) ||
           v4_in(a, 203, 0, 113, 24) || in_v4(a, 224, 0, 4) || in_v4(a, 240, 0, 4) ||
           v4_in(a, 192, 88, 99, 24));  // 6to4 relay anycast
}

bool ipv6_is_public(const IpAddress& a) {
  // ::/96 holds :: and ::1 and the IPv4-compatible forms.
  if (v6_prefix(a, {}, 96)) {
    if (v6_prefix(a, {}, 127)) return false;  // :: and ::1
    return ipv4_is_public(embedded_v4(a, 12));
  }
  if (v6_prefix(a, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff}, 96)) return false;  // IPv4-mapped
  // A public embedded address does not end the check here; it only lets the address go on to the
  // tests below.
  if (v6_prefix(a, {0x00, 0x64, 0xff, 0x9b}, 96) && !ipv4_is_public(embedded_v4(a, 12))) return false;  // NAT64
  // Local-use NAT64, judged like the well-known prefix by its last 32 bits.
  if (v6_prefix(a, {0x00, 0x64, 0xff, 0x9b, 0x00, 0x01}, 48) && !ipv4_is_public(embedded_v4(a, 12))) return false;
  if (v6_prefix(a, {0x20, 0x02}, 16) && !ipv4_is_public(embedded_v4(a, 2))) return false;  // 6to4
  if (v6_prefix(a, {0x20, 0x01, 0x00, 0x00}, 32)) return false;  // Teredo (a tunnel to any IPv4 host)
  if (v6_prefix(a, {0x01, 0x00}, 64)) return false;              // discard-only
  if (v6_prefix(a, {0x20, 0x01, 0x00, 0x10}, 28)) return false;  // ORCHID
  if (v6_prefix(a, {0x20, 0x01, 0x00, 0x20}, 28)) return false;  // ORCHIDv2
  if (v6_prefix(a, {0x20, 0x01, 0x0d, 0xb8}, 32)) return false;  // documentation
  if (v6_prefix(a, {0xfc}, 7)) return false;                     // unique local
  if (v6_prefix(a, {0xfe, 0x80}, 10)) return false;              // link-local
  if (v6_prefix(a, {0xfe, 0xc0}, 10)) return false;              // site-local
  if (v6_prefix(a, {0xff}, 8)) return false;                     // multicast
  return true;
}

bool ip_is_public(const IpAddress& a) { return a.v6 ? ipv6_is_public(a) : ipv4_is_public(a); }

bool host_is_allowed(std::string_view host, const std::vector<std::string>& allowed_hosts) {
  // Only the host is normalized, so entries must already be lower-case, without outer blanks or a
  // trailing dot, to match.
  std::string_view h = trim_blanks(host);
  std::string normalized;
  if (h.size() >= 2 && h.substr(0, 2) == "*.") {
    normalized = "*.";
    h.remove_prefix(2);
  }
  while (!h.empty() && h.back() == '.') h.remove_suffix(1);
  normalized += ascii_lower(h);
  for (const std::string& entry : allowed_hosts) {
    if (entry.size() > 2 && entry.compare(0, 2, "*.") == 0) {
      std::string_view suffix = std::string_view(entry).substr(2);
      // For "*.example.com" the suffix is "example.com", 11 characters. "a.example.com" has 13,
      // and index 13 - 11 - 1 = 1 holds the dot, so it matches; "badexample.com" has "d" at index
      // 2 and does not. The size test rules out "example.com" itself.
      if (suffix.size() < normalized.size() && ends_with(normalized, suffix) &&
          normalized[normalized.size() - suffix.size() - 1] == '.') {
        return true;
      }
    } else if (entry == normalized) {
      return true;
    }
  }
  return false;
}

std::vector<IpAddress> resolve_with_system(const std::string& host, std::uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Naming one socket type keeps getaddrinfo from listing an address once for each type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  std::vector<IpAddress> out;
  if (getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0) return out;
  for (addrinfo* ai = found; ai != nullptr; ai = ai->ai_next) {
    IpAddress ip;
    if (ai->ai_family == AF_INET) {
      std::memcpy(ip.bytes.data(), &reinterpret_cast<sockaddr_in*>(ai->ai_addr)->sin_addr, 4);
    } else if (ai->ai_family == AF_INET6) {
      ip.v6 = true;
      std::memcpy(ip.bytes.data(), &reinterpret_cast<sockaddr_in6*>(ai->ai_addr)->sin6_addr, 16);
    } else {
      continue;
    }
    out.push_back(ip);
  }
  freeaddrinfo(found);
  return out;
}

std::optional<CheckedTarget> check_webhook_target(std::string_view url, const std::vector<std::string>& allowed_hosts,
                                                  const TargetNetwork& network) {
  const auto allowed = [&](const IpAddress& ip) {
    return network.address_allowed ? network.address_allowed(ip) : ip_is_public(ip);
  };
  // 1. Parse with the parser the request itself uses.
  if (url.find('\0') != std::string_view::npos) return std::nullopt;
  UrlHandle parsed;
  if (parsed.h == nullptr) return std::nullopt;
  // A zero byte was ruled out above because c_str() would end there, and a shorter URL than the
  // caller's would be checked.
  const std::string url_text(url);
  // With flags 0 no scheme is guessed, so a URL without one is refused here.
  if (curl_url_set(parsed.h, CURLUPART_URL, url_text.c_str(), 0) != CURLUE_OK) return std::nullopt;
  // 2. Scheme.
  const auto scheme = url_part(parsed.h, CURLUPART_SCHEME);
  if (!scheme || (*scheme != "http" && *scheme != "https")) return std::nullopt;
  // 3. No user information.
  if (url_part(parsed.h, CURLUPART_PASSWORD)) return std::nullopt;
  if (auto user = url_part(parsed.h, CURLUPART_USER); user && !user->empty()) return std::nullopt;
  // 4. A host.
  const auto host = url_part(parsed.h, CURLUPART_HOST);
  if (!host || host->empty()) return std::nullopt;
  const std::string& h = *host;
  // 5. Local names.
  if (is_local_name(h)) return std::nullopt;
  // 6. IPv4-mapped IPv6 spellings.
  const std::string_view unbracketed = strip_brackets(trim_blanks(h));
  // Works on the text, so it holds even when address_allowed replaces ip_is_public(). Longer
  // spellings such as 0:0:0:0:0:ffff:7f00:1 are left to the address check.
  if (ascii_lower(unbracketed).find("::ffff:") != std::string::npos) return std::nullopt;
  // 7, 8. Numeric spellings other than the dotted quad.
  if (is_integer_host(h) || is_other_numeric_notation(h)) return std::nullopt;
  // 9. Allow-list.
  if (!allowed_hosts.empty() && !host_is_allowed(h, allowed_hosts)) return std::nullopt;

  CheckedTarget target;
  target.host = std::string(unbracketed);
  // The flag supplies the scheme's own port when the URL names none: 80 for http, 443 for https.
  const auto port_text = url_part(parsed.h, CURLUPART_PORT, CURLU_DEFAULT_PORT);
  unsigned long port = port_text ? std::strtoul(port_text->c_str(), nullptr, 10) : 443;
  if (port == 0 || port > 65535) return std::nullopt;
  target.port = static_cast<std::uint16_t>(port);
  // 10. Literal addresses.
  std::optional<IpAddress> literal = IpAddress::parse_v6(unbracketed);
  if (!literal) literal = IpAddress::parse_v4(unbracketed);
  if (literal) {
    if (!allowed(*literal)) return std::nullopt;
    target.literal = true;
    target.addresses.push_back(*literal);
    return target;
  }
  // 11. Names: every address must be allowed.
  std::vector<IpAddress> found =
      network.resolve ? network.resolve(target.host, target.port) : resolve_with_system(target.host, target.port);
  if (found.empty()) return std::nullopt;
  for (const IpAddress& ip : found) {
    // One refused address refuses the whole name, since the connection could go to whichever
    // address is listed.
    if (!allowed(ip)) return std::nullopt;
    if (std::find(target.addresses.begin(), target.addresses.end(), ip) == target.addresses.end()) {
      target.addresses.push_back(ip);
    }
  }
  return target;
}

}  // namespace kestrune::events
