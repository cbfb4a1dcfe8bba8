// Commerce.execute_kernel_command (see kernel_entry.hpp): both documents are
// read with the interpreter lock held, then the governed executor runs on the
// method road's engine phase (interpreter lock released, shared mutex held)
// and the receipt document is written as text before the lock comes back.
#include "bindings/commerce/kernel_entry.hpp"

#include <string>
#include <string_view>

#include "bindings/commerce/api_object.hpp"
#include "bindings/commerce/commerce_state.hpp"
#include "bindings/commerce/method_road.hpp"
#include "bindings/runtime/arguments.hpp"
#include "bindings/runtime/conversions.hpp"
#include "bindings/runtime/errors.hpp"
#include "bindings/runtime/value_parsers.hpp"
#include "engine/core/json.hpp"
#include "engine/core/json_write.hpp"
#include "engine/kernel/executor.hpp"
#include "engine/kernel/policy.hpp"

namespace kestrune::py {
namespace {

constexpr std::string_view kExecutionFailedPrefix = "Kernel execution failed: ";
constexpr std::string_view kPolicyJsonPrefix = "Invalid kernel policy JSON: ";

constexpr Signature kSignature{"Commerce.execute_kernel_command()", kExecuteKernelCommandParams};

}  // namespace

PyObject* execute_kernel_command(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                 PyObject* kwnames) {
  KPY_GUARD_BEGIN
  PyObject* slots[kSignature.params.size()];
  if (!take_fastcall_args(kSignature, args, nargs, kwnames, slots)) return nullptr;
  const auto s = slots_of<kSignature>(slots);
  Receiver receiver(self);
  if (!receiver.ok()) return nullptr;
  std::string_view command_text, policy_text;
  if (!text_view_arg(s, kSignature["command_json"], command_text)) return nullptr;
  if (!text_view_arg(s, kSignature["policy_json"], policy_text)) return nullptr;

  // Both documents are judged before anything waits for the mutex.
  json::Value envelope;
  if (!parse_json_arg(command_text, "kernel command", envelope)) return nullptr;
  auto policy = kernel::read_kernel_policy(policy_text);
  if (!policy.ok()) return raise_value_error(std::string(kPolicyJsonPrefix) + policy.error());

  std::string receipt_text;
  const bool ran = run_engine_phase(receiver.state(), kExecutionFailedPrefix, [&](Call& call) {
    const auto& backend = call.state().sqlite();
    const storage::DbPool* pool = backend ? &backend->pool() : nullptr;
    auto receipt = kernel::execute_kernel_command(pool, envelope, policy.value());
    if (!receipt.ok()) {
      call.fail(receipt.error());
      return false;
    }
    receipt_text = json::to_compact_sorted(receipt.value());
    return true;
  });
  if (!ran) return nullptr;
  return text_to_py(receipt_text);
  KPY_GUARD_END(nullptr)
}

}  // namespace kestrune::py
