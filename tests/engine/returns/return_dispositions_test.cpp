// Dispositions of returned lines: the status they need, the bin they choose,
// what restock and quarantine put into bins and balances, and that a refused
// disposition leaves nothing behind.
#include "tests/engine/returns/returns_test_support.hpp"

namespace kestrune::returns {
namespace {

// Disposes of returned lines through disposition_item and reads the effect back from bin levels,
// balances, movements and transactions. SetUp ships an order of three units, received_line turns
// part of it into a received return, and dispose sends one item with an optional warehouse and
// bin. Restock adds to on hand, quarantine to on hand and allocated alike, and the other
// dispositions touch no stock. Level texts read on hand/allocated, balance texts on
// hand/allocated/available. Most refusals are checked by comparing footprint before and after.
class Dispositions : public testing::ReturnStore {
 protected:
  void SetUp() override {
    ReturnStore::SetUp();
    order_ = shipped_order({line("SKU-A", 3, "19.99")});
    inventory_item("SKU-A");
  }

  // A received return of `quantity` of the order's line, and its item.
  std::pair<Return, ReturnItem> received_line(std::int32_t quantity = 2) {
    // order_ has three units in all and its returns use them up, so the quantities a test asks for
    // must not add up to more than 3.
    Return r = received(make_return(order_, {{0, quantity}}));
    return {r, r.items.at(0)};
  }

  Result<ReturnItem, CommerceError> dispose(const Return& r, const ReturnItem& item, ReturnDisposition d,
                                            std::optional<std::int32_t> warehouse = std::nullopt,
                                            std::optional<std::int32_t> bin = std::nullopt) {
    DispositionReturnItem request;
    request.disposition = d;
    request.warehouse_id = warehouse;
    request.bin_id = bin;
    request.disposition_by = "clerk";
    return returns_->disposition_item(r.id, item.id, request);
  }

  // Everything a disposition may write, to see that a refusal wrote nothing.
  std::string footprint() const {
    // The last part counts dispositioned lines, so a refused call that still marked its item would
    // show here as well.
    return std::to_string(rows("inventory_bin_levels")) + "/" + std::to_string(rows("inventory_bin_movements")) +
           "/" + std::to_string(rows("inventory_transactions")) + "/" + std::to_string(rows("inventory_balances")) +
           "/" + text("SELECT COUNT(*) FROM return_items WHERE disposition IS NOT NULL");
  }

  orders::Order order_;
};

TEST_F(Dispositions, RestockPrefersTheLowestActiveReturnsBinThenQuarantine) {
  warehouse(1, "MAIN");
  // Q-1 and R-OFF are created ahead of R-2, so a choice by age alone would take one of them; R-3
  // shows that the lower of two fitting bins wins.
  bin(1, "Q-1", "quarantine");
  bin(1, "R-OFF", "returns", /*active=*/false);
  const long long r2 = bin(1, "R-2", "returns");
  bin(1, "R-3", "returns");
  orders::Order other = shipped_order({line("SKU-A", 1)});  // before stock exists: nothing reserved
  auto [r, item] = received_line(2);
  // No warehouse is named here, and the stock lands in warehouse 1.
  auto done = dispose(r, item, ReturnDisposition::Restock);
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_EQ(done->disposition, ReturnDisposition::Restock);
  EXPECT_EQ(done->disposition_by, "clerk");
  ASSERT_TRUE(done->disposition_at.has_value());
  EXPECT_EQ(level(r2, "SKU-A"), "2/0");
  EXPECT_EQ(balance("SKU-A", 1), "2/0/2");
  // In SQL a NULL operand makes the whole || result NULL, so COALESCE stands in for the source bin
  // that this movement does not have.
  EXPECT_EQ(text("SELECT movement_type || '|' || COALESCE(from_bin_id, 'none') || '|' || to_bin_id || '|' || quantity "
                 "|| '|' || reason || '|' || reference_type || '|' || reference_id || '|' || performed_by "
                 "FROM inventory_bin_movements"),
            "return_disposition|none|" + std::to_string(r2) + "|2|return " + r.id.to_string() + " restock|return_item|" +
                item.id.to_string() + "|clerk");
  EXPECT_EQ(text("SELECT transaction_type || '|' || quantity || '|' || reference_type FROM inventory_transactions"),
            "adjustment|2|return_item");

  // Without a returns bin the quarantine bin takes the restock, on hand only.
  exec("UPDATE warehouse_bins SET is_active = 0 WHERE bin_type = 'returns'");
  // One unit more brings the balance from 2 to 3, while Q-1 has a level of its own at 1/0: goods
  // restocked into a quarantine bin stay available.
  Return second = received(make_return(other, {{0, 1}}));
  ASSERT_TRUE(dispose(second, second.items[0], ReturnDisposition::Restock).ok());
  EXPECT_EQ(level(value("SELECT id FROM warehouse_bins WHERE code = 'Q-1'"), "SKU-A"), "1/0");
  EXPECT_EQ(balance("SKU-A", 1), "3/0/3");
}

TEST_F(Dispositions, RestockWithoutAnyBinRaisesOnlyTheBalance) {
  auto [r, item] = received_line(2);
  // This test sets up no bins, so there is no level or movement to write, but the balance change
  // still gets its transaction.
  auto done = dispose(r, item, ReturnDisposition::Restock, 7);
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_EQ(balance("SKU-A", 7), "2/0/2");
  // The warehouse's inventory location is made on first use.
  EXPECT_EQ(text("SELECT code || '|' || name FROM inventory_locations WHERE id = 7"), "WH-7|Warehouse 7");
  EXPECT_EQ(rows("inventory_bin_levels"), 0);
  EXPECT_EQ(rows("inventory_bin_movements"), 0);
  EXPECT_EQ(rows("inventory_transactions"), 1);
}

TEST_F(Dispositions, QuarantineCountsOnHandButAllocated) {
  warehouse(1, "MAIN");
  const long long q = bin(1, "Q-1", "quarantine");
  bin(1, "R-1", "returns");
  auto [r, item] = received_line(2);
  ASSERT_TRUE(dispose(r, item, ReturnDisposition::Quarantine).ok());
  // The returns bin is passed over. Both units are allocated as they arrive, which leaves 2 - 2 =
  // 0 available.
  EXPECT_EQ(level(q, "SKU-A"), "2/2");
  EXPECT_EQ(balance("SKU-A", 1), "2/2/0");
  EXPECT_EQ(rows("inventory_bin_movements"), 1);

  // No quarantine bin: the disposition is recorded and stock stays as it is.
  orders::Order other = shipped_order({line("SKU-A", 1)});
  exec("UPDATE warehouse_bins SET is_active = 0 WHERE bin_type = 'quarantine'");
  Return second = received(make_return(other, {{0, 1}}));
  // Read after the order has shipped and its return was received, so that a difference could only
  // come from the disposition. The returns bin is still active and is not used in place of the
  // missing one.
  const std::string before = balance("SKU-A", 1);
  auto done = dispose(second, second.items[0], ReturnDisposition::Quarantine);
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_EQ(done->disposition, ReturnDisposition::Quarantine);
  EXPECT_EQ(balance("SKU-A", 1), before);
}

TEST_F(Dispositions, ScrapAndTheOthersTouchNoStockWhateverTheyName) {
  for (ReturnDisposition d : {ReturnDisposition::Scrap, ReturnDisposition::Refurbish, ReturnDisposition::ReturnToVendor}) {
    orders::Order o = shipped_order({line("SKU-A", 1)});
    Return r = received(make_return(o, {{0, 1}}));
    const std::string before = footprint();
    // This test creates neither warehouse 99 nor bin 12345; the success shows that these
    // dispositions do not depend on them.
    auto done = dispose(r, r.items[0], d, 99, 12345);
    ASSERT_TRUE(done.ok()) << done.error();
    EXPECT_EQ(done->disposition, d);
    EXPECT_EQ(rows("inventory_bin_levels") + rows("inventory_transactions"), 0);
    EXPECT_NE(footprint(), before);  // only the disposition column moved
  }
}

TEST_F(Dispositions, ASecondDispositionIsAConflict) {
  auto [r, item] = received_line(1);
  ASSERT_TRUE(dispose(r, item, ReturnDisposition::Scrap).ok());
  auto again = dispose(r, item, ReturnDisposition::Restock);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().message(),
            "Conflict: Return item " + item.id.to_string() + " already dispositioned as scrap");
  // A line can be dispositioned once, even if the second call asks for something else, and the
  // refused restock leaves no balance row.
  EXPECT_EQ(rows("inventory_balances"), 0);
}

TEST_F(Dispositions, GivenBinsMustBeOfTheWarehouseActiveAndExist) {
  warehouse(1, "MAIN");
  warehouse(2, "EAST");
  const long long foreign = bin(2, "E-1", "returns");
  const long long off = bin(1, "OFF", "returns", false);
  const long long pick = bin(1, "P-1", "pick");
  auto [r, item] = received_line(1);
  const std::string before = footprint();
  struct Case {
    long long bin;
    std::string message;
  };
  for (const Case& c : {Case{foreign, "Validation error: Bin " + std::to_string(foreign) + " does not belong to warehouse 1"},
                        Case{off, "Validation error: Bin " + std::to_string(off) + " is inactive"},
                        Case{987654, "Record not found"}}) {
    // The same item goes through all six refusals and is accepted after the loop, which it would
    // not be if one of them had recorded a disposition.
    for (ReturnDisposition d : {ReturnDisposition::Restock, ReturnDisposition::Quarantine}) {
      auto refused = dispose(r, item, d, 1, static_cast<std::int32_t>(c.bin));
      ASSERT_FALSE(refused.ok());
      EXPECT_EQ(refused.error().message(), c.message);
      EXPECT_EQ(footprint(), before);
    }
  }
  // Any active bin of the warehouse is accepted, whatever its type.
  auto done = dispose(r, item, ReturnDisposition::Quarantine, 1, static_cast<std::int32_t>(pick));
  ASSERT_TRUE(done.ok()) << done.error();
  // The quarantined unit is on hand and allocated even in a pick bin: the disposition decides
  // this, not the bin type.
  EXPECT_EQ(level(pick, "SKU-A"), "1/1");
}

TEST_F(Dispositions, CapacityAndMissingItemRollBackEverything) {
  warehouse(1, "MAIN");
  const long long small = bin(1, "R-1", "returns", true, "2");
  auto [r, item] = received_line(3);
  const std::string before = footprint();
  // Three units in a bin of capacity 2 would leave 3 on hand. The limit is inclusive: with
  // capacity 3 the same item goes in, which also shows that the refusal did not mark it.
  auto over = dispose(r, item, ReturnDisposition::Restock);
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().message(),
            "Validation error: Bin " + std::to_string(small) + " capacity 2 exceeded: 3 on hand after adjustment");
  EXPECT_EQ(footprint(), before);

  exec("UPDATE warehouse_bins SET capacity = '3'");
  ASSERT_TRUE(dispose(r, item, ReturnDisposition::Restock).ok());  // exactly the capacity
  EXPECT_EQ(level(small, "SKU-A"), "3/0");

  orders::Order other = shipped_order({line("SKU-NEW", 1)});
  Return second = received(make_return(other, {{0, 1}}));
  // Lifting the capacity lets the restock get past the bin, so that the missing inventory item is
  // what stops it at the balance step.
  exec("UPDATE warehouse_bins SET capacity = NULL");
  const std::string mid = footprint();
  auto missing = dispose(second, second.items[0], ReturnDisposition::Restock);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(),
            "Validation error: Inventory item SKU-NEW not found; create it before stocking bins");
  EXPECT_EQ(footprint(), mid);  // the bin level written before the balance step is gone too
}

TEST_F(Dispositions, OnlyReceivedOrInspectingReturnsAndTheirOwnItems) {
  Return requested = make_return(order_, {{0, 1}});
  auto refused = dispose(requested, requested.items[0], ReturnDisposition::Scrap);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(),
            "Operation not permitted: Return items can only be dispositioned once received (status: requested)");
  Return inspecting = move_to(received(requested), {ReturnStatus::Inspecting});
  ASSERT_TRUE(dispose(inspecting, inspecting.items[0], ReturnDisposition::Scrap).ok());

  orders::Order other = shipped_order({line("SKU-A", 1)});
  Return elsewhere = received(make_return(other, {{0, 1}}));
  // The item was scrapped above, yet the answer is that it is not on this return, so ownership is
  // checked before an earlier disposition.
  auto foreign = dispose(elsewhere, requested.items[0], ReturnDisposition::Scrap);
  ASSERT_FALSE(foreign.ok());
  EXPECT_EQ(foreign.error().message(), "Validation error: Return item " + requested.items[0].id.to_string() +
                                             " not found on return " + elsewhere.id.to_string());
  const Uuid nobody = Uuid::new_v4();
  DispositionReturnItem scrap;
  scrap.disposition = ReturnDisposition::Scrap;
  // Called directly because dispose takes a Return, and for an unknown id there is none to pass.
  auto unknown = returns_->disposition_item(nobody, requested.items[0].id, scrap);
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().message(), "Return not found: " + nobody.to_string());
  // A disposition does not move the return.
  auto after = returns_->get(inspecting.id);
  ASSERT_TRUE(after.ok() && after->has_value());
  EXPECT_EQ((*after)->version, inspecting.version);
}

}  // namespace
}  // namespace kestrune::returns
