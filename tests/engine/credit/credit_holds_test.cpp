// Credit holds: placing, the stored spellings the reader accepts, the lists
// by customer and by order, releasing (again), and that holds never touch
// the account.
#include <gtest/gtest.h>

#include "tests/engine/credit/credit_test_support.hpp"

namespace kestrune::credit::testing {
namespace {

class CreditHolds : public Credit {
 protected:
  // Places a hold through the repository and, by default, ties it to no order. On failure it marks
  // the test as failed and returns a default hold.
  CreditHold place(const Uuid& customer, std::optional<Uuid> order = std::nullopt,
                   CreditHoldType type = CreditHoldType::Manual, const char* amount = "50") {
    CreateCreditHold input;
    input.customer_id = customer;
    input.order_id = order;
    input.hold_type = type;
    input.hold_amount = dec(amount);
    input.reason = "review";
    input.placed_by = "ops";
    auto placed = repo_->place_hold(input);
    EXPECT_TRUE(placed.ok()) << placed.error();
    return placed.ok() ? placed.value() : CreditHold{};
  }
  // Writes one column directly. The value is always quoted, so an empty string is stored as empty
  // text and not as NULL.
  void set_hold(const CreditHold& h, const std::string& column, const std::string& v) {
    ASSERT_EQ(exec("UPDATE credit_holds SET " + column + " = '" + v + "' WHERE id = '" + h.id.to_string() + "'"),
              SQLITE_OK);
  }
};

TEST_F(CreditHolds, PlacedHoldIsActiveAndLeavesTheAccountAlone) {
  const CreditAccount a = open("1000");
  // Taken before the hold is placed and compared after it is released. Including updated_at also
  // catches a write that leaves both amounts as they were.
  const std::string account_before = stored(a.customer_id, "hold_amount || available_credit || updated_at");
  const CreditHold h = place(a.customer_id);
  EXPECT_EQ(h.status, CreditHoldStatus::Active);
  EXPECT_FALSE(h.order_id.has_value());
  // A missing order is stored as NULL, not as empty text, although the reader accepts both.
  EXPECT_EQ(text("SELECT order_id FROM credit_holds"), "<null>");
  EXPECT_EQ(h.placed_at, h.created_at);
  EXPECT_EQ(h.placed_by, "ops");

  ReleaseCreditHold release{h.id, "lead", std::string("cleared")};
  ASSERT_TRUE(repo_->release_hold(release).ok());
  EXPECT_EQ(stored(a.customer_id, "hold_amount || available_credit || updated_at"), account_before);
}

// No account is opened for this customer. The refusal is a validation error, and the hold must not
// be left in the table.
TEST_F(CreditHolds, HoldNeedsACreditAccount) {
  CreateCreditHold input;
  input.customer_id = Uuid::new_v4();
  input.hold_amount = dec("1");
  input.reason = "x";
  auto placed = repo_->place_hold(input);
  ASSERT_FALSE(placed.ok());
  EXPECT_EQ(placed.error().kind(), CommerceError::Kind::ValidationError);
  EXPECT_EQ(value("SELECT COUNT(*) FROM credit_holds"), 0);
}

TEST_F(CreditHolds, StoredSpellingsOfTypeStatusAndOrder) {
  const CreditAccount a = open("1000");
  struct Case {
    const char* column;
    const char* stored;
    bool reads;
  };
  // Type names are read in any case and with or without the underscore, but not with a hyphen. An
  // empty order_id is accepted, while text that is not a UUID is an error. The misspelt status has
  // to stay misspelt, as it tests the refusal.
  const Case cases[] = {
      {"hold_type", "PASTDUE", true},  {"hold_type", "highrisk", true},   {"hold_type", "Over_Limit", true},
      {"hold_type", "past-due", false}, {"status", "Released", true},     {"status", "relased", false},
      {"order_id", "", true},           {"order_id", "not-a-uuid", false},
  };
  for (const Case& c : cases) {
    // Each hold starts with an order, so the empty order_id case really replaces a value.
    const CreditHold h = place(a.customer_id, Uuid::new_v4());
    set_hold(h, c.column, c.stored);
    auto read = repo_->get_hold(h.id);
    EXPECT_EQ(read.ok(), c.reads) << c.column << "=" << c.stored << ": " << failure(read);
    ASSERT_EQ(exec("DELETE FROM credit_holds"), SQLITE_OK);
  }
  const CreditHold h = place(a.customer_id, Uuid::new_v4());
  set_hold(h, "hold_type", "PASTDUE");
  set_hold(h, "order_id", "");
  auto read = repo_->get_hold(h.id);
  ASSERT_TRUE(read.ok() && read->has_value());
  // Beyond being readable, the spelling must give the right type, and an empty order_id must come
  // back as no order.
  EXPECT_EQ((*read)->hold_type, CreditHoldType::PastDue);
  EXPECT_FALSE((*read)->order_id.has_value());
  // One unreadable row makes the whole list fail; it is neither skipped nor returned with a
  // default type.
  set_hold(h, "hold_type", "past-due");
  EXPECT_EQ(failure(repo_->list_holds(CreditHoldFilter{})),
            "Database error: Conversion error from type Text at index: 0, Invalid "
            "kestrune_core::models::credit::CreditHoldType for credit_hold.hold_type: 'past-due' - Matching variant "
            "not found");
}

TEST_F(CreditHolds, ListsByCustomerAndByOrder) {
  const CreditAccount a = open("1000");
  const CreditAccount b = open("1000");
  const Uuid order = Uuid::new_v4();
  // Three holds belong to customer a and one to b. All but held[1] share the order, which lets the
  // two lists give different answers.
  CreditHold held[4] = {place(a.customer_id, order), place(a.customer_id), place(a.customer_id, order),
                        place(b.customer_id, order)};
  // Days 01 to 04 fix the order, with held[3] the newest.
  for (int i = 0; i < 4; ++i) set_hold(held[i], "placed_at", "2024-02-0" + std::to_string(i + 1) + "T00:00:00+00:00");
  // With held[2] released and held[1] expired, held[0] is the only active hold left for customer
  // a.
  ASSERT_TRUE(repo_->release_hold(ReleaseCreditHold{held[2].id, "lead", std::nullopt}).ok());
  set_hold(held[1], "status", "expired");

  auto active = repo_->get_holds_for_customer(a.customer_id);
  ASSERT_TRUE(active.ok());
  ASSERT_EQ(active->size(), 1u);
  EXPECT_EQ(active->front().id, held[0].id);

  auto of_order = repo_->get_holds_for_order(order);
  ASSERT_TRUE(of_order.ok());
  // The list by order also crosses customers: held[3] belongs to b.
  ASSERT_EQ(of_order->size(), 3u);  // released ones included, newest first
  EXPECT_EQ((*of_order)[0].id, held[3].id);
  EXPECT_EQ((*of_order)[1].id, held[2].id);
  EXPECT_EQ((*of_order)[2].id, held[0].id);

  // Newest first the holds are 3, 2, 1, 0. An offset of 1 skips held[3], and a limit of 2 then
  // gives held[2] and held[1], whatever their status.
  CreditHoldFilter page;
  page.limit = 2;
  page.offset = 1;
  auto paged = repo_->list_holds(page);
  ASSERT_TRUE(paged.ok());
  ASSERT_EQ(paged->size(), 2u);
  EXPECT_EQ((*paged)[0].id, held[2].id);

  // All four holds are manual, so this filter matches none, and the result is an empty list, not
  // an error.
  CreditHoldFilter by_type;
  by_type.hold_type = CreditHoldType::HighRisk;
  EXPECT_TRUE(repo_->list_holds(by_type)->empty());
}

TEST_F(CreditHolds, ReleasingAgainKeepsTheLastCaller) {
  const CreditAccount a = open("1000");
  const CreditHold h = place(a.customer_id);
  ASSERT_TRUE(repo_->release_hold(ReleaseCreditHold{h.id, "first", std::string("one")}).ok());
  // A second release is not refused. It replaces the earlier release details, and since it brings
  // no notes, the "one" from the first call is cleared instead of being kept.
  auto again = repo_->release_hold(ReleaseCreditHold{h.id, "second", std::nullopt});
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(again->status, CreditHoldStatus::Released);
  EXPECT_EQ(again->released_by, "second");
  EXPECT_FALSE(again->release_notes.has_value());
  EXPECT_TRUE(again->released_at.has_value());

  // Releasing an unknown id must fail without changing the hold that does exist.
  const std::string before = snapshot();
  EXPECT_EQ(failure(repo_->release_hold(ReleaseCreditHold{Uuid::new_v4(), "x", std::nullopt})), "Record not found");
  EXPECT_EQ(snapshot(), before);
}

}  // namespace
}  // namespace kestrune::credit::testing
