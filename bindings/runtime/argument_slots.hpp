// Argument helpers shared by every area's methods: each reads one extracted
// argument slot into a native value and returns false with the Python error
// set and the parameter named in its note. An empty slot (absent, or None
// where the signature defaults to None) leaves an optional target absent.
// Each helper comes twice: on a bare slot with the name spelled by the
// caller, and on a method's Slots by the key of a parameter, where the name
// is the one its list declares and the parameter's type must fit the
// helper, so that neither the slot nor the note can be another parameter's.
// On a ListSlots (the slots the method road hands a method's conversions)
// the key must also be of that method's own list, or the binding does not
// compile; on plain Slots a key of another list fails the call (below).
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "bindings/runtime/arguments.hpp"
#include "engine/core/uuid.hpp"

namespace kestrune::py {

// The argument slots of a method's phase 1 (borrowed references; null when
// empty), beside the parameter list they were taken by. A converter takes a
// slot by the key of its parameter (`kGet["id"]`, found by name when the
// binding compiles), and its note names that parameter.
class Slots {
 public:
  constexpr Slots(PyObject* const* slots, std::span<const Param> params) : slots_(slots), params_(params) {}

  PyObject* operator[](ParamKey key) const { return slots_[index(key)]; }
  const char* name(ParamKey key) const { return params_[index(key)].name; }

 private:
  // A key of another list is a binding's fault that no call could survive
  // (it would read another parameter's slot): nothing is read, and the call
  // fails with a C++ exception that names the parameter, which the method
  // road's guard raises as the internal-error exception, so the reason
  // reaches the caller (and a test run's report) and the process goes on.
  std::size_t index(ParamKey key) const {
    if (key.list != params_.data()) wrong_list(key);
    return key.index;
  }
  [[noreturn]] void wrong_list(ParamKey key) const;

  PyObject* const* slots_;
  std::span<const Param> params_;
};

// A key of the list `L`, checked when the binding compiles.
template <const Param* L>
struct ListParamKey : ParamKey {
  consteval ListParamKey(ParamKey key) : ParamKey(key) {
    if (key.list != L) throw "the key is of another method's parameter list";
  }
};

// A key of the list `L` whose parameter fits the converter that takes it.
template <ArgKind K, const Param* L>
struct ListArgKey : ArgKey<K> {
  consteval ListArgKey(ParamKey key) : ArgKey<K>(key) {
    if (key.list != L) throw "the key is of another method's parameter list";
  }
};

// The slots of one parameter list, known while the binding compiles: a key
// of any other list does not compile (`s[kOther["id"]]`, or a converter
// given one), so a conversion copied from another method is refused at
// once instead of failing every call.
template <const Param* L>
class ListSlots : public Slots {
 public:
  explicit constexpr ListSlots(Slots slots) : Slots(slots) {}

  PyObject* operator[](ListParamKey<L> key) const { return Slots::operator[](key); }
  const char* name(ListParamKey<L> key) const { return Slots::name(key); }
};

// The slots `take_*_args` filled by the signature `S`, as its ListSlots.
template <const Signature& S>
ListSlots<S.params.data()> slots_of(PyObject* const* slots) {
  return ListSlots<S.params.data()>(Slots(slots, S.params));
}

bool text_arg(PyObject* slot, const char* name, std::string& out);
// The text without a copy; valid while the argument object lives (the call).
bool text_view_arg(PyObject* slot, const char* name, std::string_view& out);
bool optional_text_arg(PyObject* slot, const char* name, std::optional<std::string>& out);
// A file path: a text without a NUL. The system calls would stop at a NUL
// and open another file (a path built from outside text could name another
// store's), so it is refused before anything is opened, with the
// ValueError that Python's own file functions raise.
bool path_arg(PyObject* slot, const char* name, std::string& out);
// The same refusal of a path that came another way (a configuration).
inline constexpr std::string_view kNulInPathMessage = "embedded null byte";
bool refuse_nul_in_path(std::string_view path);
bool bool_arg(PyObject* slot, const char* name, bool& out);
bool optional_bool_arg(PyObject* slot, const char* name, std::optional<bool>& out);
bool u32_arg(PyObject* slot, const char* name, std::uint32_t& out);
bool optional_u32_arg(PyObject* slot, const char* name, std::optional<std::uint32_t>& out);
bool i32_arg(PyObject* slot, const char* name, std::int32_t& out);
bool i64_arg(PyObject* slot, const char* name, std::int64_t& out);
bool optional_i32_arg(PyObject* slot, const char* name, std::optional<std::int32_t>& out);
// A float: a Python float or anything the interpreter converts to one (an
// int, a bool); a str is refused.
bool f64_arg(PyObject* slot, const char* name, double& out);
bool optional_f64_arg(PyObject* slot, const char* name, std::optional<double>& out);
bool optional_text_list_arg(PyObject* slot, const char* name,
                            std::optional<std::vector<std::string>>& out);

// On a method's Slots, by key. A parameter the call left out (an empty
// slot) takes what its key gives (LeftOut in arguments.hpp): a plain
// converter its declared default, an optional one nothing.
inline bool text_arg(Slots s, ArgKey<ArgKind::Text> k, std::string& out) {
  if (s[k] == nullptr && k.left_out.defaulted) {
    out = std::string(k.left_out.text);
    return true;
  }
  return text_arg(s[k], s.name(k), out);
}
inline bool text_view_arg(Slots s, ArgKey<ArgKind::Text> k, std::string_view& out) {
  if (s[k] == nullptr && k.left_out.defaulted) {
    out = k.left_out.text;  // a view of the declaration's text, which lives for the process
    return true;
  }
  return text_view_arg(s[k], s.name(k), out);
}
inline bool optional_text_arg(Slots s, ArgKey<ArgKind::OptionalText> k, std::optional<std::string>& out) {
  return optional_text_arg(s[k], s.name(k), out);
}
inline bool path_arg(Slots s, ArgKey<ArgKind::Text> k, std::string& out) {
  if (s[k] == nullptr && k.left_out.defaulted) {
    out = std::string(k.left_out.text);
    return refuse_nul_in_path(out);
  }
  return path_arg(s[k], s.name(k), out);
}
inline bool bool_arg(Slots s, ArgKey<ArgKind::Bool> k, bool& out) {
  if (s[k] == nullptr && k.left_out.defaulted) {
    out = k.left_out.flag;
    return true;
  }
  return bool_arg(s[k], s.name(k), out);
}
inline bool optional_bool_arg(Slots s, ArgKey<ArgKind::OptionalBool> k, std::optional<bool>& out) {
  return optional_bool_arg(s[k], s.name(k), out);
}
inline bool u32_arg(Slots s, ArgKey<ArgKind::Int> k, std::uint32_t& out) {
  if (s[k] == nullptr && k.left_out.defaulted) {
    out = static_cast<std::uint32_t>(k.left_out.integer);
    return true;
  }
  return u32_arg(s[k], s.name(k), out);
}
inline bool optional_u32_arg(Slots s, ArgKey<ArgKind::OptionalInt> k, std::optional<std::uint32_t>& out) {
  return optional_u32_arg(s[k], s.name(k), out);
}
inline bool i32_arg(Slots s, ArgKey<ArgKind::Int> k, std::int32_t& out) {
  if (s[k] == nullptr && k.left_out.defaulted) {
    out = static_cast<std::int32_t>(k.left_out.integer);
    return true;
  }
  return i32_arg(s[k], s.name(k), out);
}
inline bool optional_i32_arg(Slots s, ArgKey<ArgKind::OptionalInt> k, std::optional<std::int32_t>& out) {
  return optional_i32_arg(s[k], s.name(k), out);
}
inline bool i64_arg(Slots s, ArgKey<ArgKind::Int> k, std::int64_t& out) {
  if (s[k] == nullptr && k.left_out.defaulted) {
    out = k.left_out.integer;
    return true;
  }
  return i64_arg(s[k], s.name(k), out);
}
inline bool f64_arg(Slots s, ArgKey<ArgKind::Float> k, double& out) {
  if (s[k] == nullptr && k.left_out.defaulted) {
    out = k.left_out.real;
    return true;
  }
  return f64_arg(s[k], s.name(k), out);
}
inline bool optional_f64_arg(Slots s, ArgKey<ArgKind::OptionalFloat> k, std::optional<double>& out) {
  return optional_f64_arg(s[k], s.name(k), out);
}
inline bool optional_text_list_arg(Slots s, ArgKey<ArgKind::TextList> k,
                                   std::optional<std::vector<std::string>>& out) {
  return optional_text_list_arg(s[k], s.name(k), out);
}

// The same helpers on a ListSlots: the key's list is checked too.
#define KPY_LIST_SLOTS_ARG(helper, kind, Out)                                                  \
  template <const Param* L>                                                                    \
  bool helper(ListSlots<L> s, std::type_identity_t<ListArgKey<ArgKind::kind, L>> k, Out& out) { \
    const Slots& checked = s;                                                                  \
    return helper(checked, static_cast<const ArgKey<ArgKind::kind>&>(k), out);                 \
  }
KPY_LIST_SLOTS_ARG(text_arg, Text, std::string)
KPY_LIST_SLOTS_ARG(text_view_arg, Text, std::string_view)
KPY_LIST_SLOTS_ARG(optional_text_arg, OptionalText, std::optional<std::string>)
KPY_LIST_SLOTS_ARG(path_arg, Text, std::string)
KPY_LIST_SLOTS_ARG(bool_arg, Bool, bool)
KPY_LIST_SLOTS_ARG(optional_bool_arg, OptionalBool, std::optional<bool>)
KPY_LIST_SLOTS_ARG(u32_arg, Int, std::uint32_t)
KPY_LIST_SLOTS_ARG(optional_u32_arg, OptionalInt, std::optional<std::uint32_t>)
KPY_LIST_SLOTS_ARG(i32_arg, Int, std::int32_t)
KPY_LIST_SLOTS_ARG(optional_i32_arg, OptionalInt, std::optional<std::int32_t>)
KPY_LIST_SLOTS_ARG(i64_arg, Int, std::int64_t)
KPY_LIST_SLOTS_ARG(f64_arg, Float, double)
KPY_LIST_SLOTS_ARG(optional_f64_arg, OptionalFloat, std::optional<double>)
KPY_LIST_SLOTS_ARG(optional_text_list_arg, TextList, std::optional<std::vector<std::string>>)
#undef KPY_LIST_SLOTS_ARG

// A UUID in any accepted text form, or ValueError with exactly `message`.
bool uuid_arg_or(std::string_view text, std::string_view message, Uuid& out);
// The same for an optional text: None leaves `out` absent.
bool optional_uuid_arg_or(const std::optional<std::string>& text, std::string_view message,
                          std::optional<Uuid>& out);

}  // namespace kestrune::py
