// Receiving: goods received on lines with the receipt's totals, the guards
// on corrections and on lines of other receipts, all-or-nothing calls, and
// starting, completing and cancelling receipts.
#include <gtest/gtest.h>

#include "tests/engine/procurement/receiving_test_support.hpp"

namespace kestrune::procurement::testing {
namespace {

// Adds one tool to the shared database fixture: writing a raw column value through raw_, past the
// repository. Tests use it to plant stored forms and then check how receive, the repo_ calls and
// lines(r) treat them.
class Receiving : public ReceivingDatabase {
 protected:
  // sql_value is pasted in as SQL, so text must bring its own quotes: "'2.50'" stores 2.50. A
  // failed ASSERT here leaves only this helper; the calling test goes on.
  void set_line(const ReceiptLine& l, const std::string& column, const std::string& sql_value) {
    ASSERT_EQ(raw_->exec("UPDATE receipt_items SET " + column + " = " + sql_value + " WHERE id = '" +
                         l.id.to_string() + "'"),
              SQLITE_OK);
  }
};

TEST_F(Receiving, ALineFillsUpStepByStep) {
  const Receipt r = receipt({line("A", "10"), line("B", "5")});
  const ReceiptLine a = lines(r)[0];
  // The steps build on each other: each row is applied to the line as the row before left it, so
  // their order matters.
  struct Step {
    const char* received;
    const char* line_total;
    ReceiptItemStatus status;
  };
  // Against an expected 10: 0 + 4 = 4 is partial, 4 + 6 = 10 is received, 10 + 5 = 15 is accepted
  // although it is over, and 15 - 2 = 13 stays received because it is still at least 10.
  const Step steps[] = {
      {"4", "4", ReceiptItemStatus::PartiallyReceived},
      {"6", "10", ReceiptItemStatus::Received},
      {"5", "15", ReceiptItemStatus::Received},
      {"-2", "13", ReceiptItemStatus::Received},
  };
  for (const Step& step : steps) {
    auto after = receive(r, {goods(a, step.received)});
    ASSERT_TRUE(after.ok()) << after.error();
    EXPECT_EQ(after.value().status, ReceiptStatus::InProgress);
    // Line B gets nothing, so the receipt's total equals line A's running count, while the
    // expected total stays at 10 + 5 = 15.
    EXPECT_EQ(after.value().received_quantity.to_string(), step.line_total);
    EXPECT_EQ(after.value().expected_quantity.to_string(), "15");
    const ReceiptLine read = lines(r)[0];
    EXPECT_EQ(read.received_quantity.to_string(), step.line_total) << step.received;
    EXPECT_EQ(read.status, step.status) << step.received;
  }
}

TEST_F(Receiving, ACorrectionBelowExpectedGoesBackToPartial) {
  const Receipt r = receipt({line("A", "10")});
  const ReceiptLine a = lines(r)[0];
  ASSERT_TRUE(receive(r, {goods(a, "10")}).ok());
  // A negative quantity is a correction added to the count: 10 - 2 = 8. That is below the expected
  // 10, so the status is derived again and falls back from received.
  auto after = receive(r, {goods(a, "-2")});
  ASSERT_TRUE(after.ok()) << after.error();
  EXPECT_EQ(lines(r)[0].received_quantity.to_string(), "8");
  EXPECT_EQ(lines(r)[0].status, ReceiptItemStatus::PartiallyReceived);
  EXPECT_EQ(after.value().received_quantity.to_string(), "8");
}

TEST_F(Receiving, CorrectionsNeverTakeALineBelowZero) {
  const Receipt r = receipt({line("A", "10")});
  const ReceiptLine a = lines(r)[0];
  // The line starts with 4 received and 1 rejected, so each case pushes just one of the two below
  // zero: 4 - 5 = -1, then 1 - 2 = -1.
  ASSERT_TRUE(receive(r, {goods(a, "4", "1")}).ok());
  struct Case {
    const char* received;
    const char* rejected;
    const char* message;
  };
  const Case cases[] = {
      {"-5", "0", "Validation error: Received quantity cannot be negative"},
      {"0", "-2", "Validation error: Rejected quantity cannot be negative"},
  };
  for (const Case& c : cases) {
    // Taken anew for each case, so a difference points at the refused call just made.
    const std::string before = snapshot();
    auto refused = receive(r, {goods(a, c.received, c.rejected)});
    ASSERT_FALSE(refused.ok()) << c.received;
    EXPECT_EQ(refused.error().message(), c.message);
    EXPECT_EQ(snapshot(), before);
  }
  // Taking back exactly what was counted is allowed.
  auto back = receive(r, {goods(a, "-4", "-1")});
  ASSERT_TRUE(back.ok()) << back.error();
  // 4 - 4 and 1 - 1 land on zero, the lowest value the guard lets through.
  EXPECT_EQ(lines(r)[0].received_quantity.to_string(), "0");
  EXPECT_EQ(lines(r)[0].rejected_quantity.to_string(), "0");
}

TEST_F(Receiving, ALineOfAnotherReceiptIsNotFoundAndNothingIsWritten) {
  const Receipt r = receipt({line("A", "10")});
  const Receipt other = receipt({line("X", "3")});
  const ReceiptLine mine = lines(r)[0];
  const ReceiptLine theirs = lines(other)[0];
  const std::string before = snapshot();
  // The valid line stands first, so code that writes line by line has something to undo when the
  // second one is refused.
  auto refused = receive(r, {goods(mine, "4"), goods(theirs, "3")});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), "Record not found");
  // Neither the start of receiving nor the first line stays written.
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(reread(r).status, ReceiptStatus::Expected);

  // An id that belongs to no receipt gets the same answer as a line of another receipt, so a
  // caller cannot tell the two apart by the message.
  ReceiveItemInput unknown;
  unknown.receipt_item_id = Uuid::new_v4();
  unknown.received_quantity = dec("1");
  auto missing = receive(r, {unknown});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), "Record not found");
  EXPECT_EQ(snapshot(), before);
}

TEST_F(Receiving, QuantitiesKeepTheirScaleAndDetailsAreReplacedOnlyWhenGiven) {
  const Receipt r = receipt({line("A", "10")});
  const ReceiptLine a = lines(r)[0];
  // Two stored decimals plus a whole number: 2.50 + 1 gives 3.50, not 3.5, so the sum keeps the
  // larger scale.
  set_line(a, "received_quantity", "'2.50'");
  ReceiveItemInput first = goods(a, "1");
  first.lot_number = "L-1";
  first.serial_numbers = std::vector<std::string>{"A1", "B2"};
  first.notes = "dented";
  first.expiration_date = Instant::parse_rfc3339("2025-01-01T00:00:00Z").value();
  ASSERT_TRUE(receive(r, {first}).ok());
  ReceiptLine read = lines(r)[0];
  EXPECT_EQ(read.received_quantity.to_string(), "3.50");
  EXPECT_EQ(read.serial_numbers, "A1,B2");

  // An empty list counts as given and clears the serial numbers, while the fields left unset keep
  // their stored values. The quantity of 0 leaves the count alone.
  ReceiveItemInput second = goods(a, "0");
  second.serial_numbers = std::vector<std::string>{};
  ASSERT_TRUE(receive(r, {second}).ok());
  read = lines(r)[0];
  EXPECT_EQ(read.serial_numbers, "");
  EXPECT_EQ(read.lot_number, "L-1");
  EXPECT_EQ(read.notes, "dented");
  EXPECT_EQ(read.expiration_date, first.expiration_date);
}

TEST_F(Receiving, NothingReceivedKeepsTheStoredStatusText) {
  // Line Z expects 0, so receiving 0 already meets its expectation; line A expects 10 and stays
  // untouched by a 0.
  const Receipt r = receipt({line("A", "10"), line("Z", "0")});
  const auto l = lines(r);
  // Upper case marks the text: had the call written the status again, the column would show it in
  // lower case. That is why the test reads the column and not the parsed status.
  set_line(l[0], "status", "'PENDING'");
  ASSERT_TRUE(receive(r, {goods(l[0], "0", "3"), goods(l[1], "0")}).ok());
  EXPECT_EQ(text("SELECT status FROM receipt_items WHERE line_number = 1"), "PENDING");
  EXPECT_EQ(text("SELECT rejected_quantity FROM receipt_items WHERE line_number = 1"), "3");
  // A line expecting nothing is received as soon as nothing arrives.
  EXPECT_EQ(text("SELECT status FROM receipt_items WHERE line_number = 2"), "received");
}

TEST_F(Receiving, AnEmptyReceiptOfGoodsStartsReceivingOnce) {
  const Receipt r = receipt({line("A", "2"), line("B", "3")});
  // Changed behind the receipt, whose lines were created with 2 + 3 = 5 expected. The 10 below is
  // 7 + 3, so a call without goods still adds up the totals from the stored lines.
  set_line(lines(r)[0], "expected_quantity", "'7'");
  auto first = receive(r, {});
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(first.value().status, ReceiptStatus::InProgress);
  ASSERT_TRUE(first.value().received_date);
  EXPECT_EQ(first.value().expected_quantity.to_string(), "10");
  EXPECT_EQ(first.value().received_quantity.to_string(), "0");
  auto second = receive(r, {});
  ASSERT_TRUE(second.ok());
  // The second call finds the receipt already in progress and must keep the date set by the first.
  EXPECT_EQ(second.value().received_date, first.value().received_date);
}

TEST_F(Receiving, ReceiptsMoveOnlyAlongTheirStatuses) {
  const Receipt r = receipt({line("A", "10"), line("B", "1")});
  // A new receipt is still 'expected', and completing does not start it on the way.
  auto early = repo_->complete_receiving(r.id);
  ASSERT_FALSE(early.ok());
  EXPECT_EQ(early.error().message(), "Validation error: Can only complete 'in_progress' receipts");

  auto started = repo_->start_receiving(r.id);
  ASSERT_TRUE(started.ok()) << started.error();
  EXPECT_EQ(started.value().status, ReceiptStatus::InProgress);
  auto again = repo_->start_receiving(r.id);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().message(), "Validation error: Can only start receiving for 'expected' receipts");

  // Completion marks line A received although its count stays 0, but leaves a line that is already
  // rejected as it is.
  set_line(lines(r)[1], "status", "'rejected'");
  auto done = repo_->complete_receiving(r.id);
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_EQ(done.value().status, ReceiptStatus::Received);
  EXPECT_TRUE(done.value().completed_date);
  EXPECT_EQ(lines(r)[0].status, ReceiptItemStatus::Received);
  EXPECT_EQ(lines(r)[0].received_quantity.to_string(), "0");
  EXPECT_EQ(lines(r)[1].status, ReceiptItemStatus::Rejected);

  // The status guard applies even when no goods are passed.
  auto late = receive(r, {});
  ASSERT_FALSE(late.ok());
  EXPECT_EQ(late.error().message(),
            "Validation error: Receipt must be 'expected' or 'in_progress' to receive items");
  auto cancel = repo_->cancel_receipt(r.id);
  ASSERT_FALSE(cancel.ok());
  EXPECT_EQ(cancel.error().message(),
            "Validation error: Cannot cancel a receipt in received status (goods already received)");

  // A receipt in progress can be cancelled even with goods counted, and the count stays on its
  // line.
  const Receipt open = receipt({line("A", "1")});
  ASSERT_TRUE(receive(open, {goods(lines(open)[0], "1")}).ok());
  auto cancelled = repo_->cancel_receipt(open.id);
  ASSERT_TRUE(cancelled.ok()) << cancelled.error();
  EXPECT_EQ(cancelled.value().status, ReceiptStatus::Cancelled);
  EXPECT_EQ(lines(open)[0].received_quantity.to_string(), "1");
  auto twice = repo_->cancel_receipt(open.id);
  ASSERT_FALSE(twice.ok());
  // The words in parentheses are the same for both refused statuses; only the status name changes,
  // so a second cancel also speaks of goods received.
  EXPECT_EQ(twice.error().message(),
            "Validation error: Cannot cancel a receipt in cancelled status (goods already received)");

  using Move = Result<Receipt, CommerceError> (ReceivingRepository::*)(const Uuid&) const;
  // The three moves share one signature, so a member pointer can run them through the same check:
  // an unknown id is reported as not found, not as a wrong status.
  for (Move op : {Move{&ReceivingRepository::start_receiving}, Move{&ReceivingRepository::complete_receiving},
                  Move{&ReceivingRepository::cancel_receipt}}) {
    auto missing = ((*repo_).*op)(Uuid::new_v4());
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message(), "Record not found");
  }
}

TEST_F(Receiving, LineReadsFollowTheStoredForms) {
  const Receipt r = receipt({line("A", "1"), line("B", "1"), line("C", "1")});
  const auto l = lines(r);
  // Three tolerant reads: letter case is ignored, 'putaway' without a separator is understood, and
  // empty text in an optional column reads as absent.
  set_line(l[0], "status", "'PARTIALLY_RECEIVED'");
  set_line(l[1], "status", "'putaway'");
  set_line(l[2], "po_line_id", "''");
  set_line(l[2], "unit_cost", "''");
  auto read = repo_->get_receipt_items(r.id);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read.value()[0].status, ReceiptItemStatus::PartiallyReceived);
  EXPECT_EQ(read.value()[1].status, ReceiptItemStatus::PutAway);
  EXPECT_FALSE(read.value()[2].po_line_id || read.value()[2].unit_cost);

  // One unreadable line fails the whole read, although the other two are fine, and the message
  // names the column and the stored text.
  set_line(l[0], "status", "'done'");
  auto bad = repo_->get_receipt_items(r.id);
  ASSERT_FALSE(bad.ok());
  EXPECT_NE(bad.error().message().find("Invalid kestrune_core::models::receiving::ReceiptItemStatus for "
                                       "receipt_item.status: 'done' - Matching variant not found"),
            std::string::npos);
  // The status is made readable again first, so that the bad id is the one value left to fail on.
  set_line(l[0], "status", "'pending'");
  set_line(l[1], "po_line_id", "'abc'");
  auto bad_uuid = repo_->get_receipt_items(r.id);
  ASSERT_FALSE(bad_uuid.ok());
  EXPECT_NE(bad_uuid.error().message().find("Invalid UUID for receipt_item.po_line_id: 'abc'"), std::string::npos);

  // An unknown receipt gives an empty list here, unlike the status moves, which report it as not
  // found.
  auto none = repo_->get_receipt_items(Uuid::new_v4());
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none.value().empty());
}

}  // namespace
}  // namespace kestrune::procurement::testing
