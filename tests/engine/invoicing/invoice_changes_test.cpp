// Invoice header updates, status changes, payments in any status, list
// filters and paging, and lookups by number.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/domains/invoicing/repository.hpp"
#include "tests/engine/customers/customers_test_support.hpp"

namespace kestrune::invoicing {
namespace {

// Meant for literals that parse: the result is unwrapped without a check.
Decimal dec(const char* text) { return Decimal::parse(text).value(); }

// Fixture for tests that start from a stored invoice. The base SetUp has to run first, because the
// repository is built on pool_.
class InvoiceChanges : public customers::testing::DatabaseFile {
 protected:
  void SetUp() override {
    DatabaseFile::SetUp();
    repo_ = std::make_unique<SqliteInvoiceRepository>(pool_);
  }
  // Stores an invoice with one line of quantity 1, so its total equals the price passed in. If
  // creation fails, the expectation is recorded and an empty Invoice is returned, which avoids
  // unwrapping a failed result.
  Invoice make(const char* price = "100", std::optional<Instant> invoice_date = std::nullopt) {
    CreateInvoice input;
    input.customer_id = customer_;
    input.invoice_date = invoice_date;
    InvoiceItemInput item;
    item.description = "line";
    item.quantity = dec("1");
    item.unit_price = dec(price);
    input.items.push_back(item);
    auto created = repo_->create(input);
    EXPECT_TRUE(created.ok()) << created.error();
    return created.ok() ? created.value() : Invoice{};
  }
  // Reads the stored column by plain SQL, past the repository's own parsing, so a test can see
  // what is really in the row. A NULL comes back as the text "<null>".
  std::string column(const Invoice& i, const std::string& name) const {
    return text("SELECT " + name + " FROM invoices WHERE id = '" + i.id.to_string() + "'");
  }
  RecordInvoicePayment pay(const char* amount) const { return RecordInvoicePayment{dec(amount), {}, {}, {}}; }

  Uuid customer_ = Uuid::new_v4();
  std::unique_ptr<SqliteInvoiceRepository> repo_;
};

// The new total is 100 - 10 + 25 = 115; the 50 percent is stored but does not enter the sum. With
// 100 already paid, 15 is owed again, and the status still stays Paid because an update does not
// derive it anew.
TEST_F(InvoiceChanges, UpdateRecomputesTotalsAndKeepsStatus) {
  Invoice i = make();
  ASSERT_TRUE(repo_->record_payment(i.id, pay("100")).ok());
  UpdateInvoice changes;
  changes.discount_amount = dec("10");
  changes.shipping_amount = dec("25");
  changes.discount_percent = dec("50");
  auto updated = repo_->update(i.id, changes);
  ASSERT_TRUE(updated.ok()) << updated.error();
  EXPECT_EQ(updated.value().total.to_string(), "115");
  EXPECT_EQ(updated.value().balance_due.to_string(), "15");
  EXPECT_EQ(updated.value().status, InvoiceStatus::Paid);
  EXPECT_EQ(updated.value().items.size(), 1u);

  // Fields left unset in an update keep their stored values, so the percentage and the total from
  // the first update must survive this one.
  UpdateInvoice notes;
  notes.notes = "only notes";
  auto again = repo_->update(i.id, notes);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again.value().notes, "only notes");
  EXPECT_EQ(again.value().discount_percent, dec("50"));
  EXPECT_EQ(again.value().total.to_string(), "115");
  EXPECT_EQ(repo_->update(Uuid::new_v4(), notes).error().message(), "Record not found");
}

TEST_F(InvoiceChanges, StatusChangesWriteTheirInstantsFromAnyStatus) {
  Invoice i = make();
  // Viewing a draft records the instant but leaves the status at Draft; only after sending does a
  // view move it to Viewed. The second view must keep the first instant, hence the copy in
  // first_view.
  auto viewed_draft = repo_->mark_viewed(i.id);
  ASSERT_TRUE(viewed_draft.ok());
  EXPECT_EQ(viewed_draft.value().status, InvoiceStatus::Draft);
  ASSERT_TRUE(viewed_draft.value().viewed_at.has_value());
  const Instant first_view = *viewed_draft.value().viewed_at;

  EXPECT_EQ(repo_->send(i.id).value().status, InvoiceStatus::Sent);
  auto viewed = repo_->mark_viewed(i.id);
  EXPECT_EQ(viewed.value().status, InvoiceStatus::Viewed);
  EXPECT_EQ(viewed.value().viewed_at, first_view);

  // The order matters: each change starts from the status the previous one left, so the invoice
  // goes from Viewed to voided, written off, disputed and back to sent. That shows that none of
  // these steps is refused because of the status before it.
  const std::vector<std::pair<InvoiceStatus, Result<Invoice, CommerceError> (SqliteInvoiceRepository::*)(const Uuid&) const>>
      changes = {{InvoiceStatus::Voided, &SqliteInvoiceRepository::void_invoice},
                 {InvoiceStatus::WrittenOff, &SqliteInvoiceRepository::mark_written_off},
                 {InvoiceStatus::Disputed, &SqliteInvoiceRepository::mark_disputed},
                 {InvoiceStatus::Sent, &SqliteInvoiceRepository::send}};
  for (const auto& [status, change] : changes) {
    // The pointer is applied to the dereferenced repository because unique_ptr offers no ->*
    // operator.
    auto changed = ((*repo_).*change)(i.id);
    ASSERT_TRUE(changed.ok()) << changed.error();
    EXPECT_EQ(changed.value().status, status);
    EXPECT_EQ(changed.value().total, dec("100"));
    EXPECT_EQ(((*repo_).*change)(Uuid::new_v4()).error().message(), "Record not found");
  }
  // By now the loop has moved the invoice on to Sent, so the voiding instant outlasts the voided
  // status.
  EXPECT_NE(column(i, "voided_at"), "<null>");
}

TEST_F(InvoiceChanges, PaymentsOnAnOpenInvoiceStampPaidAtWhenPaid) {
  Invoice i = make();
  // Any status but voided and written off takes payments.
  exec("UPDATE invoices SET status = 'disputed' WHERE id = '" + i.id.to_string() + "'");
  // 40 of 100 leaves the invoice partially paid with no paid_at; the next 60 reaches the total,
  // and only then is the instant set.
  auto partial = repo_->record_payment(i.id, pay("40"));
  ASSERT_TRUE(partial.ok());
  EXPECT_EQ(partial.value().status, InvoiceStatus::PartiallyPaid);
  EXPECT_FALSE(partial.value().paid_at.has_value());
  auto full = repo_->record_payment(i.id, pay("60"));
  EXPECT_EQ(full.value().status, InvoiceStatus::Paid);
  ASSERT_TRUE(full.value().paid_at.has_value());
  // Two different refusals: 0.00 is not positive at all, while 0.004 is positive but would become
  // 0.00 once rounded to cents.
  EXPECT_EQ(repo_->record_payment(i.id, pay("0.00")).error().message(),
            "Validation error: Invoice payment amount must be positive");
  EXPECT_EQ(repo_->record_payment(i.id, pay("0.004")).error().message(),
            "Validation error: Invoice payment amount rounds to zero at 2 decimal places");
  Invoice voided = make();
  ASSERT_TRUE(repo_->void_invoice(voided.id).ok());
  EXPECT_EQ(repo_->record_payment(voided.id, pay("40")).error().message(),
            "Validation error: Cannot record a payment on a voided invoice");
  // An amount that cannot be parsed must stop the payment with an error naming the column and its
  // text, not count as zero.
  exec("UPDATE invoices SET amount_paid = 'lots' WHERE id = '" + i.id.to_string() + "'");
  auto unreadable = repo_->record_payment(i.id, pay("1"));
  ASSERT_FALSE(unreadable.ok());
  EXPECT_NE(unreadable.error().message().find("Invalid decimal for invoice.amount_paid: 'lots'"), std::string::npos);
}

TEST_F(InvoiceChanges, PaymentsAreTakenInWholeCentsOnly) {
  Invoice i = make("10");
  // Trailing zeros are no places: 1.250 is the amount 1.25.
  auto paid = repo_->record_payment(i.id, pay("1.250"));
  ASSERT_TRUE(paid.ok()) << paid.error();
  EXPECT_EQ(column(i, "amount_paid"), "1.25");
  EXPECT_EQ(column(i, "balance_due"), "8.75");
  // 0.006 would round to 0.01, so it gets past the rounds-to-zero check and is refused for its
  // third decimal place instead. 10.005 is also more than the 8.75 still owed, yet the answer is
  // about its decimal places. The columns read after the loop show that no refused amount was
  // added.
  for (const char* amount : {"0.006", "1.001", "10.005", "0.0101"}) {
    EXPECT_EQ(repo_->record_payment(i.id, pay(amount)).error().message(),
              "Validation error: Invoice payment amount cannot have more than 2 decimal places")
        << amount;
  }
  EXPECT_EQ(column(i, "amount_paid"), "1.25");
  EXPECT_EQ(column(i, "status"), "partially_paid");
}

TEST_F(InvoiceChanges, ListFiltersAmountsInMemoryAndPagesAfterThem) {
  const Instant base = Instant::now().plus_days(-10);
  std::vector<Invoice> made;
  const char* prices[] = {"10", "20", "30", "40", "50", "60", "70"};
  // Each invoice is dated one day after the one before, so made[6] is the newest. The list runs
  // newest first: offset 2 skips made[6] and made[5], and limit 3 gives made[4], made[3] and
  // made[2].
  for (int k = 0; k < 7; ++k) made.push_back(make(prices[k], base.plus_days(k)));
  InvoiceFilter paged;
  paged.offset = 2;
  paged.limit = 3;
  auto page = repo_->list(paged);
  ASSERT_TRUE(page.ok());
  ASSERT_EQ(page.value().size(), 3u);
  EXPECT_EQ(page.value()[0].id, made[4].id);
  EXPECT_EQ(page.value()[2].id, made[2].id);

  // Both bounds are inclusive and compared as numbers, so 20.0 lets the total 20 in and the
  // matches are 20, 30, 40 and 50.
  InvoiceFilter amounts;
  amounts.min_total = dec("20.0");
  amounts.max_total = dec("50");
  auto within = repo_->list(amounts);
  ASSERT_EQ(within.value().size(), 4u);
  EXPECT_EQ(repo_->count(amounts).value(), 4);
  // The offset counts matching invoices only. Skipping four rows before the amount filter would
  // leave 30, 20 and 10, of which two match, and the list would not be empty.
  amounts.offset = 4;
  EXPECT_TRUE(repo_->list(amounts).value().empty());
  // A limit of zero means no rows, not an absent limit.
  InvoiceFilter none;
  none.limit = 0;
  EXPECT_TRUE(repo_->list(none).value().empty());

  // Paying 15 on a total of 10 is accepted and leaves a balance of -5, so a minimum of 0 drops
  // this invoice and keeps the other six.
  ASSERT_TRUE(repo_->record_payment(made[0].id, pay("15")).ok());
  InvoiceFilter owing;
  owing.min_balance_due = dec("0");
  EXPECT_EQ(repo_->list(owing).value().size(), 6u);
  EXPECT_EQ(repo_->count(owing).value(), 6);

  auto by_number = repo_->get_by_number(made[3].invoice_number);
  ASSERT_TRUE(by_number.ok());
  ASSERT_TRUE(by_number.value().has_value());
  EXPECT_EQ(by_number.value()->items.size(), 1u);
  // An unknown number is a successful lookup with an empty optional, not an error.
  EXPECT_FALSE(repo_->get_by_number("INV-none").value().has_value());
  EXPECT_EQ(repo_->list_for_customer(customer_).value().size(), 7u);
  EXPECT_TRUE(repo_->list_for_order(Uuid::new_v4()).value().empty());
}

TEST_F(InvoiceChanges, RowsReadStatusAndTypeInAnyCase) {
  Invoice i = make();
  // The values are written by SQL to get spellings in mixed case into the row. The stored type
  // credit_note reads as CreditMemo.
  exec("UPDATE invoices SET status = 'PAID', invoice_type = 'Credit_Note' WHERE id = '" + i.id.to_string() + "'");
  auto read = repo_->get(i.id);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read.value()->status, InvoiceStatus::Paid);
  EXPECT_EQ(read.value()->invoice_type, InvoiceType::CreditMemo);
  // Case is ignored but blanks are not trimmed: the leading space makes the status unknown, and
  // the whole read fails with it.
  exec("UPDATE invoices SET status = ' paid' WHERE id = '" + i.id.to_string() + "'");
  EXPECT_EQ(repo_->get(i.id).error().message(),
            "Database error: Conversion error from type Text at index: 0, Invalid "
            "kestrune_core::models::invoice::InvoiceStatus for invoice.status: ' paid' - Unknown invoice status: "
            " paid");
}

// Update and recalculate read their result before the commit too: a failed
// read leaves the invoice as it was.
TEST_F(InvoiceChanges, UpdateAndRecalculateStoreNothingBehindAFailedRead) {
  Invoice i = make();
  // The trigger turns the status into a word the reader refuses, so the update itself succeeds and
  // only the read of its result fails. The notes staying NULL shows that the write was rolled
  // back. Its inner UPDATE does not set updated_at, so the trigger does not fire itself again.
  exec("CREATE TRIGGER spoil AFTER UPDATE OF updated_at ON invoices WHEN NEW.notes = 'spoil' "
       "BEGIN UPDATE invoices SET status = 'lost' WHERE id = NEW.id; END");
  UpdateInvoice changes;
  changes.notes = "spoil";
  EXPECT_FALSE(repo_->update(i.id, changes).ok());
  EXPECT_EQ(column(i, "notes"), "<null>");
  // Gives recalculate something to change: it would move the subtotal from 100 to 7. Without this,
  // finding 100 afterwards would prove nothing about the rollback.
  exec("UPDATE invoice_items SET line_total = '7' WHERE invoice_id = '" + i.id.to_string() + "'");
  exec("DROP TRIGGER spoil");
  exec("CREATE TRIGGER spoil_totals AFTER UPDATE OF subtotal ON invoices "
       "BEGIN UPDATE invoices SET status = 'lost' WHERE id = NEW.id; END");
  EXPECT_FALSE(repo_->recalculate(i.id).ok());
  EXPECT_EQ(column(i, "subtotal"), "100");
  EXPECT_EQ(column(i, "status"), "draft");
}

}  // namespace
}  // namespace kestrune::invoicing
