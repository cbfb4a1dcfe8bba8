// Bins themselves: creation checks, lookups, updates, listing and counting,
// deletion of empty bins only, the level reads, and how a stored row reads.
#include <gtest/gtest.h>

#include "tests/engine/warehouse/bin_test_support.hpp"

namespace kestrune::warehouse {
namespace {

using testing::dec;

// Exercises the bin records through the repository and checks the answers against the stored rows.
// Many cases first alter a row by direct SQL, to reach states the repository would not write
// itself, such as an unknown type or a quantity that is no number. Stock enters only where
// deletion and the level reads depend on it. Tests that go through a table of cases run them on
// one database, so a refused call must leave nothing that disturbs the next.
class BinStorage : public testing::BinDatabase {};

TEST_F(BinStorage, CreateTrimsTheCodeAndStoresTheRest) {
  CreateWarehouseBin request;
  request.warehouse_id = 3;
  // An ideographic space, a no-break space and a tab surround the code, so trimming has to know
  // Unicode white space and not just ASCII.
  request.code = "\u3000 B-01\u00a0\t";
  request.zone = " Z1 ";  // address parts are stored as given
  request.shelf = "S3";
  request.bin_type = BinType::Quarantine;
  request.capacity = dec("12.50");
  auto made = bins_->create(request);
  ASSERT_TRUE(made.ok()) << made.error();
  EXPECT_EQ(made->code, "B-01");
  EXPECT_EQ(made->warehouse_id, 3);
  EXPECT_EQ(made->zone, " Z1 ");
  EXPECT_EQ(made->shelf, "S3");
  EXPECT_FALSE(made->aisle.has_value());
  EXPECT_EQ(made->bin_type, BinType::Quarantine);
  EXPECT_TRUE(made->is_active);
  ASSERT_TRUE(made->capacity.has_value());
  EXPECT_EQ(made->capacity->to_string(), "12.50");
  EXPECT_EQ(made->created_at, made->updated_at);
  // The comparison inside the SQL gives 1 when both stored times are equal, which is the last part
  // of the expected text. Capacity keeps its scale as 12.50.
  EXPECT_EQ(text("SELECT code || '|' || bin_type || '|' || capacity || '|' || (created_at = updated_at) "
                 "FROM warehouse_bins WHERE id = " + std::to_string(made->id)),
            "B-01|quarantine|12.50|1");

  // Sets nothing but warehouse and code, to show the defaults: no capacity, stored as NULL, and
  // the pick type.
  CreateWarehouseBin unlimited;
  unlimited.warehouse_id = 3;
  unlimited.code = "B-02";
  auto plain = bins_->create(unlimited);
  ASSERT_TRUE(plain.ok()) << plain.error();
  EXPECT_FALSE(plain->capacity.has_value());
  EXPECT_EQ(plain->bin_type, BinType::Pick);
  EXPECT_EQ(text("SELECT capacity IS NULL FROM warehouse_bins WHERE id = " + std::to_string(plain->id)), "1");
}

TEST_F(BinStorage, CreateRefusesBeforeWriting) {
  // The bin that the last case collides with. " B-01 " is trimmed first, and only then does the
  // unique pair of warehouse and code refuse it.
  bin(3, "B-01");
  struct Case {
    std::int32_t warehouse_id;
    const char* code;
    const char* capacity;
    const char* message;
  } cases[] = {
      {3, " \t\u2003", nullptr, "Validation error: Bin code cannot be empty"},
      {3, "", nullptr, "Validation error: Bin code cannot be empty"},
      {3, "B-09", "0", "Validation error: Bin capacity must be positive"},
      {3, "B-09", "-5", "Validation error: Bin capacity must be positive"},
      {999, "B-09", nullptr, "Validation error: Warehouse 999 not found"},
      {3, " B-01 ", nullptr, "Conflict: UNIQUE constraint failed: warehouse_bins.warehouse_id, warehouse_bins.code"},
  };
  for (const Case& c : cases) {
    CreateWarehouseBin request;
    request.warehouse_id = c.warehouse_id;
    request.code = c.code;
    // A null capacity in the table leaves the field unset, which is different from the refused
    // "0".
    if (c.capacity) request.capacity = dec(c.capacity);
    auto refused = bins_->create(request);
    ASSERT_FALSE(refused.ok()) << c.code;
    EXPECT_EQ(refused.error().message(), c.message);
  }
  // Only the bin made at the start is there, so none of the refused requests left a row.
  EXPECT_EQ(rows("warehouse_bins"), 1);
  // The same code in another warehouse is another bin.
  EXPECT_NE(bin(4, "B-01"), 0);
}

TEST_F(BinStorage, LookupsAreExactAndReadTheStoredRow) {
  const std::int32_t id = bin(3, "B-01");
  auto by_id = bins_->get(id);
  ASSERT_TRUE(by_id.ok()) << by_id.error();
  ASSERT_TRUE(by_id->has_value());
  EXPECT_EQ((*by_id)->code, "B-01");
  // An unknown id is a successful call with an empty result, not an error.
  auto missing = bins_->get(id + 100);
  ASSERT_TRUE(missing.ok());
  EXPECT_FALSE(missing->has_value());

  struct Case {
    std::int32_t warehouse_id;
    const char* code;
    bool found;
  } cases[] = {{3, "B-01", true}, {3, " B-01", false}, {3, "b-01", false}, {4, "B-01", false}};
  // Creation trims a code, but lookup takes it as given: a leading blank, another letter case or
  // the wrong warehouse finds nothing.
  for (const Case& c : cases) {
    auto got = bins_->get_by_code(c.warehouse_id, c.code);
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(got->has_value(), c.found) << c.warehouse_id << " " << c.code;
    if (c.found) EXPECT_EQ((*got)->id, id);
  }
}

TEST_F(BinStorage, StoredRowsReadByTheirRules) {
  const std::int32_t id = bin(3, "B-01");
  const std::string where = " WHERE id = " + std::to_string(id);
  // Types read without regard to ASCII case; only 1 is active.
  exec("UPDATE warehouse_bins SET bin_type = 'Returns', is_active = 2" + where);
  auto read = bins_->get(id);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ((*read)->bin_type, BinType::Returns);
  // The column holds 2, which SQL would take as true, but the reader accepts only 1 as active.
  EXPECT_FALSE((*read)->is_active);
  // An inactive bin refuses stock, whatever truthy value the column holds.
  auto refused = bins_->adjust_bin_level(adjustment(id, "1"));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), "Validation error: Bin B-01 is inactive");

  // A type name outside the known set. Reading it must fail instead of falling back to a default.
  exec("UPDATE warehouse_bins SET bin_type = 'shelf'" + where);
  auto got = bins_->get(id);
  // The list fails as a whole because of this one row; it does not skip it.
  auto listed = bins_->list({});
  ASSERT_FALSE(got.ok());
  ASSERT_FALSE(listed.ok());
  for (const CommerceError& failed : {got.error(), listed.error()}) {
    EXPECT_EQ(failed.kind(), CommerceError::Kind::DatabaseError);
    EXPECT_NE(failed.message().find("Invalid kestrune_core::models::warehouse::BinType for warehouse_bin.bin_type: "
                                    "'shelf' - Matching variant not found"),
              std::string::npos)
        << failed.message();
  }
}

TEST_F(BinStorage, UpdateWritesOnlyTheGivenFields) {
  CreateWarehouseBin request;
  request.warehouse_id = 3;
  request.code = "B-01";
  request.zone = "Z1";
  request.aisle = "A1";
  request.capacity = dec("10");
  auto made = bins_->create(request);
  ASSERT_TRUE(made.ok()) << made.error();
  const std::string where = " WHERE id = " + std::to_string(made->id);
  // Set far back so that the update shows as a new time, even if it runs within the same clock
  // tick as the creation.
  exec("UPDATE warehouse_bins SET updated_at = '2020-01-01T00:00:00+00:00'" + where);

  // Fields left unset mean "do not touch", so zone, aisle and capacity must come back unchanged.
  UpdateWarehouseBin off;
  off.is_active = false;
  auto updated = bins_->update(made->id, off);
  ASSERT_TRUE(updated.ok()) << updated.error();
  EXPECT_FALSE(updated->is_active);
  EXPECT_EQ(updated->zone, "Z1");
  EXPECT_EQ(updated->aisle, "A1");
  EXPECT_EQ(updated->capacity->to_string(), "10");
  EXPECT_NE(text("SELECT updated_at FROM warehouse_bins" + where), "2020-01-01T00:00:00+00:00");
  EXPECT_EQ(updated->created_at, made->created_at);

  UpdateWarehouseBin change;
  change.rack = "R9";
  change.bin_type = BinType::Bulk;
  change.is_active = true;
  // Capacity has two levels of optional. An unset outer one leaves the column alone; a set outer
  // one with an empty inner one, as here, writes NULL and removes the limit.
  change.capacity = std::optional<Decimal>();  // cleared
  updated = bins_->update(made->id, change);
  ASSERT_TRUE(updated.ok()) << updated.error();
  EXPECT_EQ(updated->rack, "R9");
  EXPECT_EQ(updated->bin_type, BinType::Bulk);
  EXPECT_TRUE(updated->is_active);
  EXPECT_FALSE(updated->capacity.has_value());
  EXPECT_EQ(text("SELECT rack || '|' || bin_type || '|' || is_active || '|' || COALESCE(capacity, 'NULL') "
                 "FROM warehouse_bins" + where),
            "R9|bulk|1|NULL");

  UpdateWarehouseBin bad;
  bad.capacity = dec("0");
  // A valid change beside the bad capacity. The stored zone must still be Z1 afterwards, so no
  // part of a refused update is written.
  bad.zone = "Z2";
  auto refused = bins_->update(made->id, bad);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), "Validation error: Bin capacity must be positive");
  EXPECT_EQ(text("SELECT zone FROM warehouse_bins" + where), "Z1");

  // Unlike get(), which answers an unknown id with an empty result, update() reports it as not
  // found.
  auto unknown = bins_->update(made->id + 50, off);
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().kind(), CommerceError::Kind::NotFound);
}

TEST_F(BinStorage, ListOrdersFiltersAndPagesOnlyWithALimit) {
  // Made out of order on purpose: the list sorts by warehouse, then code.
  bin(4, "A");
  bin(3, "C");
  bin(3, "A");
  bin(3, "B");
  exec("UPDATE warehouse_bins SET zone = 'Z', bin_type = 'bulk' WHERE code = 'B'");
  exec("UPDATE warehouse_bins SET is_active = 0 WHERE code = 'C'");
  // Joins warehouse id and code of each bin in list order, as in "3A 3B ", so one comparison
  // checks both selection and order. An empty list gives an empty text.
  auto codes = [&](WarehouseBinFilter filter) {
    std::string out;
    auto listed = bins_->list(filter);
    EXPECT_TRUE(listed.ok()) << listed.error();
    if (listed.ok())
      for (const WarehouseBin& b : *listed) out += std::to_string(b.warehouse_id) + b.code + " ";
    return out;
  };
  // With limit 2 and offset 1 the order 3A 3B 3C 4A yields 3B and 3C. A limit of 0 is a real limit
  // and returns nothing.
  struct Case {
    WarehouseBinFilter filter;
    const char* codes;
  } cases[] = {
      {{}, "3A 3B 3C 4A "},
      {{.warehouse_id = 3}, "3A 3B 3C "},
      {{.bin_type = BinType::Bulk}, "3B "},
      {{.zone = std::string("Z")}, "3B "},
      {{.is_active = false}, "3C "},
      {{.is_active = true}, "3A 3B 4A "},
      {{.offset = 2}, "3A 3B 3C 4A "},  // an offset alone is ignored
      {{.limit = 2, .offset = 1}, "3B 3C "},
      {{.warehouse_id = 3, .limit = 0}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(codes(c.filter), c.codes);
    auto counted = bins_->count(c.filter);
    ASSERT_TRUE(counted.ok()) << counted.error();
    // Count ignores the paging.
    WarehouseBinFilter unpaged = c.filter;
    unpaged.limit.reset();
    unpaged.offset.reset();
    auto all = bins_->list(unpaged);
    ASSERT_TRUE(all.ok());
    EXPECT_EQ(*counted, static_cast<std::int64_t>(all->size()));
  }
}

TEST_F(BinStorage, ListWithoutLimitIsWholeAndALimitIsCapped) {
  // Inserts B0001 to B1005 in one statement, five bins more than the 1000 that a limit can reach.
  ASSERT_EQ(exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1005) "
                 "INSERT INTO warehouse_bins (warehouse_id, code, created_at, updated_at) "
                 "SELECT 3, printf('B%04d', i), '2026-01-01T00:00:00+00:00', '2026-01-01T00:00:00+00:00' FROM n"),
            SQLITE_OK);
  auto all = bins_->list({});
  ASSERT_TRUE(all.ok()) << all.error();
  EXPECT_EQ(all->size(), 1005u);
  // Asking for 5000 gives 1000, fewer than the call without a limit returned. Code that needs all
  // bins must therefore leave the limit unset.
  auto capped = bins_->list({.limit = 5000});
  ASSERT_TRUE(capped.ok());
  EXPECT_EQ(capped->size(), 1000u);
  auto counted = bins_->count({.limit = 5});
  ASSERT_TRUE(counted.ok());
  // Neither the limit of 5 nor the cap affects the count.
  EXPECT_EQ(*counted, 1005);
}

TEST_F(BinStorage, DeleteTakesOnlyEmptyBinsWithTheirLevels) {
  const std::int32_t full = bin(3, "FULL");
  const std::int32_t empty = bin(3, "EMPTY");
  stock(empty, "4");
  // Brings the bin back to zero but keeps its level row, so the deletion has a level to remove as
  // well.
  stock(empty, "-4");
  stock(full, "1");
  ASSERT_EQ(rows("inventory_bin_movements"), 3);

  ASSERT_TRUE(bins_->delete_bin(empty).ok());
  EXPECT_EQ(value("SELECT COUNT(*) FROM warehouse_bins WHERE id = " + std::to_string(empty)), 0);
  EXPECT_EQ(level(empty), "<none>");
  // Its movements stay, their bin references cleared.
  EXPECT_EQ(rows("inventory_bin_movements"), 3);
  // The two movements of the deleted bin named it once as destination and once as source; both
  // references are now NULL. The third, for the full bin, keeps its own.
  EXPECT_EQ(value("SELECT COUNT(*) FROM inventory_bin_movements WHERE from_bin_id IS NULL AND to_bin_id IS NULL"), 2);

  const std::string held = "Operation not permitted: Bin " + std::to_string(full) +
                           " still holds stock; move or adjust it out first";
  // Anything other than zero holds a bin, on either quantity: an allocation of 2 with nothing on
  // hand blocks deletion, and so does a level of -1.
  struct Case {
    const char* on_hand;
    const char* allocated;
  } cases[] = {{"1", "0"}, {"0", "2"}, {"-1", "0"}};
  for (const Case& c : cases) {
    exec(std::string("UPDATE inventory_bin_levels SET quantity_on_hand = '") + c.on_hand +
         "', quantity_allocated = '" + c.allocated + "' WHERE bin_id = " + std::to_string(full));
    const std::string before = footprint();
    auto refused = bins_->delete_bin(full);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message(), held);
    EXPECT_EQ(footprint(), before);
  }
  // A quantity that cannot be read must not pass for zero, or the bin would be deleted with its
  // contents unknown.
  exec("UPDATE inventory_bin_levels SET quantity_on_hand = 'lots' WHERE bin_id = " + std::to_string(full));
  auto unreadable = bins_->delete_bin(full);
  ASSERT_FALSE(unreadable.ok());
  EXPECT_EQ(unreadable.error().kind(), CommerceError::Kind::DatabaseError);
  EXPECT_NE(unreadable.error().message().find("Invalid decimal for inventory_bin_level.quantity_on_hand: 'lots'"),
            std::string::npos);

  // This bin was deleted above, so a second deletion reports that it is not found.
  auto unknown = bins_->delete_bin(empty);
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().kind(), CommerceError::Kind::NotFound);
}

TEST_F(BinStorage, LevelReadsListZeroLevelsAndInactiveBins) {
  const std::int32_t a = bin(3, "A");
  const std::int32_t b = bin(3, "B");
  const std::int32_t other = bin(4, "A");
  // T goes in before S, and B is stocked before A, so the order of the results below cannot come
  // from the order of insertion.
  stock(b, "2", "T");
  stock(b, "5");
  stock(a, "3");
  stock(a, "-3");
  stock(other, "9");
  exec("UPDATE warehouse_bins SET is_active = 0 WHERE id = " + std::to_string(b));
  exec("UPDATE inventory_bin_levels SET quantity_allocated = '1' WHERE bin_id = " + std::to_string(b) +
       " AND sku = 'S'");

  auto in_b = bins_->get_bin_stock(b);
  ASSERT_TRUE(in_b.ok()) << in_b.error();
  ASSERT_EQ(in_b->size(), 2u);
  EXPECT_EQ((*in_b)[0].sku, "S");
  EXPECT_EQ((*in_b)[0].warehouse_id, 3);
  // 5 on hand less the 1 allocated by the direct update.
  EXPECT_EQ((*in_b)[0].quantity_available.to_string(), "4");
  EXPECT_EQ((*in_b)[1].sku, "T");

  auto of_s = bins_->get_bins_for_sku(3, "S");
  ASSERT_TRUE(of_s.ok()) << of_s.error();
  // Bin A with its zero level and the inactive bin B are both listed; the bin in warehouse 4 is
  // not, though it holds S too.
  ASSERT_EQ(of_s->size(), 2u);
  EXPECT_EQ((*of_s)[0].bin_id, a);
  EXPECT_TRUE((*of_s)[0].quantity_on_hand.is_zero());
  EXPECT_EQ((*of_s)[1].bin_id, b);

  // An unknown bin gives an empty list, so the caller cannot tell it from a bin that never held
  // stock.
  auto none = bins_->get_bin_stock(9999);
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());
}

}  // namespace
}  // namespace kestrune::warehouse
