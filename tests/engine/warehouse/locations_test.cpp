// Locations: the generated code, create and update with their read-backs,
// list and count under one filter, the stock guard of delete, and the two
// batches.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/engine/warehouse/warehouse_test_support.hpp"

namespace kestrune::warehouse {
namespace {

using testing::dec;

// Checks the repository's location calls against a real SQLite file that the fixture creates anew
// for each database test. A test writes through repo_ or straight through raw_, which opens the
// same file, and then reads through the other side, so that both the returned value and the stored
// row are pinned. Expected codes and counts start from the fixture's rows: B (id 1) and A (id 2)
// in warehouse 1 and A (id 3) in warehouse 2. The label test at the end needs no database.
class LocationsTest : public testing::WarehouseDatabase {
 protected:
  static CreateLocation in(std::int32_t warehouse, std::optional<std::string> code) {
    CreateLocation input;
    input.warehouse_id = warehouse;
    input.code = std::move(code);
    return input;
  }
  WarehouseLocation create(CreateLocation input) {
    auto created = repo_->create_location(std::move(input));
    EXPECT_TRUE(created.ok()) << created.error();
    return created.ok() ? created.value() : WarehouseLocation{};
  }
  template <typename T>
  std::string failure(const Result<T, CommerceError>& result) {
    return result.ok() ? "<ok>" : result.error().message();
  }
  std::vector<std::string> codes(const std::vector<WarehouseLocation>& rows) {
    std::vector<std::string> out;
    for (const auto& l : rows) out.push_back(l.code);
    return out;
  }
};

// A given code wins even when it is empty. Without one, the parts that are set are joined by
// hyphens in the order zone, aisle, rack, level, bin. An unset part is skipped, while a set but
// empty part still adds its hyphen, so zone A, an empty aisle and bin 7 give A--7. With no part
// set the code is LOC- and eight lower-case hex digits.
TEST_F(LocationsTest, CodesAreGivenJoinedFromTheAddressOrGenerated) {
  struct Case {
    const char* label;
    CreateLocation input;
    const char* code;  // a pattern
  } cases[] = {
      {"given", {.warehouse_id = 2, .code = "Given"}, "Given"},
      {"given empty", {.warehouse_id = 2, .code = ""}, ""},
      {"given beats parts", {.warehouse_id = 2, .code = "G2", .zone = "Z"}, "G2"},
      {"zone and bin", {.warehouse_id = 2, .zone = "A", .bin = "7"}, "A-7"},
      {"all parts", {.warehouse_id = 2, .zone = "A", .aisle = "03", .rack = "R", .level = "2", .bin = "7"},
       "A-03-R-2-7"},
      {"empty part keeps its place", {.warehouse_id = 2, .zone = "A", .aisle = "", .bin = "7"}, "A--7"},
      {"none", {.warehouse_id = 2}, "LOC-[0-9a-f]{8}"},
  };
  for (const Case& c : cases) {
    const WarehouseLocation l = create(c.input);
    EXPECT_TRUE(std::regex_match(l.code, std::regex(c.code))) << c.label << ": " << l.code;
  }
}

TEST_F(LocationsTest, CreateStoresTheInputAndReadsItBack) {
  CreateLocation input = in(2, "P-1");
  input.location_type = LocationType::CrossDock;
  input.zone = "Z";
  input.max_weight_kg = dec("12.50");
  input.is_receivable = false;
  const WarehouseLocation l = create(input);
  EXPECT_EQ(l.warehouse_id, 2);
  EXPECT_EQ(l.location_type, LocationType::CrossDock);
  EXPECT_EQ(l.max_weight_kg->to_string(), "12.50");
  EXPECT_FALSE(l.max_volume_m3.has_value());
  EXPECT_TRUE(l.is_pickable && l.is_active);
  EXPECT_FALSE(l.is_receivable);
  EXPECT_EQ(l.created_at, l.updated_at);
  // Looks at the columns themselves: the type is stored in snake case, the weight keeps its
  // trailing zero, and the three flags run together as 1, 0, 1 for pickable, receivable and
  // active.
  EXPECT_EQ(raw_->text("SELECT location_type || '|' || max_weight_kg || '|' || is_pickable || is_receivable || "
                       "is_active FROM locations WHERE code = 'P-1'"),
            "cross_dock|12.50|101");

  // A code is unique per warehouse, so P-1 is refused a second time in warehouse 2 but accepted in
  // warehouse 1. A breach of uniqueness maps to a conflict, an unknown warehouse such as 77 to a
  // validation error.
  EXPECT_EQ(failure(repo_->create_location(in(2, "P-1"))),
            "Conflict: UNIQUE constraint failed: locations.warehouse_id, locations.code");
  EXPECT_TRUE(repo_->create_location(in(1, "P-1")).ok());
  EXPECT_EQ(failure(repo_->create_location(in(77, "P-1"))), "Validation error: FOREIGN KEY constraint failed");

  auto by_code = repo_->get_location_by_code(2, "P-1");
  ASSERT_TRUE(by_code.ok() && by_code->has_value());
  EXPECT_EQ((*by_code)->id, l.id);
  // Codes match by exact case. A missing row is a successful result holding an empty optional, not
  // an error, by code as by id.
  EXPECT_FALSE(repo_->get_location_by_code(2, "p-1").value().has_value());
  EXPECT_FALSE(repo_->get_location(999).value().has_value());
}

// An unset optional in UpdateLocation means keep the stored value, so leaving a field out does not
// empty it. The second update merges into the row left by the first, which is why is_active is
// still false at the end.
TEST_F(LocationsTest, UpdateMergesAndCannotClear) {
  CreateLocation input = in(1, "U");
  input.zone = "Z";
  input.max_volume_m3 = dec("3");
  const WarehouseLocation l = create(input);
  UpdateLocation off;
  off.is_active = false;
  auto updated = repo_->update_location(l.id, off);
  ASSERT_TRUE(updated.ok()) << updated.error();
  EXPECT_FALSE(updated->is_active);
  EXPECT_EQ(updated->zone, std::optional<std::string>("Z"));
  EXPECT_EQ(updated->max_volume_m3->to_string(), "3");
  EXPECT_EQ(updated->code, "U");
  EXPECT_TRUE(updated->is_pickable && updated->is_receivable);
  const std::string stamp = raw_->text("SELECT updated_at FROM locations WHERE code = 'U'");
  EXPECT_TRUE(std::regex_match(stamp, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)"))) << stamp;
  // Compares the first 19 characters, date and time down to the second, because the fraction and
  // the zone suffix may be written differently in the two texts.
  EXPECT_EQ(updated->updated_at.to_rfc3339().substr(0, 19), stamp.substr(0, 19));

  UpdateLocation retyped;
  retyped.location_type = LocationType::Quarantine;
  retyped.aisle = "9";
  retyped.is_pickable = false;
  auto again = repo_->update_location(l.id, retyped);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->location_type, LocationType::Quarantine);
  EXPECT_EQ(again->aisle, std::optional<std::string>("9"));
  EXPECT_EQ(again->zone, std::optional<std::string>("Z"));
  EXPECT_FALSE(again->is_pickable || again->is_active);

  EXPECT_EQ(failure(repo_->update_location(4242, off)), "Record not found");
  EXPECT_EQ(value("SELECT COUNT(*) FROM locations WHERE id = 4242"), 0);
}

// Raw updates plant the spellings, since the repository takes an enum. The reader accepts
// crossdock with or without its underscore, but a space in that place or the shortened dock fails
// the read instead of falling back to a default type.
TEST_F(LocationsTest, StoredTypesReadIgnoringAsciiCase) {
  struct Case {
    const char* stored;
    std::optional<LocationType> read;
  } cases[] = {
      {"PICK", LocationType::Pick},        {"CrossDock", LocationType::CrossDock},
      {"crossdock", LocationType::CrossDock}, {"Cross_Dock", LocationType::CrossDock},
      {"packing", LocationType::Packing},  {"dock", std::nullopt},
      {"cross dock", std::nullopt},
  };
  for (const Case& c : cases) {
    raw_->exec(std::string("UPDATE locations SET location_type = '") + c.stored + "' WHERE id = 3");
    auto read = repo_->get_location(3);
    if (c.read) {
      ASSERT_TRUE(read.ok() && read->has_value()) << c.stored;
      EXPECT_EQ((*read)->location_type, *c.read) << c.stored;
    } else {
      EXPECT_EQ(failure(read), std::string("Database error: Conversion error from type Text at index: 0, Invalid "
                                           "kestrune_core::models::warehouse::LocationType for location.location_type: '") +
                                   c.stored + "' - Matching variant not found");
    }
  }
}

TEST_F(LocationsTest, ListAndCountApplyTheSameFilter) {
  // Adds rows 1 to 1100 to warehouse 1, which with the fixture's three makes 1103. Each column
  // follows a remainder of i, so the counts can be worked out: odd i are pick, 550 rows; multiples
  // of 7 are not pickable, 1100 / 7 = 157; multiples of 13 are inactive, 84; zone Z0 with aisle A0
  // needs a multiple of 15, 73 rows from 15 on.
  raw_->exec("INSERT INTO locations (warehouse_id, code, location_type, zone, aisle, is_pickable, is_receivable, "
             "is_active) "
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1100) "
             "SELECT 1, printf('L%05d', i), CASE WHEN i % 2 THEN 'pick' ELSE 'bulk' END, 'Z' || (i % 3), "
             "'A' || (i % 5), i % 7 != 0, i % 11 != 0, i % 13 != 0 FROM n");
  struct Case {
    const char* label;
    LocationFilter filter;
    std::size_t listed;
    std::int64_t counted;
    // Rows come in code order: A, A, B, then L00001 onward. Offset 1100 skips those three and 1097
    // generated rows, so L01098 is first and 3 rows remain.
    const char* first;
  } cases[] = {
      {"no filter", {}, 500, 1103, "A"},
      {"limit above the cap", {.limit = 5000}, 1000, 1103, "A"},
      {"offset", {.offset = 1100}, 3, 1103, "L01098"},
      {"warehouse 2", {.warehouse_id = 2}, 1, 1, "A"},
      {"pick", {.location_type = LocationType::Pick, .limit = 1}, 1, 550, "L00001"},
      {"zone Z0 aisle A0", {.zone = "Z0", .aisle = "A0"}, 73, 73, "L00015"},
      {"not pickable", {.is_pickable = false, .limit = 1}, 1, 157, "L00007"},
      {"receivable", {.warehouse_id = 1, .is_receivable = true, .limit = 0}, 0, 1002, ""},
      {"inactive", {.is_active = false, .limit = 2}, 2, 84, "L00013"},
  };
  for (const Case& c : cases) {
    auto listed = repo_->list_locations(c.filter);
    auto counted = repo_->count_locations(c.filter);
    ASSERT_TRUE(listed.ok() && counted.ok()) << c.label;
    EXPECT_EQ(listed->size(), c.listed) << c.label;
    EXPECT_EQ(counted.value(), c.counted) << c.label;
    // The receivable case has limit 0 and lists nothing while counting 1002: 1100 less the 100
    // multiples of 11, plus the two fixture rows of warehouse 1.
    if (!listed->empty()) EXPECT_EQ(listed->front().code, c.first) << c.label;
  }
  auto for_warehouse = repo_->get_locations_for_warehouse(1);
  ASSERT_TRUE(for_warehouse.ok());
  EXPECT_EQ(for_warehouse->size(), 500u);
  EXPECT_EQ(codes(*for_warehouse).front(), "A");

  raw_->exec("UPDATE locations SET is_active = 0 WHERE id = 2");  // code A
  auto receivable = repo_->get_receivable_locations(1);
  ASSERT_TRUE(receivable.ok());
  // A full page shows that the flags are tested before the page is cut. Dropping rows afterwards
  // would leave fewer than 500, since L00011 and L00013 are already among the first.
  ASSERT_EQ(receivable->size(), 500u);
  EXPECT_EQ(receivable->front().code, "B");
  for (const auto& l : *receivable) EXPECT_TRUE(l.is_receivable && l.is_active) << l.code;
}

// The guard compares quantities as decimals: 0.00 and -2 do not hold location 1, while 0.001 holds
// location 2.
TEST_F(LocationsTest, DeleteIsGuardedByStockAboveZero) {
  raw_->exec("INSERT INTO location_inventory (location_id, sku, lot_id, quantity_on_hand) VALUES "
             "(1, 'S', '', '0.00'), (1, 'T', 'x', '-2'), (2, 'S', '', '0.001')");
  EXPECT_EQ(failure(repo_->delete_location(2)), "Validation error: Cannot delete location with inventory");
  EXPECT_EQ(value("SELECT COUNT(*) FROM locations WHERE id = 2"), 1);
  ASSERT_TRUE(repo_->delete_location(1).ok());
  EXPECT_EQ(value("SELECT COUNT(*) FROM locations WHERE id = 1"), 0);
  EXPECT_EQ(value("SELECT COUNT(*) FROM location_inventory WHERE location_id = 1"), 0);
  EXPECT_TRUE(repo_->delete_location(1).ok());

  raw_->exec("UPDATE location_inventory SET quantity_on_hand = 'many' WHERE location_id = 2");
  // A quantity that cannot be read stops the delete instead of counting as zero. rfind from
  // position 0 tests for a prefix, which leaves the decimal parser's detail after the dash open.
  EXPECT_EQ(failure(repo_->delete_location(2)).rfind("Database error: Invalid decimal for "
                                                     "location_inventory.quantity_on_hand: 'many' - ", 0),
            0u);
  // A movement naming the location keeps it.
  raw_->exec("UPDATE location_inventory SET quantity_on_hand = '0' WHERE location_id = 2");
  raw_->exec("INSERT INTO inventory_movements (id, movement_type, to_location_id, sku, quantity) "
             "VALUES ('00000000-0000-4000-8000-000000000001', 'adjustment', 2, 'S', '0')");
  EXPECT_EQ(failure(repo_->delete_location(2)), "Validation error: FOREIGN KEY constraint failed");
  // Zero stock passes the guard, and it is the movement's foreign key that refuses. The stock row
  // is still there, so a refused delete leaves nothing half done.
  EXPECT_EQ(value("SELECT COUNT(*) FROM location_inventory WHERE location_id = 2"), 1);
}

// Stock put on the location while a delete waits for the write lock is seen
// by the delete's check: the stock check and the delete are one transaction,
// so the stock is never taken away with the location.
TEST_F(LocationsTest, StockAddedWhileADeleteWaitsKeepsTheLocation) {
  storage::testing::RawDb other(path_);
  // BEGIN IMMEDIATE takes SQLite's write lock at once, so the insert below stays uncommitted and
  // the delete on the other connection cannot write until the COMMIT.
  ASSERT_EQ(other.exec("BEGIN IMMEDIATE"), SQLITE_OK);
  ASSERT_EQ(other.exec("INSERT INTO location_inventory (location_id, sku, lot_id, quantity_on_hand) "
                       "VALUES (1, 'S', '', '5')"),
            SQLITE_OK);
  std::optional<Status<CommerceError>> deleted;
  std::thread deleter([&] { deleted.emplace(repo_->delete_location(1)); });
  // Long enough for the delete to have read the location's stock as it was
  // before the insert commits.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // EXPECT and not ASSERT, because returning here would destroy a thread that is not yet joined,
  // which ends the process.
  EXPECT_EQ(other.exec("COMMIT"), SQLITE_OK);
  deleter.join();
  ASSERT_TRUE(deleted.has_value());
  EXPECT_EQ(failure(*deleted), "Validation error: Cannot delete location with inventory");
  EXPECT_EQ(value("SELECT COUNT(*) FROM locations WHERE id = 1"), 1);
  EXPECT_EQ(value("SELECT COUNT(*) FROM location_inventory WHERE location_id = 1"), 1);
}

TEST_F(LocationsTest, Batches) {
  std::vector<CreateLocation> items = {in(1, "N1"), in(1, "A"), in(2, "N2")};
  auto batch = repo_->create_locations_batch(items);
  ASSERT_TRUE(batch.ok());
  EXPECT_EQ(codes(batch->succeeded), (std::vector<std::string>{"N1", "N2"}));
  ASSERT_EQ(batch->failed.size(), 1u);
  EXPECT_EQ(batch->failed[0].index, 1u);
  EXPECT_FALSE(batch->failed[0].key.has_value());
  EXPECT_EQ(batch->failed[0].message, "Conflict: UNIQUE constraint failed: locations.warehouse_id, locations.code");
  EXPECT_EQ(batch->failed[0].category, CommerceError::conflict("").batch_category());
  EXPECT_EQ(batch->total, 3u);
  EXPECT_EQ(batch->succeeded_count, 2u);
  EXPECT_EQ(batch->failed_count, 1u);
  EXPECT_EQ(value("SELECT COUNT(*) FROM locations WHERE code IN ('N1', 'N2')"), 2);

  // More than the shared batch maximum is accepted.
  std::vector<CreateLocation> many;
  for (int i = 0; i < 1001; ++i) many.push_back(in(2, "M" + std::to_string(i)));
  auto big = repo_->create_locations_batch(many);
  ASSERT_TRUE(big.ok());
  EXPECT_EQ(big->succeeded_count, 1001u);

  // Id 3 is asked for twice and comes back twice, and the unknown 99999 is left out without an
  // error.
  auto found = repo_->get_locations_batch({3, 99999, 3, 1});
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(codes(*found), (std::vector<std::string>{"A", "A", "B"}));
  EXPECT_EQ(found->at(0).warehouse_id, 2);
  raw_->exec("UPDATE locations SET created_at = 'then' WHERE id = 1");
  EXPECT_FALSE(repo_->get_locations_batch({3, 1}).ok());
}

// Labels are matched by their own words, not by the stored texts: cross_dock is a stored text, but
// as a label it falls back to Bulk, as do unknown words and a missing label. Case is ignored
// beyond ASCII, so the Kelvin sign U+212A counts as k. Blanks are not trimmed, so pick with a
// trailing space gives Bulk.
TEST(LocationTypeLabels, FollowTheCallersWordsOrFallBackToBulk) {
  struct Case {
    std::optional<std::string> label;
    LocationType type;
  } cases[] = {
      {std::nullopt, LocationType::Bulk}, {"Picking", LocationType::Pick}, {"PIC\u212A", LocationType::Pick},
      {"STAGING", LocationType::Staging}, {"receiving", LocationType::Receiving},
      {"Shipping", LocationType::Shipping}, {"quarantine", LocationType::Quarantine},
      {"cross_dock", LocationType::Bulk}, {"returns", LocationType::Bulk}, {"pick ", LocationType::Bulk},
  };
  for (const Case& c : cases) EXPECT_EQ(location_type_from_label(c.label), c.type) << c.label.value_or("<none>");
  EXPECT_EQ(location_type_name(LocationType::CrossDock), "CrossDock");
  EXPECT_EQ(location_type_text(LocationType::CrossDock), "cross_dock");
}

}  // namespace
}  // namespace kestrune::warehouse
