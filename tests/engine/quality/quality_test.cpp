// Quality control in the engine: inspections with their items and numbers,
// recording results within the inspected quantity, the derived completion,
// non-conformance reports, holds and defect codes.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "engine/domains/quality/repository.hpp"
#include "engine/storage/open_database.hpp"
#include "tests/engine/storage/migrated_template.hpp"
#include "tests/engine/storage/storage_test_support.hpp"

namespace kestrune::quality {
namespace {

// For literals known to parse, as the result is unwrapped without a check.
Decimal dec(const char* text) { return Decimal::parse(text).value(); }

// Gives each test a migrated database file of its own with two ways in: repo_ goes through the
// pool as the engine does, and raw_ is a separate connection that plants stored values and reads
// back what was really written.
class Quality : public ::testing::Test {
 protected:
  // The order matters: the migrated template must be in place before the pool opens the path, and
  // the repository needs the pool. When the ASSERT fails, gtest skips the test body, so no test
  // runs with a null repo_.
  void SetUp() override {
    path_ = dir_.file("quality.db");
    storage::testing::copy_migrated_template(path_);
    auto pool = storage::open_database(storage::default_database_config(path_));
    ASSERT_TRUE(pool.ok()) << pool.error();
    pool_ = std::move(pool).value();
    repo_ = std::make_unique<SqliteQualityRepository>(pool_);
    raw_ = std::make_unique<storage::testing::RawDb>(path_);
  }
  // Lets go of the connections, users of the pool before the pool, while the folder in dir_ still
  // exists.
  void TearDown() override {
    raw_.reset();
    repo_.reset();
    pool_.reset();
  }
  // Makes one item for each quantity, in the given order, so tests can address items by index. An
  // empty list gives an inspection without items, which one of the completion cases needs.
  Inspection inspect(std::vector<const char*> quantities) {
    CreateInspection input;
    input.reference_type = "receipt";
    input.reference_id = Uuid::new_v4();
    input.inspection_type = InspectionType::Receiving;
    for (const char* q : quantities) input.items.push_back(CreateInspectionItem{"SKU", std::nullopt, std::nullopt, dec(q)});
    auto created = repo_->create_inspection(std::move(input));
    // gtest evaluates the streamed message only on failure, so error() is not called on a good
    // result.
    EXPECT_TRUE(created.ok()) << created.error().message();
    return created.ok() ? created.value() : Inspection{};
  }
  // expr may be a whole SQL expression, so several columns can be joined and compared at once.
  // Joining with a null gives null in SQL, hence the COALESCE in callers where a column may be
  // empty.
  std::string stored(const std::string& table, const Uuid& id, const std::string& expr) {
    return raw_->text("SELECT " + expr + " FROM " + table + " WHERE id = '" + id.to_string() + "'");
  }
  // Leaves notes and defect codes unset; a test that wants them adds them to the returned input.
  RecordInspectionResult result(const InspectionItem& item, const char* passed, const char* failed,
                                InspectionResult r) {
    RecordInspectionResult in;
    in.item_id = item.id;
    in.quantity_passed = dec(passed);
    in.quantity_failed = dec(failed);
    in.result = r;
    return in;
  }

  // Declared first and so destroyed last, after the members that use files in it.
  storage::testing::TempDir dir_;
  std::string path_;
  storage::DbPool pool_;
  std::unique_ptr<SqliteQualityRepository> repo_;
  std::unique_ptr<storage::testing::RawDb> raw_;
};

TEST_F(Quality, CreateInspectionStoresItemsPendingWithTheInspectionInstant) {
  const Inspection in = inspect({"10", "2.50"});
  EXPECT_TRUE(std::regex_match(in.inspection_number, std::regex("INS-[0-9]{17}-[0-9a-f]{8}")));
  ASSERT_EQ(in.items.size(), 2u);
  // One count covers all defaults: it is 2 only if both rows match each condition. The time is
  // compared as text, so the items must carry the very instant of their inspection.
  EXPECT_EQ(raw_->value("SELECT COUNT(*) FROM inspection_items WHERE quantity_passed = '0' AND quantity_failed = '0' "
                        "AND defect_codes = '[]' AND result = 'pending' AND created_at = '" +
                        in.created_at.to_rfc3339() + "'"),
            2);
  EXPECT_EQ(repo_->get_inspection(in.id).value()->items.size(), 2u);
  // The lookup uses "INSx", which no generated number can equal; an unknown number is a good
  // result without a value, not an error.
  EXPECT_FALSE(repo_->get_inspection_by_number(in.inspection_number.substr(0, 3) + "x").value().has_value());
}

TEST_F(Quality, RecordedQuantitiesMustStayWithinTheInspectedOne) {
  const Inspection in = inspect({"10"});
  const InspectionItem& item = in.items[0];
  // 6 + 5 = 11 is more than the 10 inspected. Each part alone would fit, so the sum is what
  // counts.
  auto over = repo_->record_item_result(result(item, "6", "5", InspectionResult::Fail));
  EXPECT_EQ(over.error().message(),
            "Validation error: Inspection result exceeds inspected quantity: 6 passed + 5 failed > 10 inspected");
  // 6.0 + 4.5 = 10.5 is also too much, and the message repeats the quantities with the scale they
  // were given in.
  auto scaled = repo_->record_item_result(result(item, "6.0", "4.5", InspectionResult::Fail));
  EXPECT_EQ(scaled.error().message(),
            "Validation error: Inspection result exceeds inspected quantity: 6.0 passed + 4.5 failed > 10 inspected");
  // The sum 1 + -1 = 0 would pass the upper limit, so negatives need their own check. The item id
  // is unknown as well, yet the quantity error is reported, which shows that this check comes
  // before the lookup.
  RecordInspectionResult negative = result(item, "1", "-1", InspectionResult::Fail);
  negative.item_id = Uuid::new_v4();
  EXPECT_EQ(repo_->record_item_result(negative).error().message(),
            "Validation error: Inspection passed/failed quantities must not be negative");
  // None of the refused calls may leave a trace on the item.
  EXPECT_EQ(stored("inspection_items", item.id, "quantity_passed || '/' || quantity_failed || '/' || result"),
            "0/0/pending");
  // 5 + 5 = 10 uses up the inspected quantity and is still allowed.
  EXPECT_TRUE(repo_->record_item_result(result(item, "5", "5", InspectionResult::Fail)).ok());
}

TEST_F(Quality, RecordingWritesTheItemAndTouchesOnlyTheInspectionsUpdatedAt) {
  const Inspection in = inspect({"10"});
  // completed_at is still null here, and without COALESCE the joined text would be null as well.
  const std::string before = stored("inspections", in.id, "status || COALESCE(completed_at, '-')");
  // Set far back, so that the change of updated_at shows without waiting for the clock.
  ASSERT_EQ(raw_->exec("UPDATE inspections SET updated_at = '2000-01-01T00:00:00+00:00'"), SQLITE_OK);
  RecordInspectionResult r = result(in.items[0], "5", "5", InspectionResult::ConditionalPass);
  r.defect_codes = {"SCRATCH", "DENT"};
  r.notes = "first";
  auto item = repo_->record_item_result(r).value();
  EXPECT_EQ(item.result, InspectionResult::ConditionalPass);
  EXPECT_EQ(stored("inspection_items", item.id, "defect_codes || '|' || notes"), "[\"SCRATCH\",\"DENT\"]|first");
  EXPECT_NE(stored("inspections", in.id, "updated_at"), "2000-01-01T00:00:00+00:00");
  EXPECT_EQ(stored("inspections", in.id, "status || COALESCE(completed_at, '-')"), before);
  // A second recording replaces the first as a whole: notes and codes left out are cleared, not
  // kept.
  RecordInspectionResult again = result(in.items[0], "1", "0", InspectionResult::Pass);
  repo_->record_item_result(again).value();
  EXPECT_EQ(stored("inspection_items", item.id, "defect_codes || '|' || COALESCE(notes, 'NULL')"), "[]|NULL");
  // The quantities are valid, so the missing item is the only thing left to refuse.
  EXPECT_EQ(repo_->record_item_result(result(InspectionItem{Uuid::new_v4()}, "0", "0", InspectionResult::Pass))
                .error()
                .kind(),
            CommerceError::Kind::NotFound);
}

TEST_F(Quality, ARecordingThatFailsHalfWayChangesNothing) {
  const Inspection in = inspect({"10"});
  // Recording writes the item and also updated_at of its inspection. Blocking the second table
  // makes the call fail, and the untouched item below shows that both writes stand or fall
  // together.
  ASSERT_EQ(raw_->exec("CREATE TRIGGER frozen BEFORE UPDATE OF updated_at ON inspections BEGIN SELECT RAISE(ABORT, "
                       "'frozen'); END"),
            SQLITE_OK);
  auto recorded = repo_->record_item_result(result(in.items[0], "4", "1", InspectionResult::Fail));
  ASSERT_FALSE(recorded.ok());
  EXPECT_EQ(stored("inspection_items", in.items[0].id, "quantity_passed || '/' || quantity_failed || '/' || result"),
            "0/0/pending");
}

// One row of the completion table. The number of results is also the number of items created, and
// both results and status are the texts as stored.
struct CompletionCase {
  std::vector<const char*> results;  // stored item results
  const char* status;
  bool completed;  // completed_at written
};

class Completion : public Quality, public ::testing::WithParamInterface<CompletionCase> {};

TEST_P(Completion, DerivesTheStatusFromItemResults) {
  const CompletionCase& c = GetParam();
  // The amounts play no part in the outcome, only the results do, so each item gets a quantity of
  // 1.
  std::vector<const char*> quantities(c.results.size(), "1");
  const Inspection in = inspect(quantities);
  for (std::size_t i = 0; i < c.results.size(); ++i) {
    // Written directly, which also allows spellings such as 'PASS' that recording through the enum
    // would not choose.
    ASSERT_EQ(raw_->exec("UPDATE inspection_items SET result = '" + std::string(c.results[i]) + "' WHERE id = '" +
                         in.items[i].id.to_string() + "'"),
              SQLITE_OK);
  }
  auto done = repo_->complete_inspection(in.id);
  ASSERT_TRUE(done.ok()) << done.error().message();
  EXPECT_EQ(stored("inspections", in.id, "status"), c.status);
  // SQLite answers IS NOT NULL with 1 or 0, read here as text. The returned inspection is then
  // held to the same answer, so row and result cannot drift apart.
  EXPECT_EQ(stored("inspections", in.id, "completed_at IS NOT NULL"), c.completed ? "1" : "0");
  EXPECT_EQ(done.value().completed_at.has_value(), c.completed);
}

// No items, or one still pending, keeps the inspection in progress, and the call succeeds without
// a completion time. All passed gives passed and all failed gives failed. A mix, or a conditional
// pass even on its own, gives partial_pass. Letter case in the stored result does not matter.
INSTANTIATE_TEST_SUITE_P(Results, Completion,
                         ::testing::Values(CompletionCase{{}, "in_progress", false},
                                           CompletionCase{{"pass", "pending"}, "in_progress", false},
                                           CompletionCase{{"pass", "pass"}, "passed", true},
                                           CompletionCase{{"PASS", "Pass"}, "passed", true},
                                           CompletionCase{{"pass", "fail"}, "partial_pass", true},
                                           CompletionCase{{"conditional_pass"}, "partial_pass", true},
                                           CompletionCase{{"fail", "fail"}, "failed", true}));

TEST_F(Quality, CompletionOfUnknownInspectionAndUnknownStoredResult) {
  EXPECT_EQ(repo_->complete_inspection(Uuid::new_v4()).error().kind(), CommerceError::Kind::NotFound);
  EXPECT_EQ(repo_->start_inspection(Uuid::new_v4()).error().kind(), CommerceError::Kind::NotFound);
  const Inspection in = inspect({"1"});
  // A result that cannot be read must stop the completion instead of being counted as some
  // outcome; the status stays pending.
  ASSERT_EQ(raw_->exec("UPDATE inspection_items SET result = 'maybe'"), SQLITE_OK);
  EXPECT_EQ(repo_->complete_inspection(in.id).error().message(),
            "Database error: Conversion error from type Text at index: 0, Invalid "
            "kestrune_core::models::quality::InspectionResult for inspection_item.result: 'maybe' - Matching variant "
            "not found");
  EXPECT_EQ(stored("inspections", in.id, "status"), "pending");
}

TEST_F(Quality, ListLoadsItemsPerPageAndFilters) {
  for (int i = 0; i < 3; ++i) inspect({"1", "2"});
  InspectionFilter filter;
  auto all = repo_->list_inspections(filter).value();
  ASSERT_EQ(all.size(), 3u);
  // Two items for each of the three inspections: items are attached to their own inspection and
  // not pooled over the page.
  for (const auto& in : all) EXPECT_EQ(in.items.size(), 2u);
  // A limit of 0 asks for an empty page, not for an unlimited one, while the count ignores paging
  // and still finds 3.
  filter.limit = 0;
  EXPECT_TRUE(repo_->list_inspections(filter).value().empty());
  EXPECT_EQ(repo_->count_inspections(filter).value(), 3);
  // Drops the limit too, so the type is the only filter left; inspect creates Receiving
  // inspections, so Final finds none.
  filter = {};
  filter.inspection_type = InspectionType::Final;
  EXPECT_EQ(repo_->count_inspections(filter).value(), 0);
}

TEST_F(Quality, NcrLifecycle) {
  CreateNonConformance input;
  input.sku = "SKU";
  input.description = "bent";
  input.quantity_affected = dec("2.5");
  input.severity = Severity::Major;
  auto ncr = repo_->create_ncr(input).value();
  EXPECT_TRUE(std::regex_match(ncr.ncr_number, std::regex("NCR-[0-9]{17}-[0-9a-f]{8}")));
  UpdateNonConformance closed;
  closed.status = NcrStatus::Closed;
  // Setting the status through an update does not stamp closed_at. close_ncr does, and it still
  // works on a report whose status is already closed.
  EXPECT_FALSE(repo_->update_ncr(ncr.id, closed).value().closed_at.has_value());
  auto first = repo_->close_ncr(ncr.id).value();
  ASSERT_TRUE(first.closed_at.has_value());
  auto cancelled = repo_->cancel_ncr(ncr.id).value();
  EXPECT_EQ(cancelled.status, NcrStatus::Cancelled);
  // Cancelling a closed report changes its status but keeps the time it was closed.
  EXPECT_EQ(cancelled.closed_at, first.closed_at);
  const Uuid unknown = Uuid::new_v4();
  EXPECT_EQ(repo_->close_ncr(unknown).error().kind(), CommerceError::Kind::NotFound);
  EXPECT_EQ(repo_->cancel_ncr(unknown).error().kind(), CommerceError::Kind::NotFound);
  // A reference to an inspection that does not exist is invalid input, so the kind is
  // ValidationError; NotFound is for the report addressed by the call itself.
  input.inspection_id = unknown;
  EXPECT_EQ(repo_->create_ncr(input).error().kind(), CommerceError::Kind::ValidationError);
  // Status, severity and disposition are read without regard to case, and an empty inspection id
  // reads as absent.
  ASSERT_EQ(raw_->exec("UPDATE non_conformances SET status = 'OPEN', severity = 'Major', disposition = 'Scrap', "
                       "inspection_id = ''"),
            SQLITE_OK);
  auto read = repo_->get_ncr(ncr.id).value();
  EXPECT_EQ(read->status, NcrStatus::Open);
  EXPECT_EQ(read->disposition, Disposition::Scrap);
  EXPECT_FALSE(read->inspection_id.has_value());
  ASSERT_EQ(raw_->exec("UPDATE non_conformances SET status = 'shut'"), SQLITE_OK);
  EXPECT_NE(repo_->get_ncr(ncr.id).error().message().find(
                "Invalid kestrune_core::models::quality::NcrStatus for non_conformance.status: 'shut' - Unknown NCR "
                "status: shut"),
            std::string::npos);
  NonConformanceFilter one;
  one.limit = 1;
  // Still one report: the refused create above left no row behind.
  EXPECT_EQ(repo_->count_ncrs(one).value(), 1);
}

TEST_F(Quality, HoldsReleaseOnceAndKeepTheirAudit) {
  CreateQualityHold input;
  input.sku = "SKU";
  input.quantity_held = dec("3");
  input.reason = "check";
  input.placed_by = "";
  // Long past, and yet the hold is counted and listed below until someone releases it.
  input.expires_at = Instant::parse_rfc3339("2000-01-01T00:00:00Z").value();
  auto hold = repo_->create_hold(input).value();
  EXPECT_EQ(repo_->count_holds().value(), 1);
  EXPECT_EQ(repo_->list_holds_for_sku("SKU").value().size(), 1u);  // expiry is not enforced
  // An empty name is accepted and kept as an empty string, so released_by being empty does not
  // mean that the hold is still open.
  auto released = repo_->release_hold(hold.id, ReleaseQualityHold{"", "ok"}).value();
  EXPECT_EQ(released.released_by, "");
  const std::string audit = stored("quality_holds", hold.id, "released_by || '|' || release_notes || '|' || released_at");
  // The second release must fail and leave who, when and notes of the first one as they were;
  // otherwise the record of the release could be rewritten.
  auto again = repo_->release_hold(hold.id, ReleaseQualityHold{"mallory", std::nullopt});
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().message(), "Conflict: Quality hold is already released");
  EXPECT_EQ(stored("quality_holds", hold.id, "released_by || '|' || release_notes || '|' || released_at"), audit);
  EXPECT_EQ(repo_->release_hold(Uuid::new_v4(), ReleaseQualityHold{"x", std::nullopt}).error().kind(),
            CommerceError::Kind::NotFound);
  // The count without a filter leaves out released holds, while the list with an empty filter
  // still returns this one.
  EXPECT_EQ(repo_->count_holds().value(), 0);
  QualityHoldFilter all;
  EXPECT_EQ(repo_->list_holds(all).value().size(), 1u);
  // The rest of the input was accepted before, so the unknown report id alone causes the refusal.
  input.ncr_id = Uuid::new_v4();
  EXPECT_EQ(repo_->create_hold(input).error().kind(), CommerceError::Kind::ValidationError);
  ASSERT_EQ(raw_->exec("UPDATE quality_holds SET hold_type = 'RECALL', ncr_id = ''"), SQLITE_OK);
  EXPECT_EQ(repo_->get_hold(hold.id).value()->hold_type, HoldType::Recall);
}

TEST_F(Quality, DeleteInspectionRefusedWhileAHoldNamesIt) {
  const Inspection in = inspect({"1"});
  CreateQualityHold hold;
  hold.sku = "SKU";
  hold.quantity_held = dec("1");
  hold.reason = "r";
  hold.inspection_id = in.id;
  repo_->create_hold(hold).value();
  // The hold refers to the inspection, so the delete is refused as a whole: the item must still be
  // there as well.
  EXPECT_EQ(repo_->delete_inspection(in.id).error().kind(), CommerceError::Kind::ValidationError);
  EXPECT_EQ(raw_->value("SELECT COUNT(*) FROM inspection_items"), 1);
  // With no such inspection there is nothing to delete, and that counts as success.
  EXPECT_TRUE(repo_->delete_inspection(Uuid::new_v4()).ok());
}

TEST_F(Quality, DefectCodesRetireButStayFindable) {
  // Expected back in byte order: A-UP, C, b-low, with capitals before small letters.
  for (const char* code : {"b-low", "A-UP", "C"}) {
    repo_->create_defect_code(CreateDefectCode{code, "n", std::nullopt, "surface", Severity::Critical}).value();
  }
  auto listed = repo_->list_defect_codes(std::nullopt).value();
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0].code, "A-UP");
  EXPECT_EQ(listed[2].code, "b-low");
  EXPECT_EQ(stored("defect_codes", listed[0].id, "severity"), "critical");
  ASSERT_TRUE(repo_->deactivate_defect_code(listed[0].id).ok());
  // All three share the category, so the retired one is missing because it is inactive, not
  // because of the filter.
  EXPECT_EQ(repo_->list_defect_codes(std::string("surface")).value().size(), 2u);
  auto retired = repo_->get_defect_code("A-UP").value();
  ASSERT_TRUE(retired.has_value());
  EXPECT_FALSE(retired->is_active);
  // A retired code stays taken; it cannot be created a second time.
  EXPECT_EQ(repo_->create_defect_code(CreateDefectCode{"A-UP", "n", std::nullopt, "x", Severity::Minor})
                .error()
                .kind(),
            CommerceError::Kind::Conflict);
  EXPECT_TRUE(repo_->deactivate_defect_code(Uuid::new_v4()).ok());
  // Planted forms again: the severity is read in any case, and the 2 in is_active reads as true.
  ASSERT_EQ(raw_->exec("UPDATE defect_codes SET severity = 'MINOR', is_active = 2 WHERE code = 'C'"), SQLITE_OK);
  auto c = repo_->get_defect_code("C").value();
  EXPECT_EQ(c->severity, Severity::Minor);
  EXPECT_TRUE(c->is_active);
}

}  // namespace
}  // namespace kestrune::quality
