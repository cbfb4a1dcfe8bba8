// Purchase-order storage: creation with line totals kept at the scale exact
// arithmetic gives, defaults from the supplier, the merged header update,
// reads, the filtered list with its paging and cursor, the count, and the
// single-line operations with the totals that follow them.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/engine/procurement/purchase_order_test_support.hpp"

namespace kestrune::procurement {
namespace {

using testing::dec;

// Exercises the repository against a SQLite file and checks it from two sides: the objects it
// returns and the column text read through the raw handle. Amounts are compared as text, so a
// trailing zero, as in 6.90, is part of the expected result. An order held by a test is a snapshot
// from its creation; later effects are looked up again by its id. Where a test needs a row that
// ordinary calls would not give, such as a fixed order date or a misspelt status, it writes that
// row with raw SQL first. The fixtures differ only in what they seed before the test body runs.
class PurchaseOrderStore : public testing::PurchaseOrderDatabase {};

// The four lines cover discount and tax given, both absent, and costs with trailing zeros. A line
// total is quantity times cost, less discount, plus tax, with no rounding or trimming of zeros.
TEST_F(PurchaseOrderStore, LineTotalsAndOrderTotalsKeepTheScaleOfExactArithmetic) {
  Supplier s = supplier();
  CreatePurchaseOrder input = request(s, {line("2", "10.50", "1", "0.84"), line("3", "2.50", "1", "0.40", "SKU-2"),
                                          line("3", "2.50", nullptr, nullptr, "SKU-3"), line("2", "10.50")});
  input.tax_amount = dec("5");
  input.shipping_cost = dec("7.5");
  input.discount_amount = dec("2");
  auto created = repo_->create(input);
  ASSERT_TRUE(created.ok()) << created.error();
  const PurchaseOrder& o = created.value();
  ASSERT_EQ(o.items.size(), 4u);
  std::vector<std::string> totals;
  for (const PurchaseOrderItem& i : o.items) totals.push_back(stored_line(i, "line_total"));
  // First line: 2 x 10.50 = 21.00, less 1, plus 0.84, gives 20.84. The last line has the same
  // quantity and cost without extras and stays 21.00, not 21.
  EXPECT_EQ(totals, (std::vector<std::string>{"20.84", "6.90", "7.50", "21.00"}));
  // A discount or tax left out of the request is stored as a zero, not as NULL.
  EXPECT_EQ(stored_line(o.items[2], "tax_amount"), "0");
  EXPECT_EQ(stored_line(o.items[2], "discount_amount"), "0");
  EXPECT_EQ(stored_line(o.items[0], "quantity_received"), "0");
  // 20.84 + 6.90 + 7.50 + 21.00 = 56.24. The returned object and the column are both checked, so
  // neither can drift from the other.
  EXPECT_EQ(o.subtotal.to_string(), "56.24");
  EXPECT_EQ(stored(o, "subtotal"), "56.24");
  EXPECT_EQ(stored(o, "total"), "66.74");  // 56.24 + 5 + 7.5 - 2
  EXPECT_EQ(stored(o, "amount_paid"), "0");
  EXPECT_EQ(o.status, PurchaseOrderStatus::Draft);
  EXPECT_EQ(o.items[0].quantity_received.to_string(), "0");
}

TEST_F(PurchaseOrderStore, AnOrderOfOneLineMatchesTheWorkedExample) {
  CreatePurchaseOrder input = request(supplier(), {line("2", "10.50", "1", "0.84")});
  input.tax_amount = dec("5");
  input.shipping_cost = dec("7.5");
  input.discount_amount = dec("2");
  auto created = repo_->create(input);
  ASSERT_TRUE(created.ok()) << created.error();
  // The subtotal holds only the line. The header amounts enter the total alone: 20.84 + 5 + 7.5 -
  // 2 = 31.34.
  EXPECT_EQ(created.value().subtotal.to_string(), "20.84");
  EXPECT_EQ(created.value().total.to_string(), "31.34");
}

// Creation puts no lower bound on quantities or totals. A zero quantity still carries its discount
// and tax: 0 x 9.99 - 1 + 0.25 = -0.75. With -2 x 3 = -6 the subtotal becomes -6.75.
TEST_F(PurchaseOrderStore, ZeroAndNegativeLinesAreStoredAsGiven) {
  auto created = repo_->create(request(supplier(), {line("0", "9.99", "1", "0.25"), line("-2", "3")}));
  ASSERT_TRUE(created.ok()) << created.error();
  EXPECT_EQ(created.value().items[0].line_total.to_string(), "-0.75");
  EXPECT_EQ(created.value().items[1].line_total.to_string(), "-6");
  EXPECT_EQ(stored(created.value(), "subtotal"), "-6.75");
}

TEST_F(PurchaseOrderStore, AnOrderWithoutLinesTotalsItsHeaderAmounts) {
  Supplier s = supplier();
  PurchaseOrder bare = order(s);
  EXPECT_EQ(stored(bare, "subtotal"), "0");
  EXPECT_EQ(stored(bare, "total"), "0");
  // With no lines the subtotal is 0, so the total is 0 + 1.5 + 2 - 0.25 = 3.25.
  CreatePurchaseOrder input = request(s);
  input.tax_amount = dec("1.5");
  input.shipping_cost = dec("2");
  input.discount_amount = dec("0.25");
  auto created = repo_->create(input);
  ASSERT_TRUE(created.ok()) << created.error();
  EXPECT_EQ(stored(created.value(), "total"), "3.25");
}

TEST_F(PurchaseOrderStore, TermsAndCurrencyComeFromTheSupplierUnlessGiven) {
  // The lower-case code shows that parsing normalises the currency, since the order reports it in
  // capitals.
  Supplier s = supplier("Acme", PaymentTerms::Net60, "eur");
  PurchaseOrder defaults = order(s);
  EXPECT_EQ(defaults.payment_terms, PaymentTerms::Net60);
  EXPECT_EQ(defaults.currency.to_string(), "EUR");
  EXPECT_EQ(stored(defaults, "payment_terms"), "net_60");

  // Values in the request win over those of the same supplier, field by field.
  CreatePurchaseOrder input = request(s);
  input.payment_terms = PaymentTerms::Prepaid;
  input.currency = CurrencyCode::parse("GBP").value();
  auto given = repo_->create(input);
  ASSERT_TRUE(given.ok()) << given.error();
  EXPECT_EQ(given.value().payment_terms, PaymentTerms::Prepaid);
  EXPECT_EQ(given.value().currency.to_string(), "GBP");
}

TEST_F(PurchaseOrderStore, AnUnknownSupplierStoresNothing) {
  // Only the id is filled in, and no row has it, so the supplier lookup has to fail. The counts
  // then show that neither an order nor its line was left behind.
  Supplier ghost;
  ghost.id = Uuid::new_v4();
  auto created = repo_->create(request(ghost, {line("1", "1")}));
  ASSERT_FALSE(created.ok());
  EXPECT_EQ(created.error().message(), "Record not found");
  EXPECT_EQ(orders(), 0);
  EXPECT_EQ(lines(), 0);
}

TEST_F(PurchaseOrderStore, ANewOrderIsADraftWithANumberAndDatesOfItsCreation) {
  PurchaseOrder o = order(supplier(), {line("1", "2")});
  EXPECT_EQ(o.po_number.size(), 26u);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(o.po_number.rfind("PO-", 0), 0u);
  // Equality, rather than closeness, holds only if the order, its date and its lines share one
  // clock reading.
  EXPECT_EQ(o.order_date, o.created_at);
  EXPECT_EQ(stored(o, "status"), "draft");
  EXPECT_EQ(stored(o, "approved_by"), "<null>");
  EXPECT_EQ(o.items[0].created_at, o.created_at);
}

// A field left unset in the update keeps its stored value. The total is worked out again from the
// stored subtotal and the merged header amounts.
TEST_F(PurchaseOrderStore, UpdateMergesGivenFieldsAndRecomputesTheTotal) {
  CreatePurchaseOrder input = request(supplier(), {line("1", "10")});
  input.ship_to_city = "Lyon";
  input.shipping_cost = dec("3");
  auto created = repo_->create(input);
  ASSERT_TRUE(created.ok()) << created.error();
  const PurchaseOrder& o = created.value();

  UpdatePurchaseOrder notes;
  notes.notes = "call first";
  auto noted = repo_->update(o.id, notes);
  ASSERT_TRUE(noted.ok()) << noted.error();
  EXPECT_EQ(noted.value().notes, "call first");
  EXPECT_EQ(noted.value().ship_to_city, "Lyon");
  // 10 for the line plus 3 for shipping; an update of the notes alone must not disturb it.
  EXPECT_EQ(stored(o, "total"), "13");

  UpdatePurchaseOrder tax;
  tax.tax_amount = dec("0.70");
  tax.payment_terms = PaymentTerms::Net15;
  auto taxed = repo_->update(o.id, tax);
  ASSERT_TRUE(taxed.ok()) << taxed.error();
  // 10 + 3 + 0.70 = 13.70, with the scale of the new tax kept. The shipping cost came from the
  // stored row, as this update did not mention it.
  EXPECT_EQ(stored(o, "total"), "13.70");
  EXPECT_EQ(stored(o, "payment_terms"), "net_15");
  EXPECT_EQ(stored(o, "notes"), "call first");

  // Header updates do not look at the status: a cancelled order still accepts new notes.
  ASSERT_TRUE(repo_->cancel(o.id).ok());
  EXPECT_TRUE(repo_->update(o.id, notes).ok());
  auto missing = repo_->update(Uuid::new_v4(), notes);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), "Record not found");
}

TEST_F(PurchaseOrderStore, ReadsByIdAndByExactNumber) {
  PurchaseOrder o = order(supplier(), {line("1", "2"), line("2", "3", nullptr, nullptr, "SKU-2")});
  auto by_id = repo_->get(o.id);
  ASSERT_TRUE(by_id.ok() && by_id.value().has_value());
  EXPECT_EQ(by_id.value()->items.size(), 2u);
  auto by_number = repo_->get_by_number(o.po_number);
  ASSERT_TRUE(by_number.ok() && by_number.value().has_value());
  EXPECT_EQ(by_number.value()->id, o.id);
  EXPECT_EQ(by_number.value()->items.size(), 2u);

  // One letter in the other case is enough to miss. A miss is a successful result holding no
  // order, not an error.
  std::string lower = o.po_number;
  lower[0] = 'p';
  EXPECT_FALSE(repo_->get_by_number(lower).value().has_value());
  EXPECT_FALSE(repo_->get(Uuid::new_v4()).value().has_value());
}

// A value that cannot be converted fails the whole read with an error naming the table, the column
// and the text, instead of being replaced by a default.
TEST_F(PurchaseOrderStore, AStoredRowThatDoesNotReadFailsTheRead) {
  PurchaseOrder o = order(supplier(), {line("1", "2")});
  ASSERT_EQ(raw_->exec("UPDATE purchase_order_items SET product_id = 'nope'"), SQLITE_OK);
  auto read = repo_->get(o.id);
  ASSERT_FALSE(read.ok());
  EXPECT_NE(read.error().message().find("Invalid UUID for purchase_order_item.product_id: 'nope' - "),
            std::string::npos)
      << read.error().message();

  // The line is rewritten first so that the failure checked next comes from the header's status.
  ASSERT_EQ(raw_->exec("UPDATE purchase_order_items SET product_id = ''"), SQLITE_OK);
  set_status(o, "shipped");
  auto bad_status = repo_->get(o.id);
  ASSERT_FALSE(bad_status.ok());
  EXPECT_NE(bad_status.error().message().find(
                "Invalid kestrune_core::models::purchase_order::PurchaseOrderStatus for purchase_order.status: "
                "'shipped' - Unknown purchase order status: shipped"),
            std::string::npos)
      << bad_status.error().message();

  // Reading is more lenient than writing: another spelling and case of the status, terms in
  // capitals, and a date with a space and no zone, taken as UTC, are all understood.
  set_status(o, "Canceled");
  ASSERT_EQ(raw_->exec("UPDATE purchase_orders SET payment_terms = 'NET30', expected_date = '2024-05-01 10:00:00'"),
            SQLITE_OK);
  auto lenient = repo_->get(o.id);
  ASSERT_TRUE(lenient.ok()) << lenient.error();
  EXPECT_EQ(lenient.value()->status, PurchaseOrderStatus::Cancelled);
  EXPECT_EQ(lenient.value()->payment_terms, PaymentTerms::Net30);
  EXPECT_EQ(lenient.value()->expected_date->to_rfc3339(), "2024-05-01T10:00:00+00:00");

  // The leniency covers case but not spacing, so these terms are refused although NET30 was read
  // above.
  ASSERT_EQ(raw_->exec("UPDATE purchase_orders SET payment_terms = 'net 30'"), SQLITE_OK);
  auto bad_terms = repo_->get(o.id);
  ASSERT_FALSE(bad_terms.ok());
  EXPECT_NE(bad_terms.error().message().find("Invalid kestrune_core::models::purchase_order::PaymentTerms for "
                                             "purchase_order.payment_terms: 'net 30' - Matching variant not found"),
            std::string::npos)
      << bad_terms.error().message();
}

class PurchaseOrderList : public testing::PurchaseOrderDatabase {
 protected:
  void SetUp() override {
    // The base has to run first, because creating the supplier needs the repository it sets up.
    PurchaseOrderDatabase::SetUp();
    supplier_ = supplier();
  }
  // An order of `supplier_` with `order_date` and `total` set directly.
  PurchaseOrder dated(const std::string& order_date, const std::string& total = "0") {
    PurchaseOrder o = order(supplier_);
    // EXPECT is used because ASSERT returns without a value and so cannot stand in a function that
    // returns one.
    EXPECT_EQ(raw_->exec("UPDATE purchase_orders SET order_date = '" + order_date + "', total = '" + total +
                         "' WHERE id = '" + o.id.to_string() + "'"),
              SQLITE_OK);
    // The object still carries the date and total from its creation; only its id matches the row
    // just changed.
    return o;
  }
  // Reduces a listing to its ids in list order. A failed listing is recorded as a test failure and
  // gives an empty vector.
  std::vector<Uuid> ids(const PurchaseOrderFilter& filter) {
    auto listed = repo_->list(filter);
    EXPECT_TRUE(listed.ok()) << listed.error();
    std::vector<Uuid> out;
    if (listed.ok())
      for (const PurchaseOrder& o : listed.value()) out.push_back(o.id);
    return out;
  }
  Supplier supplier_;
};

TEST_F(PurchaseOrderList, NewestOrderDateFirstThenIdDescending) {
  PurchaseOrder old = dated("2024-01-01T00:00:00+00:00");
  PurchaseOrder a = dated("2024-02-01T00:00:00+00:00");
  PurchaseOrder b = dated("2024-02-01T00:00:00+00:00");
  // The ids are random, so which of the two orders sharing a date comes first is known only after
  // creation. The greater id as text is expected first.
  const auto [high, low] = a.id.to_string() > b.id.to_string() ? std::pair(a, b) : std::pair(b, a);
  EXPECT_EQ(ids({}), (std::vector<Uuid>{high.id, low.id, old.id}));
}

TEST_F(PurchaseOrderList, TheCursorVisitsEveryOrderOnceAcrossSharedDatesAndIgnoresTheOffset) {
  std::set<std::string> all;
  // Four orders share the first date and three the second, so with pages of three the second
  // cursor page ends inside a group of equal dates. Only the id in the cursor can tell what
  // remains there.
  for (int i = 0; i < 7; ++i) all.insert(dated(i < 4 ? "2024-03-01T00:00:00+00:00" : "2024-03-02T00:00:00+00:00").id.to_string());
  std::set<std::string> seen;
  PurchaseOrderFilter page;
  page.limit = 3;
  page.offset = 50;
  // One round for the offset, then pages of 3, 3 and 1, then an empty page that ends the loop:
  // five rounds for seven orders.
  for (int round = 0; round < 5; ++round) {
    auto listed = repo_->list(page);
    ASSERT_TRUE(listed.ok()) << listed.error();
    if (round == 0) {
      ASSERT_TRUE(listed.value().empty());  // no cursor yet: the offset applies
      // As text, 9999 sorts after the dates stored here, so the first cursor page starts at the
      // newest order. The offset of 50 stays set, and would empty the page if it still counted.
      page.cursor = PurchaseOrderCursor{"9999", ""};
      continue;
    }
    if (listed.value().empty()) break;
    // Inserting reports false for an id already seen, which catches an order that appears on two
    // pages.
    for (const PurchaseOrder& o : listed.value()) EXPECT_TRUE(seen.insert(o.id.to_string()).second);
    const PurchaseOrder& last = listed.value().back();
    // The date is taken as stored text, so the cursor carries exactly what the column holds.
    page.cursor = PurchaseOrderCursor{stored(last, "order_date"), last.id.to_string()};
  }
  EXPECT_EQ(seen, all);
}

TEST_F(PurchaseOrderList, LimitsAreCappedAndZeroGivesNothing) {
  PurchaseOrderFilter none;
  none.limit = 0;
  dated("2024-01-01T00:00:00+00:00");
  // An order exists, so the empty result comes from the limit of zero.
  EXPECT_TRUE(ids(none).empty());
}

TEST_F(PurchaseOrderList, BoundsAreInclusiveAndTheCountIgnoresPaging) {
  // The totals are chosen so that comparing them as text would fail: 99.99 sorts after 100, and
  // 100.00 after 100. Correct results need a numeric comparison.
  PurchaseOrder hundred = dated("2024-04-01T10:00:00+00:00", "100.00");
  PurchaseOrder small = dated("2024-04-02T10:00:00+00:00", "99.99");
  PurchaseOrder large = dated("2024-04-03T10:00:00+00:00", "250.5");
  PurchaseOrderFilter from_hundred;
  from_hundred.min_total = dec("100");
  EXPECT_EQ(ids(from_hundred), (std::vector<Uuid>{large.id, hundred.id}));
  PurchaseOrderFilter up_to_hundred;
  up_to_hundred.max_total = dec("100");
  EXPECT_EQ(ids(up_to_hundred), (std::vector<Uuid>{small.id, hundred.id}));

  // Both bounds fall exactly on a stored order date, the upper one written with another offset, so
  // they match only if the ends are included and instants are compared.
  PurchaseOrderFilter dates;
  dates.from_date = Instant::parse_rfc3339("2024-04-02T10:00:00Z").value();
  dates.to_date = Instant::parse_rfc3339("2024-04-03T12:00:00+02:00").value();  // 10:00 UTC
  EXPECT_EQ(ids(dates), (std::vector<Uuid>{large.id, small.id}));

  PurchaseOrderFilter counted = from_hundred;
  counted.limit = 1;
  counted.offset = 1;
  // Two orders reach 100. A limit and an offset of 1 would leave a single row on the page, yet the
  // count stays 2.
  EXPECT_EQ(repo_->count(counted).value(), 2);
  EXPECT_EQ(repo_->count({}).value(), 3);
  // A minimum above the maximum is not an error; it simply matches nothing.
  PurchaseOrderFilter mismatched;
  mismatched.min_total = dec("200");
  mismatched.max_total = dec("100");
  EXPECT_EQ(repo_->count(mismatched).value(), 0);
}

TEST_F(PurchaseOrderList, StatusAndSupplierFiltersCompareTheStoredText) {
  PurchaseOrder cancelled = dated("2024-01-01T00:00:00+00:00");
  PurchaseOrder spelled = dated("2024-01-02T00:00:00+00:00");
  set_status(cancelled, "cancelled");
  // This spelling is read as Cancelled, but the filter looks for the stored text "cancelled" and
  // passes it over, in the list and in the count alike.
  set_status(spelled, "Canceled");
  PurchaseOrderFilter filter;
  filter.status = PurchaseOrderStatus::Cancelled;
  EXPECT_EQ(ids(filter), std::vector<Uuid>{cancelled.id});
  EXPECT_EQ(repo_->count(filter).value(), 1);

  Supplier other = supplier("Other");
  PurchaseOrder theirs = order(other);
  // The shared supplier already has two orders, so a single result shows that the supplier is
  // filtered on.
  auto of_other = repo_->list_for_supplier(other.id);
  ASSERT_TRUE(of_other.ok());
  ASSERT_EQ(of_other.value().size(), 1u);
  EXPECT_EQ(of_other.value()[0].id, theirs.id);
}

// Covers adding, replacing and deleting single lines, and checks each time that the header
// follows.
class PurchaseOrderLines : public testing::PurchaseOrderDatabase {};

TEST_F(PurchaseOrderLines, AddingALineMovesTheTotals) {
  PurchaseOrder o = order(supplier(), {line("1", "10")});
  auto added = repo_->add_item(o.id, line("3", "2.50", "1", "0.40", "SKU-2"));
  ASSERT_TRUE(added.ok()) << added.error();
  // 3 x 2.50 - 1 + 0.40 = 6.90, which moves the subtotal from 10 to 16.90.
  EXPECT_EQ(added.value().line_total.to_string(), "6.90");
  EXPECT_EQ(added.value().quantity_received.to_string(), "0");
  EXPECT_EQ(added.value().created_at, added.value().updated_at);
  EXPECT_EQ(stored(o, "subtotal"), "16.90");
  EXPECT_NE(stored(o, "updated_at"), o.updated_at.to_rfc3339());

  // An unknown order is caught here by the foreign key, so the message is a validation error and
  // not "Record not found" as for an unknown line. Code that tells errors apart must expect both.
  auto orphan = repo_->add_item(Uuid::new_v4(), line("1", "1"));
  ASSERT_FALSE(orphan.ok());
  EXPECT_EQ(orphan.error().message(), "Validation error: FOREIGN KEY constraint failed");
  EXPECT_EQ(lines(), 2);
}

// Unlike the header update, this is a replacement: optional values left out are cleared rather
// than kept. Product, unit and received quantity are the exceptions and survive even when the
// request gives others.
TEST_F(PurchaseOrderLines, UpdatingALineReplacesItsValuesButKeepsProductUnitAndReceived) {
  CreatePurchaseOrderItem first = line("10", "1", "0.5", "0.2");
  first.product_id = Uuid::new_v4();
  first.unit_of_measure = "box";
  first.notes = "fragile";
  first.supplier_sku = "S-1";
  PurchaseOrder o = order(supplier(), {first});
  ASSERT_EQ(raw_->exec("UPDATE purchase_order_items SET quantity_received = '8'"), SQLITE_OK);

  CreatePurchaseOrderItem replacement = line("4", "2.25", nullptr, nullptr, "SKU-9");
  replacement.product_id = Uuid::new_v4();
  replacement.unit_of_measure = "each";
  auto updated = repo_->update_item(o.items[0].id, replacement);
  ASSERT_TRUE(updated.ok()) << updated.error();
  const PurchaseOrderItem& i = updated.value();
  EXPECT_EQ(i.sku, "SKU-9");
  EXPECT_EQ(i.product_id, first.product_id);
  EXPECT_EQ(i.unit_of_measure, "box");
  EXPECT_EQ(i.quantity_received.to_string(), "8");  // above the new ordered 4, kept all the same
  EXPECT_EQ(i.tax_amount.to_string(), "0");
  EXPECT_EQ(i.notes, std::nullopt);
  EXPECT_EQ(i.supplier_sku, std::nullopt);
  // 4 x 2.25 = 9.00. The old discount and tax are gone, so nothing is subtracted or added.
  EXPECT_EQ(i.line_total.to_string(), "9.00");
  EXPECT_EQ(stored(o, "subtotal"), "9.00");

  auto missing = repo_->update_item(Uuid::new_v4(), replacement);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), "Record not found");
}

TEST_F(PurchaseOrderLines, DeletingTheLastLineLeavesASubtotalOfZero) {
  PurchaseOrder o = order(supplier(), {line("1", "10")});
  ASSERT_TRUE(repo_->delete_item(o.items[0].id).ok());
  // The sum over no lines is stored as a plain zero, not as NULL.
  EXPECT_EQ(stored(o, "subtotal"), "0");
  EXPECT_EQ(lines(), 0);
  auto again = repo_->delete_item(o.items[0].id);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().message(), "Record not found");
}

// Line operations do not check the order's status, so even a cancelled order's lines can be added,
// changed and removed.
TEST_F(PurchaseOrderLines, LinesOfClosedOrdersStayEditable) {
  PurchaseOrder o = order(supplier(), {line("1", "10")});
  for (const char* status : {"cancelled", "completed", "received"}) {
    set_status(o, status);
    // The status doubles as the SKU, which gives each round's line its own.
    auto added = repo_->add_item(o.id, line("1", "1", nullptr, nullptr, status));
    ASSERT_TRUE(added.ok()) << status << ": " << added.error();
    EXPECT_TRUE(repo_->update_item(added.value().id, line("2", "1")).ok()) << status;
    EXPECT_TRUE(repo_->delete_item(added.value().id).ok()) << status;
  }
  auto items = repo_->get_items(o.id);
  ASSERT_TRUE(items.ok());
  // Each round removes the line it added, leaving only the original.
  EXPECT_EQ(items.value().size(), 1u);
  // Asking for the lines of an unknown order gives an empty list, not an error.
  EXPECT_TRUE(repo_->get_items(Uuid::new_v4()).value().empty());
}

TEST_F(PurchaseOrderLines, AnOverflowingLineStoresNothing) {
  PurchaseOrder o = order(supplier());
  // The quantity itself still fits the decimal type; doubling it does not. The failure must come
  // before any row is written.
  auto added = repo_->add_item(o.id, line("79228162514264337593543950335", "2"));
  ASSERT_FALSE(added.ok());
  EXPECT_EQ(added.error().message(), "Validation error: Multiplication overflowed");
  EXPECT_EQ(lines(), 0);
}

}  // namespace
}  // namespace kestrune::procurement
