// Warehouses and zones: create, read, merge-updates, list and count with
// their page, the guarded delete, and the row readers' texts.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "engine/domains/warehouse/rows.hpp"
#include "tests/engine/warehouse/warehouse_test_support.hpp"

namespace kestrune::warehouse {
namespace {

// Tests warehouses and their zones through the repository, plus the free functions that turn types
// and addresses into text and back. SetUp first gives the fixture's warehouses an address that can
// be read, since one bad row fails a whole list. Tests then write through repo_ and inspect the
// columns through raw_, or break a column through raw_ and compare the message that repo_ reports.
// The delete tests add rows to the dependent tables by hand, and one of them holds the write lock
// from a second connection while the delete runs.
constexpr const char* kEmptyAddress =
    R"({"street1":"","street2":null,"city":"","state":"","postal_code":"","country":"","phone":null})";
// Comes before the reader's own text when a warehouse or zone column cannot be read; the decimal
// error of the delete guard comes without it.
constexpr const char* kRowParse = "Database error: Conversion error from type Text at index: 0, ";

class WarehousesTest : public testing::WarehouseDatabase {
 protected:
  // The base must run first, because it opens raw_ and inserts the rows that are updated here.
  // Without the new address a read of warehouse 1 or 2 would fail for the missing street1.
  void SetUp() override {
    WarehouseDatabase::SetUp();
    // The fixture's rows carry the column default '{}', which no reader takes.
    raw_->exec(std::string("UPDATE warehouses SET address_json = '") + kEmptyAddress + "'");
  }
  Warehouse create(const std::string& code, const std::string& name = "Site") {
    CreateWarehouse input;
    input.code = code;
    input.name = name;
    auto created = repo_->create_warehouse(input);
    EXPECT_TRUE(created.ok()) << created.error();
    return created.ok() ? created.value() : Warehouse{};
  }
  std::string text(const std::string& sql) { return raw_->text(sql); }
  std::string failure(Status<CommerceError> status) {
    return status.ok() ? "<ok>" : status.error().message();
  }
  template <typename T>
  std::string failure(const Result<T, CommerceError>& result) {
    return result.ok() ? "<ok>" : result.error().message();
  }
};

TEST_F(WarehousesTest, CreateReturnsTheInputAsStoredWithoutReadingBack) {
  CreateWarehouse input;
  input.code = "W9";
  input.name = "Nine";
  input.warehouse_type = WarehouseType::ThirdParty;
  // The quotes in the street check the JSON escaping, and the missing phone checks that an absent
  // part is written as null, not left out.
  input.address = {"1 \"Main\" St", std::string("Unit 2"), "Town", "ST", "12345", "NL", std::nullopt};
  input.timezone = "Europe/Amsterdam";
  auto created = repo_->create_warehouse(input);
  ASSERT_TRUE(created.ok()) << created.error();
  EXPECT_EQ(created->id, 3);
  EXPECT_TRUE(created->is_active);
  EXPECT_EQ(created->created_at, created->updated_at);
  EXPECT_EQ(text("SELECT address_json FROM warehouses WHERE id = 3"),
            R"({"street1":"1 \"Main\" St","street2":"Unit 2","city":"Town","state":"ST","postal_code":"12345",)"
            R"("country":"NL","phone":null})");
  EXPECT_EQ(text("SELECT warehouse_type || '|' || timezone || '|' || is_active FROM warehouses WHERE id = 3"),
            "third_party|Europe/Amsterdam|1");
  auto read = repo_->get_warehouse(3);
  ASSERT_TRUE(read.ok() && read->has_value());
  const Warehouse& w = **read;
  EXPECT_EQ(w.address, input.address);
  EXPECT_EQ(w.warehouse_type, WarehouseType::ThirdParty);
  // Equal after a round trip, so the stored text keeps the full precision of the returned times.
  EXPECT_EQ(w.created_at, created->created_at);
  EXPECT_EQ(w.updated_at, created->updated_at);
  auto by_code = repo_->get_warehouse_by_code("W9");
  ASSERT_TRUE(by_code.ok() && by_code->has_value());
  EXPECT_EQ((*by_code)->id, 3);
  EXPECT_FALSE(repo_->get_warehouse_by_code("w9").value().has_value());
  EXPECT_FALSE(repo_->get_warehouse(99).value().has_value());

  // Codes are unique by exact case: a second W9 conflicts, w9 does not.
  EXPECT_EQ(failure(repo_->create_warehouse(input)), "Conflict: UNIQUE constraint failed: warehouses.code");
  input.code = "w9";
  EXPECT_TRUE(repo_->create_warehouse(input).ok());
}

TEST_F(WarehousesTest, UpdateMergesGivenFieldsAndLeavesTheStampToTheTrigger) {
  CreateWarehouse input{"W9", "Nine", WarehouseType::Retail, {"S", std::nullopt, "C", "", "", "US", "+1"}, "UTC"};
  ASSERT_TRUE(repo_->create_warehouse(input).ok());
  UpdateWarehouse off;
  off.is_active = false;
  auto updated = repo_->update_warehouse(3, off);
  ASSERT_TRUE(updated.ok()) << updated.error();
  EXPECT_FALSE(updated->is_active);
  EXPECT_EQ(updated->name, "Nine");
  EXPECT_EQ(updated->warehouse_type, WarehouseType::Retail);
  EXPECT_EQ(updated->address.phone, std::optional<std::string>("+1"));
  EXPECT_EQ(updated->timezone, std::optional<std::string>("UTC"));
  const std::string stamp = text("SELECT updated_at FROM warehouses WHERE id = 3");
  EXPECT_EQ(stamp.back(), 'Z') << stamp;
  EXPECT_EQ(stamp.size(), 24u) << stamp;  // %Y-%m-%dT%H:%M:%fZ
  auto read = repo_->get_warehouse(3);
  ASSERT_TRUE(read.ok() && read->has_value());
  EXPECT_FALSE((*read)->is_active);

  // A given address replaces all seven parts; a stored type spelled
  // THIRDPARTY is written back in its own form.
  raw_->exec("UPDATE warehouses SET warehouse_type = 'THIRDPARTY' WHERE id = 3");
  UpdateWarehouse moved;
  // The address is replaced as one value, not merged part by part: the earlier phone +1 becomes
  // null because the new address has none.
  moved.address = WarehouseAddress{"New", std::nullopt, "Place", "", "", "DE", std::nullopt};
  ASSERT_TRUE(repo_->update_warehouse(3, moved).ok());
  // The update gave no type, yet the column changed: the merged row is written back with its type,
  // so one read from THIRDPARTY is stored as third_party.
  EXPECT_EQ(text("SELECT warehouse_type FROM warehouses WHERE id = 3"), "third_party");
  EXPECT_EQ(text("SELECT address_json FROM warehouses WHERE id = 3"),
            R"({"street1":"New","street2":null,"city":"Place","state":"","postal_code":"","country":"DE","phone":null})");

  EXPECT_EQ(failure(repo_->update_warehouse(42, off)), "Record not found");
}

TEST_F(WarehousesTest, ListPagesByNameAndCountIgnoresThePage) {
  // Adds names N00001 to N01100, which sort before the fixture's One and Two, for 1102 rows. Odd i
  // are retail and even ones returns; a multiple of 3 is inactive. The address has to be given
  // because the column default does not read.
  raw_->exec(std::string("INSERT INTO warehouses (code, name, warehouse_type, is_active, address_json) "
                         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1100) "
                         "SELECT 'C' || i, printf('N%05d', i), CASE WHEN i % 2 THEN 'retail' ELSE 'returns' END, "
                         "i % 3 != 0, '") + kEmptyAddress + "' FROM n");
  struct Case {
    const char* label;
    WarehouseFilter filter;
    std::size_t listed;
    // Active returns are the 550 even numbers less the 183 multiples of 6, which is 367; inactive
    // rows are 1100 / 3 = 366. Offset 1000 leaves 100 generated rows and the two fixture rows, so
    // 102 are listed.
    std::int64_t counted;
    const char* first;
  } cases[] = {
      {"no filter", {}, 500, 1102, "N00001"},
      {"limit above the cap", {.limit = 5000}, 1000, 1102, "N00001"},
      {"offset without limit", {.offset = 1000}, 102, 1102, "N01001"},
      {"retail", {.warehouse_type = WarehouseType::Retail, .limit = 2}, 2, 550, "N00001"},
      {"active returns", {.is_active = true, .warehouse_type = WarehouseType::Returns, .limit = 1}, 1, 367, "N00002"},
      {"inactive", {.is_active = false, .limit = 1}, 1, 366, "N00003"},
  };
  for (const Case& c : cases) {
    auto listed = repo_->list_warehouses(c.filter);
    auto counted = repo_->count_warehouses(c.filter);
    ASSERT_TRUE(listed.ok() && counted.ok()) << c.label;
    EXPECT_EQ(listed->size(), c.listed) << c.label;
    EXPECT_EQ(counted.value(), c.counted) << c.label;
    EXPECT_EQ(listed->front().name, c.first) << c.label;
  }
}

TEST_F(WarehousesTest, RowReaderTexts) {
  // Columns in the JSON messages count from 1. In the repeated street1 case the second key ends at
  // character 24, and in the integer case the 1 is character 12. An array is measured against the
  // seven address parts, so six elements fail by length.
  struct Case {
    const char* set;
    const char* message;  // empty: the row reads
  } cases[] = {
      {"warehouse_type = 'Retail'", ""},
      {"warehouse_type = 'warehouse'",
       "Invalid kestrune_core::models::warehouse::WarehouseType for warehouse.warehouse_type: 'warehouse' - "
       "Matching variant not found"},
      {"address_json = '{}'", "Invalid JSON for warehouse.address_json: '{}...' - missing field `street1` at line 1 column 2"},
      {"address_json = '{\"street1\":\"a\",\"street1\":\"b\",\"city\":\"\",\"state\":\"\",\"postal_code\":\"\","
       "\"country\":\"\"}'",
       "Invalid JSON for warehouse.address_json: '{\"street1\":\"a\",\"street1\":\"b\",\"city\":\"\",\"state\":\"\",...' - "
       "duplicate field `street1` at line 1 column 24"},
      {"address_json = 'not json!!'", "Invalid JSON for warehouse.address_json: 'not json!!...' - expected ident at line 1 column 2"},
      {"address_json = '[\"a\",null,\"c\",\"d\",\"e\",\"f\"]'",
       "Invalid JSON for warehouse.address_json: '[\"a\",null,\"c\",\"d\",\"e\",\"f\"]...' - invalid length 6, expected "
       "struct WarehouseAddress with 7 elements at line 1 column 26"},
      {"address_json = '{\"street1\":1}'",
       "Invalid JSON for warehouse.address_json: '{\"street1\":1}...' - invalid type: integer `1`, expected a string at "
       "line 1 column 12"},
      // (updated_at is rewritten by the table's trigger on every UPDATE.)
      {"created_at = '2026-05-07 08:55:23'", ""},
      {"created_at = '07/05/2026'",
       "Invalid datetime for warehouse.created_at: '07/05/2026' - expected RFC3339 or SQLite datetime"},
  };
  for (const Case& c : cases) {
    // Restores the columns the cases touch, so each case is judged on its own breakage.
    raw_->exec(std::string("UPDATE warehouses SET address_json = '") + kEmptyAddress +
               "', warehouse_type = 'retail', created_at = '2026-01-01T00:00:00Z' WHERE id = 1");
    ASSERT_EQ(raw_->exec(std::string("UPDATE warehouses SET ") + c.set + " WHERE id = 1"), SQLITE_OK) << c.set;
    auto one = repo_->get_warehouse(1);
    // One bad row fails the list as well as the single read, although warehouse 2 is still
    // readable.
    auto all = repo_->list_warehouses({});
    if (*c.message == '\0') {
      EXPECT_TRUE(one.ok() && all.ok()) << c.set << ": " << failure(one);
    } else {
      EXPECT_EQ(failure(one), std::string(kRowParse) + c.message) << c.set;
      EXPECT_EQ(failure(all), std::string(kRowParse) + c.message) << c.set;
    }
  }
  // A long bad address is quoted by its first 50 bytes, never cut inside a
  // character.
  const std::string long_text = std::string(49, 'x') + "\xc3\xa9" + std::string(9, 'y');
  // The accented letter takes bytes 50 and 51, so a cut after 50 bytes would split it and the
  // quote stops at 49.
  raw_->exec("UPDATE warehouses SET address_json = '" + long_text + "' WHERE id = 1");
  const std::string message = failure(repo_->get_warehouse(1));
  EXPECT_NE(message.find("'" + std::string(49, 'x') + "...' - "), std::string::npos) << message;

  // Puts the address right again after the long text, so that the flag is what is tested: 2 reads
  // as inactive.
  raw_->exec(std::string("UPDATE warehouses SET address_json = '") + kEmptyAddress +
             "', is_active = 2, created_at = '2026-01-01T00:00:00Z' WHERE id = 1");
  auto two = repo_->get_warehouse(1);
  ASSERT_TRUE(two.ok() && two->has_value());
  EXPECT_FALSE((*two)->is_active);
}

// The text is split at commas and the parts are trimmed. The first is the street; with two, the
// second is the city; from three on, the last is the country and those between form the city,
// joined again by a comma and a space. So "a, b ,c, d" gives city "b, c" and country "d". A text
// of nothing but blanks gives an empty address.
TEST_F(WarehousesTest, AddressFromOneLine) {
  struct Case {
    std::optional<std::string> text;
    WarehouseAddress address;
    // The line is street, city and country with empty ones kept as gaps, so street "a" alone gives
    // "a, , ". There is no line when street and city are both empty, even if a country is set.
    std::optional<std::string> line;
  } cases[] = {
      {std::nullopt, {}, std::nullopt},
      {" \t", {}, std::nullopt},
      {"a", {"a", std::nullopt, "", "", "", "", std::nullopt}, "a, , "},
      {"a , b", {"a", std::nullopt, "b", "", "", "", std::nullopt}, "a, b, "},
      {"a,b,c", {"a", std::nullopt, "b", "", "", "c", std::nullopt}, "a, b, c"},
      {"a, b ,c, d", {"a", std::nullopt, "b, c", "", "", "d", std::nullopt}, "a, b, c, d"},
      {",b,", {"", std::nullopt, "b", "", "", "", std::nullopt}, ", b, "},
      {",,x", {"", std::nullopt, "", "", "", "x", std::nullopt}, std::nullopt},
  };
  for (const Case& c : cases) {
    const WarehouseAddress a = warehouse_address_from_text(c.text);
    EXPECT_EQ(a, c.address) << c.text.value_or("<none>");
    EXPECT_EQ(warehouse_address_line(a), c.line) << c.text.value_or("<none>");
  }
}

TEST_F(WarehousesTest, DeleteRefusesLocationsAndStockedBinsInOneUnit) {
  const Warehouse site = create("W9");
  // Locations block the delete.
  EXPECT_EQ(failure(repo_->delete_warehouse(1)), "Validation error: Cannot delete warehouse with existing locations");
  EXPECT_EQ(value("SELECT COUNT(*) FROM warehouses WHERE id = 1"), 1);

  // A bin with stock blocks it too: its levels would vanish by cascade.
  const std::string now = "'2026-01-01T00:00:00+00:00'";
  raw_->exec("INSERT INTO warehouse_zones (warehouse_id, code, name) VALUES (" + std::to_string(site.id) + ", 'Z', 'Z')");
  raw_->exec("INSERT INTO warehouse_bins (id, warehouse_id, code, created_at, updated_at) VALUES (50, " +
             std::to_string(site.id) + ", 'B1', " + now + ", " + now + "), (51, " + std::to_string(site.id) +
             ", 'B2', " + now + ", " + now + ")");
  // Bin 50 holds 0.00, which does not count as stock, and bin 51 holds 0.5, which blocks the
  // delete.
  raw_->exec("INSERT INTO inventory_bin_levels (bin_id, sku, quantity_on_hand, quantity_allocated, updated_at) "
             "VALUES (50, 'S', '0.00', '0', " + now + "), (51, 'S', '0.5', '0', " + now + ")");
  EXPECT_EQ(failure(repo_->delete_warehouse(site.id)),
            "Validation error: Cannot delete warehouse with bins holding stock");
  // On hand is 0 now, but an allocation of -1 still blocks: the allocated quantity holds the bin
  // when it differs from zero, not just when it is above.
  raw_->exec("UPDATE inventory_bin_levels SET quantity_on_hand = '0', quantity_allocated = '-1' WHERE bin_id = 51");
  EXPECT_EQ(failure(repo_->delete_warehouse(site.id)),
            "Validation error: Cannot delete warehouse with bins holding stock");
  raw_->exec("UPDATE inventory_bin_levels SET quantity_on_hand = 'lots' WHERE bin_id = 51");
  EXPECT_EQ(failure(repo_->delete_warehouse(site.id)),
            "Database error: Invalid decimal for inventory_bin_level.quantity_on_hand: 'lots' - "
            "Invalid decimal: unknown character");
  EXPECT_EQ(value("SELECT COUNT(*) FROM warehouse_bins"), 2);
  EXPECT_EQ(value("SELECT COUNT(*) FROM inventory_bin_levels"), 2);
  EXPECT_EQ(value("SELECT COUNT(*) FROM warehouse_zones"), 1);

  // Emptied bins go with the warehouse, and so do its zones.
  raw_->exec("UPDATE inventory_bin_levels SET quantity_on_hand = '0.000', quantity_allocated = '0' WHERE bin_id = 51");
  ASSERT_TRUE(repo_->delete_warehouse(site.id).ok());
  EXPECT_EQ(value("SELECT COUNT(*) FROM warehouses WHERE id = " + std::to_string(site.id)), 0);
  EXPECT_EQ(value("SELECT COUNT(*) FROM warehouse_bins") + value("SELECT COUNT(*) FROM inventory_bin_levels") +
                value("SELECT COUNT(*) FROM warehouse_zones"),
            0);
  // An unknown id is a success here, not the Record not found that update_warehouse gives.
  EXPECT_TRUE(repo_->delete_warehouse(777).ok());

  // A cycle count naming the warehouse refuses the delete at commit.
  const Warehouse counted = create("W10");
  // The guard for locations and bins does not stop this delete; the refusal comes from the cycle
  // count's foreign key, and the warehouse row stays.
  raw_->exec("INSERT INTO cycle_counts (id, warehouse_id, status, created_at, updated_at) VALUES "
             "('00000000-0000-4000-8000-000000000001', " + std::to_string(counted.id) + ", 'draft', " + now + ", " +
             now + ")");
  EXPECT_EQ(failure(repo_->delete_warehouse(counted.id)), "Validation error: FOREIGN KEY constraint failed");
  EXPECT_EQ(value("SELECT COUNT(*) FROM warehouses WHERE id = " + std::to_string(counted.id)), 1);
}

TEST_F(WarehousesTest, DeleteWaitsOutAWriterOnAnotherConnection) {
  const Warehouse site = create("W9");
  std::atomic<bool> locked{false};
  std::thread holder([&] {
    storage::testing::RawDb other(path_);
    ASSERT_EQ(other.exec("BEGIN IMMEDIATE"), SQLITE_OK);
    // Set once the lock is held, so the main thread cannot start the delete before there is
    // something to wait for.
    locked = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    other.exec("COMMIT");
  });
  while (!locked) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  auto deleted = repo_->delete_warehouse(site.id);
  // Joined before the ASSERT, because leaving the test with an unjoined thread would end the
  // process.
  holder.join();
  ASSERT_TRUE(deleted.ok()) << deleted.error();
  EXPECT_EQ(value("SELECT COUNT(*) FROM warehouses"), 2);
}

TEST_F(WarehousesTest, Zones) {
  CreateWarehouseZone input{1, "Z1", "Cold", std::string("Freezers")};
  auto created = repo_->create_zone(input);
  ASSERT_TRUE(created.ok()) << created.error();
  EXPECT_EQ(created->warehouse_id, 1);
  EXPECT_TRUE(created->is_active);
  EXPECT_EQ(created->description, std::optional<std::string>("Freezers"));
  // A zone code is unique within its warehouse: Z1 is refused a second time in warehouse 1,
  // accepted in warehouse 2, and refused for 99 because there is no such warehouse.
  EXPECT_EQ(failure(repo_->create_zone(input)),
            "Conflict: UNIQUE constraint failed: warehouse_zones.warehouse_id, warehouse_zones.code");
  input.warehouse_id = 2;
  ASSERT_TRUE(repo_->create_zone(input).ok());
  input.warehouse_id = 99;
  EXPECT_EQ(failure(repo_->create_zone(input)), "Validation error: FOREIGN KEY constraint failed");
  EXPECT_EQ(value("SELECT COUNT(*) FROM warehouse_zones"), 2);

  ASSERT_TRUE(repo_->create_zone({1, "A0", "First", std::nullopt}).ok());
  UpdateWarehouseZone off;
  off.is_active = false;
  ASSERT_TRUE(repo_->update_zone(created->id, off).ok());
  auto zones = repo_->list_zones(1);
  ASSERT_TRUE(zones.ok());
  // Warehouse 1 alone, in code order and with the inactive zone included: A0 comes before Z1
  // though it was created later.
  ASSERT_EQ(zones->size(), 2u);
  EXPECT_EQ(zones->at(0).code, "A0");
  EXPECT_FALSE(zones->at(1).is_active);

  UpdateWarehouseZone renamed;
  renamed.name = "Frozen";
  auto updated = repo_->update_zone(created->id, renamed);
  ASSERT_TRUE(updated.ok());
  EXPECT_EQ(updated->name, "Frozen");
  EXPECT_EQ(updated->description, std::optional<std::string>("Freezers"));
  // Left false by the earlier update; renaming does not switch the zone on again.
  EXPECT_FALSE(updated->is_active);
  EXPECT_EQ(updated->code, "Z1");
  EXPECT_EQ(failure(repo_->update_zone(999, renamed)), "Record not found");
  EXPECT_EQ(value("SELECT COUNT(*) FROM warehouse_zones WHERE name = 'Frozen'"), 1);

  ASSERT_TRUE(repo_->delete_zone(created->id).ok());
  ASSERT_TRUE(repo_->delete_zone(999).ok());
  EXPECT_FALSE(repo_->get_zone(created->id).value().has_value());
  // Warehouse 1 still has zone A0, so the list below meets the bad timestamp.
  raw_->exec("UPDATE warehouse_zones SET created_at = 'soon'");
  EXPECT_EQ(failure(repo_->list_zones(1)),
            std::string(kRowParse) + "Invalid datetime for warehouse_zone.created_at: 'soon' - expected RFC3339 or "
                                     "SQLite datetime");
}

TEST(WarehouseTypeText, ReadsIgnoringAsciiCaseAndWritesLowerCase) {
  // Needs the enum values to run from 0 without gaps up to kWarehouseTypeCount, since each is made
  // by a cast from the index.
  for (std::size_t i = 0; i < kWarehouseTypeCount; ++i) {
    const auto t = static_cast<WarehouseType>(i);
    EXPECT_EQ(parse_warehouse_type(warehouse_type_text(t)), t);
  }
  // ThirdParty reads with the underscore or without it, but a hyphen is not taken in its place.
  EXPECT_EQ(parse_warehouse_type("ThirdParty"), WarehouseType::ThirdParty);
  EXPECT_EQ(parse_warehouse_type("THIRD_PARTY"), WarehouseType::ThirdParty);
  EXPECT_EQ(parse_warehouse_type("third-party"), std::nullopt);
  EXPECT_EQ(warehouse_type_text(WarehouseType::ThirdParty), "third_party");
}

}  // namespace
}  // namespace kestrune::warehouse
