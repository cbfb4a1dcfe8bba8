// Invoice storage: rounding at creation, draft-only deletion, the batch
// operations with their limit, the shared amount_paid change, and the reads
// that happen before a commit so that no failure follows one.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/domains/invoicing/repository.hpp"
#include "engine/domains/invoicing/rows.hpp"
#include "engine/storage/write_unit.hpp"
#include "tests/engine/customers/customers_test_support.hpp"

namespace kestrune::invoicing {
namespace {

Decimal dec(const char* text) { return Decimal::parse(text).value(); }

// Fixture for storage tests, with helpers that build requests apart from storing them, so the same
// request can go to single and batch calls. pool_ must be ready before the repository is built on
// it, hence the base SetUp first.
class InvoiceStore : public customers::testing::DatabaseFile {
 protected:
  void SetUp() override {
    DatabaseFile::SetUp();
    repo_ = std::make_unique<SqliteInvoiceRepository>(pool_);
  }

  // Only builds the input and stores nothing. Without arguments it describes an invoice with no
  // lines, which the repository accepts.
  CreateInvoice request(std::vector<InvoiceItemInput> items = {}) const {
    CreateInvoice input;
    input.customer_id = customer_;
    input.items = std::move(items);
    return input;
  }
  // A null discount leaves the item's discount field as it was constructed instead of parsing a
  // value for it.
  static InvoiceItemInput line(const char* quantity, const char* price, const char* discount = nullptr) {
    InvoiceItemInput item;
    item.description = "line";
    item.quantity = dec(quantity);
    item.unit_price = dec(price);
    if (discount) item.discount_amount = dec(discount);
    return item;
  }
  // Stores a request and returns the invoice; after a failure it returns an empty Invoice with the
  // expectation already recorded.
  Invoice make(std::vector<InvoiceItemInput> items = {}) {
    auto created = repo_->create(request(std::move(items)));
    EXPECT_TRUE(created.ok()) << created.error();
    return created.ok() ? created.value() : Invoice{};
  }
  // Counts the stored rows, which is how the tests tell a refused or rolled back write from one
  // that left something behind.
  long long invoices() const { return value("SELECT COUNT(*) FROM invoices"); }
  std::string column(const Invoice& i, const std::string& name) const {
    return text("SELECT " + name + " FROM invoices WHERE id = '" + i.id.to_string() + "'");
  }

  Uuid customer_ = Uuid::new_v4();
  std::unique_ptr<SqliteInvoiceRepository> repo_;
};

// A half moves away from zero on both sides: 1.005 gives 1.01 and -1.005 gives -1.01. Values with
// two places or fewer are not padded, so 5 stays "5", while 1.004 comes out as "1.00". A negative
// value that rounds to nothing loses its sign: -0.004 gives "0.00".
TEST(InvoiceRounding, Round2KeepsShortScalesAndRoundsHalfAwayFromZero) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"1.005", "1.01"}, {"-1.005", "-1.01"}, {"2.345", "2.35"}, {"1.004", "1.00"},
      {"5", "5"},        {"5.5", "5.5"},      {"0.999", "1.00"}, {"-0.004", "0.00"}};
  for (auto [in, out] : cases) EXPECT_EQ(round2(dec(in)).to_string(), out) << in;
}

TEST_F(InvoiceStore, CreateRoundsLineTotalsAndHeaderAmountsFromUnroundedInputs) {
  // First line: 3 x 0.335 = 1.005, rounded to 1.01; rounding the price first would give 3 x 0.34 =
  // 1.02. Second line: 10 - 0.004 = 9.996, rounded to 10.00, while its discount is kept as 0.00.
  CreateInvoice input = request({line("3", "0.335"), line("1", "10", "0.004")});
  input.discount_amount = dec("2.345");
  input.discount_percent = dec("10");
  auto created = repo_->create(input);
  ASSERT_TRUE(created.ok()) << created.error();
  const Invoice& i = created.value();
  ASSERT_EQ(i.items.size(), 2u);
  EXPECT_EQ(i.items[0].line_total.to_string(), "1.01");
  EXPECT_EQ(i.items[1].discount_amount.to_string(), "0.00");
  EXPECT_EQ(i.items[1].line_total.to_string(), "10.00");
  EXPECT_EQ(i.items[0].sort_order, 0);
  EXPECT_EQ(i.items[1].sort_order, 1);
  // The stored header figures add up with each other: 1.01 + 10.00 = 11.01, and 11.01 - 2.35 =
  // 8.66. The 10 percent is stored but takes nothing off the total.
  EXPECT_EQ(i.subtotal.to_string(), "11.01");
  EXPECT_EQ(i.discount_amount.to_string(), "2.35");
  EXPECT_EQ(i.discount_percent->to_string(), "10");
  EXPECT_EQ(i.total.to_string(), "8.66");
  EXPECT_EQ(i.balance_due.to_string(), "8.66");
  EXPECT_EQ(i.status, InvoiceStatus::Draft);
  // The request set no due date, so it falls thirty days after the invoice date.
  EXPECT_EQ(i.due_date, i.invoice_date.plus_days(30));
}

TEST_F(InvoiceStore, OnlyDraftsAreDeleted) {
  // Both invoices are built alike, so the status is the only thing that decides which one may go.
  // Deleting the draft must take its lines along, and the refused call must leave the sent invoice
  // stored.
  Invoice draft = make({line("1", "5")});
  Invoice sent = make({line("1", "5")});
  ASSERT_TRUE(repo_->send(sent.id).ok());
  ASSERT_TRUE(repo_->delete_invoice(draft.id).ok());
  EXPECT_EQ(value("SELECT COUNT(*) FROM invoice_items WHERE invoice_id = '" + draft.id.to_string() + "'"), 0);
  auto refused = repo_->delete_invoice(sent.id);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), "Validation error: Can only delete draft invoices");
  EXPECT_EQ(invoices(), 1);
  EXPECT_EQ(repo_->delete_invoice(Uuid::new_v4()).error().message(), "Record not found");
}

TEST_F(InvoiceStore, EveryBatchRefusesMoreThanAThousandEntriesBeforeTouchingAnything) {
  const std::string refusal = "Validation error: Batch size 1001 exceeds maximum of 1000";
  // 1001 is one entry over the limit. The ids vector repeats a single id, so it is the number of
  // entries that counts, not the number of distinct ids. The ids are unknown as well, yet the size
  // refusal is the answer, which shows that the size is checked before any lookup.
  std::vector<CreateInvoice> creates(1001, request());
  std::vector<std::pair<Uuid, UpdateInvoice>> updates(1001, {Uuid::new_v4(), UpdateInvoice{}});
  std::vector<Uuid> ids(1001, Uuid::new_v4());
  EXPECT_EQ(repo_->create_batch(creates).error().message(), refusal);
  EXPECT_EQ(repo_->create_batch_atomic(creates).error().message(), refusal);
  EXPECT_EQ(repo_->update_batch(updates).error().message(), refusal);
  EXPECT_EQ(repo_->update_batch_atomic(updates).error().message(), refusal);
  EXPECT_EQ(repo_->delete_batch(ids).error().message(), refusal);
  EXPECT_EQ(repo_->delete_batch_atomic(ids).error().message(), refusal);
  EXPECT_EQ(repo_->get_batch(ids).error().message(), refusal);
  EXPECT_EQ(invoices(), 0);

  // One entry less is exactly the limit and must pass. The same thousand ids are then read and
  // deleted, so the bound is tried from its accepted side for these calls too.
  creates.pop_back();
  auto thousand = repo_->create_batch_atomic(creates);
  ASSERT_TRUE(thousand.ok()) << thousand.error();
  EXPECT_EQ(thousand.value().size(), 1000u);
  ids.clear();
  for (const Invoice& i : thousand.value()) ids.push_back(i.id);
  auto read = repo_->get_batch(ids);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read.value().size(), 1000u);
  ASSERT_TRUE(repo_->delete_batch_atomic(ids).ok());
  EXPECT_EQ(invoices(), 0);
}

// An empty batch is a success with nothing in it, for the atomic calls as well as for those that
// report entry by entry.
TEST_F(InvoiceStore, EmptyBatchesGiveEmptyResults) {
  auto items = repo_->create_batch({});
  ASSERT_TRUE(items.ok());
  EXPECT_EQ(items.value().total, 0u);
  EXPECT_TRUE(repo_->create_batch_atomic({}).value().empty());
  EXPECT_TRUE(repo_->update_batch_atomic({}).value().empty());
  EXPECT_TRUE(repo_->get_batch({}).value().empty());
  EXPECT_TRUE(repo_->delete_batch_atomic({}).ok());
  EXPECT_EQ(repo_->delete_batch({}).value().total, 0u);
  EXPECT_EQ(repo_->update_batch({}).value().total, 0u);
}

TEST_F(InvoiceStore, CreateBatchesRecordFailuresOrStoreNothing) {
  // A currency the column check refuses would be the natural failure; no
  // such check exists, so a duplicate number from a trigger stands in.
  exec("CREATE TRIGGER fail_on_marker BEFORE INSERT ON invoices WHEN NEW.notes = 'fail' "
       "BEGIN SELECT RAISE(ABORT, 'refused marker'); END");
  // Each line comes to 3 x 0.333 - 1.005 = 0.999 - 1.005 = -0.006. This amount shows whether
  // rounding took place, since it becomes -0.01 at two places. Only the middle request carries the
  // note that makes the trigger abort its insert.
  std::vector<CreateInvoice> inputs(3, request({line("3", "0.333", "1.005")}));
  inputs[1].notes = "fail";
  auto batch = repo_->create_batch(inputs);
  ASSERT_TRUE(batch.ok()) << batch.error();
  EXPECT_EQ(batch.value().total, 3u);
  EXPECT_EQ(batch.value().succeeded_count, 2u);
  ASSERT_EQ(batch.value().failed.size(), 1u);
  // The failure is reported by its position in the input. It has no key, because a request that
  // was never stored has no id to name it by.
  EXPECT_EQ(batch.value().failed[0].index, 1u);
  EXPECT_FALSE(batch.value().failed[0].key.has_value());
  EXPECT_EQ(batch.value().succeeded[0].items[0].line_total.to_string(), "-0.01");
  EXPECT_EQ(batch.value().succeeded[0].items[0].discount_amount.to_string(), "1.01");
  EXPECT_EQ(invoices(), 2);

  // The first request is valid, yet the atomic call must not keep it: the count stays at the two
  // invoices from the batch before.
  auto atomic = repo_->create_batch_atomic(inputs);
  ASSERT_FALSE(atomic.ok());
  EXPECT_NE(atomic.error().message().find("refused marker"), std::string::npos);
  EXPECT_EQ(invoices(), 2);

  // With the failing request gone the atomic call succeeds, but it keeps line amounts as given:
  // -0.006 and 1.005, where create_batch stored -0.01 and 1.01. Only the subtotal is rounded, from
  // -0.006 to -0.01.
  inputs.erase(inputs.begin() + 1);
  auto as_given = repo_->create_batch_atomic(inputs);
  ASSERT_TRUE(as_given.ok()) << as_given.error();
  EXPECT_EQ(as_given.value()[0].items[0].line_total.to_string(), "-0.006");
  EXPECT_EQ(as_given.value()[0].items[0].discount_amount.to_string(), "1.005");
  EXPECT_EQ(as_given.value()[0].subtotal.to_string(), "-0.01");
}

TEST_F(InvoiceStore, UpdateBatchesReportUnknownIdsByKeyOrFailWhole) {
  Invoice a = make({line("1", "100")});
  const Uuid unknown = Uuid::new_v4();
  UpdateInvoice discount;
  discount.discount_amount = dec("10");
  // The known invoice is updated to 100 - 10 = 90 although the other entry fails. Unlike a failed
  // create, a failed update carries the id as its key.
  auto batch = repo_->update_batch({{a.id, discount}, {unknown, discount}});
  ASSERT_TRUE(batch.ok());
  EXPECT_EQ(batch.value().succeeded[0].total.to_string(), "90");
  ASSERT_EQ(batch.value().failed.size(), 1u);
  EXPECT_EQ(batch.value().failed[0].key, unknown.to_string());
  EXPECT_EQ(batch.value().failed[0].message, "Record not found");

  UpdateInvoice notes;
  notes.notes = "changed";
  // The valid entry comes first, so its change has to be undone when the unknown id fails. The
  // notes still being NULL shows that.
  auto atomic = repo_->update_batch_atomic({{a.id, notes}, {unknown, notes}});
  ASSERT_FALSE(atomic.ok());
  EXPECT_EQ(atomic.error().message(), "Record not found");
  EXPECT_EQ(column(a, "notes"), "<null>");

  auto done = repo_->update_batch_atomic({{a.id, notes}});
  ASSERT_TRUE(done.ok()) << done.error();
  ASSERT_EQ(done.value()[0].items.size(), 1u);
  EXPECT_EQ(done.value()[0].notes, "changed");
}

TEST_F(InvoiceStore, DeleteBatchesRefuseSentInvoices) {
  Invoice draft = make({line("1", "1")});
  Invoice sent = make();
  ASSERT_TRUE(repo_->send(sent.id).ok());
  // The draft comes first and could be deleted, but the sent invoice fails the whole call and both
  // rows remain. The error names the sent invoice and its status and says nothing of the unknown
  // id after it.
  auto atomic = repo_->delete_batch_atomic({draft.id, sent.id, Uuid::new_v4()});
  ASSERT_FALSE(atomic.ok());
  EXPECT_EQ(atomic.error().message(), "Validation error: Can only delete draft invoices. Invoice " +
                                            sent.id.to_string() + " has status sent");
  EXPECT_EQ(invoices(), 2);

  // Entry by entry, the draft is deleted and the sent invoice is reported with the shorter message
  // that delete_invoice gives.
  auto batch = repo_->delete_batch({draft.id, sent.id});
  ASSERT_TRUE(batch.ok());
  EXPECT_EQ(batch.value().succeeded, std::vector<Uuid>{draft.id});
  ASSERT_EQ(batch.value().failed.size(), 1u);
  EXPECT_EQ(batch.value().failed[0].message, "Validation error: Can only delete draft invoices");
  EXPECT_EQ(batch.value().failed[0].key, sent.id.to_string());
  EXPECT_EQ(invoices(), 1);
}

TEST_F(InvoiceStore, GetBatchGivesEachFoundInvoiceOnceWithItsLines) {
  Invoice a = make({line("1", "1"), line("2", "2")});
  Invoice b = make();
  // One id is listed twice and one is unknown: the repeat gives no second copy, and the unknown id
  // is left out without an error. The loop goes by id, so the test does not depend on the order of
  // the results.
  auto found = repo_->get_batch({a.id, b.id, Uuid::new_v4(), a.id});
  ASSERT_TRUE(found.ok());
  ASSERT_EQ(found.value().size(), 2u);
  for (const Invoice& i : found.value()) EXPECT_EQ(i.items.size(), i.id == a.id ? 2u : 0u);
}

// amount_paid counts what record_payment took and what applications add, so
// an application after a payment completes the invoice instead of replacing
// the payment; taking the application back leaves the payment.
TEST_F(InvoiceStore, AmountPaidChangesAddToRecordedPayments) {
  Invoice i = make({line("1", "100")});
  ASSERT_TRUE(repo_->record_payment(i.id, RecordInvoicePayment{dec("40"), {}, {}, {}}).ok());
  // apply_amount_paid_change works on a connection handed to it, so the test supplies the
  // surrounding write unit. The delta is signed: positive to apply an amount, negative to take it
  // back.
  auto apply = [&](const char* delta) {
    return storage::run_write_unit(pool_, [&](storage::Connection& c) -> Result<Unit, storage::SqliteAccessError> {
      return apply_amount_paid_change(c, i.id, dec(delta));
    });
  };
  // 40 + 60 = 100 covers the total. Had the change replaced the payment, amount_paid would be 60
  // and the invoice only partially paid.
  ASSERT_TRUE(apply("60").ok());
  Invoice after = repo_->get(i.id).value().value();
  EXPECT_EQ(after.amount_paid, dec("100"));
  EXPECT_EQ(after.balance_due, dec("0"));
  EXPECT_EQ(after.status, InvoiceStatus::Paid);

  ASSERT_TRUE(apply("-60").ok());
  after = repo_->get(i.id).value().value();
  EXPECT_EQ(after.amount_paid, dec("40"));
  EXPECT_EQ(after.balance_due, dec("60"));
  EXPECT_EQ(after.status, InvoiceStatus::PartiallyPaid);

  // Taking the last 40 away brings the paid amount to zero, and the status becomes Sent. It does
  // not return to Draft, although this invoice was never sent.
  ASSERT_TRUE(apply("-40").ok());
  EXPECT_EQ(repo_->get(i.id).value()->status, InvoiceStatus::Sent);
  EXPECT_EQ(apply("1").ok(), true);
  auto missing = storage::run_write_unit(pool_, [&](storage::Connection& c) -> Result<Unit, storage::SqliteAccessError> {
    return apply_amount_paid_change(c, Uuid::new_v4(), dec("1"));
  });
  EXPECT_EQ(missing.error().message(), "Record not found");
}

// A read-back that fails inside the transaction undoes the write: the caller
// never hears of a failure for something that was stored.
TEST_F(InvoiceStore, CreateAndAtomicUpdateReadTheirResultBeforeCommitting) {
  // The insert succeeds, then the trigger writes a status that cannot be read back. The row count
  // of zero shows that create reads its result while it can still roll back.
  exec("CREATE TRIGGER spoil_status AFTER INSERT ON invoices WHEN NEW.notes = 'spoil' "
       "BEGIN UPDATE invoices SET status = 'lost' WHERE id = NEW.id; END");
  CreateInvoice spoiled = request();
  spoiled.notes = "spoil";
  auto created = repo_->create(spoiled);
  ASSERT_FALSE(created.ok());
  EXPECT_NE(created.error().message().find("Unknown invoice status: lost"), std::string::npos);
  EXPECT_EQ(invoices(), 0);

  Invoice i = make({line("1", "5")});
  // The update changes only the header, and the trigger breaks a line instead. The failure
  // therefore shows up only if the lines are read back too, and it must undo the notes along with
  // the spoiled quantity.
  exec("CREATE TRIGGER spoil_items AFTER UPDATE OF notes ON invoices WHEN NEW.notes = 'spoil' "
       "BEGIN UPDATE invoice_items SET quantity = 'many' WHERE invoice_id = NEW.id; END");
  UpdateInvoice notes;
  notes.notes = "spoil";
  auto updated = repo_->update_batch_atomic({{i.id, notes}});
  ASSERT_FALSE(updated.ok());
  EXPECT_NE(updated.error().message().find("Invalid decimal for invoice_item.quantity: 'many'"), std::string::npos);
  EXPECT_EQ(column(i, "notes"), "<null>");
}

// Every filter narrows the count as it narrows the list; the search text is
// literal.
TEST_F(InvoiceStore, CountAppliesEveryFilterAndSearchIsLiteral) {
  CreateInvoice with_order = request({line("1", "50")});
  with_order.order_id = Uuid::new_v4();
  auto a = repo_->create(with_order);
  ASSERT_TRUE(a.ok());
  make({line("1", "150")});
  InvoiceFilter by_order;
  by_order.order_id = with_order.order_id;
  EXPECT_EQ(repo_->count(by_order).value(), 1);
  InvoiceFilter by_total;
  by_total.min_total = dec("100");
  EXPECT_EQ(repo_->count(by_total).value(), 1);
  EXPECT_EQ(repo_->list(by_total).value().size(), 1u);
  // Paging does not affect the count: with a limit of 1 both invoices are still counted.
  InvoiceFilter paged;
  paged.limit = 1;
  EXPECT_EQ(repo_->count(paged).value(), 2);

  // The percent sign has to match itself. Taken as a LIKE wildcard it would stand for any run of
  // characters and could match stored numbers.
  InvoiceFilter wildcard;
  wildcard.search = "INV-%";
  EXPECT_EQ(repo_->list(wildcard).value().size(), 0u);
  EXPECT_EQ(repo_->count(wildcard).value(), 0);
  InvoiceFilter part;
  // Search matches inside the number. These eight characters are common to both invoices, while
  // the whole number picks out just one.
  part.search = a.value().invoice_number.substr(4, 8);
  EXPECT_EQ(repo_->list(part).value().size(), 2u);
  part.search = a.value().invoice_number;
  EXPECT_EQ(repo_->count(part).value(), 1);
}

TEST_F(InvoiceStore, LinesWriteUnroundedAndRecalculateRounds) {
  Invoice i = make();
  // Adding a line keeps 3 x 0.335 = 1.005 unrounded and leaves the header alone, so the subtotal
  // is still 0. A caller has to run recalculate to bring the header up to date, and that is where
  // 1.005 becomes 1.01.
  auto added = repo_->add_item(i.id, line("3", "0.335"));
  ASSERT_TRUE(added.ok()) << added.error();
  EXPECT_EQ(added.value().line_total.to_string(), "1.005");
  EXPECT_EQ(repo_->get(i.id).value()->subtotal, dec("0"));
  auto recalculated = repo_->recalculate(i.id);
  ASSERT_TRUE(recalculated.ok());
  EXPECT_EQ(recalculated.value().subtotal.to_string(), "1.01");
  // Unknown ids are answered differently by each call: add_item runs into the foreign key,
  // update_item and recalculate report a missing record, and remove_item succeeds, so removing a
  // line twice does no harm.
  EXPECT_EQ(repo_->add_item(Uuid::new_v4(), line("1", "1")).error().message(),
            "Validation error: FOREIGN KEY constraint failed");
  EXPECT_EQ(repo_->update_item(Uuid::new_v4(), line("1", "1")).error().message(), "Record not found");
  EXPECT_TRUE(repo_->remove_item(Uuid::new_v4()).ok());
  EXPECT_EQ(repo_->recalculate(Uuid::new_v4()).error().message(), "Record not found");
}

}  // namespace
}  // namespace kestrune::invoicing
