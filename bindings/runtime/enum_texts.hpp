// The texts of an engine enumeration in declaration order, read through the
// engine's own text function (the table its parser matches against), for the
// EnumDecls that list an argument's permitted texts in the stub.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/enum_count.hpp"

namespace kestrune::py {

// Of an enumeration with N members numbered from 0 (checked: every member).
template <typename E, std::size_t N, std::string_view (*Text)(E)>
std::vector<std::string> enum_texts() {
  static_assert(N == kEnumValueCount<E>, "the list must hold every value of the enumeration");
  std::vector<std::string> out;
  out.reserve(N);
  for (std::size_t i = 0; i < N; ++i) out.emplace_back(Text(static_cast<E>(i)));
  return out;
}

// Of every value of an enumeration numbered from 0, counted while the code
// compiles: a value added to the enumeration is listed with no edit here.
template <typename E, std::string_view (*Text)(E)>
std::vector<std::string> enum_texts() {
  return enum_texts<E, kEnumValueCount<E>, Text>();
}

// Of an enumeration numbered from 0 to `Last`.
template <typename E, std::string_view (*Text)(E), E Last>
std::vector<std::string> enum_texts() {
  return enum_texts<E, static_cast<std::size_t>(Last) + 1, Text>();
}

}  // namespace kestrune::py
