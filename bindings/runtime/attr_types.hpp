// The Python type of each attribute whose getter is one of the generic
// templates (record_object.hpp, record_getters.hpp): every instantiation
// records the type its C++ member gives, keyed by the getter's address, the
// first time the module's shared object is loaded. Only the type stub writer
// reads the table; the getters themselves never consult it.
//
// A type text may contain kNestedClass, which stands for the class named by
// the attribute's closure (the nested record getters keep their element
// class there).
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace kestrune::py {

inline constexpr const char* kNestedClass = "@";

// Records `text` for `g`; always true, so that it can initialise a static.
bool register_attr_type(getter g, std::string text);

// The text recorded for `g`, or null. Two different texts for one getter
// (which only an identical-code-folding linker could cause) read as null.
const std::string* registered_attr_type(getter g);

namespace attr_types {

template <typename T>
struct Text {
  // Empty: no Python type is known for T.
  static std::string get() {
    if constexpr (std::is_same_v<T, bool>) {
      return "bool";
    } else if constexpr (std::is_integral_v<T>) {
      return "int";
    } else if constexpr (std::is_floating_point_v<T>) {
      return "float";
    } else if constexpr (std::is_same_v<T, std::string>) {
      return "str";
    } else {
      return {};
    }
  }
};

template <typename T>
struct Text<std::optional<T>> {
  static std::string get() {
    std::string inner = Text<T>::get();
    return inner.empty() ? inner : inner + " | None";
  }
};

template <typename T>
struct Text<std::vector<T>> {
  static std::string get() {
    std::string inner = Text<T>::get();
    return inner.empty() ? inner : "list[" + inner + "]";
  }
};

template <typename M>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <typename M>
std::string plain_or_optional(const char* base) {
  return IsOptional<M>::value ? std::string(base) + " | None" : std::string(base);
}

// The type of the field `Member` (a pointer to a data member of R).
template <typename R, auto Member>
using MemberType = std::remove_cvref_t<decltype(std::declval<const R&>().*Member)>;

}  // namespace attr_types

// Instantiated (and so registered) when a getter names it; `Describe` is a
// type whose static text() gives the attribute's type.
template <getter G, typename Describe>
struct AttrTypeRegistrar {
  static inline const bool registered = register_attr_type(G, Describe::text());
};

// The descriptions the generic getters use.
template <typename T>
struct FieldTypeOf {
  static std::string text() { return attr_types::Text<T>::get(); }
};

template <typename M>
struct TextTypeOf {  // a value rendered as text: str, or str | None
  static std::string text() { return attr_types::plain_or_optional<M>("str"); }
};

template <typename M>
struct FloatTypeOf {
  static std::string text() { return attr_types::plain_or_optional<M>("float"); }
};

template <typename M>
struct NestedTypeOf {  // one nested record, or an optional one
  static std::string text() { return attr_types::plain_or_optional<M>(kNestedClass); }
};

struct NestedListType {
  static std::string text() { return std::string("list[") + kNestedClass + "]"; }
};

// Names the registrar from inside a getter: `KPY_ATTR_TYPE(self_fn, Describe);`
#define KPY_ATTR_TYPE(...) (void)::kestrune::py::AttrTypeRegistrar<__VA_ARGS__>::registered

}  // namespace kestrune::py
