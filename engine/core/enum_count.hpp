// The number of values a scoped enumeration declares from 0 on, found while
// the code compiles, so that a table of its texts can check that it names
// every value: the compiler spells a template argument that is a declared
// value by its name ("V = Status::Paid") and any other by a cast
// ("V = (Status)7"). The count is found by halving [0, kEnumCountLimit), a
// handful of instantiations per enumeration, and then every value below it
// is checked to be declared, so an enumeration with a gap is refused rather
// than miscounted.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>

namespace kestrune {

// More values than any table of texts holds.
inline constexpr std::size_t kEnumCountLimit = 256;

namespace enum_count_detail {

template <auto V>
consteval bool is_declared() {
  const std::string_view signature = __PRETTY_FUNCTION__;
  const std::size_t at = signature.find("V = ");
  if (at == std::string_view::npos) throw "unknown spelling of a template argument";
  return signature[at + 4] != '(';
}

template <typename E, std::size_t I>
consteval bool declared() {
  return is_declared<static_cast<E>(I)>();
}

// The first undeclared value in [Lo, Hi], given that every value below Lo is
// declared and Hi is not (or is the limit).
template <typename E, std::size_t Lo, std::size_t Hi>
consteval std::size_t first_undeclared() {
  if constexpr (Lo == Hi) {
    return Lo;
  } else {
    constexpr std::size_t kMid = Lo + (Hi - Lo) / 2;
    if constexpr (declared<E, kMid>()) {
      return first_undeclared<E, kMid + 1, Hi>();
    } else {
      return first_undeclared<E, Lo, kMid>();
    }
  }
}

template <typename E, std::size_t... I>
consteval bool all_declared(std::index_sequence<I...>) {
  return (declared<E, I>() && ...);
}

template <typename E>
consteval std::size_t count() {
  constexpr std::size_t kCount = first_undeclared<E, 0, kEnumCountLimit>();
  if (!all_declared<E>(std::make_index_sequence<kCount>{})) throw "the enumeration's values are not 0, 1, 2, ...";
  return kCount;
}

}  // namespace enum_count_detail

template <typename E>
inline constexpr std::size_t kEnumValueCount = enum_count_detail::count<E>();

}  // namespace kestrune
