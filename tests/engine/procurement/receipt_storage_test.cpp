// Receipts: creation with lines and numbers, the all-or-nothing insert,
// reads of stored forms, updates, the list and the count, deletion.
#include <gtest/gtest.h>

#include <cctype>

#include "tests/engine/procurement/receiving_test_support.hpp"

namespace kestrune::procurement::testing {
namespace {

// Checks how receipts are created, read, updated, listed, counted and deleted, comparing what the
// repository returns with what the tables hold. Tests create rows through the repository, then use
// raw_ or set() to bring in stored forms, timestamps and triggers that the calls do not offer, and
// read back through the repository or by SQL. Refused creations are followed by row counts,
// because a receipt and its lines must be stored together or not at all. clash_next_numbers()
// stands in for random number collisions, which could not be provoked reliably.
class ReceiptStorage : public ReceivingDatabase {
 protected:
  // Makes the next `n` inserts into receipts fail as a taken number would.
  // RAISE(FAIL) keeps the trigger's own count-down although the insert fails.
  void clash_next_numbers(int n) {
    // With n = 1 the first insert takes the count to 0 and fails, and the second goes through. The
    // raised message copies SQLite's own text for a duplicate receipt_number. The helper creates a
    // table and a trigger, so it can run once per test.
    ASSERT_EQ(raw_->exec("CREATE TABLE clash (n INTEGER); INSERT INTO clash VALUES (" + std::to_string(n) +
                         ");"
                         "CREATE TRIGGER clash_number BEFORE INSERT ON receipts WHEN (SELECT n FROM clash) > 0 "
                         "BEGIN UPDATE clash SET n = n - 1; "
                         "SELECT RAISE(FAIL, 'UNIQUE constraint failed: receipts.receipt_number'); END;"),
              SQLITE_OK);
  }
  // Sets a column of one receipt directly.
  void set(const Receipt& r, const std::string& column, const std::string& sql_value) {
    // sql_value goes into the statement as it is: text needs its own quotes, as in "'RECEIVED'",
    // while a number or an expression goes in bare.
    ASSERT_EQ(raw_->exec("UPDATE receipts SET " + column + " = " + sql_value + " WHERE id = '" +
                         r.id.to_string() + "'"),
              SQLITE_OK);
  }
};

TEST_F(ReceiptStorage, NewReceiptIsExpectedWithAGeneratedNumber) {
  const Receipt r = receipt();
  EXPECT_EQ(r.status, ReceiptStatus::Expected);
  EXPECT_EQ(r.receipt_type, ReceiptType::PurchaseOrder);
  EXPECT_EQ(r.expected_quantity.to_string(), "0");
  EXPECT_EQ(r.received_quantity.to_string(), "0");
  EXPECT_FALSE(r.received_date || r.completed_date);
  // Both timestamps come from the same instant; two clock readings could differ.
  EXPECT_EQ(r.created_at, r.updated_at);
  // 19 characters: "RCV-" (4), the date (8), a dash (1) and six upper-case hex digits. The first
  // 13 are fixed by the creation day, so the prefix is built from created_at and not from the
  // current clock, which may have passed midnight.
  ASSERT_EQ(r.receipt_number.size(), 19u);
  EXPECT_EQ(r.receipt_number.substr(0, 13), "RCV-" + r.created_at.format("%Y%m%d") + "-");
  for (char c : r.receipt_number.substr(13)) EXPECT_TRUE(std::isdigit(c) || (c >= 'A' && c <= 'F')) << c;
  EXPECT_TRUE(lines(r).empty());
}

TEST_F(ReceiptStorage, LinesAreNumberedAndSummedWithTheirScale) {
  CreateReceiptItem a = line("A", "1.50");
  a.unit_cost = dec("2.25");
  const Receipt r = receipt({a, line("B", "2")});
  // 1.50 + 2 keeps the larger number of decimals and gives "3.50".
  EXPECT_EQ(r.expected_quantity.to_string(), "3.50");
  const auto l = lines(r);
  ASSERT_EQ(l.size(), 2u);
  // Numbers start at 1 and follow the order of the input items.
  EXPECT_EQ(l[0].line_number, 1);
  EXPECT_EQ(l[0].sku, "A");
  EXPECT_EQ(l[0].unit_cost->to_string(), "2.25");
  EXPECT_EQ(l[1].line_number, 2);
  EXPECT_FALSE(l[1].unit_cost);
  EXPECT_EQ(l[1].status, ReceiptItemStatus::Pending);
  // The lines carry the receipt's own creation instant.
  EXPECT_EQ(l[0].created_at, r.created_at);
  EXPECT_EQ(l[1].created_at, r.created_at);
}

TEST_F(ReceiptStorage, AFailingLineInsertLeavesNoReceipt) {
  ASSERT_EQ(raw_->exec("CREATE TRIGGER no_second_line BEFORE INSERT ON receipt_items WHEN NEW.line_number = 2 "
                       "BEGIN SELECT RAISE(ABORT, 'second line refused'); END;"),
            SQLITE_OK);
  CreateReceipt input;
  input.warehouse_id = 1;
  input.items = {line("A", "1"), line("B", "2")};
  auto r = repo_->create_receipt(std::move(input));
  ASSERT_FALSE(r.ok());
  // The trigger's text is passed on behind the "Validation error" prefix.
  EXPECT_EQ(r.error().message(), "Validation error: second line refused");
  EXPECT_EQ(value("SELECT COUNT(*) FROM receipts"), 0);
  EXPECT_EQ(value("SELECT COUNT(*) FROM receipt_items"), 0);
}

TEST_F(ReceiptStorage, AGeneratedNumberThatIsTakenIsDrawnAgain) {
  // All attempts but the last one fail, so creation succeeds with nothing to spare.
  clash_next_numbers(kReceiptNumberAttempts - 1);
  const Receipt r = receipt({line("A", "1")});
  // Zero shows that each prepared clash was used up, so the repository did draw that many times.
  EXPECT_EQ(value("SELECT n FROM clash"), 0);
  EXPECT_EQ(value("SELECT COUNT(*) FROM receipts"), 1);
  // The returned receipt must carry the number that was stored and not one of the refused draws.
  EXPECT_EQ(text("SELECT receipt_number FROM receipts"), r.receipt_number);
  EXPECT_EQ(lines(r).size(), 1u);
}

TEST_F(ReceiptStorage, GeneratedNumbersGiveUpAfterTheLastAttempt) {
  // One clash more than in the test before, so the last allowed attempt fails as well.
  clash_next_numbers(kReceiptNumberAttempts);
  CreateReceipt input;
  input.warehouse_id = 1;
  auto r = repo_->create_receipt(std::move(input));
  ASSERT_FALSE(r.ok());
  // A taken number has a kind of its own, while the foreign key failures in this suite are
  // reported as validation errors.
  EXPECT_EQ(r.error().kind(), CommerceError::Kind::Conflict);
  EXPECT_EQ(value("SELECT COUNT(*) FROM receipts"), 0);
}

TEST_F(ReceiptStorage, AGivenNumberThatIsTakenIsAConflict) {
  CreateReceipt first;
  first.warehouse_id = 1;
  first.receipt_number = "";
  ASSERT_TRUE(repo_->create_receipt(first).ok());
  // Here the table's real UNIQUE constraint refuses the number; no trigger exists yet.
  auto again = repo_->create_receipt(first);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().message(), "Conflict: UNIQUE constraint failed: receipts.receipt_number");

  // A given number is never replaced, even where a generated one would be.
  clash_next_numbers(1);
  CreateReceipt given;
  given.warehouse_id = 1;
  given.receipt_number = "RCV-OWN";
  // RCV-OWN is free in the table and a second try would pass the trigger, so a Conflict proves
  // that no second try was made.
  auto r = repo_->create_receipt(given);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind(), CommerceError::Kind::Conflict);
  EXPECT_EQ(value("SELECT COUNT(*) FROM receipts"), 1);
}

TEST_F(ReceiptStorage, AnUnknownWarehouseFailsTheForeignKey) {
  CreateReceipt input;
  // The fixture seeds warehouse 1 only.
  input.warehouse_id = 99;
  input.items = {line("A", "1")};
  auto r = repo_->create_receipt(std::move(input));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "Validation error: FOREIGN KEY constraint failed");
  // Counts cannot be negative, so a sum of 0 means that both tables are empty.
  EXPECT_EQ(value("SELECT COUNT(*) FROM receipts") + value("SELECT COUNT(*) FROM receipt_items"), 0);
}

TEST_F(ReceiptStorage, ExpectedQuantitiesBeyondTheRangeFailBeforeWriting) {
  // Each quantity parses as a Decimal by itself; only the sum of the two lines is out of range.
  const char* big = "79228162514264337593543950335";
  auto r = repo_->create_receipt(CreateReceipt{.warehouse_id = 1, .items = {line("A", big), line("B", big)}});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "Validation error: Addition overflowed");
  EXPECT_EQ(value("SELECT COUNT(*) FROM receipts"), 0);
}

TEST_F(ReceiptStorage, StoredFormsReadAsTheirVariants) {
  struct Case {
    const char* type;
    const char* status;
    ReceiptType want_type;
    ReceiptStatus want_status;
  };
  // Stored text is matched without regard to case, and some variants have several spellings, such
  // as "PO" and "Purchase_Order".
  const Case cases[] = {
      {"PO", "Canceled", ReceiptType::PurchaseOrder, ReceiptStatus::Cancelled},
      {"Purchase_Order", "IN_PROGRESS", ReceiptType::PurchaseOrder, ReceiptStatus::InProgress},
      {"PURCHASEORDER", "InProgress", ReceiptType::PurchaseOrder, ReceiptStatus::InProgress},
      {"Return", "PuttingAway", ReceiptType::Return, ReceiptStatus::PuttingAway},
  };
  const Receipt r = receipt();
  for (const Case& c : cases) {
    set(r, "receipt_type", std::string("'") + c.type + "'");
    set(r, "status", std::string("'") + c.status + "'");
    // The same receipt is rewritten for each case, so it has to be read afresh.
    const Receipt read = reread(r);
    EXPECT_EQ(read.receipt_type, c.want_type) << c.type;
    EXPECT_EQ(read.status, c.want_status) << c.status;
  }
  // Reading and writing are not mirror images: "Return" is accepted above, but the text written
  // for it is "returns".
  EXPECT_EQ(receipt_type_text(ReceiptType::Return), "returns");
}

TEST_F(ReceiptStorage, UnreadableRowsFailTheRead) {
  struct Case {
    const char* column;
    const char* value;
    const char* message;
  };
  // Values are SQL literals with their quotes. The blank before "received" is part of the stored
  // text: it is not trimmed, so a known word still fails to match.
  const Case cases[] = {
      {"status", "' received'",
       "Invalid kestrune_core::models::receiving::ReceiptStatus for receipt.status: ' received' - "
       "Unknown receipt status:  received"},
      {"receipt_type", "'shipped'",
       "Invalid kestrune_core::models::receiving::ReceiptType for receipt.receipt_type: 'shipped' - "
       "Matching variant not found"},
  };
  for (const Case& c : cases) {
    const Receipt r = receipt();
    set(r, c.column, c.value);
    auto read = repo_->get_receipt(r.id);
    ASSERT_FALSE(read.ok()) << c.column;
    EXPECT_NE(read.error().message().find(c.message), std::string::npos) << read.error().message();
    auto listed = repo_->list_receipts({});
    // One unreadable row fails the whole list; it is not skipped.
    EXPECT_FALSE(listed.ok());
    // Clears the bad row, so that the next case's list can fail only because of its own.
    ASSERT_EQ(raw_->exec("DELETE FROM receipts"), SQLITE_OK);
  }
  const Receipt r = receipt();
  set(r, "reference_id", "''");
  set(r, "expected_date", "''");
  ASSERT_EQ(raw_->exec("PRAGMA foreign_keys = OFF"), SQLITE_OK);
  set(r, "warehouse_id", "2147483648");
  // 2147483648 is one above the largest signed 32-bit integer, so the read has to fail instead of
  // wrapping to a negative id.
  EXPECT_FALSE(repo_->get_receipt(r.id).ok());
  set(r, "warehouse_id", "1");
  const Receipt read = reread(r);
  EXPECT_FALSE(read.reference_id || read.expected_date);
}

TEST_F(ReceiptStorage, UpdateKeepsWhatIsNotGiven) {
  CreateReceipt input;
  input.warehouse_id = 1;
  input.carrier = "DHL";
  input.tracking_number = "T-1";
  input.notes = "dock 3";
  const Receipt r = repo_->create_receipt(std::move(input)).value();
  set(r, "expected_date", "'2024-05-01 10:00:00'");
  set(r, "status", "'cancelled'");

  // Only the carrier is given. The receipt is cancelled by now, which does not stop the update.
  UpdateReceipt changes;
  changes.carrier = "UPS";
  auto updated = repo_->update_receipt(r.id, changes);
  ASSERT_TRUE(updated.ok()) << updated.error();
  EXPECT_EQ(updated.value().carrier, "UPS");
  EXPECT_EQ(updated.value().tracking_number, "T-1");
  EXPECT_EQ(updated.value().notes, "dock 3");
  // The date was not part of the changes, yet its text is new: "2024-05-01 10:00:00" came back as
  // RFC 3339 with an offset. An update thus rewrites kept values in the standard form.
  EXPECT_EQ(text("SELECT expected_date FROM receipts"), "2024-05-01T10:00:00+00:00");
  // updated_at ends in Z, while expected_date above ends in +00:00; the two columns use different
  // text forms.
  EXPECT_EQ(text("SELECT updated_at FROM receipts").back(), 'Z');

  auto missing = repo_->update_receipt(Uuid::new_v4(), changes);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), "Record not found");
}

TEST_F(ReceiptStorage, ListFiltersPagesAndCountsTheSameRows) {
  ASSERT_EQ(raw_->exec("INSERT INTO warehouses (id, code, name) VALUES (2, 'EAST', 'East')"), SQLITE_OK);
  const Uuid supplier = Uuid::new_v4();
  const Uuid order = Uuid::new_v4();
  std::vector<Receipt> made;
  // Even indexes are in warehouse 1 and odd ones in warehouse 2; 0 to 3 are purchase orders, 4 and
  // 5 transfers; 0 to 2 have the supplier and 0 alone the reference. The wanted indexes below
  // follow from this layout.
  for (int i = 0; i < 6; ++i) {
    CreateReceipt input;
    input.warehouse_id = i % 2 == 0 ? 1 : 2;
    input.receipt_type = i < 4 ? ReceiptType::PurchaseOrder : ReceiptType::Transfer;
    if (i < 3) input.supplier_id = supplier;
    if (i == 0) input.reference_id = order;
    made.push_back(repo_->create_receipt(std::move(input)).value());
    // Distinct creation instants, a minute apart, oldest first.
    ASSERT_EQ(raw_->exec("UPDATE receipts SET created_at = '2024-01-01T10:0" + std::to_string(i) +
                         ":00+00:00' WHERE id = '" + made.back().id.to_string() + "'"),
              SQLITE_OK);
  }
  set(made[5], "status", "'RECEIVED'");

  struct Case {
    const char* name;
    ReceiptFilter filter;
    std::vector<int> want;  // indexes into made, newest first
  };
  // Both date bounds are inclusive, and 12:01 at +02:00 is 10:01 UTC, which keeps 1 and 0. The
  // status filter compares the stored text exactly: receipt 5 holds "RECEIVED", which a read would
  // accept in other columns' manner of mixed case, but the filter does not find it.
  const Case cases[] = {
      {"all", {}, {5, 4, 3, 2, 1, 0}},
      {"warehouse", {.warehouse_id = 2}, {5, 3, 1}},
      {"type", {.receipt_type = ReceiptType::Transfer}, {5, 4}},
      {"status", {.status = ReceiptStatus::Expected}, {4, 3, 2, 1, 0}},
      {"stored upper case", {.status = ReceiptStatus::Received}, {}},
      {"supplier", {.supplier_id = supplier}, {2, 1, 0}},
      {"reference", {.reference_id = order}, {0}},
      {"from", {.from_date = Instant::parse_rfc3339("2024-01-01T10:03:00Z").value()}, {5, 4, 3}},
      {"to", {.to_date = Instant::parse_rfc3339("2024-01-01T12:01:00+02:00").value()}, {1, 0}},
      {"supplier in warehouse 1", {.warehouse_id = 1, .supplier_id = supplier}, {2, 0}},
  };
  for (const Case& c : cases) {
    auto listed = repo_->list_receipts(c.filter);
    ASSERT_TRUE(listed.ok()) << listed.error();
    std::vector<int> got;
    for (const Receipt& r : listed.value()) {
      // Turns each listed id back into its index in `made`, so that a failure prints short
      // numbers.
      for (std::size_t k = 0; k < made.size(); ++k)
        if (made[k].id == r.id) got.push_back(static_cast<int>(k));
    }
    EXPECT_EQ(got, c.want) << c.name;
    // Limit and offset must not change a count: "all" still gives 6.
    ReceiptFilter paged = c.filter;
    paged.limit = 1;
    paged.offset = 1;
    auto count = repo_->count_receipts(paged);
    ASSERT_TRUE(count.ok()) << count.error();
    EXPECT_EQ(count.value(), static_cast<std::int64_t>(c.want.size())) << c.name;
  }
  auto page = repo_->list_receipts({.limit = 2, .offset = 1});
  ASSERT_TRUE(page.ok());
  ASSERT_EQ(page.value().size(), 2u);
  // Newest first is 5, 4, 3, 2, 1, 0; skipping one and taking two gives 4 and 3.
  EXPECT_EQ(page.value()[0].id, made[4].id);
}

TEST_F(ReceiptStorage, OnlyAnExpectedReceiptIsDeletedWithItsLinesAndTasks) {
  const Receipt r = receipt({line("A", "2")});
  // The task gives the deletion a row in put_aways to clear besides the receipt line.
  CreatePutAway task;
  task.receipt_id = r.id;
  task.receipt_item_id = lines(r)[0].id;
  task.sku = "A";
  task.to_location_id = 10;
  task.quantity = dec("2");
  ASSERT_TRUE(repo_->create_put_away(task).ok());

  const Receipt cancelled = receipt();
  ASSERT_TRUE(repo_->cancel_receipt(cancelled.id).ok());
  auto refused = repo_->delete_receipt(cancelled.id);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), "Validation error: Can only delete receipts in 'expected' status");

  ASSERT_TRUE(repo_->delete_receipt(r.id).ok());
  // The cancelled receipt is the one that remains.
  EXPECT_EQ(value("SELECT COUNT(*) FROM receipts"), 1);
  EXPECT_EQ(value("SELECT COUNT(*) FROM receipt_items"), 0);
  EXPECT_EQ(value("SELECT COUNT(*) FROM put_aways"), 0);
  auto missing = repo_->delete_receipt(r.id);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), "Record not found");
}

TEST_F(ReceiptStorage, LookupsByNumberAreExact) {
  const Receipt r = receipt();
  auto found = repo_->get_receipt_by_number(r.receipt_number);
  ASSERT_TRUE(found.ok() && found.value());
  EXPECT_EQ(found.value()->id, r.id);
  std::string lower = r.receipt_number;
  // The cast to unsigned char is needed because std::tolower is undefined for negative char
  // values.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto none = repo_->get_receipt_by_number(lower);
  // The lower-case number is not found, and that is a success without a value, not an error.
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none.value());
  auto absent = repo_->get_receipt(Uuid::new_v4());
  ASSERT_TRUE(absent.ok());
  EXPECT_FALSE(absent.value());
}

}  // namespace
}  // namespace kestrune::procurement::testing
