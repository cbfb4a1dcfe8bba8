// Fixed asset storage: create, get, list, update, and rows that do not read.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "engine/database/sqlite_database.hpp"
#include "tests/engine/fixed_assets/fixed_assets_test_support.hpp"

namespace kestrune::fixed_assets {
namespace {

using testing::AssetStore;
using testing::day;
using testing::build;
using testing::dec;
using testing::new_asset;

// Runs the fixed-asset repository against a real SQLite file. Assets are created through the
// repository, and column() and set_column() then read or change the raw row, which lets a test see
// the stored text or set up a state that the repository calls would not give. The list tests
// rewrite created_at to get a known order. The last tests feed in unreadable rows and fetch the
// repository through the database object.
template <typename F>
FixedAssetFilter where(F fill) {
  return build<FixedAssetFilter>(fill);
}
template <typename F>
UpdateFixedAsset changed(F fill) {
  return build<UpdateFixedAsset>(fill);
}

// Adds nothing to AssetStore; it gives these tests a suite name of their own, since GoogleTest
// wants one fixture class per suite name.
class FixedAssetStorage : public AssetStore {};

TEST_F(FixedAssetStorage, CreateStoresADraftWithDefaultsAndReadsItBack) {
  CreateFixedAsset input = new_asset("1000.50", "0", 36, DepreciationMethod::declining_balance(dec("0.20")));
  input.name = "  Press  ";
  const FixedAsset a = make(input);
  // No in-service date was given, so the asset starts as a draft.
  EXPECT_EQ(a.status, FixedAssetStatus::Draft);
  EXPECT_FALSE(a.in_service_date.has_value());
  EXPECT_EQ(a.name, "  Press  ");  // stored untrimmed
  EXPECT_EQ(a.currency.to_string(), "USD");
  EXPECT_EQ(a.accumulated_depreciation.to_string(), "0");
  EXPECT_EQ(a.created_at, a.updated_at);
  EXPECT_FALSE(a.disposal.has_value());
  EXPECT_TRUE(std::regex_match(a.asset_number, std::regex("FA-[0-9]{17}-[0-9a-f]{8}"))) << a.asset_number;
  // The raw columns are read to show that the decimals are held as text with their trailing zeros:
  // "0.20" and "1000.50", not 0.2 and 1000.5.
  EXPECT_EQ(column(a, "depreciation_method"), R"({"method":"declining_balance","rate":"0.20"})");
  EXPECT_EQ(column(a, "acquisition_cost"), "1000.50");
  // column() gives "<null>" for SQL NULL, which keeps a missing value apart from an empty text.
  EXPECT_EQ(column(a, "in_service_date"), "<null>");
  EXPECT_EQ(column(a, "disposal_date"), "<null>");
  EXPECT_EQ(column(a, "category"), "machinery");
  auto got = repo_->get(a.id);
  ASSERT_TRUE(got.ok()) << got.error();
  ASSERT_TRUE(got->has_value());
  // The whole asset is compared, so a field that create returns but does not store, or stores
  // differently, fails here.
  EXPECT_EQ(**got, a);
}

TEST_F(FixedAssetStorage, CreateWithInServiceDateNumberAndCurrencyKeepsThem) {
  CreateFixedAsset input = new_asset();
  // Giving this date at creation is enough to make the new asset InService, with no separate step.
  input.in_service_date = day("2024-02-01");
  // An empty number counts as given and is kept; a number is generated when the field is not set
  // at all.
  input.asset_number = "";
  input.currency = CurrencyCode::parse("eur").value();
  input.location_id = Uuid::new_v4();
  const FixedAsset a = make(input);
  EXPECT_EQ(a.status, FixedAssetStatus::InService);
  EXPECT_EQ(a.in_service_date, day("2024-02-01"));
  EXPECT_EQ(a.asset_number, "");
  EXPECT_EQ(a.currency.to_string(), "EUR");
  EXPECT_EQ(a.location_id, input.location_id);
  input.asset_number = "";
  EXPECT_EQ(make(input).asset_number, "");  // numbers are not unique
}

TEST_F(FixedAssetStorage, CreateRefusedByTheCheckWritesNothing) {
  CreateFixedAsset input = new_asset();
  input.useful_life_months = 1201;
  EXPECT_EQ(error_of(repo_->create(input)), "Invalid input: useful_life_months - must not exceed 1200");
  // The count shows that the refusal left no row behind, which the error alone would not prove.
  EXPECT_EQ(value("SELECT COUNT(*) FROM fixed_assets"), 0);
}

TEST_F(FixedAssetStorage, GetOfAnUnknownIdIsNone) {
  // An unknown id is a successful read with no value. An update of an unknown id, in contrast, is
  // an error.
  auto got = repo_->get(Uuid::new_v4());
  ASSERT_TRUE(got.ok());
  EXPECT_FALSE(got->has_value());
}

TEST_F(FixedAssetStorage, UpdateReplacesGivenFieldsOnly) {
  const FixedAsset a = make();
  UpdateFixedAsset changes;
  changes.name = "Big lathe";
  changes.salvage_value = dec("5000");  // above the cost: accepted on update
  changes.useful_life_months = 1200;
  // Setting the date by update stores it but leaves the asset a draft, unlike giving the same date
  // at creation.
  changes.in_service_date = day("2024-05-01");
  changes.asset_account_id = Uuid::new_v4();
  auto u = repo_->update(a.id, changes);
  ASSERT_TRUE(u.ok()) << u.error();
  EXPECT_EQ(u->name, "Big lathe");
  EXPECT_EQ(u->salvage_value.to_string(), "5000");
  EXPECT_EQ(u->useful_life_months, 1200u);
  EXPECT_EQ(u->in_service_date, day("2024-05-01"));
  EXPECT_EQ(u->status, FixedAssetStatus::Draft);  // update never moves the status
  EXPECT_EQ(u->asset_account_id, changes.asset_account_id);
  EXPECT_EQ(u->description, a.description);
  EXPECT_EQ(u->category, a.category);
  EXPECT_EQ(u->acquisition_cost, a.acquisition_cost);
  EXPECT_EQ(u->asset_number, a.asset_number);
  // Greater or equal, because the update can fall on the same clock reading as the creation.
  EXPECT_GE(u->updated_at, a.updated_at);
  EXPECT_EQ(u->created_at, a.created_at);
}

TEST_F(FixedAssetStorage, UpdateWithNoFieldsMovesOnlyUpdatedAt) {
  const FixedAsset a = make();
  // The stored time is moved back to 2000 so that the strict comparison at the end holds without
  // waiting for the clock to advance.
  set_column(a, "updated_at", "'2000-01-01T00:00:00+00:00'");
  auto u = repo_->update(a.id, UpdateFixedAsset{});
  ASSERT_TRUE(u.ok()) << u.error();
  // The expected asset is the original with the new updated_at copied in, so a change to another
  // field would show.
  FixedAsset expected = a;
  expected.updated_at = u->updated_at;
  EXPECT_EQ(*u, expected);
  EXPECT_GT(u->updated_at, *Instant::parse_rfc3339("2000-01-01T00:00:00Z"));
}

TEST_F(FixedAssetStorage, UpdateRefusals) {
  // Even an update with no fields needs an existing row.
  EXPECT_EQ(error_of(repo_->update(Uuid::new_v4(), UpdateFixedAsset{})), "Record not found");
  const FixedAsset a = make();
  EXPECT_EQ(error_of(repo_->update(a.id, changed([](UpdateFixedAsset& u) { u.name = "   "; }))),
            "Invalid input: name - cannot be empty if provided");
  EXPECT_EQ(error_of(repo_->update(a.id, changed([](UpdateFixedAsset& u) { u.useful_life_months = 1201u; }))),
            "Invalid input: useful_life_months - must not exceed 1200");
  // Still the 3 months that new_asset() gives by default, so the refused 1201 did not reach the
  // row.
  EXPECT_EQ(column(a, "useful_life_months"), "3");
  // The final statuses are written straight into the row, so this test does not depend on the
  // disposal code.
  for (const char* final_status : {"disposed", "written_off"}) {
    set_column(a, "status", std::string("'") + final_status + "'");
    EXPECT_EQ(error_of(repo_->update(a.id, changed([](UpdateFixedAsset& u) { u.name = "x"; }))),
              "Conflict: disposed or written-off assets cannot be updated")
        << final_status;
    EXPECT_EQ(column(a, "name"), "Lathe");
  }
  // Fully depreciated is not final: such an asset can still be edited. error_of() returns "<ok>"
  // for success.
  set_column(a, "status", "'fully_depreciated'");
  EXPECT_EQ(error_of(repo_->update(a.id, changed([](UpdateFixedAsset& u) { u.name = "x"; }))), "<ok>");
}

class FixedAssetList : public AssetStore {
 protected:
  // Assets with fixed created_at texts so that the order is known.
  FixedAsset at(const char* created_at, CreateFixedAsset input = new_asset()) {
    // The returned asset was read before created_at is rewritten, so it still holds the original
    // time. Use its id, but take the time from the text passed in.
    FixedAsset a = make(std::move(input));
    set_column(a, "created_at", std::string("'") + created_at + "'");
    return a;
  }
  // A failed list is recorded as a test failure and gives an empty vector, so a check for zero
  // rows cannot pass unnoticed on an error.
  std::vector<std::string> names(FixedAssetFilter filter) {
    auto rows = repo_->list(std::move(filter));
    EXPECT_TRUE(rows.ok()) << rows.error();
    std::vector<std::string> out;
    if (rows.ok())
      for (const FixedAsset& a : *rows) out.push_back(a.name);
    return out;
  }
  static CreateFixedAsset named(const char* name) {
    CreateFixedAsset input = new_asset();
    input.name = name;
    return input;
  }
};

TEST_F(FixedAssetList, NewestFirstThenDescendingIdAndTheFilters) {
  CreateFixedAsset van = named("Van");
  van.category = FixedAssetCategory::Vehicle;
  van.acquisition_date = day("2023-06-30");
  at("2024-01-01T00:00:00+00:00", van);
  CreateFixedAsset desk = named("Desk 50% off");
  desk.category = FixedAssetCategory::FurnitureAndFixtures;
  desk.in_service_date = day("2024-01-01");
  at("2024-03-01T00:00:00+00:00", desk);
  // These two share created_at, which forces the tie to be settled by id. Their names also differ
  // in one character where "_" as a LIKE wildcard would match both.
  at("2024-02-01T00:00:00+00:00", named("a_b"));
  at("2024-02-01T00:00:00+00:00", named("axb"));
  EXPECT_EQ(names({}).front(), "Desk 50% off");
  const auto all = repo_->list({});
  ASSERT_TRUE(all.ok());
  ASSERT_EQ(all->size(), 4u);
  // Newest first gives the desk at 0, the two February rows at 1 and 2, and the van at 3, so the
  // tie sits at these two positions.
  EXPECT_GT((*all)[1].id.to_string(), (*all)[2].id.to_string());  // equal created_at: descending id
  EXPECT_EQ(names(where([](FixedAssetFilter& f) { f.category = FixedAssetCategory::Vehicle; })),
            std::vector<std::string>{"Van"});
  EXPECT_EQ(names(where([](FixedAssetFilter& f) { f.status = FixedAssetStatus::InService; })),
            std::vector<std::string>{"Desk 50% off"});
  // Both ends of the range are inclusive: a range of one day finds the asset acquired on that day.
  EXPECT_EQ(names(where([](FixedAssetFilter& f) {
              f.acquired_from = day("2023-06-30");
              f.acquired_to = day("2023-06-30");
            })),
            std::vector<std::string>{"Van"});
  // Starting one day later drops the van and leaves the other three, which have the default date
  // 2024-01-15.
  EXPECT_EQ(names(where([](FixedAssetFilter& f) { f.acquired_from = day("2023-07-01"); })).size(), 3u);
  EXPECT_EQ(names(where([](FixedAssetFilter& f) { f.search = std::string("50%"); })),
            std::vector<std::string>{"Desk 50% off"});
  // The underscore is matched literally, so "axb" is not returned.
  EXPECT_EQ(names(where([](FixedAssetFilter& f) { f.search = std::string("a_b"); })),
            std::vector<std::string>{"a_b"});
  // A lone backslash is searched for as ordinary text and, with no such name stored, finds nothing
  // instead of failing.
  EXPECT_EQ(names(where([](FixedAssetFilter& f) { f.search = std::string("\\"); })).size(), 0u);
  // A limit of 0 means no rows; it is not treated as a limit that was left out.
  EXPECT_EQ(names(where([](FixedAssetFilter& f) { f.limit = 0u; })).size(), 0u);
  // Skipping three of four rows leaves the last one, so a limit larger than the remainder is
  // harmless.
  EXPECT_EQ(names(where([](FixedAssetFilter& f) { f.limit = 2u; f.offset = 3u; })), std::vector<std::string>{"Van"});
}

TEST_F(FixedAssetList, ACursorContinuesAfterTheRowAndIgnoresTheOffset) {
  at("2024-01-01T00:00:00+00:00", named("old"));
  const FixedAsset mid = at("2024-02-01T00:00:00+00:00", named("mid"));
  at("2024-03-01T00:00:00+00:00", named("new"));
  FixedAssetFilter f;
  // The cursor holds the created_at text as stored, together with the id, matching the two sort
  // keys. It takes the literal because mid.created_at is still the time before the rewrite.
  f.cursor = FixedAssetCursor{"2024-02-01T00:00:00+00:00", mid.id.to_string()};
  // Just one row follows the cursor, so applying this offset would give an empty page.
  f.offset = 10;
  EXPECT_EQ(names(f), std::vector<std::string>{"old"});
}

TEST_F(FixedAssetList, PagesAreCappedAtTheDefaultAndTheMaximum) {
  // One recursive statement inserts 1001 rows, one more than the largest page, so that the cap is
  // visible. printf pads the counter to 12 digits to form valid, distinct ids, and the columns
  // left out take what the schema gives them.
  ASSERT_EQ(exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1001) "
                 "INSERT INTO fixed_assets (id, asset_number, name, category, acquisition_date, acquisition_cost, "
                 "useful_life_months, depreciation_method, created_at, updated_at) "
                 "SELECT printf('00000000-0000-4000-8000-%012d', i), 'N', 'bulk', 'other', '2024-01-01', '10', 12, "
                 "'{\"method\":\"straight_line\"}', '2024-01-01T00:00:00+00:00', '2024-01-01T00:00:00+00:00' "
                 "FROM n"),
            0);
  // Without a limit the page is 500 rows; a request for 5000 is cut to 1000 and is not refused.
  EXPECT_EQ(names({}).size(), 500u);
  EXPECT_EQ(names(where([](FixedAssetFilter& f) { f.limit = 5000u; })).size(), 1000u);
}

// The value is a piece of SQL, so text carries its own quotes and numbers stand bare. The message
// is a fragment of the full error.
struct BadRow {
  const char* column;
  const char* sql_value;
  const char* message;
};

TEST_F(FixedAssetStorage, RowsThatDoNotReadFailGetAndList) {
  // Each case spoils one column of an otherwise valid row, and the message must name the field and
  // show the stored text. Setting the disposal date alone makes the reader expect a full disposal,
  // so the error falls on the proceeds, whose NULL is shown as ''.
  const std::vector<BadRow> cases = {
      {"category", "'tools'",
       "Invalid kestrune_core::models::fixed_asset::FixedAssetCategory for fixed_asset.category: 'tools' - "
       "Matching variant not found"},
      {"status", "'in service'",
       "Invalid kestrune_core::models::fixed_asset::FixedAssetStatus for fixed_asset.status: 'in service' - "
       "Matching variant not found"},
      {"depreciation_method", "'{\"method\":\"declining_balance\"}'",
       "Invalid JSON for fixed_asset.depreciation_method: '{\"method\":\"declining_balance\"}...' - missing "
       "field `rate` at line 1 column"},
      {"acquisition_cost", "'ten'", "Invalid decimal for fixed_asset.acquisition_cost: 'ten' - "},
      {"in_service_date", "'2024-02-30'", "Invalid date for fixed_asset.in_service_date: '2024-02-30' - "},
      {"location_id", "'nope'", "Invalid UUID for fixed_asset.location_id: 'nope' - "},
      {"currency", "'EURO'", "Invalid kestrune_primitives::money::CurrencyCode for fixed_asset.currency: 'EURO' - "},
      {"created_at", "'yesterday'",
       "Invalid datetime for fixed_asset.created_at: 'yesterday' - expected RFC3339 or SQLite datetime"},
      {"disposal_date", "'2024-05-01'", "Invalid decimal for fixed_asset.disposal_proceeds: '' - "},
      // Held as unsigned 32 bits: a negative stored life fails instead of
      // wrapping around to four billion months.
      {"useful_life_months", "-1", "Integer -1 out of range"},
      {"useful_life_months", "4294967296", "Integer 4294967296 out of range"},
  };
  for (const BadRow& c : cases) {
    const FixedAsset a = make();
    set_column(a, c.column, c.sql_value);
    auto got = repo_->get(a.id);
    ASSERT_FALSE(got.ok()) << c.column;
    EXPECT_NE(got.error().message().find(c.message), std::string::npos) << got.error().message();
    // One unreadable row fails the whole list with the same message as get; it is not skipped.
    auto listed = repo_->list({});
    ASSERT_FALSE(listed.ok()) << c.column;
    EXPECT_EQ(listed.error().message(), got.error().message());
    // The table is emptied so that the next list fails because of its own row and not this one.
    ASSERT_EQ(exec("DELETE FROM fixed_assets"), 0);
  }
}

TEST_F(FixedAssetStorage, SqliteDatasourceHandsOutTheRepositoryUnderItsCapability) {
  // This object works on the same pool as repo_, so the asset made through the fixture can be read
  // through the repository it hands out.
  database::SqliteDatabase db(pool_);
  EXPECT_TRUE(db.supports(database::BackendCapability::FixedAssets));
  EXPECT_TRUE(db.require_capability(database::BackendCapability::FixedAssets).ok());
  auto repo = db.fixed_assets();
  ASSERT_NE(repo, nullptr);
  const FixedAsset a = make();
  auto got = repo->get(a.id);
  ASSERT_TRUE(got.ok() && got->has_value());
  EXPECT_EQ((*got)->asset_number, a.asset_number);
}

}  // namespace
}  // namespace kestrune::fixed_assets
