// The escrow and dispute commands refuse an envelope of another command
// type with a stored rejection under their own aggregate type, before the
// policy or the payload is judged. (Through the executor the type always
// matches; a host calling a run function directly can get it wrong.)
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/kernel/commands/a2a_dispute_commands.hpp"
#include "engine/kernel/commands/a2a_escrow_commands.hpp"
#include "engine/storage/open_database.hpp"
#include "tests/engine/storage/storage_test_support.hpp"

namespace kestrune::kernel {
namespace {

// Gives each test a database file of its own and envelopes that are well formed apart from their
// command type. Policy and payload are both left at their defaults, so a command that looked at
// either before the type would give some other error code than the one expected.
class A2ACommandTypeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto pool = storage::open_database(storage::DatabaseConfig{dir_.file("k.db"), 2});
    ASSERT_TRUE(pool.ok()) << pool.error().message();
    pool_ = pool.value();
  }
  template <typename P>
  CommandEnvelope<P> envelope(const std::string& key) const {
    // The payload keeps its default value. The caller must pass a different idempotency key for
    // each command, since a key that was already used leads to a replay or a conflict instead of a
    // new receipt.
    CommandEnvelope<P> e;
    e.contract_version = "1.0";
    e.command_id = Uuid::new_v4();
    e.idempotency_key = key;
    e.command_type = "products.create";
    e.principal.id = "agent-1";
    e.mode = ExecutionMode::Apply;
    e.issued_at = Instant::now();
    return e;
  }

  // Members are destroyed in reverse order, so the pool is released before the directory that
  // holds its file. Keep dir_ declared first.
  storage::testing::TempDir dir_;
  storage::DbPool pool_;
  KernelPolicy policy_;  // denies everything: the type check comes first
};

// Runs all eight commands against one database, so the stored rows can be counted together at the
// end.
TEST_F(A2ACommandTypeTest, EachCommandRefusesAnotherCommandType) {
  // The null third member means that no retry pause is supplied.
  const KernelRunContext context{policy_, pool_, nullptr};
  struct Case {
    const char* expected;
    const char* aggregate_type;
    // Type-erases the call, since each command takes an envelope with a different payload type.
    // The lambdas capture by reference and are run inside this function, while the context still
    // exists.
    std::function<Result<ExecutionReceipt, CommerceError>()> run;
  };
  const Case cases[] = {
      {"a2a.escrow.create", "a2a_escrow",
       [&] { return run_a2a_escrow_create_command(context, envelope<CreateA2AEscrow>("k1")); }},
      {"a2a.escrow.fund", "a2a_escrow",
       [&] { return run_a2a_escrow_fund_command(context, envelope<FundA2AEscrow>("k2")); }},
      {"a2a.escrow.release", "a2a_escrow",
       [&] { return run_a2a_escrow_release_command(context, envelope<ReleaseA2AEscrow>("k3")); }},
      {"a2a.escrow.refund", "a2a_escrow",
       [&] { return run_a2a_escrow_refund_command(context, envelope<RefundA2AEscrow>("k4")); }},
      {"a2a.escrow.dispute", "a2a_escrow",
       [&] { return run_a2a_escrow_dispute_command(context, envelope<DisputeA2AEscrow>("k5")); }},
      {"a2a.dispute.file", "a2a_dispute",
       [&] { return run_a2a_dispute_file_command(context, envelope<FileA2ADispute>("k6")); }},
      {"a2a.dispute.evidence.submit", "a2a_dispute_evidence",
       [&] {
         return run_a2a_dispute_evidence_submit_command(context, envelope<SubmitA2ADisputeEvidence>("k7"));
       }},
      {"a2a.dispute.resolve", "a2a_dispute",
       [&] { return run_a2a_dispute_resolve_command(context, envelope<ResolveA2ADispute>("k8")); }},
  };
  for (const Case& c : cases) {
    auto receipt = c.run();
    // A refusal is not an error of the call: the result is ok and carries a receipt whose status
    // is Rejected.
    ASSERT_TRUE(receipt.ok()) << c.expected << ": " << receipt.error().message();
    const ExecutionReceipt& r = receipt.value();
    EXPECT_EQ(r.status, ExecutionStatus::Rejected) << c.expected;
    EXPECT_EQ(r.error_code, "kernel.command_type_mismatch") << c.expected;
    EXPECT_EQ(r.error_message, "expected " + std::string(c.expected) + " command type");
    EXPECT_EQ(r.aggregate_type, c.aggregate_type) << c.expected;
    // No escrow or dispute was touched, so the receipt names a kind of aggregate but no id.
    EXPECT_FALSE(r.aggregate_id.has_value()) << c.expected;
    // Policy evidence is attached although the type decided the outcome, and it must say that the
    // command was not allowed.
    EXPECT_TRUE(r.policy.has_value() && !r.policy->allowed) << c.expected;
    EXPECT_TRUE(r.audit_hash.has_value()) << c.expected;
  }
  // A separate connection reads the file, so only committed rows are counted: one rejection for
  // each of the eight cases, and no escrow.
  storage::testing::RawDb raw(dir_.file("k.db"));
  EXPECT_EQ(raw.value("SELECT count(*) FROM kernel_receipts WHERE status = 'rejected'"), 8);
  EXPECT_EQ(raw.value("SELECT count(*) FROM a2a_escrows"), 0);
}

}  // namespace
}  // namespace kestrune::kernel
