// A process-wide test hook replaced for a scope and put back as it was found
// when the scope ends, also where an assertion ends the test early: the
// tests after it in the same process then run under the hook they had.
#pragma once

#include <type_traits>

namespace kestrune::test_hooks {

template <typename Hook>
class HookReplaced {
 public:
  // `get` reads the hook, `set` sets it (an engine's set_* test hook).
  HookReplaced(Hook (*get)(), void (*set)(Hook), std::type_identity_t<Hook> replacement)
      : set_(set), found_(get()) {
    set_(replacement);
  }
  ~HookReplaced() { set_(found_); }
  HookReplaced(const HookReplaced&) = delete;
  HookReplaced& operator=(const HookReplaced&) = delete;

 private:
  void (*set_)(Hook);
  Hook found_;
};

}  // namespace kestrune::test_hooks
