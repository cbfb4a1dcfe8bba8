// The dispatch table of the governed command types.
#include "engine/kernel/executor.hpp"

#include <array>
#include <span>
#include <string>
#include <utility>

#include "engine/kernel/commands/a2a_dispute_commands.hpp"
#include "engine/kernel/commands/a2a_escrow_commands.hpp"
#include "engine/kernel/commands/checkout_commit.hpp"
#include "engine/kernel/commands/inventory_item_create.hpp"
#include "engine/kernel/commands/inventory_reservations.hpp"
#include "engine/kernel/commands/ledger_post.hpp"
#include "engine/kernel/commands/order_commands.hpp"
#include "engine/kernel/commands/returns_transition.hpp"
#include "engine/kernel/commands/payments_create.hpp"
#include "engine/kernel/commands/products_create.hpp"
#include "engine/kernel/commands/subscriptions_charge.hpp"
#include "engine/kernel/commands/x402_settle.hpp"
#include "engine/kernel/receipt.hpp"

namespace kestrune::kernel {

namespace {

using Runner = Result<json::Value, CommerceError> (*)(const KernelRunContext&, const json::Value&);

// Routes a raw JSON command to the typed run function for its command type. execute_kernel_command
// peeks at "command_type", scans kCommands for an equal text and calls that row's runner; the
// runner goes through dispatch, which decodes the typed envelope, runs the command and serialises
// the receipt. The peek has to come first, because the payload's C++ type is known only once the
// row is chosen. No state is kept between calls: the tables are compile-time constants, and the
// run context lives on the stack for one command.
struct CommandRow {
  std::string_view command_type;
  Runner run;  // null: the command's area is not part of this build
};

// Typed envelope, run, response document.
template <typename P, typename ReadPayload, typename Run>
Result<json::Value, CommerceError> dispatch(const KernelRunContext& context, const json::Value& command,
                                            ReadPayload read_payload, Run run) {
  // A decoding failure returns here, before the run function is called, so a malformed envelope
  // gets no receipt. The whole envelope is read again from the raw document, including the command
  // type already used to choose the row.
  KR_ASSIGN(CommandEnvelope<P> envelope, read_command_envelope<P>(command, read_payload));
  // Only an error Result leaves early here. A refused command comes back as an ordinary receipt
  // with a rejected status and is serialised below like a success.
  KR_ASSIGN(ExecutionReceipt receipt, run(context, envelope));
  return receipt_json(std::move(receipt));
}

// The table holds plain function pointers of one signature, while dispatch is a template over the
// payload type. This wrapper and its siblings fix the payload type, its reader and its run
// function, which must belong together. The name without "_command" is the JSON-level wrapper; the
// one with it works on the typed envelope.
Result<json::Value, CommerceError> run_products_create(const KernelRunContext& context, const json::Value& command) {
  return dispatch<catalog::CreateProduct>(context, command, read_create_product, run_products_create_command);
}

Result<json::Value, CommerceError> run_inventory_item_create(const KernelRunContext& context,
                                                             const json::Value& command) {
  return dispatch<inventory::CreateInventoryItem>(context, command, read_create_inventory_item,
                                                  run_inventory_item_create_command);
}

// Payments and refunds are separate commands with separate payload types, so "payments.create"
// cannot carry a refund payload.
Result<json::Value, CommerceError> run_payments_create(const KernelRunContext& context, const json::Value& command) {
  return dispatch<payments::CreatePayment>(context, command, read_create_payment, run_payments_create_command);
}

Result<json::Value, CommerceError> run_payments_create_refund(const KernelRunContext& context,
                                                              const json::Value& command) {
  return dispatch<payments::CreateRefund>(context, command, read_create_refund,
                                          run_payments_create_refund_command);
}

// Reserving takes its payload type from the inventory namespace, whereas confirming and releasing
// a reservation use types of the kernel namespace.
Result<json::Value, CommerceError> run_inventory_reserve(const KernelRunContext& context, const json::Value& command) {
  return dispatch<inventory::ReserveInventory>(context, command, read_reserve_inventory,
                                               run_inventory_reserve_command);
}

Result<json::Value, CommerceError> run_inventory_reservation_confirm(const KernelRunContext& context,
                                                                     const json::Value& command) {
  return dispatch<ConfirmInventoryReservation>(context, command, read_confirm_inventory_reservation,
                                               run_inventory_reservation_confirm_command);
}

Result<json::Value, CommerceError> run_inventory_reservation_release(const KernelRunContext& context,
                                                                     const json::Value& command) {
  return dispatch<ReleaseInventoryReservation>(context, command, read_release_inventory_reservation,
                                               run_inventory_reservation_release_command);
}

Result<json::Value, CommerceError> run_orders_transition(const KernelRunContext& context, const json::Value& command) {
  return dispatch<TransitionOrder>(context, command, read_transition_order, run_orders_transition_command);
}

Result<json::Value, CommerceError> run_orders_ship(const KernelRunContext& context, const json::Value& command) {
  return dispatch<ShipOrderCommand>(context, command, read_ship_order, run_orders_ship_command);
}

Result<json::Value, CommerceError> run_returns_transition(const KernelRunContext& context, const json::Value& command) {
  return dispatch<TransitionReturn>(context, command, read_transition_return, run_returns_transition_command);
}

Result<json::Value, CommerceError> run_a2a_escrow_create(const KernelRunContext& context, const json::Value& command) {
  return dispatch<CreateA2AEscrow>(context, command, read_create_a2a_escrow, run_a2a_escrow_create_command);
}

Result<json::Value, CommerceError> run_a2a_escrow_fund(const KernelRunContext& context, const json::Value& command) {
  return dispatch<FundA2AEscrow>(context, command, read_fund_a2a_escrow, run_a2a_escrow_fund_command);
}

// Marks the escrow-side command "a2a.escrow.dispute". It is distinct from "a2a.dispute.file"
// below, which has its own payload, reader and run function; the two texts are easy to mix up when
// editing the table.
Result<json::Value, CommerceError> run_a2a_escrow_dispute(const KernelRunContext& context,
                                                          const json::Value& command) {
  return dispatch<DisputeA2AEscrow>(context, command, read_dispute_a2a_escrow, run_a2a_escrow_dispute_command);
}

Result<json::Value, CommerceError> run_a2a_escrow_refund(const KernelRunContext& context, const json::Value& command) {
  return dispatch<RefundA2AEscrow>(context, command, read_refund_a2a_escrow, run_a2a_escrow_refund_command);
}

Result<json::Value, CommerceError> run_a2a_escrow_release(const KernelRunContext& context,
                                                          const json::Value& command) {
  return dispatch<ReleaseA2AEscrow>(context, command, read_release_a2a_escrow, run_a2a_escrow_release_command);
}

Result<json::Value, CommerceError> run_a2a_dispute_file(const KernelRunContext& context, const json::Value& command) {
  return dispatch<FileA2ADispute>(context, command, read_file_a2a_dispute, run_a2a_dispute_file_command);
}

Result<json::Value, CommerceError> run_a2a_dispute_evidence_submit(const KernelRunContext& context,
                                                                   const json::Value& command) {
  return dispatch<SubmitA2ADisputeEvidence>(context, command, read_submit_a2a_dispute_evidence,
                                            run_a2a_dispute_evidence_submit_command);
}

Result<json::Value, CommerceError> run_a2a_dispute_resolve(const KernelRunContext& context,
                                                           const json::Value& command) {
  return dispatch<ResolveA2ADispute>(context, command, read_resolve_a2a_dispute, run_a2a_dispute_resolve_command);
}

Result<json::Value, CommerceError> run_subscriptions_charge(const KernelRunContext& context,
                                                            const json::Value& command) {
  return dispatch<ChargeSubscription>(context, command, read_charge_subscription, run_subscriptions_charge_command);
}

Result<json::Value, CommerceError> run_checkout_commit(const KernelRunContext& context, const json::Value& command) {
  return dispatch<CommitCheckout>(context, command, read_commit_checkout, run_checkout_commit_command);
}

Result<json::Value, CommerceError> run_ledger_post(const KernelRunContext& context, const json::Value& command) {
  return dispatch<PostJournalEntry>(context, command, read_post_journal_entry, run_ledger_post_command);
}

Result<json::Value, CommerceError> run_x402_settle(const KernelRunContext& context, const json::Value& command) {
  return dispatch<SettleX402Intent>(context, command, read_settle_x402_intent, run_x402_settle_command);
}

// The texts are the public command names and are matched exactly. The declared size has to follow
// the rows: one row too many does not compile, but one too few would leave an empty row at the
// end. The order decides what governed_command_types lists, not which command runs, as long as no
// text appears twice.
constexpr std::array<CommandRow, 22> kCommands = {{
    {"inventory.item.create", run_inventory_item_create},
    {"products.create", run_products_create},
    {"payments.create", run_payments_create},
    {"payments.create_refund", run_payments_create_refund},
    {"inventory.reserve", run_inventory_reserve},
    {"inventory.reservation.confirm", run_inventory_reservation_confirm},
    {"inventory.reservation.release", run_inventory_reservation_release},
    {"orders.transition", run_orders_transition},
    {"orders.ship", run_orders_ship},
    {"returns.transition", run_returns_transition},
    {"a2a.escrow.create", run_a2a_escrow_create},
    {"a2a.escrow.fund", run_a2a_escrow_fund},
    {"a2a.escrow.dispute", run_a2a_escrow_dispute},
    {"a2a.escrow.refund", run_a2a_escrow_refund},
    {"a2a.escrow.release", run_a2a_escrow_release},
    {"a2a.dispute.file", run_a2a_dispute_file},
    {"a2a.dispute.evidence.submit", run_a2a_dispute_evidence_submit},
    {"a2a.dispute.resolve", run_a2a_dispute_resolve},
    {"subscriptions.charge", run_subscriptions_charge},
    {"checkout.commit", run_checkout_commit},
    {"ledger.post", run_ledger_post},
    {"x402.settle", run_x402_settle},
}};

// Derived from kCommands at compile time, so the published list cannot drift from the dispatch
// table in content or order: index 0 is "inventory.item.create" in both. Growing the table past
// this size makes the loop index out of range, which a constant expression rejects at compile
// time.
constexpr std::array<std::string_view, 22> kCommandTypes = [] {
  std::array<std::string_view, 22> names{};
  for (std::size_t i = 0; i < kCommands.size(); ++i) names[i] = kCommands[i].command_type;
  return names;
}();

}  // namespace

// The span views a constant with static storage, so callers may keep it for the life of the
// program.
std::span<const std::string_view> governed_command_types() { return kCommandTypes; }

Result<json::Value, CommerceError> execute_kernel_command(const storage::DbPool* pool, const json::Value& command,
                                                          const KernelPolicy& policy,
                                                          const storage::RetryPause* retry_pause) {
  // A command that is not an object is treated like one without the member, so both give the same
  // validation error, as does a command_type that is a number or null.
  const json::Value* type = command.is_object() ? command.find("command_type") : nullptr;
  if (type == nullptr || !type->is_string())
    return Err(CommerceError::validation_error("kernel command envelope is missing command_type"));
  // Tested after the command type, so a malformed command gets its validation error even where no
  // database is present. Both a null pointer and a pool that tests false are refused, which makes
  // the dereference below valid.
  if (pool == nullptr || !*pool)
    return Err(CommerceError::internal("the synchronous kernel executor requires a SQLite commerce instance"));
  const KernelRunContext context{policy, *pool, retry_pause};
  const std::string& name = type->as_string();
  // A linear scan is enough for 22 rows. Comparison is by exact bytes, so "Orders.Ship" does not
  // find "orders.ship" and falls through to the unsupported-type error.
  for (const CommandRow& row : kCommands) {
    if (row.command_type != name) continue;
    return row.run(context, command);
  }
  return Err(CommerceError::validation_error("unsupported governed kernel command type: " + name));
}

}  // namespace kestrune::kernel
