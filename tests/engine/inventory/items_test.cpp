// Inventory items: the request check, the movement kinds, and what creating
// and adjusting an item write.
#include <gtest/gtest.h>

#include "tests/engine/inventory/inventory_test_support.hpp"

namespace kestrune::inventory {
namespace {

using testing::dec;

// Checks the item request's validation, the text form of the movement kinds, and what creating an
// item, adjusting it and reading its stock do. The validation test starts each case from the same
// acceptable request, changes it and compares the message. The database tests call the repository
// and, for what it writes, read the tables through the raw handle, so they check stored rows and
// not just returned objects.
CreateInventoryItem valid() {
  CreateInventoryItem r;
  r.sku = "AB-12_x";
  r.name = "Widget";
  return r;
}

TEST(CreateInventoryItemCheck, ReportsTheFirstIssueOnly) {
  // Two cases break two rules at once and expect one message, which fixes the order of those
  // checks: sku before name, location_id before unit_of_measure. Limits are pinned from both
  // sides: 100 characters pass and 101 fail, zero stock passes and -0.01 fails. Spaces around a
  // sku are accepted, a space inside it is not.
  struct Case {
    const char* label;
    void (*edit)(CreateInventoryItem&);
    const char* message;  // empty: valid
  } cases[] = {
      {"padded sku", [](CreateInventoryItem& r) { r.sku = "  AB-12_x  "; }, ""},
      {"100 chars", [](CreateInventoryItem& r) { r.sku = std::string(100, 'a'); }, ""},
      {"101 chars", [](CreateInventoryItem& r) { r.sku = std::string(101, 'a'); },
       "Invalid input: sku - must be a valid SKU (alphanumeric, hyphens, underscores)"},
      {"inner space", [](CreateInventoryItem& r) { r.sku = "AB 12"; },
       "Invalid input: sku - must be a valid SKU (alphanumeric, hyphens, underscores)"},
      {"dot", [](CreateInventoryItem& r) { r.sku = "AB.12"; },
       "Invalid input: sku - must be a valid SKU (alphanumeric, hyphens, underscores)"},
      {"blank sku and name",
       [](CreateInventoryItem& r) {
         r.sku = "   ";
         r.name = " ";
       },
       "Invalid input: sku - must be a valid SKU (alphanumeric, hyphens, underscores)"},
      {"blank name", [](CreateInventoryItem& r) { r.name = "\t"; }, "Invalid input: name - cannot be empty"},
      {"zero stock", [](CreateInventoryItem& r) { r.initial_quantity = dec("0"); }, ""},
      {"negative stock", [](CreateInventoryItem& r) { r.initial_quantity = dec("-0.01"); },
       "Invalid input: initial_quantity - cannot be negative"},
      {"negative safety", [](CreateInventoryItem& r) { r.safety_stock = dec("-1"); },
       "Invalid input: safety_stock - cannot be negative"},
      {"location 0 before blank unit",
       [](CreateInventoryItem& r) {
         r.location_id = 0;
         r.unit_of_measure = " ";
       },
       "Validation error: location_id must be positive"},
      {"blank unit", [](CreateInventoryItem& r) { r.unit_of_measure = ""; },
       "Validation error: unit_of_measure cannot be empty"},
  };
  for (const Case& c : cases) {
    // A new request per case keeps one case's edit out of the next.
    CreateInventoryItem r = valid();
    c.edit(r);
    auto checked = r.validate();
    if (std::string(c.message).empty()) {
      EXPECT_TRUE(checked.ok()) << c.label;
    } else {
      ASSERT_FALSE(checked.ok()) << c.label;
      EXPECT_EQ(checked.error().message(), c.message) << c.label;
    }
  }
}

TEST(TransactionTypeText, ParsesIgnoringAsciiCase) {
  EXPECT_EQ(parse_transaction_type("CYCLE_COUNT"), TransactionType::CycleCount);
  EXPECT_EQ(parse_transaction_type("Receipt"), TransactionType::Receipt);
  EXPECT_EQ(parse_transaction_type("cycle-count"), std::nullopt);
  EXPECT_EQ(parse_transaction_type("receipts"), std::nullopt);
  // Walks the enum by index, which needs its values to run from 0 without gaps up to the count. A
  // kind whose text does not parse back to it fails here.
  for (std::size_t i = 0; i < kTransactionTypeCount; ++i) {
    const auto t = static_cast<TransactionType>(i);
    EXPECT_EQ(parse_transaction_type(transaction_type_text(t)), t);
  }
}

class Items : public testing::InventoryDatabase {};

TEST_F(Items, CreateWritesItemBalanceAndReceipt) {
  CreateInventoryItem r = valid();
  r.initial_quantity = dec("5.0");
  r.reorder_point = dec("2");
  r.safety_stock = dec("1");
  auto created = repo_->create_item(r);
  ASSERT_TRUE(created.ok()) << created.error();
  EXPECT_EQ(created->unit_of_measure, "EA");
  // No WHERE is needed, as the fresh database holds this one balance. The text 5.0 shows that the
  // scale of the request is stored, not a normalised 5.
  EXPECT_EQ(text("SELECT quantity_on_hand || '/' || quantity_allocated || '/' || quantity_available || "
                 "'/' || reorder_point || '/' || safety_stock FROM inventory_balances"),
            "5.0/0/5.0/2/1");
  EXPECT_EQ(text("SELECT transaction_type || ' ' || quantity || ' ' || reason FROM inventory_transactions"),
            "receipt 5.0 Initial stock");
  auto read = repo_->get_item(created->id);
  // Two layers: the read can fail, and a successful read can find no item. Hence the double
  // dereference below.
  ASSERT_TRUE(read.ok() && read.value());
  EXPECT_EQ(**read, *created);

  auto again = repo_->create_item(r);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().message(), "Duplicate SKU: AB-12_x");
  EXPECT_EQ(value("SELECT COUNT(*) FROM inventory_items"), 1);
}

TEST_F(Items, AdjustRecordsTheSignedMovementAndRefusesNegatives) {
  const InventoryItem a = item("A-1", "10");
  AdjustInventory adjust;
  adjust.sku = "A-1";
  adjust.quantity = dec("-2.5");
  adjust.reason = "damaged";
  adjust.reference_type = "audit";
  adjust.reference_id = "r-1";
  auto movement = repo_->adjust(adjust);
  ASSERT_TRUE(movement.ok()) << movement.error();
  EXPECT_EQ(movement->transaction_type, TransactionType::Adjustment);
  EXPECT_EQ(movement->item_id, a.id);
  // 10 - 2.5 = 7.5, and the version goes from 1 at creation to 2.
  EXPECT_EQ(balance(a.id), "7.5/0/7.5@2");
  // Selected by id because the item's opening stock has a movement of its own in this table.
  EXPECT_EQ(text("SELECT transaction_type || ' ' || quantity || ' ' || reference_type || ' ' || "
                 "reference_id FROM inventory_transactions WHERE id = " + std::to_string(movement->id)),
            "adjustment -2.5 audit r-1");

  // 7.5 - 8 would be -0.5. The message gives the size of the request without its sign, and the
  // unchanged version shows that the balance was not written.
  adjust.quantity = dec("-8");
  auto refused = repo_->adjust(adjust);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), "Insufficient stock for SKU A-1: requested 8, available 7.5");
  EXPECT_EQ(balance(a.id), "7.5/0/7.5@2");
}

TEST_F(Items, StockLevelSumsEveryLocationExactly) {
  // As doubles 0.1 + 0.2 gives 0.30000000000000004, so the exact text 0.3 below proves decimal
  // addition.
  const InventoryItem a = item("A-1", "0.1");
  ASSERT_EQ(exec("INSERT INTO inventory_locations (id, name, code) VALUES (2, 'Annex', 'ANX');"
                 "INSERT INTO inventory_balances (item_id, location_id, quantity_on_hand, "
                 "quantity_allocated, quantity_available) VALUES (" +
                 std::to_string(a.id) + ", 2, '0.2', '0', '0.2')"),
            SQLITE_OK);
  auto level = repo_->get_stock("A-1");
  ASSERT_TRUE(level.ok() && level.value());
  EXPECT_EQ((*level)->total_on_hand.to_string(), "0.3");
  ASSERT_EQ((*level)->locations.size(), 2u);
  EXPECT_EQ((*level)->locations[1].location_name, "Annex");
  // An unknown sku is a successful read with no value, not an error.
  auto none = repo_->get_stock("NOPE");
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none.value().has_value());
}

}  // namespace
}  // namespace kestrune::inventory
