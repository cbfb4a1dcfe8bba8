// The locked part of an API method's road, in one object. A method takes its
// arguments, borrows its receiver and converts the values first; then:
//
//   LockedCall call(receiver, "Failed to get gift card: ");
//   if (!call.ok()) return nullptr;                          // poisoned lock
//   Uuid id;
//   if (!parse_uuid_arg(id_text, "gift card", id)) return nullptr;   // ValueError
//   if (!call.require(database::BackendCapability::GiftCards)) return nullptr;
//   std::optional<GiftCardRecord> found;
//   if (!call.take(call.database().gift_cards()->get(id), found)) return nullptr;
//   call.finish();                                           // unlock
//   if (!found) Py_RETURN_NONE;                              // not found is None
//   return create_py_object(cls::GiftCard, std::move(*found));
//
// Every failure leaves the Python error set: RuntimeError "<prefix><message>"
// for a CommerceError, the poisoned-lock text for a poisoned mutex. The mutex
// is released by finish() or when the call object goes out of scope; a C++
// exception escaping while it is held poisons it.
#pragma once

#include <string_view>
#include <utility>

#include "bindings/commerce/api_object.hpp"
#include "bindings/commerce/commerce_state.hpp"
#include "bindings/runtime/errors.hpp"
#include "engine/core/error.hpp"
#include "engine/core/result.hpp"

namespace kestrune::py {

class LockedCall {
 public:
  LockedCall(const Receiver& receiver, std::string_view prefix)
      : state_(receiver.state()), lock_(state_), prefix_(prefix) {
    lock_or_raise(lock_);
  }

  bool ok() const { return lock_.ok(); }
  CommerceState& state() { return state_; }
  database::Database& database() { return state_.database(); }

  // The capability check of an optional storage module.
  bool require(database::BackendCapability capability) {
    return check(state_.database().require_capability(capability));
  }

  bool check(const Status<CommerceError>& status) {
    if (status.ok()) return true;
    raise_commerce_error(prefix_, status.error());
    return false;
  }

  template <typename T, typename Out>
  bool take(Result<T, CommerceError>&& result, Out& out) {
    if (!result.ok()) {
      raise_commerce_error(prefix_, result.error());
      return false;
    }
    out = std::move(result).value();
    return true;
  }

  // Releases the mutex before the Python result is built.
  void finish() { lock_.unlock(); }

 private:
  CommerceState& state_;
  StateLock lock_;
  std::string_view prefix_;
};

}  // namespace kestrune::py
