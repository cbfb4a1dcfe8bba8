// FunctionRef: a non-owning reference to a callable (a lambda, a function
// object or a plain function), two words wide. The method road takes its
// phases as FunctionRefs so that the road itself is compiled once, in one
// .cpp file, instead of being instantiated as a template in every method.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace kestrune::py {

template <typename Signature>
class FunctionRef;

template <typename R, typename... Args>
class FunctionRef<R(Args...)> {
 public:
  FunctionRef(R (*function)(Args...)) noexcept  // NOLINT: implicit by design
      : call_([](const Target& t, Args... args) -> R {
          return t.function(std::forward<Args>(args)...);
        }) {
    target_.function = function;
  }

  template <typename F,
            typename = std::enable_if_t<!std::is_same_v<std::remove_cvref_t<F>, FunctionRef> &&
                                        !std::is_function_v<std::remove_reference_t<F>> &&
                                        !std::is_pointer_v<std::remove_cvref_t<F>>>>
  FunctionRef(F&& f) noexcept  // NOLINT: implicit by design
      : call_([](const Target& t, Args... args) -> R {
          return (*static_cast<std::remove_reference_t<F>*>(t.object))(std::forward<Args>(args)...);
        }) {
    target_.object = const_cast<void*>(static_cast<const void*>(std::addressof(f)));
  }

  R operator()(Args... args) const { return call_(target_, std::forward<Args>(args)...); }

 private:
  union Target {
    void* object;
    R (*function)(Args...);
  };
  Target target_{};
  R (*call_)(const Target&, Args...);
};

}  // namespace kestrune::py
