// The method road: the one path every API method of Commerce and of the API
// objects it hands out takes from the Python call to the engine and back. A
// method declares what is particular to it and nothing else:
//
//   // bindings.hpp, beside the function's declaration: the parameters, once
//   KPY_API_METHOD(customers_get);
//   inline constexpr Param kCustomersGetParams[] = {{"id", "str"}};
//
//   constexpr Method kGet{"Customers.get()", kCustomersGetParams, "Failed to get customer: "};
//
//   KPY_API_METHOD(customers_get) {
//     std::string_view id_text;                       // native arguments
//     std::optional<customers::Customer> found;        // native result
//     return run_method<kGet>(KPY_ROAD_ARGS,
//         [&](auto s) { return text_view_arg(s, kGet["id"], id_text); },       // 1
//         [&](Call& c) {                                                       // 2
//           Uuid id;
//           return uuid_arg_or(id_text, "Invalid UUID", id) &&
//                  c.take(c.database().customers().get(id), found);
//         },
//         [&] { return optional_record(cls::Customer, found, customer_to_py); });  // 3
//   }
//
// The road, in order: take the arguments into slots (TypeError), borrow the
// receiver, run phase 1 with the interpreter lock held (convert Python values
// into native ones; the helpers note "while processing '<name>'"), release the
// interpreter lock, take the shared mutex (poisoned: RuntimeError; an
// in-memory Commerce in a forked child is refused before it, see
// commerce_state.hpp; a caller that has waited long is served next), run
// phase 2, drop the mutex, take the interpreter lock back, raise what phase 2
// recorded or run phase 3 (build the Python result).
//
// Phase 2 runs without the interpreter lock: it must not touch any Python
// object. Values it needs from the call are converted in phase 1 (a
// std::string_view of an argument's text stays valid: the caller holds the
// argument for the whole call). Its failures go through the usual raise_*
// helpers and Call::take/check/require, which record the error instead of
// setting it; the road raises it after the interpreter lock is back. A C++
// exception escaping phase 2 poisons the mutex and becomes the internal-error
// exception. Because the mutex is only ever awaited without the interpreter
// lock, the two locks cannot deadlock, and calls on other Commerce objects
// (and every other Python thread) run while this one waits on SQLite.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "bindings/commerce/commerce_state.hpp"
#include "bindings/runtime/argument_slots.hpp"
#include "bindings/runtime/arguments.hpp"
#include "bindings/runtime/errors.hpp"
#include "bindings/runtime/function_ref.hpp"
#include "bindings/runtime/record_object.hpp"
#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/core/uuid.hpp"

namespace kestrune::py {

// One declaration per method: its signature and its failure prefix ("Failed
// to get order: "; empty for the few methods that raise the bare message).
// The parameters are the list the class's method row names too (see
// MethodRow), so the names the road takes and the text signature Python
// shows cannot differ.
// The most parameters any method takes (the road's slots).
inline constexpr std::size_t kMaxMethodParams = 24;

struct Method {
  Signature signature;
  std::string_view prefix;

  constexpr Method(std::string_view full_name, std::span<const Param> params, std::string_view failure_prefix)
      : signature(full_name, params), prefix(failure_prefix) {
    if (params.size() > kMaxMethodParams) throw "more parameters than the road holds";
  }

  // The key of the parameter called `name` (see Signature::operator[]).
  consteval ParamKey operator[](std::string_view name) const { return signature[name]; }
  consteval ParamKey at(std::size_t index) const { return signature.at(index); }
};


// The argument slots of phase 1 are a Slots (argument_slots.hpp): a
// converter takes a slot by its parameter's key (`kGet["id"]`), and its
// note names that parameter. Through `run_method<kGet>` they are the
// method's own MethodSlots, on which a key of another method's list does
// not compile.
template <const Method& M>
using MethodSlots = ListSlots<M.signature.params.data()>;

// What phase 2 sees: the shared state, under the mutex, and the method's
// prefix for mapping engine errors.
class Call {
 public:
  Call(CommerceState& state, std::string_view prefix) : state_(state), prefix_(prefix) {}

  CommerceState& state() { return state_; }
  database::Database& database() { return state_.database(); }
  events::EventBus& events() { return state_.events(); }
  CommerceMetrics& metrics() { return *state_.metrics(); }

  // The capability check of an optional storage module.
  bool require(database::BackendCapability capability) {
    return check(state_.database().require_capability(capability));
  }
  // false with RuntimeError "<prefix><message>" recorded for an engine error.
  bool check(const Status<CommerceError>& status) {
    if (status.ok()) return true;
    fail(status.error());
    return false;
  }
  template <typename T, typename Out>
  bool take(Result<T, CommerceError>&& result, Out& out) {
    if (!result.ok()) {
      fail(result.error());
      return false;
    }
    out = std::move(result).value();
    return true;
  }
  void fail(const CommerceError& error);

 private:
  CommerceState& state_;
  std::string_view prefix_;
};

using ConvertPhase = FunctionRef<bool(Slots)>;
using EnginePhase = FunctionRef<bool(Call&)>;
using BuildPhase = FunctionRef<PyObject*()>;

namespace road_detail {
// The road of a method with parameters, on plain Slots, whose keys are
// checked only as a call runs. A method's code never calls it: it calls
// run_method<kX> (below), so that a key of another list does not compile;
// the roads that build their keys from the method they are given
// (run_id_method) call it.
PyObject* run_method_on_slots(const Method& method, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                              PyObject* kwnames, ConvertPhase convert, EnginePhase work, BuildPhase build);
}  // namespace road_detail

// A method with parameters (METH_FASTCALL | METH_KEYWORDS), the method
// named when the binding compiles: phase 1 is given the method's
// MethodSlots (`[&](auto s) { ... }`), so that each key it takes is checked
// against the method's own list.
template <const Method& M, typename Convert>
PyObject* run_method(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                     Convert&& convert, EnginePhase work, BuildPhase build) {
  return road_detail::run_method_on_slots(
      M, self, args, nargs, kwnames, [&](Slots s) -> bool { return convert(MethodSlots<M>(s)); }, work, build);
}
// A method without parameters (METH_NOARGS): no argument phase.
PyObject* run_method(const Method& method, PyObject* self, EnginePhase work, BuildPhase build);

// The most common shape: one id argument (the signature's first parameter),
// taken as text in phase 1 and parsed by `parse` in phase 2 (its ValueError
// text is the area's: "Invalid UUID", "Invalid company UUID: ..."), then
// `work(call, id)`.
using IdParser = FunctionRef<bool(std::string_view, Uuid&)>;
PyObject* run_id_method(const Method& method, PyObject* self, PyObject* const* args,
                        Py_ssize_t nargs, PyObject* kwnames, IdParser parse,
                        FunctionRef<bool(Call&, const Uuid&)> work, BuildPhase build);
// The plain parser: "Invalid UUID" whatever the fault.
bool plain_uuid_text(std::string_view text, Uuid& out);

// Phase 2 alone, for entry points whose first steps are their own (the
// kernel command entry reads its documents before the road): releases the
// interpreter lock, takes the mutex, runs `work`, and comes back. false with
// the Python error set on any failure.
bool run_engine_phase(CommerceState& state, std::string_view prefix, EnginePhase work);

// The C signature of a method with parameters, and the arguments the road
// takes from it: `KPY_API_METHOD(orders_get) { return run_method<kGet>(KPY_ROAD_ARGS, ...); }`.
#define KPY_API_METHOD(name) \
  PyObject* name(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)
#define KPY_ROAD_ARGS self, args, nargs, kwnames
// The C signature of a method without parameters (METH_NOARGS).
#define KPY_API_NOARGS(name) PyObject* name(PyObject* self, PyObject*)

// Phase 3 helpers: None, a bool, the record, or None when nothing matched; a list of records.
// Phase 2: ValueError with `message`, for a value whose meaning is wrong.
inline bool fail_value(std::string_view message) {
  raise_value_error(message);
  return false;
}

inline PyObject* py_none() { Py_RETURN_NONE; }
inline PyObject* py_bool(bool value) { return PyBool_FromLong(value ? 1 : 0); }
template <typename Native, typename ToPy>
PyObject* optional_record(ClassDecl& decl, std::optional<Native>& found, ToPy&& to_py) {
  if (!found) Py_RETURN_NONE;
  return create_py_object(decl, to_py(std::move(*found)));
}
template <typename Native>
PyObject* optional_record(ClassDecl& decl, std::optional<Native>& found) {
  if (!found) Py_RETURN_NONE;
  return create_py_object(decl, std::move(*found));
}
template <typename Native, typename ToPy>
PyObject* record_list(ClassDecl& decl, std::vector<Native>& rows, ToPy&& to_py) {
  std::vector<decltype(to_py(std::move(rows.front())))> out;
  out.reserve(rows.size());
  for (Native& row : rows) out.push_back(to_py(std::move(row)));
  return create_py_list(decl, std::move(out));
}

}  // namespace kestrune::py
