// Shared argument-slot helpers (see argument_slots.hpp).
#include "bindings/runtime/argument_slots.hpp"

#include <stdexcept>
#include <string>
#include <utility>

#include "bindings/runtime/conversions.hpp"
#include "bindings/runtime/errors.hpp"

namespace kestrune::py {
namespace {

// Reads a present slot with `convert`; an empty slot leaves `out` absent.
template <typename T, typename Convert>
bool optional_arg(PyObject* slot, const char* name, std::optional<T>& out, Convert convert) {
  // Clears any earlier value first, so after an empty slot or a failed conversion the target is
  // absent and never stale.
  out.reset();
  if (slot == nullptr) return true;
  T value{};
  // Converts into a local, and `out` is set only on success. The result passes through noted so
  // that a failure carries the parameter's name.
  if (!noted(convert(slot, value), name)) return false;
  out = std::move(value);
  return true;
}

// A plain converter given an empty slot: a parameter the call left out read
// by a bare slot, with no declared default at hand. A fault of the binding
// that no call could survive if the slot were read (it is null), so the
// call fails with the internal-error exception naming the parameter.
bool fail_left_out(const char* name) {
  raise_panic(std::string("argument '") + name +
              "' was left out and read by a converter that needs a value (a fault of the binding)");
  return false;
}

// The converter is a template argument, so each public helper below is one instantiation for its
// type. The null check has to come first, since the converter would otherwise be handed a null
// object.
template <typename T, bool (*Convert)(PyObject*, T&)>
bool plain_arg(PyObject* slot, const char* name, T& out) {
  if (slot == nullptr) return fail_left_out(name);
  return noted(Convert(slot, out), name);
}

}  // namespace

// Called by Slots::index when a key's list pointer differs from the slots' own. It throws instead
// of returning false because index must yield a position and has none to give.
void Slots::wrong_list(ParamKey key) const {
  throw std::logic_error(std::string("argument '") + key.param().name +
                         "' taken by the key of another parameter list (a fault of the binding)");
}

bool text_arg(PyObject* slot, const char* name, std::string& out) {
  return plain_arg<std::string, to_text>(slot, name, out);
}

// The text is written to `out` before the NUL check, so on false `out` may already hold the
// refused path; callers must use it only on true.
bool path_arg(PyObject* slot, const char* name, std::string& out) {
  return text_arg(slot, name, out) && refuse_nul_in_path(out);
}

// Searches the full length of the view, not up to a terminator: for the three characters a, NUL, b
// the find gives 1 and the path is refused. An empty path passes.
bool refuse_nul_in_path(std::string_view path) {
  if (path.find('\0') == std::string_view::npos) return true;
  raise_value_error(kNulInPathMessage);
  return false;
}

// No copy is made, so the argument object must outlive every use of `out`.
bool text_view_arg(PyObject* slot, const char* name, std::string_view& out) {
  return plain_arg<std::string_view, to_text_view>(slot, name, out);
}

// Empty text is still a present value; only an empty slot gives an absent one.
bool optional_text_arg(PyObject* slot, const char* name, std::optional<std::string>& out) {
  return optional_arg(slot, name, out, [](PyObject* s, std::string& v) { return to_text(s, v); });
}

bool bool_arg(PyObject* slot, const char* name, bool& out) { return plain_arg<bool, to_bool>(slot, name, out); }

bool optional_bool_arg(PyObject* slot, const char* name, std::optional<bool>& out) {
  return optional_arg(slot, name, out, [](PyObject* s, bool& v) { return to_bool(s, v); });
}

// Range and type checks are left to to_u32; a failure comes back as false with the parameter
// named.
bool u32_arg(PyObject* slot, const char* name, std::uint32_t& out) {
  return plain_arg<std::uint32_t, to_u32>(slot, name, out);
}

bool optional_u32_arg(PyObject* slot, const char* name, std::optional<std::uint32_t>& out) {
  return optional_arg(slot, name, out, [](PyObject* s, std::uint32_t& v) { return to_u32(s, v); });
}

bool i32_arg(PyObject* slot, const char* name, std::int32_t& out) {
  return plain_arg<std::int32_t, to_i32>(slot, name, out);
}

bool i64_arg(PyObject* slot, const char* name, std::int64_t& out) {
  return plain_arg<std::int64_t, to_i64>(slot, name, out);
}

bool optional_i32_arg(PyObject* slot, const char* name, std::optional<std::int32_t>& out) {
  return optional_arg(slot, name, out, [](PyObject* s, std::int32_t& v) { return to_i32(s, v); });
}

bool f64_arg(PyObject* slot, const char* name, double& out) {
  return plain_arg<double, to_f64>(slot, name, out);
}

bool optional_f64_arg(PyObject* slot, const char* name, std::optional<double>& out) {
  return optional_arg(slot, name, out, [](PyObject* s, double& v) { return to_f64(s, v); });
}

// Keeps "not given" apart from "given but empty": an empty slot leaves the target absent, while a
// list that converts to no items gives a present, empty vector.
bool optional_text_list_arg(PyObject* slot, const char* name,
                            std::optional<std::vector<std::string>>& out) {
  return optional_arg(slot, name, out,
                      [](PyObject* s, std::vector<std::string>& v) { return to_text_list(s, v); });
}

// Takes text rather than a slot, so it runs after the arguments have converted. The parser's own
// error is dropped in favour of `message`, and `out` is written only on success.
bool uuid_arg_or(std::string_view text, std::string_view message, Uuid& out) {
  auto parsed = Uuid::parse(text);
  if (!parsed.ok()) {
    raise_value_error(message);
    return false;
  }
  out = parsed.value();
  return true;
}

bool optional_uuid_arg_or(const std::optional<std::string>& text, std::string_view message,
                          std::optional<Uuid>& out) {
  // Unlike optional_arg, this does not reset `out`, so the caller must pass it in empty for None
  // to mean absent.
  if (!text) return true;
  Uuid id;
  if (!uuid_arg_or(*text, message, id)) return false;
  out = id;
  return true;
}

}  // namespace kestrune::py
