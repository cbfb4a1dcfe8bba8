// A process-wide test hook replaced for a scope and put back as it was found
// when the scope ends, also where an assertion ends the test early: the
// tests after it in the same process then run under the hook they had. The
// hook's setter may return nothing (then its getter reads what was found)
// or the hook it replaced (then that is what was found).
#pragma once

#include <type_traits>

namespace kestrune::test_hooks {

template <typename Hook>
class HookReplaced {
 public:
  // `get` reads the hook, `set` sets it (an engine's set_* test hook).
  HookReplaced(Hook (*get)(), void (*set)(Hook), std::type_identity_t<Hook> replacement)
      : found_(get()), set_(set) {
    set_(replacement);
  }
  // `exchange` sets the hook and returns the one it replaced; a getter, if
  // the hook has one, is not needed.
  template <typename Get>
  HookReplaced(Get (*get)(), Hook (*exchange)(Hook), std::type_identity_t<Hook> replacement)
      : HookReplaced(exchange, replacement) {
    static_assert(std::is_same_v<Get, Hook>, "the getter reads another hook than the setter sets");
  }
  HookReplaced(Hook (*exchange)(Hook), std::type_identity_t<Hook> replacement)
      : found_(exchange(replacement)), exchange_(exchange) {}
  ~HookReplaced() {
    if (exchange_ != nullptr) {
      (void)exchange_(found_);
    } else {
      set_(found_);
    }
  }
  HookReplaced(const HookReplaced&) = delete;
  HookReplaced& operator=(const HookReplaced&) = delete;

 private:
  Hook found_;
  void (*set_)(Hook) = nullptr;
  Hook (*exchange_)(Hook) = nullptr;
};

}  // namespace kestrune::test_hooks
