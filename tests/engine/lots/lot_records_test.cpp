// Lot records in the engine: the enumeration texts and the row readers with
// their failure texts, creation with its journal and location rows, lookups,
// updates, the list and count filters, deletion and the batches.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/engine/lots/lot_test_support.hpp"

namespace kestrune::lots {
namespace {

using testing::dec;

class LotRecords : public testing::LotDatabase {};

// ---- Enumerations ----

struct StatusCase {
  // The raw input, with its case and blanks as a caller might pass them.
  const char* text;
  bool ok;
  // Compared when ok is true; the failing cases fill it with {}.
  LotStatus status;
};

class LotStatusTexts : public ::testing::TestWithParam<StatusCase> {};

TEST_P(LotStatusTexts, ParseIgnoresCaseButNotBlanksOrHyphens) {
  const StatusCase& c = GetParam();
  auto parsed = parse_lot_status(c.text);
  // Stops on a mismatch, because the branches below read value() or error() according to the
  // expected outcome.
  ASSERT_EQ(parsed.ok(), c.ok) << c.text;
  if (c.ok) {
    EXPECT_EQ(parsed.value(), c.status);
  } else {
    // The message repeats the input unchanged, so a stray blank stays visible in it. For the empty
    // text it ends right after the colon and space.
    EXPECT_EQ(parsed.error(), std::string("Unknown lot status: ") + c.text);
  }
}

// Case is folded in any mix, but the underscore is required and nothing is trimmed: "On_Hold"
// parses, while "on-hold" and "active " do not.
INSTANTIATE_TEST_SUITE_P(
    Lots, LotStatusTexts,
    ::testing::Values(StatusCase{"active", true, LotStatus::Active}, StatusCase{"ACTIVE", true, LotStatus::Active},
                      StatusCase{"Quarantine", true, LotStatus::Quarantine},
                      StatusCase{"On_Hold", true, LotStatus::OnHold}, StatusCase{"SCRAPPED", true, LotStatus::Scrapped},
                      StatusCase{"on-hold", false, {}}, StatusCase{" active", false, {}},
                      StatusCase{"active ", false, {}}, StatusCase{"", false, {}}));

TEST(LotEnumerations, TextsAndVariantNames) {
  EXPECT_EQ(lot_status_text(LotStatus::OnHold), "on_hold");
  // The variant name is a second spelling beside the stored text: "OnHold" against "on_hold".
  EXPECT_EQ(lot_status_variant_name(LotStatus::OnHold), "OnHold");
  EXPECT_EQ(lot_transaction_type_text(LotTransactionType::QuarantineReleased), "quarantine_released");
  EXPECT_EQ(parse_lot_transaction_type("QUARANTINE_RELEASED"), LotTransactionType::QuarantineReleased);
  // Transaction and certificate types parse to an empty optional on failure. parse_lot_status
  // returns an error with a message instead.
  EXPECT_EQ(parse_lot_transaction_type("shipped"), std::nullopt);
  EXPECT_EQ(certificate_type_text(CertificateType::CountryOfOrigin), "country_of_origin");
  EXPECT_EQ(parse_certificate_type("Test_Report"), CertificateType::TestReport);
  EXPECT_EQ(parse_certificate_type("test-report"), std::nullopt);
}

TEST(LotModel, AvailableQuantityIsNotClamped) {
  Lot lot;
  lot.quantity_remaining = dec("10");
  lot.quantity_reserved = dec("3");
  lot.quantity_quarantined = dec("2");
  EXPECT_EQ(lot.available_quantity().value(), dec("5"));
  lot.quantity_remaining = dec("4");
  // 4 - 3 - 2 = -1. The negative result shows how far the holds exceed the stock, which a floor at
  // zero would hide.
  EXPECT_EQ(lot.available_quantity().value(), dec("-1"));
}

TEST(LotModel, GeneratedNumberTakesSixCharactersUpperCased) {
  // The instant and the salt are fixed, so the whole generated number can be compared.
  const Instant now = Instant::from_unix_millis(1700000000123);
  const Uuid salt = Uuid::parse("00000000-0000-4000-8000-0000abcdef01").value();
  // A SKU shorter than six characters is used as it is, without padding. The suffix is the last
  // eight hex digits of the salt.
  EXPECT_EQ(generate_lot_number("abc", now, salt), "LOT-ABC-1700000000123-abcdef01");
  // The cut falls after "widget", so the hyphen and the rest of the SKU are dropped.
  EXPECT_EQ(generate_lot_number("widget-xl", now, salt), "LOT-WIDGET-1700000000123-abcdef01");
  // Characters, not bytes: six accented letters survive whole.
  EXPECT_EQ(generate_lot_number("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", now, salt),
            "LOT-\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89-1700000000123-abcdef01");
}

// ---- Row readers ----

struct BadColumn {
  const char* column;
  const char* value;
  // Searched for inside the error text, so it need not be the whole message.
  const char* message;
};

// Combines the database fixture with a parameter, so each bad value is tried on a newly made lot.
class LotRowFailures : public testing::LotDatabase, public ::testing::WithParamInterface<BadColumn> {};

TEST_P(LotRowFailures, NameTheColumnAndValue) {
  const BadColumn& c = GetParam();
  const Lot lot = make("L-1", "5");
  set(lot, c.column, c.value);
  auto read = repo_->get(lot.id);
  // The bad value must surface as an error; an empty result would look like an unknown lot.
  ASSERT_FALSE(read.ok());
  EXPECT_NE(read.error().message().find(c.message), std::string::npos) << read.error();
  // A list fails as a whole rather than dropping the row.
  EXPECT_FALSE(repo_->list(LotFilter{}).ok());
}

// Each case breaks one column of an otherwise readable row. The second status keeps its leading
// blank, which gives two spaces after the last colon. The JSON message adds "..." after the text
// even for a value this short.
INSTANTIATE_TEST_SUITE_P(
    Lots, LotRowFailures,
    ::testing::Values(
        BadColumn{"status", "on-hold",
                  "Invalid kestrune_core::models::lot::LotStatus for lot.status: 'on-hold' - "
                  "Unknown lot status: on-hold"},
        BadColumn{"status", " active",
                  "Invalid kestrune_core::models::lot::LotStatus for lot.status: ' active' - "
                  "Unknown lot status:  active"},
        BadColumn{"quantity_reserved", "x", "Invalid decimal for lot.quantity_reserved: 'x'"},
        BadColumn{"expiration_date", "tomorrow",
                  "Invalid datetime for lot.expiration_date: 'tomorrow' - expected RFC3339 or SQLite datetime"},
        BadColumn{"supplier_id", "nope", "Invalid UUID for lot.supplier_id: 'nope'"},
        BadColumn{"attributes", "{not json", "Invalid JSON for lot.attributes: '{not json...'"}));

TEST_F(LotRecords, RowsReadEveryStoredForm) {
  const Lot lot = make("L-1", "5");
  set(lot, "status", "On_Hold");
  set(lot, "attributes", "[1, 2]");
  set(lot, "production_date", "2025-06-30 12:00:00");
  // The reader accepts more forms than creation writes: a status in mixed case, a JSON array as
  // attributes and a datetime without a zone.
  auto read = repo_->get(lot.id);
  ASSERT_TRUE(read.ok()) << read.error();
  ASSERT_TRUE(read->has_value());
  EXPECT_EQ((*read)->status, LotStatus::OnHold);
  EXPECT_TRUE((*read)->attributes.is_array());
  // A stored time without an offset is taken as UTC, so the clock reading stays at 12:00 and gains
  // +00:00.
  EXPECT_EQ((*read)->production_date.to_rfc3339(), "2025-06-30T12:00:00+00:00");
  // NULL columns read as empty optionals, not as zero or default values.
  EXPECT_FALSE((*read)->expiration_date || (*read)->best_before_date || (*read)->supplier_id ||
               (*read)->cost_per_unit);
}

// ---- Creation ----

TEST_F(LotRecords, CreateWritesTheLotItsJournalRowAndItsLocation) {
  // No lot number, production date or reference is given, so the checks below also cover the
  // defaults.
  CreateLot input;
  input.sku = "abcdefgh";
  input.quantity = dec("12.50");
  input.location_id = 7;
  input.cost_per_unit = dec("1.25");
  auto created = repo_->create(input);
  ASSERT_TRUE(created.ok()) << created.error();
  const Lot& lot = created.value();
  // The eight-letter SKU is cut to "ABCDEF". The digits and hex suffix differ from run to run,
  // hence the pattern.
  EXPECT_TRUE(std::regex_match(lot.lot_number, std::regex("LOT-ABCDEF-[0-9]+-[0-9a-f]{8}"))) << lot.lot_number;
  EXPECT_EQ(lot.status, LotStatus::Active);
  // The trailing zero survives, so quantities keep their scale in memory and in the stored text.
  EXPECT_EQ(lot.quantity_remaining.to_string(), "12.50");
  EXPECT_TRUE(lot.attributes.is_object());
  // A missing production date takes the same instant as created_at.
  EXPECT_EQ(lot.production_date, lot.created_at);
  EXPECT_EQ(stored(lot, "quantity_produced"), "12.50");
  EXPECT_EQ(stored(lot, "attributes"), "{}");
  const std::string id = lot.id.to_string();
  // Without an order the journal row refers to the lot itself. A NULL in any of the joined columns
  // would make the whole text NULL, so the match also proves that each is set.
  EXPECT_EQ(raw_->text("SELECT transaction_type || '/' || quantity || '/' || reference_type || '/' || reference_id"
                       " || '/' || to_location_id FROM lot_transactions WHERE lot_id = '" + id + "'"),
            "received/12.50/lot_creation/" + id + "/7");
  EXPECT_EQ(raw_->text("SELECT location_id || '/' || quantity FROM lot_locations WHERE lot_id = '" + id + "'"),
            "7/12.50");
  // What create returns is what a read gives back.
  auto read = repo_->get(lot.id);
  // Both tests are needed before the reads below: the call must succeed and the optional must hold
  // a lot.
  ASSERT_TRUE(read.ok() && read->has_value());
  EXPECT_EQ((*read)->lot_number, lot.lot_number);
  // Would fail if storing the instant lost precision compared with the value create returned.
  EXPECT_EQ((*read)->created_at, lot.created_at);
  EXPECT_EQ((*read)->cost_per_unit, lot.cost_per_unit);
}

TEST_F(LotRecords, JournalReferencePrefersTheWorkOrder) {
  const Uuid work = Uuid::new_v4();
  const Uuid purchase = Uuid::new_v4();
  // The first pass gives a purchase order alone and the second gives both, so the second shows the
  // work order winning.
  for (int with_work = 0; with_work < 2; ++with_work) {
    CreateLot input;
    input.sku = "S";
    input.lot_number = "L-" + std::to_string(with_work);
    input.quantity = dec("1");
    input.purchase_order_id = purchase;
    if (with_work) input.work_order_id = work;
    auto created = repo_->create(input);
    ASSERT_TRUE(created.ok());
    EXPECT_EQ(raw_->text("SELECT reference_type || '/' || reference_id || '/' || COALESCE(to_location_id, 'null')"
                         " FROM lot_transactions WHERE lot_id = '" + created->id.to_string() + "'"),
              with_work ? "work_order/" + work.to_string() + "/null"
                        : "purchase_order/" + purchase.to_string() + "/null");
    // Without a location no location row is written, and the journal's to_location_id stays NULL.
    EXPECT_EQ(value("SELECT COUNT(*) FROM lot_locations WHERE lot_id = '" + created->id.to_string() + "'"), 0);
  }
}

TEST_F(LotRecords, ARepeatedNumberIsAConflictAndLeavesNoTrace) {
  make("L-1", "5");
  const std::string before = snapshot();
  CreateLot again;
  again.sku = "S";
  again.lot_number = "L-1";
  again.quantity = dec("1");
  // Gives the refused creation a location row to write, so the snapshot would show one left
  // behind.
  again.location_id = 3;
  auto refused = repo_->create(again);
  ASSERT_FALSE(refused.ok());
  // A UNIQUE violation is reported as a conflict and carries SQLite's own text naming the column.
  EXPECT_EQ(refused.error().message(), "Conflict: UNIQUE constraint failed: lots.lot_number");
  EXPECT_EQ(snapshot(), before);
}

// ---- Lookups and updates ----

TEST_F(LotRecords, LookupsGiveNoneForUnknownIdsAndNumbers) {
  make("Lot-A", "1");
  // The outer result is success and the inner optional is empty: an unknown id is not an error for
  // a lookup, though it is one for update.
  EXPECT_FALSE(repo_->get(Uuid::new_v4()).value().has_value());
  EXPECT_TRUE(repo_->get_by_number("Lot-A").value().has_value());
  // Lot numbers match case-sensitively, unlike the enumeration texts.
  EXPECT_FALSE(repo_->get_by_number("LOT-A").value().has_value());
}

TEST_F(LotRecords, UpdateWritesOnlyTheGivenFields) {
  const Lot lot = make("L-1", "5");
  set(lot, "updated_at", "2000-01-01T00:00:00+00:00");
  UpdateLot notes_only;
  notes_only.notes = "checked";
  auto updated = repo_->update(lot.id, notes_only);
  ASSERT_TRUE(updated.ok()) << updated.error();
  EXPECT_EQ(updated->notes, "checked");
  EXPECT_EQ(updated->status, LotStatus::Active);
  EXPECT_GT(updated->updated_at, lot.updated_at);
  UpdateLot status;
  status.status = LotStatus::Recalled;
  EXPECT_EQ(repo_->update(lot.id, status)->status, LotStatus::Recalled);
  // The second update named the status alone, so the notes from the first one must survive.
  EXPECT_EQ(stored(lot, "notes"), "checked");
  // The single row is from creation. Updates write no journal rows, even when they change the
  // status.
  EXPECT_EQ(journal_rows(lot), 1);
  auto missing = repo_->update(Uuid::new_v4(), notes_only);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), "Record not found");
}

// ---- List and count ----

TEST_F(LotRecords, ListPagesNewestFirstByHundreds) {
  // Starting at 1000 keeps the numbers equally long and easy to follow: 105 lots run from L-1000
  // to L-1104.
  for (int i = 0; i < 105; ++i) make("L-" + std::to_string(1000 + i), "1");
  auto first = repo_->list(LotFilter{});
  ASSERT_TRUE(first.ok());
  // The default page holds 100 lots, so newest first it runs from L-1104 down to L-1005.
  ASSERT_EQ(first->size(), 100u);
  EXPECT_EQ(first->front().lot_number, "L-1104");
  EXPECT_EQ(first->back().lot_number, "L-1005");
  LotFilter next;
  // The offset counts rows, not pages: skipping 100 of 105 leaves L-1004 to L-1000.
  next.offset = 100;
  auto rest = repo_->list(next);
  ASSERT_EQ(rest->size(), 5u);
  EXPECT_EQ(rest->back().lot_number, "L-1000");
  LotFilter big;
  big.limit = 5000;  // no maximum
  EXPECT_EQ(repo_->list(big)->size(), 105u);
}

// The remaining quantity is compared as a number, not as its stored text.
TEST_F(LotRecords, HasQuantityComparesTheRemainingQuantityAsANumber) {
  // The values are picked to mislead other comparisons: "0.00" differs from "0" as text, "0.5"
  // becomes 0 as an integer, and the -2 set below is nonzero but not positive.
  make("Z", "0.00");
  make("H", "0.5");
  make("T", "10");
  make("0", "0");
  set(make("N", "1"), "quantity_remaining", "-2");
  LotFilter filter;
  filter.has_quantity = true;
  std::vector<std::string> numbers;
  const auto listed = repo_->list(filter);
  ASSERT_TRUE(listed.ok()) << listed.error();
  for (const Lot& l : listed.value()) numbers.push_back(l.lot_number);
  // Newest first, so T comes before H, which was made earlier.
  EXPECT_EQ(numbers, (std::vector<std::string>{"T", "H"}));
  EXPECT_EQ(repo_->count(filter).value(), 2);
  // False means no filtering, not "empty lots only", so all five lots come back.
  filter.has_quantity = false;
  EXPECT_EQ(repo_->list(filter)->size(), 5u);
  // get_by_sku also leaves out lots without stock: all five share the SKU, but T and H are the
  // ones returned.
  EXPECT_EQ(repo_->get_by_sku("SKU-1")->size(), 2u);
}

TEST_F(LotRecords, CountAppliesEveryFilterOfTheList) {
  const Uuid supplier = Uuid::new_v4();
  make("A-1", "1", "A");
  make("A-2", "1", "A");
  make("B-1", "1", "B");
  const Lot supplied = make("A-3", "1", "A");
  set(supplied, "supplier_id", supplier.to_string());
  struct Case {
    LotFilter filter;
    std::int64_t expected;
  };
  // The elements are value-initialised, so the first case keeps an empty filter and matches all
  // four lots.
  std::vector<Case> cases(5);
  cases[0].expected = 4;
  cases[1].filter.lot_number = "A-2";
  cases[1].expected = 1;
  cases[2].filter.supplier_id = supplier;
  cases[2].expected = 1;
  cases[3].filter.sku = "A";
  cases[3].filter.status = LotStatus::Active;
  cases[3].expected = 3;
  // Filters combine with AND: A-1 exists but belongs to SKU A, so nothing matches.
  cases[4].filter.sku = "B";
  cases[4].filter.lot_number = "A-1";
  cases[4].expected = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(repo_->count(c.filter).value(), c.expected);
    // The list must agree with the count for the same filter, otherwise page totals would be
    // wrong. The cast avoids comparing signed with unsigned.
    EXPECT_EQ(static_cast<std::int64_t>(repo_->list(c.filter)->size()), c.expected);
  }
}

TEST_F(LotRecords, GetBySkuTakesOnlyActiveLotsOfTheSku) {
  make("A-1", "1", "A");
  const Lot held = make("A-2", "1", "A");
  make("B-1", "1", "B");
  // Quarantine drops A-2 from the result and the SKU drops B-1, which leaves A-1 alone.
  ASSERT_TRUE(repo_->quarantine(held.id, "damp").ok());
  auto found = repo_->get_by_sku("A");
  ASSERT_EQ(found->size(), 1u);
  EXPECT_EQ(found->front().lot_number, "A-1");
}

// ---- Deletion ----

TEST_F(LotRecords, DeleteTakesTheCreationRowAlongInOneUnit) {
  // The location and the certificate below give the lot rows in three dependent tables, so the
  // delete has to clear each of them.
  const Lot lot = make("L-1", "5", "S", 4);
  CreateLotCertificate certificate;
  certificate.lot_id = lot.id;
  ASSERT_TRUE(repo_->add_certificate(certificate).ok());
  ASSERT_TRUE(repo_->delete_lot(lot.id).ok());
  EXPECT_FALSE(repo_->get(lot.id).value().has_value());
  // Counts the whole table, which works because this lot is the only one in the test.
  EXPECT_EQ(value("SELECT COUNT(*) FROM lot_transactions"), 0);
  EXPECT_EQ(value("SELECT COUNT(*) FROM lot_locations"), 0);
  EXPECT_EQ(value("SELECT COUNT(*) FROM lot_certificates"), 0);
  EXPECT_TRUE(repo_->delete_lot(lot.id).ok());  // an unknown id succeeds
}

TEST_F(LotRecords, DeleteRefusesALotWithHistory) {
  const Lot lot = make("L-1", "5");
  // A second journal row is what blocks the delete; the creation row alone does not, as the test
  // above shows.
  ASSERT_TRUE(repo_->adjust_quantity({lot.id, dec("1"), "found", {}, {}, {}, {}}).ok());
  const std::string before = snapshot();
  auto refused = repo_->delete_lot(lot.id);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), "Validation error: Cannot delete lot with transaction history");
  EXPECT_EQ(snapshot(), before);
}

TEST_F(LotRecords, DeleteOfALotStillNamedBySerialsIsRefusedWhole) {
  const Lot lot = make("L-1", "5");
  // The serial row points at the lot through a foreign key, and delete_lot doesn't remove serials,
  // so the constraint stops it.
  ASSERT_EQ(raw_->exec("INSERT INTO serial_numbers (id, serial, sku, lot_id) VALUES ('" +
                       Uuid::new_v4().to_string() + "', 'SN-1', 'S', '" + lot.id.to_string() + "')"),
            SQLITE_OK)
      << sqlite3_errmsg(raw_->get());
  const std::string before = snapshot();
  auto refused = repo_->delete_lot(lot.id);
  ASSERT_FALSE(refused.ok());
  // A foreign key failure is reported as a validation error, where a UNIQUE failure is a conflict.
  EXPECT_EQ(refused.error().message(), "Validation error: FOREIGN KEY constraint failed");
  // Any dependent rows deleted before the failure must be back, so the delete has to run as one
  // transaction.
  EXPECT_EQ(snapshot(), before);
}

// ---- Batches ----

TEST_F(LotRecords, CreateBatchReportsEachFailureAndGoesOn) {
  std::vector<CreateLot> items(3);
  // The second item repeats the first one's number and fails; the third shows that the batch
  // carries on.
  const char* numbers[] = {"B-1", "B-1", "B-2"};
  for (int i = 0; i < 3; ++i) {
    items[i].sku = "S";
    items[i].lot_number = numbers[i];
    items[i].quantity = dec("1");
  }
  auto batch = repo_->create_batch(items);
  // The call itself succeeds even though an item failed, so callers must look at failed_count.
  ASSERT_TRUE(batch.ok());
  EXPECT_EQ(batch->total, 3u);
  EXPECT_EQ(batch->succeeded_count, 2u);
  EXPECT_EQ(batch->failed_count, 1u);
  ASSERT_EQ(batch->failed.size(), 1u);
  // The index is the zero-based position in the input, here the second item.
  EXPECT_EQ(batch->failed[0].index, 1u);
  EXPECT_EQ(batch->failed[0].key, std::nullopt);
  // The succeeded list has no gap for the failure: its element 1 is input item 2.
  EXPECT_EQ(batch->succeeded[1].lot_number, "B-2");
}

TEST_F(LotRecords, GetBatchSkipsUnknownIdsAndKeepsTheOrder) {
  const Lot a = make("A", "1");
  const Lot b = make("B", "1");
  // B is asked for first and comes back first, so the order is that of the request and not of
  // creation.
  auto found = repo_->get_batch({b.id, Uuid::new_v4(), a.id});
  ASSERT_TRUE(found.ok());
  ASSERT_EQ(found->size(), 2u);
  EXPECT_EQ((*found)[0].lot_number, "B");
  EXPECT_EQ((*found)[1].lot_number, "A");
  set(a, "status", "bogus");
  // An unknown id is skipped, but a row that exists and cannot be read fails the whole call.
  EXPECT_FALSE(repo_->get_batch({b.id, a.id}).ok());
}

}  // namespace
}  // namespace kestrune::lots
