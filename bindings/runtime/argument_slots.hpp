// Argument helpers shared by every area's methods: each reads one extracted
// argument slot into a native value and returns false with the Python error
// set and the parameter named in its note. An empty slot (absent, or None
// where the signature defaults to None) leaves an optional target absent.
// Each helper comes twice: on a bare slot with the name spelled by the
// caller, and on a method's Slots by the key of a parameter, where the name
// is the one its list declares and the parameter's type must fit the
// helper, so that neither the slot nor the note can be another parameter's.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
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
  // (it would read another parameter's slot): stop at once.
  std::size_t index(ParamKey key) const {
    if (key.list != params_.data()) wrong_list(key);
    return key.index;
  }
  [[noreturn]] void wrong_list(ParamKey key) const;

  PyObject* const* slots_;
  std::span<const Param> params_;
};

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
bool optional_i32_arg(PyObject* slot, const char* name, std::optional<std::int32_t>& out);
// A float: a Python float or anything the interpreter converts to one (an
// int, a bool); a str is refused.
bool f64_arg(PyObject* slot, const char* name, double& out);
bool optional_f64_arg(PyObject* slot, const char* name, std::optional<double>& out);
bool optional_text_list_arg(PyObject* slot, const char* name,
                            std::optional<std::vector<std::string>>& out);

inline bool text_arg(Slots s, ArgKey<ArgKind::Text> k, std::string& out) {
  return text_arg(s[k], s.name(k), out);
}
inline bool text_view_arg(Slots s, ArgKey<ArgKind::Text> k, std::string_view& out) {
  return text_view_arg(s[k], s.name(k), out);
}
inline bool optional_text_arg(Slots s, ArgKey<ArgKind::OptionalText> k, std::optional<std::string>& out) {
  return optional_text_arg(s[k], s.name(k), out);
}
inline bool path_arg(Slots s, ArgKey<ArgKind::Text> k, std::string& out) { return path_arg(s[k], s.name(k), out); }
inline bool bool_arg(Slots s, ArgKey<ArgKind::Bool> k, bool& out) { return bool_arg(s[k], s.name(k), out); }
inline bool optional_bool_arg(Slots s, ArgKey<ArgKind::OptionalBool> k, std::optional<bool>& out) {
  return optional_bool_arg(s[k], s.name(k), out);
}
inline bool u32_arg(Slots s, ArgKey<ArgKind::Int> k, std::uint32_t& out) { return u32_arg(s[k], s.name(k), out); }
inline bool optional_u32_arg(Slots s, ArgKey<ArgKind::OptionalInt> k, std::optional<std::uint32_t>& out) {
  return optional_u32_arg(s[k], s.name(k), out);
}
inline bool i32_arg(Slots s, ArgKey<ArgKind::Int> k, std::int32_t& out) { return i32_arg(s[k], s.name(k), out); }
inline bool optional_i32_arg(Slots s, ArgKey<ArgKind::OptionalInt> k, std::optional<std::int32_t>& out) {
  return optional_i32_arg(s[k], s.name(k), out);
}
inline bool f64_arg(Slots s, ArgKey<ArgKind::Float> k, double& out) { return f64_arg(s[k], s.name(k), out); }
inline bool optional_f64_arg(Slots s, ArgKey<ArgKind::OptionalFloat> k, std::optional<double>& out) {
  return optional_f64_arg(s[k], s.name(k), out);
}
inline bool optional_text_list_arg(Slots s, ArgKey<ArgKind::TextList> k,
                                   std::optional<std::vector<std::string>>& out) {
  return optional_text_list_arg(s[k], s.name(k), out);
}

// A UUID in any accepted text form, or ValueError with exactly `message`.
bool uuid_arg_or(std::string_view text, std::string_view message, Uuid& out);
// The same for an optional text: None leaves `out` absent.
bool optional_uuid_arg_or(const std::optional<std::string>& text, std::string_view message,
                          std::optional<Uuid>& out);

}  // namespace kestrune::py
