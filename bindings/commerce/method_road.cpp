// The method road (see method_road.hpp): compiled once for every method.
#include "bindings/commerce/method_road.hpp"

#include <string>

#include "bindings/commerce/api_object.hpp"
#include "bindings/runtime/argument_slots.hpp"
#include "bindings/runtime/errors.hpp"

namespace kestrune::py {

void Call::fail(const CommerceError& error) { raise_commerce_error(prefix_, error); }

bool run_engine_phase(CommerceState& state, std::string_view prefix, EnginePhase work) {
  // An in-memory database in a forked child: the parent's file, refused
  // before anything of the state is touched.
  if (auto refused = state.refusal_in_this_process()) {
    raise_commerce_error(prefix, *refused);
    return false;
  }
  Call call(state, prefix);
  DetachedErrors errors;
  std::string panic_text;
  bool panicked = false;
  bool ok = false;
  PyThreadState* thread = PyEval_SaveThread();
  {
    StateLock lock(state);
    if (!lock.ok()) {
      raise_runtime_error(kPoisonedLockMessage);
    } else {
      try {
        ok = work(call);
      } catch (...) {
        // The thread is being ended (pthread_exit): never swallowed.
        if (unwinding_without_cxx_exception()) throw;
        // The state may be half-changed: nobody may use it again.
        lock.poison();
        panicked = true;
        try {
          panic_text = current_exception_text();
        } catch (...) {
          panic_text = "internal error";
        }
      }
    }
  }
  errors.end();
  PyEval_RestoreThread(thread);
  if (panicked) {
    raise_panic(panic_text);
    return false;
  }
  if (!ok) {
    if (errors.pending()) {
      errors.raise();
    } else if (!PyErr_Occurred()) {
      // A phase that fails must say why; never let a call fail silently.
      raise_panic("engine phase failed without an error");
    }
    return false;
  }
  return true;
}

namespace {

PyObject* finish(const Method& method, Receiver& receiver, EnginePhase work, BuildPhase build) {
  if (!run_engine_phase(receiver.state(), method.prefix, work)) return nullptr;
  return build();
}

}  // namespace

PyObject* road_detail::run_method_on_slots(const Method& method, PyObject* self, PyObject* const* args,
                                           Py_ssize_t nargs, PyObject* kwnames, ConvertPhase convert,
                                           EnginePhase work, BuildPhase build) {
  KPY_GUARD_BEGIN
  PyObject* slots[kMaxMethodParams];
  if (method.signature.params.size() > kMaxMethodParams) {
    return raise_panic("method declares more parameters than the road holds");
  }
  if (!take_fastcall_args(method.signature, args, nargs, kwnames, slots)) return nullptr;
  Receiver receiver(self);
  if (!receiver.ok()) return nullptr;
  if (!convert(Slots(slots, method.signature.params))) return nullptr;
  return finish(method, receiver, work, build);
  KPY_GUARD_END(nullptr)
}

PyObject* run_method(const Method& method, PyObject* self, EnginePhase work, BuildPhase build) {
  KPY_GUARD_BEGIN
  Receiver receiver(self);
  if (!receiver.ok()) return nullptr;
  return finish(method, receiver, work, build);
  KPY_GUARD_END(nullptr)
}

PyObject* run_id_method(const Method& method, PyObject* self, PyObject* const* args,
                        Py_ssize_t nargs, PyObject* kwnames, IdParser parse,
                        FunctionRef<bool(Call&, const Uuid&)> work, BuildPhase build) {
  std::string_view text;
  return road_detail::run_method_on_slots(
      method, self, args, nargs, kwnames,
      [&](Slots s) {
        // The id is the first parameter of every method this road serves.
        const ParamKey id{method.signature.params.data(), 0};
        return text_view_arg(s[id], s.name(id), text);
      },
      [&](Call& call) {
        Uuid id;
        return parse(text, id) && work(call, id);
      },
      build);
}

bool plain_uuid_text(std::string_view text, Uuid& out) {
  return uuid_arg_or(text, "Invalid UUID", out);
}

}  // namespace kestrune::py
