// The webhook target check over a table of URLs, and the address rules.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "engine/events/commerce_event.hpp"
#include "engine/events/webhook_target.hpp"

namespace kestrune::events {
namespace {

// Checks which webhook URLs are accepted, using a scripted resolver in place of real DNS. A test
// gives fake_dns a table from host name to address texts and passes the resulting TargetNetwork to
// the URL check, which calls back into that table when a URL holds a name. URLs with a literal
// address need no entry in it. The last test instead feeds randomly edited text to both the event
// reader and the URL check. When a ports vector is given, lookups write to it through a plain
// pointer, so it must outlive the returned object.
TargetNetwork fake_dns(std::map<std::string, std::vector<std::string>> names,
                       std::vector<std::uint16_t>* ports = nullptr) {
  TargetNetwork n;
  // Both captures are copies, so the callback stays valid after fake_dns returns; for ports only
  // the pointer is copied, which lets the caller see the recorded values.
  n.resolve = [names, ports](const std::string& host, std::uint16_t port) {
    // Recorded before the lookup, so a name missing from the table still leaves its port behind.
    if (ports) ports->push_back(port);
    std::vector<IpAddress> out;
    auto it = names.find(host);
    // An unknown name gives an empty list, the same answer as a name listed with no addresses.
    // UrlTable expects both to be refused.
    if (it == names.end()) return out;
    for (const auto& text : it->second) {
      auto ip = IpAddress::parse_v6(text);
      if (!ip) ip = IpAddress::parse_v4(text);
      out.push_back(*ip);
    }
    return out;
  };
  return n;
}

TEST(WebhookTarget, UrlTable) {
  const TargetNetwork dns = fake_dns({{"public.example", {"93.184.216.34"}},
                                      {"v6.example", {"2606:4700::1111"}},
                                      {"private.example", {"10.0.0.1"}},
                                      {"mixed.example", {"8.8.8.8", "192.168.1.1"}},
                                      {"mapped.example", {"::ffff:8.8.8.8"}},
                                      {"nat64.example", {"64:ff9b::a00:1"}},
                                      {"empty.example", {}}});
  struct Case {
    std::string url;
    bool safe;
  };
  const Case cases[] = {
      {"https://public.example/hook", true},
      {"http://public.example:8080/hook", true},
      {"https://v6.example/", true},
      {"ftp://public.example/", false},
      {"file:///etc/passwd", false},
      {"gopher://public.example/", false},
      {"not a url", false},
      {"https://user@public.example/", false},
      {"https://user:pw@public.example/", false},
      {"https://:pw@public.example/", false},
      {"http://localhost/", false},
      {"http://LOCALHOST./", false},
      {"http://localhost.localdomain/", false},
      {"http://printer.local/", false},
      {"http://a.localhost/", false},
      {"http://127.0.0.1/", false},
      {"http://10.1.2.3/", false},
      {"http://172.16.0.1/", false},
      {"http://172.31.255.255/", false},
      {"http://172.32.0.1/", true},
      {"http://192.168.1.1/", false},
      {"http://169.254.169.254/", false},
      {"http://100.64.0.1/", false},
      {"http://100.128.0.1/", true},
      {"http://0.0.0.0/", false},
      {"http://192.0.0.8/", false},
      {"http://192.0.2.1/", false},
      {"http://198.18.0.1/", false},
      {"http://198.51.100.1/", false},
      {"http://203.0.113.1/", false},
      {"http://224.0.0.1/", false},
      {"http://239.255.255.250/", false},
      {"http://255.255.255.255/", false},
      {"http://8.8.8.8/", true},
      {"http://[::1]/", false},
      {"http://[::]/", false},
      {"http://[fe80::1]/", false},
      {"http://[fc00::1]/", false},
      {"http://[fd12:3456::1]/", false},
      {"http://[fec0::1]/", false},
      {"http://[ff02::1]/", false},
      {"http://[2001:db8::1]/", false},
      {"http://[::ffff:8.8.8.8]/", false},
      {"http://[::ffff:7f00:1]/", false},
      {"http://[64:ff9b::7f00:1]/", false},
      {"http://[64:ff9b::808:808]/", true},
      {"http://[2002:a00:1::1]/", false},
      {"http://[2002:808:808::1]/", true},
      {"http://[::a00:1]/", false},
      {"http://[2606:4700::1111]/", true},
      {"http://2130706433/", false},
      {"http://0x7f000001/", false},
      {"http://127.1/", false},
      {"http://10.0.1/", false},
      {"http://0177.0.0.1/", false},
      {"http://8.08.8.8/", false},
      {"http://private.example/", false},
      {"http://mixed.example/", false},
      {"http://mapped.example/", false},
      {"http://nat64.example/", false},
      {"http://empty.example/", false},
      {"http://unknown.example/", false},
  };
  // The empty allow list puts no limit on host names, so the verdict rests on the URL and its
  // addresses alone. The streamed URL names the failing row.
  for (const Case& c : cases) EXPECT_EQ(webhook_url_is_safe(c.url, {}, dns), c.safe) << c.url;
}

// Special-purpose ranges beyond the private and reserved ones: never public,
// as literal hosts or as resolved addresses; their neighbours are.
TEST(WebhookTarget, SpecialPurposeRanges) {
  struct Case {
    const char* address;
    bool is_public;
  };
  // Ranges are probed at their ends and just past them. The two neighbouring /28 blocks run from
  // 2001:10 to 2001:1f and from 2001:20 to 2001:2f, so 2001:f::1 and 2001:30::1 must stay public.
  // In the 64:ff9b:1::/48 rows the last 32 bits decide: c058:6301 is 192.88.99.1.
  const Case cases[] = {
      {"64:ff9b:1::7f00:1", false},            // local-use NAT64 of 127.0.0.1
      {"64:ff9b:1:ffff:ffff:ffff:c0a8:101", false},  // ... of 192.168.1.1
      {"64:ff9b:1::808:808", true},            // ... of 8.8.8.8
      {"64:ff9b:1::c058:6301", false},         // ... of 192.88.99.1
      {"64:ff9b:2::7f00:1", true},             // outside the /48
      {"2001::1", false},                      // Teredo
      {"2001:0:4136:e378:8000:63bf:3fff:fdd2", false},
      {"2001:0:ffff:ffff:ffff:ffff:ffff:ffff", false},
      {"2001:1::1", true},
      {"100::", false},                        // discard-only
      {"100::ffff:ffff:ffff:ffff", false},
      {"100:0:0:1::", true},
      {"2001:10::1", false},                   // ORCHID
      {"2001:1f:ffff::1", false},
      {"2001:20::1", false},                   // ORCHIDv2
      {"2001:2f:ffff:ffff:ffff:ffff:ffff:ffff", false},
      {"2001:f::1", true},
      {"2001:30::1", true},
      {"2001:4860:4860::8888", true},
      {"192.88.99.1", false},                  // 6to4 relay anycast
      {"192.88.99.255", false},
      {"192.88.98.255", true},
      {"192.88.100.0", true},
      {"2002:c058:6301::1", false},            // 6to4 of 192.88.99.1
  };
  for (const Case& c : cases) {
    // A colon occurs in every IPv6 text and in no dotted IPv4 text, so it is enough to choose the
    // parser.
    const bool v6 = std::string_view(c.address).find(':') != std::string_view::npos;
    auto ip = v6 ? IpAddress::parse_v6(c.address) : IpAddress::parse_v4(c.address);
    ASSERT_TRUE(ip.has_value()) << c.address;
    EXPECT_EQ(ip_is_public(*ip), c.is_public) << c.address;
    // A URL needs brackets around an IPv6 host, since its colons would otherwise clash with the
    // port separator.
    const std::string host = v6 ? "[" + std::string(c.address) + "]" : std::string(c.address);
    EXPECT_EQ(webhook_url_is_safe("https://" + host + "/hook", {}), c.is_public) << c.address;
    // The same address now arrives as a DNS answer. All three routes, the bare rule, the literal
    // host and the resolved name, must give one verdict.
    const TargetNetwork dns = fake_dns({{"hook.example", {c.address}}});
    EXPECT_EQ(webhook_url_is_safe("https://hook.example/hook", {}, dns), c.is_public) << c.address;
  }
}

TEST(WebhookTarget, ExplicitPortIsUsedForResolutionAndAddressesArePinned) {
  std::vector<std::uint16_t> ports;
  // Three answers with one repeated, so two distinct addresses are expected in the target.
  const TargetNetwork dns = fake_dns({{"public.example", {"93.184.216.34", "93.184.216.34", "2606:4700::1"}}}, &ports);
  auto target = check_webhook_target("http://public.example:8443/x", {}, dns);
  ASSERT_TRUE(target.has_value());
  EXPECT_EQ(target->port, 8443);
  EXPECT_EQ(target->host, "public.example");
  EXPECT_EQ(target->addresses.size(), 2u);  // duplicates dropped
  ASSERT_TRUE(check_webhook_target("https://public.example/x", {}, dns).has_value());
  ASSERT_TRUE(check_webhook_target("http://public.example/x", {}, dns).has_value());
  // The port in the URL wins over the scheme's own; without one, https resolves with 443 and http
  // with 80. Exactly three entries also show that each check resolves once.
  EXPECT_EQ(ports, (std::vector<std::uint16_t>{8443, 443, 80}));
}

TEST(WebhookTarget, AllowList) {
  // All three names resolve to the same public address, so only the allow list can make the
  // verdicts differ.
  const TargetNetwork dns = fake_dns({{"api.example.com", {"93.184.216.34"}},
                                      {"example.com", {"93.184.216.34"}},
                                      {"other.org", {"93.184.216.34"}}});
  const std::vector<std::string> allow = {"*.example.com"};
  EXPECT_TRUE(webhook_url_is_safe("https://api.example.com/", allow, dns));
  // The wildcard needs a label in front of the domain, so it does not cover example.com itself.
  EXPECT_FALSE(webhook_url_is_safe("https://example.com/", allow, dns));
  EXPECT_FALSE(webhook_url_is_safe("https://other.org/", allow, dns));
  EXPECT_TRUE(webhook_url_is_safe("https://other.org/", {}, dns));
  // The host is normalised before matching: surrounding spaces, letter case and the trailing dot
  // make no difference.
  EXPECT_TRUE(host_is_allowed(" API.Example.COM. ", {"*.example.com"}));
  EXPECT_TRUE(host_is_allowed("example.com", {"example.com"}));
  // The allow entry is compared as written, so one in capitals does not match the lower-case host.
  EXPECT_FALSE(host_is_allowed("example.com", {"EXAMPLE.com"}));
  // The suffix has to begin at a dot; sharing the last letters is not enough.
  EXPECT_FALSE(host_is_allowed("xexample.com", {"*.example.com"}));
}

// Generated inputs must never crash the event reader or the URL check, and
// whatever the reader accepts must write back to text it reads again.
TEST(EventsFuzz, ReaderAndUrlCheckNeverCrash) {
  // A fixed seed makes the generated texts the same on each run, so a failure can be repeated.
  std::mt19937 rng(20261217);
  // JSON objects, a JSON array and URLs serve as starting points, so a few edits leave text that
  // still resembles what the two parsers read.
  const std::string seeds[] = {
      "{\"type\":\"order_created\",\"order_id\":\"00000000-0000-4000-8000-000000000001\",\"customer_id\":"
      "\"00000000-0000-4000-8000-000000000002\",\"total_amount\":\"59.90\",\"item_count\":2,\"timestamp\":"
      "\"2025-01-02T03:04:05.123456789Z\"}",
      "[\"a2_a_delivery_confirmed\",\"00000000-0000-4000-8000-000000000001\",null,"
      "\"00000000-0000-4000-8000-000000000002\",\"00000000-0000-4000-8000-000000000003\",255,"
      "\"+10000-01-01T00:00:00Z\"]",
      "{\"type\":\"x402_intent_created\",\"asset\":{\"kr_usd\":{}},\"network\":\"base\",\"amount\":1e3}",
      "http://[::ffff:127.0.0.1]:80/a?b#c",
      "https://user:pw@0x7f.1/",
  };
  const std::string alphabet = "{}[]\",:0123456789.eE+-truefalsnul \\/abcxyz_T:Z[]@%#?:";
  const TargetNetwork dns = fake_dns({});
  const auto start = std::chrono::steady_clock::now();
  // Stops at 4000 rounds or ten seconds, whichever comes first, so a slow build still finishes.
  for (int i = 0; i < 4000 && std::chrono::steady_clock::now() - start < std::chrono::seconds(10); ++i) {
    std::string text = seeds[rng() % std::size(seeds)];
    const int edits = 1 + static_cast<int>(rng() % 6);
    // An erase can leave the text empty, and the modulo by its size below would then divide by
    // zero.
    for (int e = 0; e < edits && !text.empty(); ++e) {
      const std::size_t at = rng() % text.size();
      switch (rng() % 4) {
        case 0: text[at] = alphabet[rng() % alphabet.size()]; break;
        case 1: text.insert(at, 1, alphabet[rng() % alphabet.size()]); break;
        // Asks for one to three characters; erase stops at the end of the string, so a position
        // near the end is fine.
        case 2: text.erase(at, 1 + rng() % 3); break;
        // Any byte value may appear here, including NUL and bytes that break UTF-8.
        default: text[at] = static_cast<char>(rng() % 256); break;
      }
    }
    auto event = parse_commerce_event_json(text);
    // Refusing a text is a valid outcome; only accepted ones go through the round trip.
    if (event.ok()) {
      auto again = parse_commerce_event_json(event->to_json());
      ASSERT_TRUE(again.ok()) << text;
      // Compares the two written forms, not the input, whose spacing or layout may differ from
      // what to_json writes.
      EXPECT_EQ(again->to_json(), event->to_json());
    }
    (void)webhook_url_is_safe(text, {"*.example.com"}, dns);
  }
}

}  // namespace
}  // namespace kestrune::events
