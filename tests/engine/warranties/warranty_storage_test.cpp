// Warranty storage: derived dates, lookups, updates without guards, the
// lifecycle steps void, expire and transfer, lists with their paging and
// filters, the active-only test against SQLite's current-time text, and
// writes that read their result back inside their own transaction.
#include <algorithm>

#include "tests/engine/warranties/warranty_test_support.hpp"

namespace kestrune::warranties::testing {
namespace {

// Runs the SQLite warranty repository against a database file that the fixture prepares, and
// checks both the record a call returns and the row it left. A test creates its rows through
// make(), calls repo_ for the step under test and then reads columns back with raw SQL, so a right
// answer over a wrong row still fails. Stored states and read failures are set up directly, with
// set_status() or a trigger, before the call that has to deal with them.
class WarrantyRecords : public WarrantyStore {};

TEST_F(WarrantyRecords, EndDatesCountThirtyDaysPerMonthFromTheStart) {
  struct Case {
    const char* start;
    std::int32_t months;
    const char* end;
  };
  // A month is a flat 30 days, not a calendar month. From 31 January 2025 that passes the 28 days
  // of February and lands on 2 March; in the leap year 2024 it lands on 1 March. Twelve months are
  // 360 days, so 1 January gives 27 December and not the next 1 January.
  for (const Case& c : {Case{"2025-01-31T10:00:00Z", 1, "2025-03-02T10:00:00Z"},
                        Case{"2024-01-31T10:00:00Z", 1, "2024-03-01T10:00:00Z"},
                        Case{"2025-01-01T00:00:00Z", 12, "2025-12-27T00:00:00Z"}}) {
    CreateWarranty input{Uuid::new_v4()};
    input.start_date = at(c.start);
    input.duration_months = c.months;
    Warranty w = make(input);
    EXPECT_EQ(w.end_date, at(c.end)) << c.start;
    // The stored text is compared as well, because a right value in the returned record does not
    // show which form the column holds.
    EXPECT_EQ(column("warranties", "end_date", w.id), at(c.end).to_rfc3339());
  }
  // A given end wins; the duration is stored beside it.
  CreateWarranty both{Uuid::new_v4()};
  both.end_date = at("2030-01-01T00:00:00Z");
  both.duration_months = 3;
  Warranty w = make(both);
  EXPECT_EQ(w.end_date, at("2030-01-01T00:00:00Z"));
  EXPECT_EQ(w.duration_months, 3);
  // Only a purchase date: the start is that date and the duration counts from it.
  CreateWarranty bought{Uuid::new_v4()};
  bought.purchase_date = at("2025-06-01T08:00:00Z");
  bought.duration_months = 1;
  w = make(bought);
  EXPECT_EQ(w.start_date, at("2025-06-01T08:00:00Z"));
  EXPECT_EQ(w.end_date, at("2025-07-01T08:00:00Z"));
  // Only a start: the purchase is now.
  const Instant before = Instant::now();
  CreateWarranty started{Uuid::new_v4()};
  started.start_date = at("2020-01-01T00:00:00Z");
  w = make(started);
  // `before` is taken ahead of the create, so the defaulted purchase date can only be equal or
  // later. The start date of 2020 must not leak into it.
  EXPECT_GE(w.purchase_date, before);
  EXPECT_EQ(w.purchase_date, w.created_at);
  // With neither an end nor a duration given, the warranty stays open-ended instead of getting a
  // default length.
  EXPECT_FALSE(w.end_date.has_value());
  EXPECT_EQ(w.created_at, w.updated_at);
}

// The second warranty is there so that a lookup ignoring its key would have a wrong row to return.
TEST_F(WarrantyRecords, LookupsByNumberSerialCustomerAndOrder) {
  const Uuid customer = Uuid::new_v4();
  const Uuid order = Uuid::new_v4();
  CreateWarranty input{customer};
  input.serial_number = "SN-1";
  input.order_id = order;
  input.max_coverage_amount = dec("1000.50");
  input.deductible = dec("25");
  input.warranty_type = WarrantyType::AccidentalDamage;
  Warranty w = make(input);
  Warranty other = make();
  auto by_number = repo_->get_by_number(w.warranty_number);
  ASSERT_TRUE(by_number.ok() && by_number->has_value());
  EXPECT_EQ((*by_number)->id, w.id);
  // The amount keeps its scale through storage: "1000.50" must not come back as "1000.5".
  EXPECT_EQ((*by_number)->max_coverage_amount->to_string(), "1000.50");
  EXPECT_EQ(column("warranties", "warranty_type", w.id), "accidental_damage");
  auto by_serial = repo_->get_by_serial("SN-1");
  ASSERT_TRUE(by_serial.ok() && by_serial->has_value());
  EXPECT_EQ((*by_serial)->id, w.id);
  // A miss is a successful result holding an empty optional, not an error, so value() is taken
  // first and has_value() asked of what it gives.
  EXPECT_FALSE(repo_->get_by_number("WRN-nothing").value().has_value());
  EXPECT_FALSE(repo_->get_by_serial("SN-2").value().has_value());
  EXPECT_FALSE(repo_->get_warranty(Uuid::new_v4()).value().has_value());
  auto mine = repo_->list_for_customer(customer);
  ASSERT_TRUE(mine.ok());
  ASSERT_EQ(mine->size(), 1u);
  EXPECT_EQ((*mine)[0].id, w.id);
  auto of_order = repo_->list_for_order(order);
  ASSERT_TRUE(of_order.ok());
  ASSERT_EQ(of_order->size(), 1u);
  EXPECT_EQ(repo_->list_for_customer(other.customer_id).value()[0].id, other.id);
}

TEST_F(WarrantyRecords, UpdateMergesAnyStatusAndRewritesOnlyWhatIsGiven) {
  CreateWarranty input{Uuid::new_v4()};
  input.serial_number = "SN-1";
  input.terms = "two years";
  input.end_date = at("2030-01-01T00:00:00Z");
  Warranty w = make(input);
  // In SQLite `||` yields NULL as soon as one operand is NULL. Notes are unset here, so without
  // IFNULL the whole text would be NULL and the comparison would show nothing about the other
  // columns.
  const std::string others =
      "SELECT status || serial_number || end_date || terms || IFNULL(notes, '-') FROM warranties";
  const std::string stored = text(others);
  auto same = repo_->update(w.id, {});
  ASSERT_TRUE(same.ok()) << same.error();
  EXPECT_EQ(text(others), stored);
  // An update with no fields set still stamps the row: the data columns stay, only the time moves
  // on.
  EXPECT_GT(same->updated_at, w.updated_at);

  UpdateWarranty change;
  // Update writes whatever status it is given, in both directions. Voided is set here and Active
  // again below, a way back that void_warranty() and expire() do not offer.
  change.status = WarrantyStatus::Voided;
  change.notes = "replaced";
  change.end_date = at("2031-01-01T00:00:00Z");
  auto voided = repo_->update(w.id, change);
  ASSERT_TRUE(voided.ok()) << voided.error();
  EXPECT_EQ(voided->status, WarrantyStatus::Voided);
  EXPECT_EQ(voided->notes, "replaced");
  EXPECT_EQ(voided->terms, "two years");
  EXPECT_EQ(voided->serial_number, "SN-1");
  EXPECT_EQ(voided->end_date, at("2031-01-01T00:00:00Z"));
  UpdateWarranty back;
  back.status = WarrantyStatus::Active;
  EXPECT_EQ(repo_->update(w.id, back)->status, WarrantyStatus::Active);
  EXPECT_EQ(failure(repo_->update(Uuid::new_v4(), back)), "Record not found");
}

// Each stored status is tried with both operations. Active and transferred warranties accept
// either one; expired and voided ones refuse both, with a message that depends on the pair.
TEST_F(WarrantyRecords, VoidAndExpireByStoredStatus) {
  struct Case {
    const char* stored;
    const char* void_result;
    const char* expire_result;
  };
  for (const Case& c : {Case{"active", "voided", "expired"}, Case{"transferred", "voided", "expired"},
                        Case{"expired", "Validation error: Cannot void an expired warranty",
                             "Validation error: Warranty is already expired"},
                        Case{"voided", "Validation error: Warranty is already voided",
                             "Validation error: Cannot expire a voided warranty"}}) {
    for (bool voiding : {true, false}) {
      // A fresh warranty for each operation, since a successful void would change the status that
      // the expire is meant to start from.
      Warranty w = make();
      set_status("warranties", w.id, c.stored);
      // Read after the status is forced, so that it is the exact text a refused call has to leave
      // in place.
      const std::string updated = column("warranties", "updated_at", w.id);
      auto done = voiding ? repo_->void_warranty(w.id) : repo_->expire(w.id);
      // One expectation serves both outcomes: the new status text on success, the error message on
      // refusal. A call that succeeds where it should be refused therefore fails too, as its
      // status text cannot equal the message.
      const std::string expected = voiding ? c.void_result : c.expire_result;
      if (done.ok()) {
        EXPECT_EQ(warranty_status_text(done->status), expected) << c.stored;
        EXPECT_EQ(column("warranties", "status", w.id), expected);
        EXPECT_GT(done->updated_at, w.updated_at);
      } else {
        EXPECT_EQ(done.error().message(), expected) << c.stored;
        EXPECT_EQ(column("warranties", "status", w.id), c.stored);
        EXPECT_EQ(column("warranties", "updated_at", w.id), updated);
      }
    }
  }
  EXPECT_EQ(failure(repo_->void_warranty(Uuid::new_v4())), "Record not found");
  EXPECT_EQ(failure(repo_->expire(Uuid::new_v4())), "Record not found");
}

TEST_F(WarrantyRecords, TransferMovesTheHolderAndEndsClaims) {
  const Uuid first = Uuid::new_v4();
  const Uuid second = Uuid::new_v4();
  const Uuid third = Uuid::new_v4();
  Warranty w = make(first);
  // Filed before the transfer, because the warranty takes claims now and will refuse them
  // afterwards.
  WarrantyClaim earlier = file(w.id);
  EXPECT_EQ(failure(repo_->transfer(w.id, first)), "Validation error: Warranty already belongs to this customer");
  auto moved = repo_->transfer(w.id, second);
  ASSERT_TRUE(moved.ok()) << moved.error();
  EXPECT_EQ(moved->customer_id, second);
  EXPECT_EQ(moved->status, WarrantyStatus::Transferred);
  // A transferred warranty takes no claims; the earlier claim keeps its customer.
  CreateWarrantyClaim claim{w.id, "again", {}, {}, {}, {}, {}, {}};
  EXPECT_EQ(failure(repo_->create_claim(claim)), "Validation error: Warranty is not valid for claims");
  EXPECT_EQ(repo_->get_claim(earlier.id).value()->customer_id, first);
  // The comparison is with the present holder, which is now `second`; the first customer no longer
  // counts as the owner.
  EXPECT_EQ(failure(repo_->transfer(w.id, second)), "Validation error: Warranty already belongs to this customer");
  // Transferred is not a final status: the warranty can be handed on again.
  EXPECT_EQ(repo_->transfer(w.id, third)->customer_id, third);
  for (auto [status, message] : {std::pair{"expired", "Validation error: Cannot transfer an expired warranty"},
                                 std::pair{"voided", "Validation error: Cannot transfer a voided warranty"}}) {
    // The status is forced because only the guard matters here. The target is `first` while the
    // holder is `third`, so the refusal comes from the status and not from the same-customer
    // check.
    set_status("warranties", w.id, status);
    EXPECT_EQ(failure(repo_->transfer(w.id, first)), message);
    EXPECT_EQ(column("warranties", "customer_id", w.id), third.to_string());
  }
  EXPECT_EQ(failure(repo_->transfer(Uuid::new_v4(), first)), "Record not found");
}

TEST_F(WarrantyRecords, ListsPageAndFilterAndCountsIgnorePaging) {
  std::vector<CreateWarranty> inputs;
  for (int i = 0; i < 1200; ++i) {
    CreateWarranty input{Uuid::new_v4()};
    input.sku = i % 2 == 0 ? "EVEN" : "ODD";
    // Every third entry is Extended, 400 of the 1200. Of those the odd indexes 3, 9, ... 1197 are
    // also "ODD", which gives the 200 expected below.
    if (i % 3 == 0) input.warranty_type = WarrantyType::Extended;
    inputs.push_back(input);
  }
  // Two batches: one takes at most 1000 entries.
  std::vector<CreateWarranty> second(inputs.begin() + 600, inputs.end());
  // Shrunk only after `second` has copied the tail; the other way round the last 600 entries would
  // be lost.
  inputs.resize(600);
  ASSERT_TRUE(repo_->create_batch_atomic(inputs).ok());
  ASSERT_TRUE(repo_->create_batch_atomic(second).ok());
  struct Case {
    std::optional<std::uint32_t> limit, offset;
    std::size_t rows;
  };
  // No limit means 500 rows, and a limit of 5000 is cut to 1000. Offset 1100 leaves the last 100
  // of 1200, and 7 from offset 3 gives a full page. The count stays 1200 in all four.
  for (const Case& c : {Case{{}, {}, 500}, Case{5000, {}, 1000}, Case{{}, 1100, 100}, Case{7, 3, 7}}) {
    WarrantyFilter filter;
    filter.limit = c.limit;
    filter.offset = c.offset;
    EXPECT_EQ(repo_->list(filter)->size(), c.rows);
    EXPECT_EQ(repo_->count(filter).value(), 1200);
  }
  auto page = repo_->list({}).value();
  // Newest first. Equal times are allowed, as rows of one batch may share a timestamp.
  for (std::size_t i = 1; i < page.size(); ++i) EXPECT_GE(page[i - 1].created_at, page[i].created_at);
  WarrantyFilter odd;
  odd.sku = "ODD";
  odd.warranty_type = WarrantyType::Extended;
  EXPECT_EQ(repo_->count(odd).value(), 200);
  EXPECT_EQ(repo_->list(odd)->size(), 200u);
  // The filters are joined with AND: no warranty here is voided, so adding the status brings 200
  // down to 0.
  odd.status = WarrantyStatus::Voided;
  EXPECT_EQ(repo_->count(odd).value(), 0);
}

TEST_F(WarrantyRecords, ActiveOnlyKeepsAWarrantyEndingTodayUntilTheDayEnds) {
  const Date today = Instant::now().date();
  CreateWarranty ending_today{Uuid::new_v4()};
  // Midnight at the start of today has already passed as an instant, yet the warranty must still
  // be listed: the day of the end counts, not its time.
  ending_today.end_date = today.start_of_day_utc();
  CreateWarranty ended{Uuid::new_v4()};
  // Yesterday at 23:59:59, the last whole second that no longer counts as active: one day back,
  // then 86399 seconds forward.
  ended.end_date = today.start_of_day_utc().plus_days(-1).plus_seconds(86399);
  CreateWarranty open{Uuid::new_v4()};
  Warranty today_w = make(ending_today);
  make(ended);
  Warranty open_w = make(open);
  Warranty moved = make();
  // A transferred warranty without an end date is left out too, so the test looks at the status as
  // well as the date.
  ASSERT_TRUE(repo_->transfer(moved.id, Uuid::new_v4()).ok());
  WarrantyFilter active;
  active.active_only = true;
  auto rows = repo_->list(active);
  ASSERT_TRUE(rows.ok());
  std::vector<std::string> ids;
  for (const Warranty& w : *rows) ids.push_back(w.id.to_string());
  // Both id lists are sorted because the ids are random and the list's own order is not the
  // subject here.
  std::sort(ids.begin(), ids.end());
  std::vector<std::string> expected{today_w.id.to_string(), open_w.id.to_string()};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ids, expected);
  EXPECT_EQ(repo_->count(active).value(), 2);
  // False means no condition, not "inactive only": all four warranties are counted.
  active.active_only = false;
  EXPECT_EQ(repo_->count(active).value(), 4);
}

// A row that no longer reads after the write: the trigger spoils what the
// statement wrote, so the read-back inside the transaction fails and the
// change is undone instead of staying behind a reported failure.
TEST_F(WarrantyRecords, WritesThatCannotBeReadBackLeaveNothing) {
  ASSERT_EQ(exec("CREATE TRIGGER spoil_insert AFTER INSERT ON warranties BEGIN "
                 "UPDATE warranties SET status = 'bogus' WHERE id = NEW.id; END"),
            SQLITE_OK);
  auto created = repo_->create(CreateWarranty{Uuid::new_v4()});
  ASSERT_FALSE(created.ok());
  // The message names the spoiled column and text, which shows that the failure came from reading
  // the row back and not from the insert.
  EXPECT_NE(created.error().message().find("WarrantyStatus for warranty.status: 'bogus'"), std::string::npos);
  EXPECT_EQ(value("SELECT COUNT(*) FROM warranties"), 0);
  // Dropped before the next create, which has to succeed.
  ASSERT_EQ(exec("DROP TRIGGER spoil_insert"), SQLITE_OK);

  CreateWarranty input{Uuid::new_v4()};
  input.notes = "kept";
  Warranty w = make(input);
  // Fires for the columns that the update and the transfer below write. Its own statement sets
  // only warranty_type, so it does not set itself off again.
  ASSERT_EQ(exec("CREATE TRIGGER spoil_update AFTER UPDATE OF notes, customer_id ON warranties BEGIN "
                 "UPDATE warranties SET warranty_type = 'bogus' WHERE id = NEW.id; END"),
            SQLITE_OK);
  UpdateWarranty notes;
  notes.notes = "changed";
  EXPECT_FALSE(repo_->update(w.id, notes).ok());
  EXPECT_EQ(column("warranties", "notes", w.id), "kept");
  EXPECT_FALSE(repo_->transfer(w.id, Uuid::new_v4()).ok());
  EXPECT_EQ(column("warranties", "customer_id", w.id), input.customer_id.to_string());
  // Transfer writes the holder and the status; both must be back at their old values, along with
  // the type that the trigger spoiled.
  EXPECT_EQ(column("warranties", "status", w.id), "active");
  EXPECT_EQ(column("warranties", "warranty_type", w.id), "standard");
}

}  // namespace
}  // namespace kestrune::warranties::testing
