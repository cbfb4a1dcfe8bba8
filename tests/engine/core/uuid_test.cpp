// Uuid: the four accepted text forms, the reasons given for refused texts,
// random generation and the value semantics other code relies on.
#include "engine/core/uuid.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <set>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

namespace kestrune {
namespace {

// Checks that Uuid turns text into bytes and back without losing a digit, and that new ids do not
// repeat. The parse tests feed accepted spellings and compare the output with this lower case
// hyphenated one, or feed refused spellings and compare the exact reason. The generation tests
// collect ids in a std::set, where a repeated id would make the set smaller than the number drawn.
// The remaining tests pin ordering, hashing and the two ways of writing text, which must agree
// with each other.
const std::string kCanonical = "6f1c2b3a-0d4e-4f5a-8b9c-0123456789ab";

TEST(UuidParse, AcceptsEveryFormAsTheSameValue) {
  const char* forms[] = {
      "6f1c2b3a-0d4e-4f5a-8b9c-0123456789ab",
      "6F1C2B3A-0D4E-4F5A-8B9C-0123456789AB",
      "6f1c2b3a0d4e4f5a8b9c0123456789ab",
      "{6f1c2b3a-0d4e-4f5a-8b9c-0123456789ab}",
      "urn:uuid:6f1c2b3a-0d4e-4f5a-8b9c-0123456789ab",
      "urn:uuid:6F1C2B3A-0d4e-4f5a-8b9c-0123456789Ab",
  };
  // Upper case, braces and the urn prefix must all vanish in the output: each spelling has to come
  // back as the one text in kCanonical.
  for (const char* f : forms) {
    auto r = Uuid::parse(f);
    // Fatal, because the next line reads the value through r, which needs a successful parse.
    ASSERT_TRUE(r.ok()) << f << ": " << r.error();
    EXPECT_EQ(r->to_string(), kCanonical) << f;
  }
  // The simple form is the canonical one without its four hyphens, so 36 characters become 32.
  EXPECT_EQ(Uuid::parse(kCanonical)->to_simple_string(), "6f1c2b3a0d4e4f5a8b9c0123456789ab");
  EXPECT_TRUE(Uuid::parse("00000000-0000-0000-0000-000000000000")->is_nil());
}

TEST(UuidParse, RefusesWithAReason) {
  // Positions count characters from 1 over the whole text, prefix included: in the urn row nine
  // prefix characters and eight digits put `_` at 18. Groups count from 0, and the leftmost wrong
  // one is named: 6f1c2b3-a0d4e has lengths 7 and 5, and the error reports group 0 with 7. A text
  // with no hyphens and no braces is judged by its length, while the same digits in braces are
  // judged as one group.
  const std::pair<std::string, std::string> cases[] = {
      {"", "invalid length: expected length 32 for simple format, found 0"},
      {"abc", "invalid length: expected length 32 for simple format, found 3"},
      {"6f1c2b3a0d4e4f5a8b9c0123456789ab0", "invalid length: expected length 32 for simple format, found 33"},
      {" " + kCanonical,
       "invalid character: expected an optional prefix of `urn:uuid:` followed by [0-9a-fA-F-], found ` ` at 1"},
      {kCanonical + " ",
       "invalid character: expected an optional prefix of `urn:uuid:` followed by [0-9a-fA-F-], found ` ` at 37"},
      {"6f1c2b3a-0d4e-4f5a-8b9c-0123456789ag",
       "invalid character: expected an optional prefix of `urn:uuid:` followed by [0-9a-fA-F-], found `g` at 36"},
      {"{6f1c2b3a-0d4e-4f5a-8b9c-0123456789ag}",
       "invalid character: expected an optional prefix of `urn:uuid:` followed by [0-9a-fA-F-], found `g` at 37"},
      {"urn:uuid:6f1c2b3a_0d4e-4f5a-8b9c-0123456789ab",
       "invalid character: expected an optional prefix of `urn:uuid:` followed by [0-9a-fA-F-], found `_` at 18"},
      {"URN:UUID:" + kCanonical,
       "invalid character: expected an optional prefix of `urn:uuid:` followed by [0-9a-fA-F-], found `U` at 1"},
      {"6f1c2b3a-0d4e-4f5a-8b9c-0123456789\xc3\xa9",
       "invalid character: expected an optional prefix of `urn:uuid:` followed by [0-9a-fA-F-], found "
       "`\xc3\xa9` at 35"},
      {"6f1c2b3a-0d4e-4f5a-8b9c", "invalid group count: expected 5, found 4"},
      {"6f1c2b3a-0d4e-4f5a-8b9c-0123-456789ab", "invalid group count: expected 5, found 6"},
      {"{6f1c2b3a0d4e4f5a8b9c0123456789ab}", "invalid group count: expected 5, found 1"},
      {"6f1c2b3a-0d4e-4f5a-8b9c-0123456789a", "invalid group length in group 4: expected 12, found 11"},
      {"6f1c2b3a-0d4e-4f5a-8b9c-0123456789abc", "invalid group length in group 4: expected 12, found 13"},
      {"6f1c2b3-a0d4e-4f5a-8b9c-0123456789ab", "invalid group length in group 0: expected 8, found 7"},
      {"6f1c2b3a-0d4-e4f5a-8b9c-0123456789ab", "invalid group length in group 1: expected 4, found 3"},
      {"6f1c2b3a-0d4e-4f5a8-b9c-0123456789ab", "invalid group length in group 2: expected 4, found 5"},
      {"{6f1c2b3a-0d4e-4f5a-8b9c-0123456789a}", "invalid group length in group 4: expected 12, found 11"},
      {"6f1c2b3a\xff", "non-UTF8 input"},
  };
  // The whole error text is compared, so a change of wording, position or count in Uuid::parse has
  // to be made in this table too.
  for (const auto& [text, reason] : cases) {
    auto r = Uuid::parse(text);
    ASSERT_FALSE(r.ok()) << text;
    EXPECT_EQ(r.error(), reason) << text;
  }
}

// Every character of the hyphenated and the simple form replaced by each byte
// in turn: taken exactly when a digit stays a digit (of either case) and a
// hyphen stays a hyphen, and then the value has the new digit.
TEST(UuidParse, EveryCharacterIsChecked) {
  const std::string simple = "6f1c2b3a0d4e4f5a8b9c0123456789ab";
  for (const std::string& base : {kCanonical, simple}) {
    for (std::size_t at = 0; at < base.size(); ++at) {
      // With 36 and 32 positions and 255 byte values this makes 68 * 255 = 17340 parses. The zero
      // byte is not among them.
      for (int c = 1; c < 256; ++c) {
        std::string text = base;
        text[at] = static_cast<char>(c);
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        // A digit in place of a hyphen joins two groups, and a hyphen in place of a digit makes
        // one group too many, so neither swap may parse. In the simple form no position is a
        // hyphen, so just the hex test applies.
        const bool expected = base[at] == '-' ? c == '-' : hex;
        auto r = Uuid::parse(text);
        ASSERT_EQ(r.ok(), expected) << text;
        if (!r.ok()) continue;
        std::string lower = text;
        // std::tolower is defined only for values an unsigned char can hold and EOF, hence the
        // cast before the call.
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        // The length tells which base is being changed: 32 is the simple form, 36 the hyphenated
        // one. Each is compared with the writer that produces the same layout.
        if (base.size() == simple.size()) {
          ASSERT_EQ(r->to_simple_string(), lower) << text;
        } else {
          ASSERT_EQ(r->to_string(), lower) << text;
          // The view is copied into a string within the same expression, while the object returned
          // by to_text still exists.
          ASSERT_EQ(std::string(r->to_text().view()), lower) << text;
        }
      }
    }
  }
}

TEST(UuidNewV4, IsRandomVersion4WithTheRfcVariant) {
  std::set<Uuid> seen;
  for (int i = 0; i < 64; ++i) {
    const Uuid u = Uuid::new_v4();
    EXPECT_EQ(u.version(), 4u);
    // The mask keeps the top two bits of byte 8, which must be binary 10, so that byte lies
    // between 0x80 and 0xBF.
    EXPECT_EQ(u.bytes()[8] & 0xC0, 0x80);
    const std::string text = u.to_string();
    ASSERT_EQ(text.size(), 36u);
    // The version is the thirteenth hex digit. Twelve digits and two hyphens stand before it,
    // which gives index 14.
    EXPECT_EQ(text[14], '4');
    EXPECT_EQ(Uuid::parse(text).value(), u);
    seen.insert(u);
  }
  EXPECT_EQ(seen.size(), 64u);
}

// New identifiers are drawn from a buffer of random bytes: a child forked
// after its parent drew one must not hand out the ids the parent hands out
// next, nor may two threads share ids.
TEST(UuidNewV4, ForkedChildAndOtherThreadsDrawTheirOwnIds) {
  (void)Uuid::new_v4();  // the parent's buffer now holds unused bytes
  // The pipe has to exist before the fork so that both processes hold its ends.
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child uses no gtest assertions and reports through the pipe and its exit code. It leaves
  // with _exit, so it neither runs the exit handlers copied from the test process nor flushes that
  // process's buffered output a second time.
  if (child == 0) {
    Uuid::Bytes drawn[4];
    for (Uuid::Bytes& b : drawn) b = Uuid::new_v4().bytes();
    const bool written = write(pipe_fds[1], drawn, sizeof drawn) == static_cast<ssize_t>(sizeof drawn);
    _exit(written ? 0 : 1);
  }
  // While the parent held a write end, read would never see the end of the data, and a child that
  // died early would leave the loop below waiting for ever.
  close(pipe_fds[1]);
  Uuid::Bytes from_child[4];
  std::size_t got = 0;
  // A read on a pipe may return fewer bytes than asked for, so the parts are gathered until all
  // four ids are in. End of data or an error leaves got short, which is asserted after the child
  // has been reaped.
  while (got < sizeof from_child) {
    const ssize_t r = read(pipe_fds[0], reinterpret_cast<char*>(from_child) + got, sizeof from_child - got);
    if (r <= 0) break;
    got += static_cast<std::size_t>(r);
  }
  close(pipe_fds[0]);
  int status = 0;
  // Waiting comes before the assertions, since a failed ASSERT returns from the test and would
  // leave the child unreaped.
  waitpid(child, &status, 0);
  ASSERT_EQ(got, sizeof from_child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  std::set<Uuid> seen;
  for (const Uuid::Bytes& b : from_child) seen.insert(Uuid(b));
  for (int i = 0; i < 4; ++i) seen.insert(Uuid::new_v4());
  std::vector<Uuid> from_thread;
  // The thread is joined in the same statement, so from_thread is not read until the thread has
  // finished writing it.
  std::thread([&] {
    for (int i = 0; i < 4; ++i) from_thread.push_back(Uuid::new_v4());
  }).join();
  seen.insert(from_thread.begin(), from_thread.end());
  // Four ids each from the child, the parent and the thread: any id shared between them would
  // bring the count below 12.
  EXPECT_EQ(seen.size(), 12u);
}

TEST(UuidValue, OrderingAndHashingFollowTheBytes) {
  const Uuid a = *Uuid::parse("00000000-0000-0000-0000-0000000000ff");
  const Uuid b = *Uuid::parse("00000000-0000-0000-0000-000000000100");
  const Uuid c = *Uuid::parse("10000000-0000-0000-0000-000000000000");
  // The last two bytes are 00 ff in a and 01 00 in b. Comparing from the first byte puts a first,
  // while starting at the last byte would reverse them.
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  EXPECT_EQ(a.to_string() < c.to_string(), a < c);
  EXPECT_NE(a, b);
  std::unordered_set<Uuid> set{a, b};
  // Looked up through the simple spelling, to show that hash and equality depend on the bytes and
  // not on the text they came from.
  EXPECT_EQ(set.count(*Uuid::parse("00000000000000000000000000000100")), 1u);
  EXPECT_EQ(set.count(c), 0u);
  EXPECT_TRUE(Uuid().is_nil());
  EXPECT_EQ(Uuid::nil().to_string(), "00000000-0000-0000-0000-000000000000");
}

}  // namespace
}  // namespace kestrune

namespace kestrune {
namespace {

TEST(UuidToString, HyphenatedLowerCaseForEveryNibble) {
  Uuid::Bytes all_ones;
  all_ones.fill(0xFF);
  EXPECT_EQ(Uuid(all_ones).to_string(), "ffffffff-ffff-ffff-ffff-ffffffffffff");
  // The input runs through all sixteen hex digits twice, with the letters in upper case, so each
  // entry of the digit output is seen.
  EXPECT_EQ(Uuid::parse("01234567-89AB-CDEF-0123-456789ABCDEF").value().to_string(),
            "01234567-89ab-cdef-0123-456789abcdef");
  const Uuid random = Uuid::new_v4();
  EXPECT_EQ(Uuid::parse(random.to_string()).value(), random);
}

TEST(UuidToString, TextInPlaceIsTheSameCharacters) {
  Uuid::Bytes all_ones;
  all_ones.fill(0xFF);
  const Uuid mixed = Uuid::parse("01234567-89AB-CDEF-0123-456789ABCDEF").value();
  // Zero bytes, full bytes, every digit and a random value go through both writers, so the two
  // cannot drift apart unnoticed.
  for (const Uuid& u : {Uuid::nil(), Uuid(all_ones), mixed, Uuid::new_v4()}) {
    const Uuid::Text text = u.to_text();
    EXPECT_EQ(text.view(), u.to_string());
    EXPECT_EQ(text.view().size(), 36u);
  }
}

}  // namespace
}  // namespace kestrune
