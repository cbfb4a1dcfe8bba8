// Argument helpers shared by every area's methods: each reads one extracted
// argument slot into a native value and returns false with the Python error
// set and the parameter named in its note. An empty slot (absent, or None
// where the signature defaults to None) leaves an optional target absent.
// Each helper comes twice: on a bare slot with the name spelled by the
// caller, and on a method's Slots by index, where the name is the one its
// parameter list declares, so the note cannot name another parameter.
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
// empty), beside the parameter list they were taken by: slot i is parameter
// i, and name(i) is the name its note gives. `s + n` is the tail from slot
// n, for a helper that reads a run of parameters.
class Slots {
 public:
  constexpr Slots(PyObject* const* slots, std::span<const Param> params) : slots_(slots), params_(params) {}

  PyObject* operator[](std::size_t i) const { return slots_[i]; }
  const char* name(std::size_t i) const { return params_[i].name; }
  Slots operator+(std::size_t n) const { return Slots(slots_ + n, params_.subspan(n)); }

 private:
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

inline bool text_arg(Slots s, std::size_t i, std::string& out) { return text_arg(s[i], s.name(i), out); }
inline bool text_view_arg(Slots s, std::size_t i, std::string_view& out) {
  return text_view_arg(s[i], s.name(i), out);
}
inline bool optional_text_arg(Slots s, std::size_t i, std::optional<std::string>& out) {
  return optional_text_arg(s[i], s.name(i), out);
}
inline bool path_arg(Slots s, std::size_t i, std::string& out) { return path_arg(s[i], s.name(i), out); }
inline bool optional_bool_arg(Slots s, std::size_t i, std::optional<bool>& out) {
  return optional_bool_arg(s[i], s.name(i), out);
}
inline bool u32_arg(Slots s, std::size_t i, std::uint32_t& out) { return u32_arg(s[i], s.name(i), out); }
inline bool optional_u32_arg(Slots s, std::size_t i, std::optional<std::uint32_t>& out) {
  return optional_u32_arg(s[i], s.name(i), out);
}
inline bool i32_arg(Slots s, std::size_t i, std::int32_t& out) { return i32_arg(s[i], s.name(i), out); }
inline bool optional_i32_arg(Slots s, std::size_t i, std::optional<std::int32_t>& out) {
  return optional_i32_arg(s[i], s.name(i), out);
}
inline bool f64_arg(Slots s, std::size_t i, double& out) { return f64_arg(s[i], s.name(i), out); }
inline bool optional_f64_arg(Slots s, std::size_t i, std::optional<double>& out) {
  return optional_f64_arg(s[i], s.name(i), out);
}
inline bool optional_text_list_arg(Slots s, std::size_t i, std::optional<std::vector<std::string>>& out) {
  return optional_text_list_arg(s[i], s.name(i), out);
}

// A UUID in any accepted text form, or ValueError with exactly `message`.
bool uuid_arg_or(std::string_view text, std::string_view message, Uuid& out);
// The same for an optional text: None leaves `out` absent.
bool optional_uuid_arg_or(const std::optional<std::string>& text, std::string_view message,
                          std::optional<Uuid>& out);

}  // namespace kestrune::py
