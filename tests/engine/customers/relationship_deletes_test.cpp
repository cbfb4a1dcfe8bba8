// Deletes that remove a parent with its children (a segment with its
// memberships, a wishlist with its items) are all or nothing: when removing
// the parent fails, the children are still there.
#include <gtest/gtest.h>

#include "engine/domains/customers/segments/repository.hpp"
#include "engine/domains/customers/wishlists/repository.hpp"
#include "tests/engine/customers/customers_test_support.hpp"

namespace kestrune::customers {
namespace {

// Makes the parent's own DELETE fail on purpose with a trigger, calls the repository's delete, and
// checks that the children survived. The trigger is then dropped and the same call must succeed,
// which shows that nothing else was blocking it. The raw handle and the repository's pool work on
// the same file, so a trigger made on one takes effect on the other.
class RelationshipDeletes : public testing::DatabaseFile {};

TEST_F(RelationshipDeletes, SegmentKeepsItsMembershipsWhenItsOwnDeleteFails) {
  SqliteSegmentRepository segments(pool_);
  auto s = segments.create(CreateSegment{"S", std::nullopt, SegmentType::Static, {}});
  ASSERT_TRUE(s.ok()) << s.error();
  // No customer with this id is created; the membership is accepted without one.
  const Uuid customer = Uuid::new_v4();
  ASSERT_TRUE(segments.add_member(s->id, customer).ok());
  // RAISE(ABORT) undoes only the failing statement. Memberships removed by an earlier statement
  // come back only if the repository rolls back a transaction around both.
  ASSERT_EQ(exec("CREATE TRIGGER block_segment_delete BEFORE DELETE ON segments "
                 "BEGIN SELECT RAISE(ABORT, 'blocked'); END"),
            SQLITE_OK);
  auto deleted = segments.delete_segment(s->id);
  ASSERT_FALSE(deleted.ok());
  auto member = segments.is_member(s->id, customer);
  ASSERT_TRUE(member.ok());
  // The single lookup and the count must agree that the membership is still there.
  EXPECT_TRUE(member.value());
  EXPECT_EQ(segments.get_member_count(s->id).value(), 1);

  ASSERT_EQ(exec("DROP TRIGGER block_segment_delete"), SQLITE_OK);
  ASSERT_TRUE(segments.delete_segment(s->id).ok());
  // Counting for a segment that is gone gives 0, not an error.
  EXPECT_EQ(segments.get_member_count(s->id).value(), 0);
  EXPECT_FALSE(segments.get(s->id).value().has_value());
}

TEST_F(RelationshipDeletes, MemberCountCountsRowsNotTheStoredColumn) {
  SqliteSegmentRepository segments(pool_);
  auto s = segments.create(CreateSegment{"S", std::nullopt, SegmentType::Dynamic, {}});
  ASSERT_TRUE(s.ok());
  ASSERT_TRUE(segments.add_member(s->id, Uuid::new_v4()).ok());
  ASSERT_TRUE(segments.add_member(s->id, Uuid::new_v4()).ok());
  // Makes the stored column disagree with the table: 7 against two membership rows. The answer has
  // to be 2.
  ASSERT_EQ(exec("UPDATE segments SET member_count = 7"), SQLITE_OK);
  EXPECT_EQ(segments.get_member_count(s->id).value(), 2);
  EXPECT_EQ(segments.get_member_count(Uuid::new_v4()).value(), 0);
}

TEST_F(RelationshipDeletes, WishlistKeepsItsItemsWhenItsOwnDeleteFails) {
  SqliteWishlistRepository wishlists(pool_);
  auto w = wishlists.create(CreateWishlist{Uuid::new_v4(), "W", false});
  ASSERT_TRUE(w.ok()) << w.error();
  ASSERT_TRUE(wishlists.add_item(w->id, AddWishlistItem{Uuid::new_v4()}).ok());
  // The same device as for segments: the wishlist row cannot be deleted, so its item must stay.
  ASSERT_EQ(exec("CREATE TRIGGER block_wishlist_delete BEFORE DELETE ON wishlists "
                 "BEGIN SELECT RAISE(ABORT, 'blocked'); END"),
            SQLITE_OK);
  ASSERT_FALSE(wishlists.delete_wishlist(w->id).ok());
  auto kept = wishlists.get(w->id);
  ASSERT_TRUE(kept.ok() && kept->has_value());
  EXPECT_EQ((*kept)->items.size(), 1u);

  ASSERT_EQ(exec("DROP TRIGGER block_wishlist_delete"), SQLITE_OK);
  ASSERT_TRUE(wishlists.delete_wishlist(w->id).ok());
  // Counted in the table itself, because the wishlist through which the items were read no longer
  // exists.
  EXPECT_EQ(value("SELECT COUNT(*) FROM wishlist_items"), 0);
}

}  // namespace
}  // namespace kestrune::customers
