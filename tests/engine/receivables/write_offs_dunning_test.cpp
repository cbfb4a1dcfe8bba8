// Write-offs and their reversal; collection activities, the collection
// status and dunning letters recorded as one unit.
#include <regex>

#include "tests/engine/receivables/receivables_test_support.hpp"

namespace kestrune::invoicing {
namespace {

// Calls the receivables repository and then reads back the invoice columns and row counts it
// should have changed. A write-off marks the invoice and can be reversed once, after which the
// invoice may be written off again. A dunning letter stores an activity and moves the invoice's
// count, date and status together, and that date then keeps the invoice off the candidate list for
// a while. Where order or waiting time depends on dates, the tests set the dates by SQL.
class WriteOffs : public testing::ReceivablesStore {
 protected:
  Result<WriteOff, CommerceError> write_off(const Uuid& inv, std::optional<std::string> approver = std::nullopt) {
    return ar_->write_off_invoice(CreateWriteOff{inv, testing::dec("120.50"), WriteOffReason::SmallBalance, {}, approver});
  }
};

TEST_F(WriteOffs, WriteOffAndReversal) {
  InvoiceSeed seed;
  seed.status = "paid";
  const Uuid inv = invoice(ann_, seed);
  // The write-off of 120.50 is larger than the invoice's 100.00 and is stored as given;
  // balance_due keeps its 100.00 even though the status changes.
  auto w = write_off(inv, "kim");
  ASSERT_TRUE(w.ok()) << w.error();
  EXPECT_TRUE(std::regex_match(w->write_off_number, std::regex("^WO-\\d{8}-[0-9A-F]{6}$"))) << w->write_off_number;
  EXPECT_EQ(w->customer_id, ann_);
  EXPECT_EQ(w->approved_at, w->write_off_date);
  EXPECT_EQ(column(inv, "status"), "written_off");
  EXPECT_EQ(column(inv, "collection_status"), "written_off");
  EXPECT_EQ(column(inv, "balance_due"), "100.00");
  auto stored = ar_->get_write_off(w->id);
  ASSERT_TRUE(stored.ok() && stored->has_value());
  EXPECT_EQ((*stored)->amount.to_string(), "120.50");
  EXPECT_EQ((*stored)->reason, WriteOffReason::SmallBalance);
  EXPECT_EQ(text("SELECT write_off_date FROM ar_write_offs").find('T'), 10u);  // RFC 3339 stays

  auto twice = write_off(inv);
  ASSERT_FALSE(twice.ok());
  EXPECT_EQ(twice.error().message(), "Conflict: Invoice not found or already written off");
  EXPECT_EQ(write_off(Uuid::new_v4()).error().message(), "Record not found");
  EXPECT_EQ(rows("ar_write_offs"), 1);

  auto reversed = ar_->reverse_write_off(w->id);
  ASSERT_TRUE(reversed.ok()) << reversed.error();
  EXPECT_TRUE(reversed->reversed_at.has_value());
  EXPECT_EQ(column(inv, "status"), "overdue");  // even though it was paid before
  EXPECT_EQ(column(inv, "collection_status"), "none");
  EXPECT_EQ(ar_->reverse_write_off(w->id).error().message(), "Validation error: Write-off already reversed");
  EXPECT_EQ(ar_->reverse_write_off(Uuid::new_v4()).error().message(), "Record not found");

  // Reversal keeps the first row and frees the invoice, so a second row with a new number appears.
  // The table then holds two write-offs, of which the default filter lists one, just as an
  // explicit false does.
  auto again = write_off(inv);
  ASSERT_TRUE(again.ok());
  EXPECT_NE(again->write_off_number, w->write_off_number);
  EXPECT_FALSE(again->approved_at.has_value());
  EXPECT_EQ(ar_->list_write_offs({})->size(), 1u);
  WriteOffFilter all;
  all.include_reversed = true;
  EXPECT_EQ(ar_->list_write_offs(all)->size(), 2u);
  all.include_reversed = false;
  EXPECT_EQ(ar_->list_write_offs(all)->size(), 1u);
  WriteOffFilter bobs;
  bobs.customer_id = bob_;
  bobs.include_reversed = true;
  EXPECT_TRUE(ar_->list_write_offs(bobs)->empty());
}

class Dunning : public testing::ReceivablesStore {};

TEST_F(Dunning, ALetterIsOneUnit) {
  const Uuid inv = invoice(ann_, "10.00");
  auto a = ar_->record_dunning_letter(inv, DunningLetterType::DemandLetter, "kim");
  ASSERT_TRUE(a.ok()) << a.error();
  EXPECT_EQ(a->activity_type, CollectionActivityType::DunningLetterSent);
  EXPECT_EQ(a->notes, "Sent demand_letter dunning letter");
  EXPECT_EQ(a->performed_by, "kim");
  EXPECT_EQ(a->customer_id, ann_);
  EXPECT_EQ(a->activity_date, a->created_at);
  EXPECT_EQ(column(inv, "collection_status"), "in_collections");
  EXPECT_EQ(column(inv, "dunning_count"), "1");
  EXPECT_NE(column(inv, "last_dunning_date"), "<null>");
  // The status follows the letter sent last, not the most severe one: Reminder2 after a
  // DemandLetter takes the invoice from in_collections to reminder_2_sent, while the count goes on
  // to 2.
  ASSERT_TRUE(ar_->record_dunning_letter(inv, DunningLetterType::Reminder2, std::nullopt).ok());
  EXPECT_EQ(column(inv, "collection_status"), "reminder_2_sent");
  EXPECT_EQ(column(inv, "dunning_count"), "2");

  auto unknown = ar_->record_dunning_letter(Uuid::new_v4(), DunningLetterType::Reminder1, std::nullopt);
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().message(), "Record not found");
  EXPECT_EQ(rows("ar_collection_activities"), 2);
}

// When the activity cannot be stored, the counter, date and status stay.
TEST_F(Dunning, AFailedActivityLeavesTheInvoiceAsItWas) {
  const Uuid inv = invoice(ann_, "10.00");
  // A customer id that is no UUID makes recording the letter fail. The checks below would catch an
  // invoice update that stayed behind without its activity.
  exec("UPDATE invoices SET customer_id = 'not-a-uuid' WHERE id = '" + inv.to_string() + "'");
  auto failed = ar_->record_dunning_letter(inv, DunningLetterType::Reminder1, std::nullopt);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(column(inv, "dunning_count"), "0");
  EXPECT_EQ(column(inv, "last_dunning_date"), "<null>");
  EXPECT_EQ(column(inv, "collection_status"), "none");
  EXPECT_EQ(rows("ar_collection_activities"), 0);
}

TEST_F(Dunning, ActivitiesListNewestFirstWithFilters) {
  const Uuid inv = invoice(ann_, "10.00");
  const Uuid bobs = invoice(bob_, "10.00");
  for (int i = 0; i < 4; ++i) {
    CreateCollectionActivity in;
    in.invoice_id = i < 3 ? inv : bobs;
    in.activity_type = i == 0 ? CollectionActivityType::PhoneCall : CollectionActivityType::Email;
    in.promise_to_pay_amount = testing::dec("5.5");
    auto a = ar_->record_collection_activity(in);
    ASSERT_TRUE(a.ok()) << a.error();
    // The activities are recorded moments apart, so fixed dates are written over theirs: i = 0
    // becomes 2026-01-01 and i = 3 becomes 2026-01-04, which puts Bob's email first and the phone
    // call last.
    exec("UPDATE ar_collection_activities SET activity_date = '2026-01-0" + std::to_string(i + 1) +
         "T00:00:00+00:00' WHERE id = '" + a->id.to_string() + "'");
  }
  EXPECT_EQ(ar_->record_collection_activity(CreateCollectionActivity{Uuid::new_v4()}).error().message(),
            "Record not found");
  auto all = ar_->list_collection_activities({});
  ASSERT_TRUE(all.ok());
  ASSERT_EQ(all->size(), 4u);
  EXPECT_EQ(all->front().invoice_id, bobs);
  EXPECT_EQ(all->back().activity_type, CollectionActivityType::PhoneCall);
  CollectionActivityFilter skip;
  // SQLite accepts OFFSET only after a LIMIT, so an offset with no limit is a case of its own:
  // skipping 2 of 4 leaves 2.
  skip.offset = 2;
  EXPECT_EQ(ar_->list_collection_activities(skip)->size(), 2u);
  CollectionActivityFilter f;
  f.customer_id = ann_;
  f.activity_type = CollectionActivityType::Email;
  EXPECT_EQ(ar_->list_collection_activities(f)->size(), 2u);
  // Stored type names are read without regard to case, but an unknown one fails the whole list
  // instead of being skipped.
  exec("UPDATE ar_collection_activities SET activity_type = 'EMAIL'");
  EXPECT_EQ(ar_->list_collection_activities({})->front().activity_type, CollectionActivityType::Email);
  exec("UPDATE ar_collection_activities SET activity_type = 'e-mail'");
  EXPECT_EQ(ar_->list_collection_activities({}).error().message(),
            "Database error: Conversion error from type Text at index: 0, Invalid "
            "kestrune_core::models::accounts_receivable::CollectionActivityType for "
            "collection_activity.activity_type: 'e-mail' - Matching variant not found");
  // Setting the status of an unknown invoice succeeds, unlike recording an activity or a letter
  // for one.
  ASSERT_TRUE(ar_->set_collection_status(Uuid::new_v4(), CollectionStatus::PaymentPlan).ok());
  ASSERT_TRUE(ar_->set_collection_status(inv, CollectionStatus::PaymentPlan).ok());
  EXPECT_EQ(column(inv, "collection_status"), "payment_plan");
}

}  // namespace
}  // namespace kestrune::invoicing

namespace kestrune::invoicing {
namespace {

class DunningCandidates : public testing::ReceivablesStore {
 protected:
  Uuid past_due(const std::string& status, const std::string& balance, std::int64_t days_ago) {
    InvoiceSeed seed;
    seed.status = status;
    seed.balance = balance;
    seed.due = Instant::now().plus_days(-days_ago);
    return invoice(ann_, seed);
  }
  std::vector<Uuid> candidates() {
    auto due = ar_->get_invoices_due_for_dunning();
    EXPECT_TRUE(due.ok()) << due.error();
    std::vector<Uuid> ids;
    if (due.ok())
      for (const Invoice& i : *due) ids.push_back(i.id);
    return ids;
  }
};

TEST_F(DunningCandidates, OpenPastDuePositiveAndNotRecentlyReminded) {
  const Uuid sent = past_due("sent", "10.00", 3);
  const Uuid draft = past_due("draft", "10.00", 5);
  const Uuid disputed = past_due("disputed", "10.00", 4);
  // The rows due 6 days ago are older than the wanted ones, so one that slipped through would
  // stand at the front of the list.
  past_due("sent", "0", 6);
  past_due("sent", "-5.00", 6);
  for (const char* status : {"paid", "voided", "written_off"}) past_due(status, "10.00", 6);
  past_due("sent", "10.00", -3);  // not yet due
  // The candidates do not carry these two columns or their items: the type reads Standard and the
  // PO number is absent even with these values stored.
  exec("UPDATE invoices SET invoice_type = 'proforma', po_number = 'PO-1'");
  // The oldest due date comes first: 5, 4 and 3 days ago, although the sent invoice was inserted
  // first.
  EXPECT_EQ(candidates(), (std::vector<Uuid>{draft, disputed, sent}));
  auto due = ar_->get_invoices_due_for_dunning();
  ASSERT_TRUE(due.ok());
  EXPECT_EQ(due->front().invoice_type, InvoiceType::Standard);
  EXPECT_FALSE(due->front().po_number.has_value());
  EXPECT_TRUE(due->front().items.empty());

  // The letter sets last_dunning_date, which takes the invoice off the list; with that date moved
  // back eight days it is listed again.
  ASSERT_TRUE(ar_->record_dunning_letter(sent, DunningLetterType::Reminder1, std::nullopt).ok());
  EXPECT_EQ(candidates(), (std::vector<Uuid>{draft, disputed}));
  exec("UPDATE invoices SET last_dunning_date = datetime('now', '-8 days') WHERE id = '" + sent.to_string() + "'");
  EXPECT_EQ(candidates().size(), 3u);
}

TEST_F(DunningCandidates, DueEarlierTodayIsNotYetPastDue) {
  const Instant now = Instant::now();
  // In the first two seconds of the day, midnight is barely earlier than now, so the case would
  // prove little.
  if (now.seconds_of_day() < 2) GTEST_SKIP() << "too close to midnight";
  InvoiceSeed seed;
  // At 15:00:00 seconds_of_day is 54000, and taking it off leaves midnight. The invoice is sent
  // and has 100.00 open, so the due date alone keeps it out: past due is judged by the day, not by
  // the second.
  seed.due = Instant::from_unix_seconds(now.unix_seconds() - now.seconds_of_day());  // today 00:00:00 UTC
  invoice(ann_, seed);
  EXPECT_TRUE(candidates().empty());
}

}  // namespace
}  // namespace kestrune::invoicing
