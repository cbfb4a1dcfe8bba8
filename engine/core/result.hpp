// Result<T, E>: a value or an error, returned instead of thrown. Every layer of
// the engine reports failure this way; only the binding layer turns an error
// into a Python exception.
#pragma once

#include <cassert>
#include <utility>
#include <variant>

namespace kestrune {

template <typename E>
struct Err {
  E error;
  explicit Err(E e) : error(std::move(e)) {}
};

template <typename E>
Err(E) -> Err<E>;

template <typename T, typename E>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  template <typename F>
  Result(Err<F> e) : v_(std::in_place_index<1>, E(std::move(e.error))) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { assert(ok()); return std::get<0>(v_); }
  const T& value() const& { assert(ok()); return std::get<0>(v_); }
  // Out of a temporary the value is moved into a new object rather than
  // referred to: `for (auto& x : f().value())` and `const T& v = f().value()`
  // keep what they hold after the Result itself is gone.
  T value() && { assert(ok()); return std::get<0>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  E& error() & { assert(!ok()); return std::get<1>(v_); }
  const E& error() const& { assert(!ok()); return std::get<1>(v_); }
  // Moved out for the same reason as value().
  E error() && { assert(!ok()); return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, E> v_;
};

// A Result with no value: success or an error.
struct Unit {
  bool operator==(const Unit&) const = default;
};

template <typename E>
using Status = Result<Unit, E>;

}  // namespace kestrune

// Returns the error of a failed Result from the enclosing function.
#define KR_TRY(expr)                                        \
  do {                                                      \
    auto&& kr_try_result_ = (expr);                         \
    if (!kr_try_result_.ok())                               \
      return ::kestrune::Err(std::move(kr_try_result_).error()); \
  } while (0)

// Binds the value of a successful Result to `decl`, or returns its error.
#define KR_CONCAT_INNER(a, b) a##b
#define KR_CONCAT(a, b) KR_CONCAT_INNER(a, b)
#define KR_ASSIGN(decl, expr) KR_ASSIGN_IMPL(KR_CONCAT(kr_assign_, __LINE__), decl, expr)
#define KR_ASSIGN_IMPL(tmp, decl, expr)                  \
  auto tmp = (expr);                                     \
  if (!tmp.ok()) return ::kestrune::Err(std::move(tmp).error()); \
  decl = std::move(tmp).value()
