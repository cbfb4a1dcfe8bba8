// The access list read from its attribute's bytes: the mask limits the
// named entries and the owning group, and bytes that are not a list of the
// kernel's format are no list.
#include "engine/storage/opening/access_list.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace kestrune::storage {
namespace {

// Each test packs entries into raw attribute bytes with bytes_of, hands them to parse_access_list,
// and checks either the parsed fields or that nothing came back. This value fills the id of
// entries whose tag names no particular user or group.
constexpr std::uint32_t kUndefined = 0xFFFFFFFF;

struct Entry {
  std::uint16_t tag;
  std::uint16_t perm;
  std::uint32_t id;
};

// Yields 4 bytes of version and then 8 per entry, in the order given, so three entries make 28
// bytes.
std::vector<unsigned char> bytes_of(std::uint32_t version, const std::vector<Entry>& entries) {
  std::vector<unsigned char> out;
  const auto put = [&out](std::uint32_t value, int size) {
    // Low byte first whatever the host's byte order: 1001 (0x3E9) in 4 bytes becomes E9 03 00 00.
    for (int i = 0; i < size; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
  };
  put(version, 4);
  for (const Entry& e : entries) {
    put(e.tag, 2);
    put(e.perm, 2);
    put(e.id, 4);
  }
  return out;
}

TEST(AccessListTest, TheMaskLimitsNamedEntriesAndTheOwningGroup) {
  const struct {
    const char* what;
    std::vector<Entry> entries;
    // The entry's own bits ANDed with the 0x10 entry's: under r-x, user 7 & 5 gives 5 and group 6
    // & 5 gives 4.
    unsigned user_perm;   // the named user 1001's, as applied
    unsigned group_perm;  // the named group 2002's
    unsigned group_obj;
  } cases[] = {
      {"mask rwx", {{0x01, 7, kUndefined}, {0x02, 7, 1001}, {0x04, 5, kUndefined}, {0x08, 6, 2002},
                    {0x10, 7, kUndefined}, {0x20, 0, kUndefined}}, 7, 6, 5},
      {"mask r-x", {{0x01, 7, kUndefined}, {0x02, 7, 1001}, {0x04, 7, kUndefined}, {0x08, 6, 2002},
                    {0x10, 5, kUndefined}, {0x20, 0, kUndefined}}, 5, 4, 5},
      {"mask none", {{0x01, 7, kUndefined}, {0x02, 7, 1001}, {0x04, 7, kUndefined}, {0x08, 7, 2002},
                     {0x10, 0, kUndefined}, {0x20, 0, kUndefined}}, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<unsigned char> raw = bytes_of(2, c.entries);
    const std::optional<AccessList> list = parse_access_list(raw.data(), raw.size());
    ASSERT_TRUE(list.has_value());
    // Only the 0x02 and 0x08 entries land in named, in byte order; a wrong count stops the test
    // before the indexing below.
    ASSERT_EQ(list->named.size(), 2u);
    EXPECT_FALSE(list->named[0].group);
    EXPECT_EQ(list->named[0].id, 1001u);
    EXPECT_EQ(list->named[0].perm, c.user_perm);
    EXPECT_TRUE(list->named[1].group);
    EXPECT_EQ(list->named[1].id, 2002u);
    EXPECT_EQ(list->named[1].perm, c.group_perm);
    EXPECT_EQ(list->group_obj, c.group_obj);
  }
}

TEST(AccessListTest, BytesNotOfTheKernelsFormatAreNoList) {
  const std::vector<Entry> plain = {{0x01, 6, kUndefined}, {0x04, 4, kUndefined}, {0x20, 4, kUndefined}};
  std::vector<unsigned char> cut = bytes_of(2, plain);
  // Leaves 27 bytes, so the last entry is one byte short.
  cut.pop_back();
  const std::vector<unsigned char> truncated = cut;
  const std::vector<unsigned char> unknown_tag = bytes_of(2, {{0x40, 7, kUndefined}});
  // The same entries as the accepted list below, so only the version can cause the refusal.
  const std::vector<unsigned char> old_version = bytes_of(1, plain);
  const std::vector<unsigned char> empty;
  for (const std::vector<unsigned char>* raw :
       std::initializer_list<const std::vector<unsigned char>*>{&truncated, &unknown_tag, &old_version, &empty})
    EXPECT_FALSE(parse_access_list(raw->data(), raw->size()).has_value());
  // A list of the mode's three entries alone names nobody.
  const std::vector<unsigned char> minimal = bytes_of(2, plain);
  const std::optional<AccessList> list = parse_access_list(minimal.data(), minimal.size());
  ASSERT_TRUE(list.has_value());
  EXPECT_TRUE(list->named.empty());
  // With no 0x10 entry there is nothing to limit the group, and its 4 comes through unchanged.
  EXPECT_EQ(list->group_obj, 4u);
}

}  // namespace
}  // namespace kestrune::storage
