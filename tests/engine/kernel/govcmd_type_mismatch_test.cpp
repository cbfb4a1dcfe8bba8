// The stock, order and return commands refuse an envelope of another command
// type with a stored rejection, before the policy or the payload is judged.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/kernel/commands/inventory_reservations.hpp"
#include "engine/kernel/commands/order_commands.hpp"
#include "engine/kernel/commands/returns_transition.hpp"
#include "engine/storage/open_database.hpp"
#include "tests/engine/storage/storage_test_support.hpp"

namespace kestrune::kernel {
namespace {

// Supplies a fresh database and envelopes whose only deliberate fault is the command type. As the
// default policy would refuse these commands too, the error code is what shows which check came
// first.
class GovernedCommandTypeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto pool = storage::open_database(storage::DatabaseConfig{dir_.file("k.db"), 2});
    // The pool is taken from the result only after this check; a failed ASSERT in SetUp also keeps
    // the test body from running.
    ASSERT_TRUE(pool.ok()) << pool.error().message();
    pool_ = pool.value();
  }
  template <typename P>
  CommandEnvelope<P> envelope(const std::string& key) const {
    CommandEnvelope<P> e;
    e.contract_version = "1.0";
    e.command_id = Uuid::new_v4();
    e.idempotency_key = key;
    // A type that none of the commands under test accepts, so one value serves for all of them.
    e.command_type = "products.create";
    e.principal.id = "user-1";
    e.mode = ExecutionMode::Apply;
    e.issued_at = Instant::now();
    return e;
  }

  // Declared before the pool so that it outlives it: the pool lets go of the database file before
  // the directory object is destroyed.
  storage::testing::TempDir dir_;
  storage::DbPool pool_;
  KernelPolicy policy_;  // denies everything: the type check comes first
};

// Each case pairs a command with the type it should ask for; that name is also used to build the
// expected message, as in "expected orders.ship command type".
TEST_F(GovernedCommandTypeTest, EachCommandRefusesAnotherCommandType) {
  const KernelRunContext context{policy_, pool_, nullptr};
  struct Case {
    const char* expected;
    std::function<Result<ExecutionReceipt, CommerceError>()> run;
  };
  // Each case has its own key, k1 to k6. With a shared key, later commands would meet the receipt
  // stored by the first and the count at the end would fall short.
  const Case cases[] = {
      {"inventory.reserve",
       [&] { return run_inventory_reserve_command(context, envelope<inventory::ReserveInventory>("k1")); }},
      {"inventory.reservation.confirm",
       [&] {
         return run_inventory_reservation_confirm_command(context, envelope<ConfirmInventoryReservation>("k2"));
       }},
      {"inventory.reservation.release",
       [&] {
         return run_inventory_reservation_release_command(context, envelope<ReleaseInventoryReservation>("k3"));
       }},
      {"orders.transition", [&] { return run_orders_transition_command(context, envelope<TransitionOrder>("k4")); }},
      {"orders.ship", [&] { return run_orders_ship_command(context, envelope<ShipOrderCommand>("k5")); }},
      {"returns.transition",
       [&] { return run_returns_transition_command(context, envelope<TransitionReturn>("k6")); }},
  };
  for (const Case& c : cases) {
    auto receipt = c.run();
    // The command itself succeeds; the refusal is found in the receipt it returns.
    ASSERT_TRUE(receipt.ok()) << c.expected << ": " << receipt.error().message();
    EXPECT_EQ(receipt.value().status, ExecutionStatus::Rejected) << c.expected;
    EXPECT_EQ(receipt.value().error_code, "kernel.command_type_mismatch") << c.expected;
    EXPECT_EQ(receipt.value().error_message, "expected " + std::string(c.expected) + " command type");
    // Sending the same envelope again cannot help, since its type would still be wrong, so the
    // receipt rules out a retry.
    EXPECT_EQ(receipt.value().retry, RetryDisposition::Never) << c.expected;
    // The audit hash goes with a stored receipt, which the row count below confirms: six cases,
    // six rejected rows.
    EXPECT_TRUE(receipt.value().audit_hash.has_value()) << c.expected;
  }
  storage::testing::RawDb raw(dir_.file("k.db"));
  EXPECT_EQ(raw.value("SELECT count(*) FROM kernel_receipts WHERE status = 'rejected'"), 6);
}

}  // namespace
}  // namespace kestrune::kernel
