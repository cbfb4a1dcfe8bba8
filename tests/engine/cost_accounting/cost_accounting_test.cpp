// Cost accounting over SQLite: FIFO and LIFO consumption and its shortfall,
// the adjustment lifecycle, roll-ups and the per-SKU summary.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/domains/cost_accounting/repository.hpp"
#include "tests/engine/customers/customers_test_support.hpp"

namespace kestrune::cost_accounting {
namespace {

// Runs SqliteCostAccountingRepository against an SQLite database and checks both the values it
// returns and the rows it leaves behind. CostStore gives each test a repository over the pool from
// DatabaseFile; its helpers go through the repository, while exec, text and value use plain SQL to
// arrange states or read columns. Layers need distinct dates before they are consumed, and an
// adjustment must be created, approved and then applied, in that order. Many amounts are compared
// as text because that also pins the scale: 7 and 7.00 are equal as Decimal values but differ as
// strings.
Decimal dec(const char* text) { return Decimal::parse(text).value(); }

// Fixture for all tests here. gtest builds a new object for each test, so repo_ is never carried
// from one test to the next.
class CostStore : public customers::testing::DatabaseFile {
 protected:
  // The base class goes first, because the repository is built from its pool_.
  void SetUp() override {
    DatabaseFile::SetUp();
    repo_ = std::make_unique<SqliteCostAccountingRepository>(pool_);
  }

  // A layer whose layer_date is pinned so that the order is known.
  CostLayer layer(const char* sku, const char* quantity, const char* unit_cost, const char* date) {
    CreateCostLayer in;
    in.sku = sku;
    in.quantity = dec(quantity);
    in.unit_cost = dec(unit_cost);
    auto made = repo_->create_cost_layer(in);
    // An EXPECT, since the fatal ASSERT macros can be used only in functions that return void, and
    // this helper returns the layer.
    EXPECT_TRUE(made.ok()) << made.error();
    // Layers made one after another could get dates too close to order reliably. The date is
    // therefore overwritten in the table, and it must be written so that text order is time order.
    EXPECT_EQ(exec("UPDATE cost_layers SET layer_date = '" + std::string(date) + "' WHERE id = '" +
                   made.value().id.to_string() + "'"),
              0);
    // A snapshot from before the UPDATE: its layer_date is the old one, and its remaining quantity
    // does not follow later consumption. The tests use only its id and read the rest from the
    // table.
    return made.value();
  }
  // Reads the stored text itself, so a test can tell "6.00" from "6".
  std::string remaining(const CostLayer& l) const {
    return text("SELECT remaining_quantity FROM cost_layers WHERE id = '" + l.id.to_string() + "'");
  }
  // Only builds the request. The reference type "order" is what the consumption test later counts
  // rows by.
  ConsumeCostLayers issue(const char* sku, const char* quantity) const {
    ConsumeCostLayers in;
    in.sku = sku;
    in.quantity = dec(quantity);
    in.reference_type = "order";
    return in;
  }
  // Creates the adjustment and leaves it pending; approving and applying are up to each test.
  CostAdjustment adjustment(const char* sku, const char* new_cost) {
    CreateCostAdjustment in;
    in.sku = sku;
    in.adjustment_type = CostAdjustmentType::StandardCostUpdate;
    in.new_cost = dec(new_cost);
    in.reason = "supplier price";
    auto made = repo_->create_adjustment(in);
    EXPECT_TRUE(made.ok()) << made.error();
    return made.value();
  }

  std::unique_ptr<SqliteCostAccountingRepository> repo_;
};

TEST_F(CostStore, LayerStoresRemainingAndTotal) {
  CreateCostLayer in;
  in.sku = "L";
  in.quantity = dec("10");
  in.unit_cost = dec("2.50");
  auto made = repo_->create_cost_layer(in);
  ASSERT_TRUE(made.ok()) << made.error();
  EXPECT_EQ(made.value().remaining_quantity.to_string(), "10");
  // 10 * 2.50 gives 25.00, with the two decimals of the unit cost kept.
  EXPECT_EQ(made.value().total_cost.to_string(), "25.00");
  // No date was given in the request, so the layer takes its creation time.
  EXPECT_EQ(made.value().layer_date, made.value().created_at);
}

struct ConsumeCase {
  // Selects consume_lifo when true and consume_fifo when false.
  bool lifo;
  // First and second follow the order of the returned transactions, not the age of the layers:
  // with LIFO the first one belongs to the newer layer.
  const char* first_unit;
  const char* first_total;
  const char* second_unit;
  const char* second_total;
  // What is left in the older layer a and, in the next field, the newer layer b, whichever was
  // drawn from first.
  const char* a_left;
  const char* b_left;
};

class Consumption : public CostStore, public ::testing::WithParamInterface<ConsumeCase> {};

TEST_P(Consumption, SevenUnitsOverTwoLayers) {
  const ConsumeCase& k = GetParam();
  // Two layers of five units, the older at 10 and the newer at 12, so that an issue of 7 empties
  // one and takes 2 from the other.
  CostLayer a = layer("SKU", "5", "10", "2025-01-01T00:00:00+00:00");
  CostLayer b = layer("SKU", "5", "12", "2025-02-01T00:00:00+00:00");
  auto done = k.lifo ? repo_->consume_lifo(issue("SKU", "7")) : repo_->consume_fifo(issue("SKU", "7"));
  ASSERT_TRUE(done.ok()) << done.error();
  // Fatal, because the two elements are read by index right after it.
  ASSERT_EQ(done.value().size(), 2u);
  const CostTransaction& t1 = done.value()[0];
  const CostTransaction& t2 = done.value()[1];
  EXPECT_EQ(t1.transaction_type, CostTransactionType::Issue);
  EXPECT_EQ(t1.unit_cost.to_string(), k.first_unit);
  EXPECT_EQ(t1.total_cost.to_string(), k.first_total);
  EXPECT_EQ(t2.unit_cost.to_string(), k.second_unit);
  EXPECT_EQ(t2.total_cost.to_string(), k.second_total);
  // Checks that the draw starts at the right end: the newer layer for LIFO, the older for FIFO.
  EXPECT_EQ(*t1.layer_id, k.lifo ? b.id : a.id);
  EXPECT_EQ(remaining(a), k.a_left);
  EXPECT_EQ(remaining(b), k.b_left);
  // One stored transaction for each layer touched, not one for the whole issue.
  EXPECT_EQ(value("SELECT COUNT(*) FROM cost_transactions WHERE reference_type = 'order'"), 2);
}

// FIFO costs 5 * 10 + 2 * 12 = 74 and leaves 3 units at 12, worth 36. LIFO costs 5 * 12 + 2 * 10 =
// 80 and leaves 3 units at 10, worth 30. Either way issued and remaining cost add up to the 110
// put in.
INSTANTIATE_TEST_SUITE_P(Orders, Consumption,
                         ::testing::Values(ConsumeCase{false, "10", "50", "12", "24", "0", "3"},
                                           ConsumeCase{true, "12", "60", "10", "20", "3", "0"}));

TEST_F(CostStore, ShortfallNamesTheUncoveredQuantityAndChangesNothing) {
  CostLayer a = layer("S", "4", "1", "2025-01-01T00:00:00+00:00");
  CostLayer b = layer("S", "6.00", "1", "2025-01-02T00:00:00+00:00");
  // Both methods run on the same layers. Had the refused FIFO call taken anything, the LIFO call
  // would report a larger shortfall. The layers hold 4 + 6.00 = 10.00, so 15 is short by 5.00,
  // with the finer scale kept in the message.
  for (bool lifo : {false, true}) {
    auto done = lifo ? repo_->consume_lifo(issue("S", "15")) : repo_->consume_fifo(issue("S", "15"));
    ASSERT_FALSE(done.ok());
    EXPECT_EQ(done.error().message(),
              "Validation error: Insufficient remaining cost layers for sku S (short by 5.00)");
  }
  EXPECT_EQ(remaining(a), "4");
  EXPECT_EQ(remaining(b), "6.00");
  // No transaction may remain either, since a row without the matching drop in a layer would make
  // the two tables disagree.
  EXPECT_EQ(value("SELECT COUNT(*) FROM cost_transactions"), 0);

  // A SKU without layers takes the same path and is short by the whole quantity.
  auto none = repo_->consume_fifo(issue("NOPE", "4"));
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().message(), "Validation error: Insufficient remaining cost layers for sku NOPE (short by 4)");
}

TEST_F(CostStore, ExhaustedLayersAreSkippedAndScaleIsKept) {
  CostLayer spent = layer("K", "3", "1", "2025-01-01T00:00:00+00:00");
  CostLayer full = layer("K", "10.00", "2", "2025-01-02T00:00:00+00:00");
  // Empties the older layer directly, so FIFO would meet it first if it were not skipped.
  ASSERT_EQ(exec("UPDATE cost_layers SET remaining_quantity = '0' WHERE id = '" + spent.id.to_string() + "'"), 0);
  auto done = repo_->consume_fifo(issue("K", "3"));
  ASSERT_TRUE(done.ok()) << done.error();
  // A single transaction shows that the empty layer did not produce one with quantity zero.
  ASSERT_EQ(done.value().size(), 1u);
  EXPECT_EQ(*done.value()[0].layer_id, full.id);
  // 10.00 - 3 is stored as 7.00: the scale of the layer survives the subtraction.
  EXPECT_EQ(remaining(full), "7.00");

  // An issue of zero is a success with no transactions, not an error.
  auto nothing = repo_->consume_fifo(issue("K", "0"));
  ASSERT_TRUE(nothing.ok());
  EXPECT_TRUE(nothing.value().empty());
  auto left = repo_->get_remaining_layer_quantity("K");
  ASSERT_TRUE(left.ok());
  EXPECT_EQ(left.value(), dec("7"));
}

TEST_F(CostStore, RemainingOnlyLimitCountsLayersWithStock) {
  CostLayer old = layer("R", "1", "1", "2025-01-01T00:00:00+00:00");
  CostLayer second = layer("R", "1", "1", "2025-01-02T00:00:00+00:00");
  CostLayer third = layer("R", "1", "1", "2025-01-03T00:00:00+00:00");
  // The emptied layer is the oldest, so it falls inside the first two rows when nothing is
  // filtered.
  ASSERT_EQ(exec("UPDATE cost_layers SET remaining_quantity = '0' WHERE id = '" + old.id.to_string() + "'"), 0);
  CostLayerFilter f;
  f.sku = "R";
  f.limit = 2;
  auto any = repo_->list_cost_layers(f);
  ASSERT_TRUE(any.ok());
  ASSERT_EQ(any.value().size(), 2u);
  // Without remaining_only the emptied layer is listed and uses up one place of the limit.
  EXPECT_EQ(any.value()[0].id, old.id);
  // The stock filter must work before the limit. If two rows were fetched first and filtered
  // afterwards, old and second would be read and only second would be left.
  f.remaining_only = true;
  auto with_stock = repo_->list_cost_layers(f);
  ASSERT_TRUE(with_stock.ok());
  ASSERT_EQ(with_stock.value().size(), 2u);
  EXPECT_EQ(with_stock.value()[0].id, second.id);
  EXPECT_EQ(with_stock.value()[1].id, third.id);
}

TEST_F(CostStore, UnknownLayerFailsOnTheForeignKey) {
  RecordCostTransaction in;
  in.sku = "X";
  in.transaction_type = CostTransactionType::Receipt;
  in.quantity = dec("1");
  in.unit_cost = dec("1");
  // A random id that no layer has. SQLite checks foreign keys only on connections where this is
  // switched on, so the refusal relies on the pool's connections having it on.
  in.layer_id = Uuid::new_v4();
  EXPECT_FALSE(repo_->record_cost_transaction(in).ok());
  EXPECT_EQ(value("SELECT COUNT(*) FROM cost_transactions"), 0);
}

TEST_F(CostStore, VariancePercentIsUnroundedAndZeroForZeroStandard) {
  RecordCostVariance in;
  in.sku = "V";
  in.variance_type = VarianceType::Purchase;
  in.standard_cost = dec("12");
  in.actual_cost = dec("10");
  in.quantity = dec("5");
  auto v = repo_->record_variance(in);
  ASSERT_TRUE(v.ok()) << v.error();
  // Actual minus standard is 10 - 12 = -2 for each unit and -10 for five, so a negative variance
  // means the item cost less than planned.
  EXPECT_EQ(v.value().variance_amount.to_string(), "-2");
  EXPECT_EQ(v.value().total_variance.to_string(), "-10");
  // -2 / 12 * 100 is -16.666 and so on without end. Only the start of the text is compared, which
  // shows that it is not rounded to a few places but leaves the number of digits open.
  EXPECT_TRUE(v.value().variance_percent.to_string().rfind("-16.666666", 0) == 0) << v.value().variance_percent.to_string();
  // The percentage would divide by the standard cost, so a standard of zero has to be handled
  // apart and gives 0.
  in.standard_cost = dec("0");
  auto z = repo_->record_variance(in);
  ASSERT_TRUE(z.ok());
  EXPECT_EQ(z.value().variance_percent.to_string(), "0");
  // SQLite yields 1 for a true comparison. The request carried no date, so variance_date must
  // equal created_at.
  EXPECT_EQ(text("SELECT variance_date = created_at FROM cost_variances WHERE id = '" + z.value().id.to_string() + "'"),
            "1");
}

TEST_F(CostStore, AdjustmentIsNumberedAndStartsPending) {
  CostAdjustment a = adjustment("NEW", "4.20");
  EXPECT_EQ(a.status, CostAdjustmentStatus::Pending);
  // The SKU has no item cost yet, so the previous cost counts as 0 and the adjustment amount is
  // the full 4.20.
  EXPECT_EQ(a.previous_cost.to_string(), "0");
  EXPECT_EQ(a.adjustment_amount, dec("4.20"));
  ASSERT_EQ(a.adjustment_number.size(), 22u);
  EXPECT_EQ(a.adjustment_number.rfind("CADJ-", 0), 0u);
}

TEST_F(CostStore, ApplyingAnApprovedAdjustmentWritesTheStandardCostOnce) {
  SetItemCost base;
  base.sku = "P";
  base.standard_cost = dec("3");
  ASSERT_TRUE(repo_->set_item_cost(base).ok());
  CostAdjustment a = adjustment("P", "5");
  // The previous cost is read from the item cost when the adjustment is created.
  EXPECT_EQ(a.previous_cost, dec("3"));

  // Still pending here, so applying must be refused.
  auto early = repo_->apply_adjustment(a.id);
  ASSERT_FALSE(early.ok());
  EXPECT_EQ(early.error().message(), "Validation error: Adjustment must be approved before applying");

  auto approved = repo_->approve_adjustment(a.id, "controller");
  ASSERT_TRUE(approved.ok()) << approved.error();
  EXPECT_EQ(approved.value().approved_by.value_or(""), "controller");
  auto applied = repo_->apply_adjustment(a.id);
  ASSERT_TRUE(applied.ok()) << applied.error();
  EXPECT_EQ(applied.value().status, CostAdjustmentStatus::Applied);
  EXPECT_EQ(text("SELECT standard_cost FROM item_costs WHERE sku = 'P'"), "5");
  // The average keeps the 3 it got from the first set_item_cost: applying moves only the standard
  // cost of an existing row.
  EXPECT_EQ(text("SELECT average_cost FROM item_costs WHERE sku = 'P'"), "3");

  // An applied adjustment can be neither approved again (and so applied
  // twice) nor marked rejected while its cost stays written.
  auto again = repo_->approve_adjustment(a.id, "someone");
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().message(), "Validation error: Only a pending adjustment can be approved (status: applied)");
  auto reject = repo_->reject_adjustment(a.id);
  ASSERT_FALSE(reject.ok());
  EXPECT_EQ(reject.error().message(),
            "Validation error: Only a pending or approved adjustment can be rejected (status: applied)");
  // Status and approver are joined in one query. The result also shows that the refused second
  // approval did not replace "controller" with "someone".
  EXPECT_EQ(text("SELECT status || approved_by FROM cost_adjustments WHERE id = '" + a.id.to_string() + "'"),
            "appliedcontroller");
}

TEST_F(CostStore, RejectedAdjustmentStaysRejected) {
  CostAdjustment pending = adjustment("Q", "1");
  CostAdjustment approved = adjustment("Q", "2");
  ASSERT_TRUE(repo_->approve_adjustment(approved.id, "a").ok());
  ASSERT_TRUE(repo_->reject_adjustment(pending.id).ok());
  // Approval is not final: until it is applied, an approved adjustment can still be rejected.
  ASSERT_TRUE(repo_->reject_adjustment(approved.id).ok());
  auto approve = repo_->approve_adjustment(pending.id, "b");
  ASSERT_FALSE(approve.ok());
  EXPECT_EQ(approve.error().message(), "Validation error: Only a pending adjustment can be approved (status: rejected)");
  // The earlier approval must not count any more once the adjustment is rejected.
  EXPECT_FALSE(repo_->apply_adjustment(approved.id).ok());
  // No test step sets an item cost, so a single row here could come only from an adjustment that
  // was wrongly applied.
  EXPECT_EQ(value("SELECT COUNT(*) FROM item_costs"), 0);
  auto unknown = repo_->reject_adjustment(Uuid::new_v4());
  ASSERT_FALSE(unknown.ok());
  // An unknown id gets its own message instead of one about the status.
  EXPECT_EQ(unknown.error().message(), "Record not found");
}

TEST_F(CostStore, AFailedApplyLeavesTheStandardCostAsItWas) {
  SetItemCost base;
  base.sku = "U";
  base.standard_cost = dec("3");
  ASSERT_TRUE(repo_->set_item_cost(base).ok());
  CostAdjustment a = adjustment("U", "9");
  ASSERT_TRUE(repo_->approve_adjustment(a.id, "x").ok());
  // The trigger aborts only the change of status to applied, so applying fails partway through its
  // work. The cost and the status must therefore be written in one transaction, or the new cost of
  // 9 could stay behind.
  ASSERT_EQ(exec("CREATE TRIGGER refuse_applied BEFORE UPDATE OF status ON cost_adjustments "
                 "WHEN NEW.status = 'applied' BEGIN SELECT RAISE(ABORT, 'refused'); END"),
            0);
  EXPECT_FALSE(repo_->apply_adjustment(a.id).ok());
  EXPECT_EQ(text("SELECT standard_cost FROM item_costs WHERE sku = 'U'"), "3");
  // The status is still approved, which is the state that apply_adjustment asks for.
  EXPECT_EQ(text("SELECT status FROM cost_adjustments WHERE id = '" + a.id.to_string() + "'"), "approved");
}

TEST_F(CostStore, ApplyingCreatesAMissingItemCost) {
  CostAdjustment a = adjustment("FRESH", "8.5");
  ASSERT_TRUE(repo_->approve_adjustment(a.id, "x").ok());
  ASSERT_TRUE(repo_->apply_adjustment(a.id).ok());
  // With no row to update, one is created, and standard, average and last cost all start at the
  // new cost. An existing row keeps its average instead.
  EXPECT_EQ(text("SELECT standard_cost || '/' || average_cost || '/' || last_cost FROM item_costs WHERE sku = 'FRESH'"),
            "8.5/8.5/8.5");
}

TEST_F(CostStore, RollUpFromBomPricesComponentsAtStandardCost) {
  SetItemCost comp;
  comp.sku = "COMP";
  comp.standard_cost = dec("3.50");
  ASSERT_TRUE(repo_->set_item_cost(comp).ok());
  const Uuid bom = Uuid::new_v4();
  ASSERT_EQ(exec("INSERT INTO manufacturing_boms (id, bom_number, product_id, name) VALUES ('" + bom.to_string() +
                 "', 'BOM-1', '" + Uuid::new_v4().to_string() + "', 'b')"),
            0);
  // Each text supplies two columns of the INSERT, the component SKU and its quantity. UNCOSTED has
  // no item cost and must count as zero instead of failing the roll-up.
  for (const char* line : {"'COMP', '2'", "'UNCOSTED', '1'"}) {
    ASSERT_EQ(exec("INSERT INTO manufacturing_bom_components (id, bom_id, component_sku, quantity, name) VALUES ('" +
                   Uuid::new_v4().to_string() + "', '" + bom.to_string() + "', " + line + ", 'part')"),
              0);
  }
  auto first = repo_->roll_up_cost("ASSY", bom);
  ASSERT_TRUE(first.ok()) << first.error();
  // 2 * 3.50 for COMP plus nothing for UNCOSTED gives 7.00.
  EXPECT_EQ(first.value().material_cost.to_string(), "7.00");
  EXPECT_EQ(first.value().total_cost.to_string(), "7.00");
  EXPECT_EQ(first.value().previous_cost, dec("0"));
  EXPECT_EQ(first.value().cost_change.to_string(), "7.00");
  auto second = repo_->roll_up_cost("ASSY", bom);
  ASSERT_TRUE(second.ok());
  // The previous cost comes from the first roll-up, since ASSY has no item cost it could have been
  // read from.
  EXPECT_EQ(second.value().previous_cost.to_string(), "7.00");
  EXPECT_TRUE(second.value().cost_change.is_zero());
  // A bill of materials without component rows is no error and rolls up to zero.
  auto empty = repo_->roll_up_cost("ASSY2", Uuid::new_v4());
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty.value().total_cost.is_zero());
  // A roll-up only records its result. Neither ASSY nor ASSY2 may gain an item cost from it.
  EXPECT_EQ(value("SELECT COUNT(*) FROM item_costs WHERE sku LIKE 'ASSY%'"), 0);
}

TEST_F(CostStore, RollUpWithoutBomTakesTheCostParts) {
  SetItemCost parts;
  parts.sku = "MADE";
  parts.material_cost = dec("4");
  parts.labor_cost = dec("2");
  parts.overhead_cost = dec("1");
  ASSERT_TRUE(repo_->set_item_cost(parts).ok());
  auto rolled = repo_->roll_up_cost("MADE", std::nullopt);
  ASSERT_TRUE(rolled.ok());
  // Material 4, labor 2 and overhead 1 add up to 7 when no bill of materials is given.
  EXPECT_EQ(rolled.value().total_cost, dec("7"));
  EXPECT_FALSE(rolled.value().bom_id.has_value());
  auto latest = repo_->get_latest_rollup("MADE");
  ASSERT_TRUE(latest.ok());
  // The result nests two answers: ok() says that the query worked, has_value() that a roll-up was
  // found. Both are checked before reading through them.
  ASSERT_TRUE(latest.value().has_value());
  EXPECT_EQ(latest.value()->id, rolled.value().id);
  // Without a bill of materials and without an item cost the total is zero, again as a success.
  auto none = repo_->roll_up_cost("NONE", std::nullopt);
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none.value().total_cost.is_zero());
}

TEST_F(CostStore, SkuSummaryNeedsAnInventoryItem) {
  SetItemCost c;
  c.sku = "SUM";
  c.standard_cost = dec("2");
  ASSERT_TRUE(repo_->set_item_cost(c).ok());
  auto absent = repo_->get_sku_cost_summary("SUM");
  ASSERT_TRUE(absent.ok());
  // An item cost alone is not enough: the call succeeds but holds no summary until an inventory
  // item with that SKU exists.
  EXPECT_FALSE(absent.value().has_value());
  ASSERT_EQ(exec("INSERT INTO inventory_items (sku, name) VALUES ('SUM', 'sum')"), 0);
  auto empty = repo_->get_sku_cost_summary("SUM");
  ASSERT_TRUE(empty.ok()) << empty.error();
  ASSERT_TRUE(empty.value().has_value());
  // Without stock the quantity and the value are zero rather than missing, while the standard cost
  // still comes from the item cost.
  EXPECT_TRUE(empty.value()->quantity_on_hand.is_zero());
  EXPECT_TRUE(empty.value()->total_value.is_zero());
  EXPECT_EQ(empty.value()->standard_cost, dec("2"));
}

TEST_F(CostStore, SkuFilterTakesWildcardsLiterallyAndIgnoresAsciiCase) {
  // AXB is the control for "A%B": it would match if the percent sign acted as a LIKE wildcard. As
  // a wildcard, the underscore would match all five SKUs.
  for (const char* sku : {"AB-1", "ab_2", "A%B", "AXB", "zab"}) {
    SetItemCost c;
    c.sku = sku;
    ASSERT_TRUE(repo_->set_item_cost(c).ok());
  }
  // Puts a space after each SKU, which is why the expected texts end in one.
  auto names = [&](const char* text) {
    ItemCostFilter f;
    f.sku = text;
    std::string out;
    // Kept in a variable because the loop walks over what value() refers to, and a temporary
    // result could be gone before the first step.
    const auto listed = repo_->list_item_costs(f);
    for (const ItemCost& c : listed.value()) out += c.sku + " ";
    return out;
  };
  // The filter matches anywhere in the SKU, which is how "ab" finds zab, and ignores case, which
  // is how it finds AB-1.
  EXPECT_EQ(names("ab"), "AB-1 ab_2 zab ");
  EXPECT_EQ(names("_"), "ab_2 ");
  EXPECT_EQ(names("A%B"), "A%B ");
}

}  // namespace
}  // namespace kestrune::cost_accounting
