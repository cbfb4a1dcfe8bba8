// Commerce.execute_kernel_command (see kernel_entry.hpp).
//
// The governed executor is not part of this build yet. Until it is, the
// envelope checks that precede dispatch are made here, and a recognised
// command type is answered with a RuntimeError saying that execution is not
// available: no receipt is invented.
#include "bindings/commerce/kernel_entry.hpp"

#include <array>
#include <string>
#include <string_view>

#include "bindings/commerce/api_object.hpp"
#include "bindings/commerce/commerce_state.hpp"
#include "bindings/commerce/kernel_policy_reader.hpp"
#include "bindings/commerce/method_road.hpp"
#include "bindings/runtime/arguments.hpp"
#include "bindings/runtime/conversions.hpp"
#include "bindings/runtime/errors.hpp"
#include "bindings/runtime/value_parsers.hpp"
#include "engine/core/error.hpp"
#include "engine/core/json.hpp"
#include "engine/core/json_write.hpp"

namespace kestrune::py {
namespace {

constexpr std::string_view kExecutionFailedPrefix = "Kernel execution failed: ";
constexpr std::string_view kPolicyJsonPrefix = "Invalid kernel policy JSON: ";

// The governed command types, matched whole and byte for byte.
constexpr std::array<std::string_view, 22> kCommandTypes = {
    "inventory.item.create",       "products.create",
    "payments.create",             "payments.create_refund",
    "inventory.reserve",           "inventory.reservation.confirm",
    "inventory.reservation.release", "orders.transition",
    "orders.ship",                 "returns.transition",
    "ledger.post",                 "x402.settle",
    "checkout.commit",             "subscriptions.charge",
    "a2a.escrow.create",           "a2a.escrow.dispute",
    "a2a.escrow.fund",             "a2a.escrow.release",
    "a2a.escrow.refund",           "a2a.dispute.file",
    "a2a.dispute.evidence.submit", "a2a.dispute.resolve",
};

Result<json::Value, CommerceError> run_kernel_command(CommerceState& state,
                                                      const json::Value& envelope,
                                                      const KernelPolicyText& policy) {
  const json::Value* type = envelope.is_object() && !envelope.as_object().empty()
                                ? envelope.find("command_type")
                                : nullptr;
  if (type == nullptr || !type->is_string()) {
    return Err(CommerceError::validation_error("kernel command envelope is missing command_type"));
  }
  const std::string& name = type->as_string();
  for (std::string_view known : kCommandTypes) {
    if (name == known) {
      return Err(CommerceError::internal("governed command execution is not available in this build: " +
                                         name));
    }
  }
  return Err(CommerceError::validation_error("unsupported governed kernel command type: " + name));
}

constexpr const char* kParams[] = {"command_json", "policy_json"};
constexpr Signature kSignature{"Commerce.execute_kernel_command()", kParams, 2};

}  // namespace

PyObject* execute_kernel_command(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                 PyObject* kwnames) {
  KPY_GUARD_BEGIN
  PyObject* slots[2];
  if (!take_fastcall_args(kSignature, args, nargs, kwnames, slots)) return nullptr;
  Receiver receiver(self);
  if (!receiver.ok()) return nullptr;
  std::string_view command_text, policy_text;
  if (!noted(to_text_view(slots[0], command_text), "command_json")) return nullptr;
  if (!noted(to_text_view(slots[1], policy_text), "policy_json")) return nullptr;

  // Both documents are judged before anything waits for the mutex.
  json::Value envelope;
  if (!parse_json_arg(command_text, "kernel command", envelope)) return nullptr;
  auto policy = read_kernel_policy(policy_text);
  if (!policy.ok()) return raise_value_error(std::string(kPolicyJsonPrefix) + policy.error());

  std::string receipt_text;
  const bool ran = run_engine_phase(receiver.state(), kExecutionFailedPrefix, [&](Call& c) {
    json::Value receipt;
    if (!c.take(run_kernel_command(c.state(), envelope, policy.value()), receipt)) return false;
    receipt_text = serialize_json_text_value(receipt);
    return true;
  });
  if (!ran) return nullptr;
  return text_to_py(receipt_text);
  KPY_GUARD_END(nullptr)
}

}  // namespace kestrune::py
