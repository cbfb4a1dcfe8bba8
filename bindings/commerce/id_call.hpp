// The road of every API method that takes one id and makes one repository
// call (get, delete, list-by-parent, ...): the id is taken as text before the
// lock, parsed under it (ValueError), the module's capability is checked, the
// repository is called, and the result is converted after unlocking.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string>
#include <type_traits>
#include <utility>

#include "bindings/commerce/api_call.hpp"
#include "bindings/runtime/argument_slots.hpp"
#include "bindings/runtime/arguments.hpp"
#include "engine/core/uuid.hpp"

namespace kestrune::py {

// `repo_of(database)` hands out the repository; `parse_id(text, id)` parses
// the id or raises; `run(repository, id)` returns a Result; `convert(value)`
// builds the Python result. The parameter's name is the signature's first.
template <typename RepoOf, typename ParseId, typename Run, typename Convert>
PyObject* call_with_id(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                       const Signature& signature, const char* prefix,
                       database::BackendCapability capability, RepoOf&& repo_of, ParseId&& parse_id,
                       Run&& run, Convert&& convert) {
  PyObject* slots[1];
  if (!take_fastcall_args(signature, args, nargs, kwnames, slots)) return nullptr;
  Receiver receiver(self);
  if (!receiver.ok()) return nullptr;
  std::string id_text;
  if (!text_arg(slots[0], signature.params[0], id_text)) return nullptr;
  LockedCall call(receiver, prefix);
  if (!call.ok()) return nullptr;
  Uuid id;
  if (!parse_id(id_text, id)) return nullptr;
  if (!call.require(capability)) return nullptr;
  auto repo = repo_of(call.database());
  std::remove_cvref_t<decltype(run(*repo, id).value())> value{};
  if (!call.take(run(*repo, id), value)) return nullptr;
  call.finish();
  return convert(std::move(value));
}

}  // namespace kestrune::py
