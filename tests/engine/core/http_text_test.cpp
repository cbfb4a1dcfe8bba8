// What an error text may quote of an outside service's answer: credentials
// masked wherever they stand, a bounded prefix never cut inside a
// character, and the mark of a body that was longer.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/http_text.hpp"

namespace kestrune {
namespace {

struct MaskCase {
  const char* text;
  const char* secret;
  const char* masked;
};

class MaskCredentialsTest : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MaskCredentialsTest, MasksTokensKeysAndTheCallersSecret) {
  EXPECT_EQ(mask_credentials(GetParam().text, GetParam().secret), GetParam().masked);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MaskCredentialsTest,
    ::testing::Values(
        MaskCase{"Authorization: Bearer abcDEF123456.x-y_z=", "", "Authorization: Bearer ***"},
        MaskCase{"authorization: bearer  eyJhbGciOiJIUzI1NiJ9.e30.sig\"", "", "authorization: bearer  ***\""},
        MaskCase{"{\"key\":\"sk-proj-0123456789\"}", "", "{\"key\":\"sk-***\"}"},
        // A key glued to what stands before it is a key all the same.
        MaskCase{"api_key=sk-live-0123456789&x=1", "", "api_key=sk-***&x=1"},
        MaskCase{"xsk-live-0123456789 task-0123456789", "", "xsk-*** task-***"},
        MaskCase{"the key my-own-secret-key leaked", "my-own-secret-key", "the key *** leaked"},
        MaskCase{"twice: abcd abcd", "abcd", "twice: *** ***"},
        // Words, not credentials: a short token, "bearer" without a space,
        // a short run after "sk-", a secret too short to tell from text.
        MaskCase{"the bearer of bad news", "", "the bearer of bad news"},
        MaskCase{"bearerToken123456789", "", "bearerToken123456789"},
        MaskCase{"risk-free", "", "risk-free"},
        MaskCase{"a b c", "a", "a b c"}));

TEST(QuotedErrorBodyTest, ShortBodiesAreQuotedWholeAndLongOnesCutWithAMark) {
  EXPECT_EQ(quoted_error_body("plain text", false, 512, ""), "plain text");
  EXPECT_EQ(quoted_error_body(std::string(600, 'a'), false, 512, ""), std::string(512, 'a') + "... [truncated]");
  // A body whose reading was stopped is marked, however short its prefix.
  EXPECT_EQ(quoted_error_body("abc", true, 512, ""), "abc... [truncated]");
  // The cut never splits a character: "é" is two bytes, the bound falls
  // between them.
  EXPECT_EQ(quoted_error_body("ab\xC3\xA9z", false, 3, ""), "ab... [truncated]");
  // Masked before it is cut: a key at the bound is not half quoted.
  EXPECT_EQ(quoted_error_body("xx Bearer 0123456789abcdef tail", false, 14, ""), "xx Bearer *** ... [truncated]");
}

struct UrlCase {
  const char* url;
  const char* quoted;
};

class QuotedUrlTest : public ::testing::TestWithParam<UrlCase> {};

// A refused URL keeps what shows where it points; user information and a
// text in the port's place are masked, a port number is not.
TEST_P(QuotedUrlTest, MasksUserInformationAndATextInThePortsPlace) {
  EXPECT_EQ(quoted_url(GetParam().url), GetParam().quoted);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuotedUrlTest,
    ::testing::Values(UrlCase{"http://127.0.0.1:65536/v1", "http://127.0.0.1:65536/v1"},
                      UrlCase{"not a url", "not a url"}, UrlCase{"http://host:/x", "http://host:/x"},
                      UrlCase{"http://user:pw@bad host/", "http://***@bad host/"},
                      UrlCase{"user:pw@bad host", "***@bad host"},
                      UrlCase{"https://host:sk-live-0123456789/v1?q#f", "https://host:***/v1?\u2026#\u2026"},
                      // The query and the fragment are only shown to be
                      // there; an "@" in them is not user information.
                      UrlCase{"http://example.com/?api_key=sk-live-0123456789", "http://example.com/?\u2026"},
                      UrlCase{"http://example.com/#token=0123456789", "http://example.com/#\u2026"},
                      UrlCase{"http://bad host/p?to=a@b.example#x?y", "http://bad host/p?\u2026#\u2026"},
                      UrlCase{"http://example.com#?x", "http://example.com#\u2026"},
                      // Before any path, a "?" or "#" may be part of a pasted
                      // password: user information runs to the last "@".
                      UrlCase{"http://Pa55hunter2token#x@127.0.0.2:1/", "http://***@127.0.0.2:1/"},
                      UrlCase{"http://user:Pa55?hunter2@127.0.0.2:1/v1?q", "http://***@127.0.0.2:1/v1?\u2026"},
                      UrlCase{"http://u:Pa55#x?y@h:1#f", "http://***@h:1#\u2026"},
                      UrlCase{"http://u:Pa55#a/b@h/c#f", "http://***@h/c#\u2026"},
                      UrlCase{"https:/Pa55hunter2#x@[::1]:SECRET", "https:/***@[::1]:***"},
                      UrlCase{"Pa55hunter2?x@bad host", "***@bad host"},
                      UrlCase{"ftp?token=Pa55hunter2://host", "ftp?\u2026"},
                      UrlCase{"x#Pa55hunter2://u@host", "x***@host"},
                      UrlCase{"http://h/?", "http://h/?"}, UrlCase{"http://h/?#", "http://h/?#"},
                      UrlCase{"no url?key=0123456789", "no url?\u2026"},
                      UrlCase{"http://example.com/x=sk-live-0123456789", "http://example.com/x=sk-***"},
                      UrlCase{"https://host:123456", "https://host:***"},
                      UrlCase{"https://u:p@host:p@ss", "https://***@ss"},
                      UrlCase{"http://[::1]:key", "http://[::1]:***"}, UrlCase{"http://[::1]:8080", "http://[::1]:8080"},
                      UrlCase{"host:key/path", "host:***/path"},
                      // One slash or three, and backslashes among them, name
                      // the host as two do: the port's place and the user
                      // information are where the URL reader finds them.
                      UrlCase{"https:/sequencer.example.com:SECRET", "https:/sequencer.example.com:***"},
                      UrlCase{"https:/\\sequencer.example.com:SECRET", "https:/\\sequencer.example.com:***"},
                      UrlCase{"https:///sequencer.example.com:SECRET", "https:///sequencer.example.com:***"},
                      UrlCase{"http:\\\\127.0.0.1:SECRET/v1", "http:\\\\127.0.0.1:***/v1"},
                      UrlCase{"http:/u:pw@127.0.0.1:1", "http:/***@127.0.0.1:1"},
                      UrlCase{"grpcs:///u:pw@[::1]:SECRET", "grpcs:///***@[::1]:***"},
                      UrlCase{"https:/host:443/v1", "https:/host:443/v1"},
                      // No slash after the scheme: the scheme's place is the
                      // host's, and all after its ":" stands in the port's.
                      UrlCase{"https:host:SECRET", "https:***"}));

TEST(QuotedUrlTest, ALongUrlIsCutAtTheBoundWithAMark) {
  const std::string url = "http://host/" + std::string(1000, 'a');
  EXPECT_EQ(quoted_url(url), url.substr(0, kMaxQuotedUrlBytes) + std::string(kTruncatedBodyMark));
}

}  // namespace
}  // namespace kestrune
