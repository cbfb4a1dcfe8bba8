// The road of SyncRuntime's methods (see bindings.hpp), compiled once.
#include <stdexcept>
#include <string>

#include "bindings/commerce/commerce_state.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/errors.hpp"
#include "bindings/runtime/record_object.hpp"
#include "bindings/sync/bindings.hpp"
#include "bindings/runtime/record_values.hpp"
#include "engine/core/json_write.hpp"
#include "engine/core/process_id.hpp"

namespace kestrune::py {

sync::SequencerTransport& SyncCall::transport() {
  // Only the network road gives a call its transport: a local call that
  // reached the sequencer would hold the engine lock across the exchange.
  if (transport_ == nullptr) throw std::logic_error("a local sync call used the sequencer transport");
  return *transport_;
}

bool SyncCall::fail(const sync::SyncError& error) {
  raise_runtime_error(std::string(prefix_) + error.display());
  return false;
}

namespace {

// A network call takes the runtime's network lock first (one sequencer
// exchange at a time), then the engine lock, which its transport lets go for
// each exchange; a local call takes the engine lock alone, so it waits only
// for the engine steps of a network call, never for the sequencer.
PyObject* finish(const Method& method, std::shared_ptr<sync::SyncRuntimeCore> core, SyncPhase work,
                 BuildPhase build, bool network) {
  // A forked child: nothing of the core is touched, its locks included.
  if (core->owner_pid != current_process_id()) {
    raise_runtime_error(std::string(method.prefix) + sync::made_in_another_process_text(core->owner_pid));
    return nullptr;
  }
  DetachedErrors errors;
  std::string panic_text;
  bool panicked = false;
  bool ok = false;
  PyThreadState* thread = PyEval_SaveThread();
  {
    std::unique_lock<std::mutex> exchange;
    if (network) exchange = std::unique_lock<std::mutex>(core->network_mutex);
    std::unique_lock<std::mutex> lock(core->mutex);
    sync::ReleasingTransport released(*core->transport, lock);
    SyncCall call(*core, method.prefix, network ? &released : nullptr);
    if (core->poisoned) {
      raise_runtime_error(kPoisonedLockMessage);
    } else {
      try {
        ok = work(call);
      } catch (...) {
        // The thread is being ended (pthread_exit): never swallowed.
        if (unwinding_without_cxx_exception()) throw;
        // The transport takes the engine lock back as the exception leaves
        // it, so the flag is set under the lock.
        core->poisoned = true;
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
  if (panicked) return raise_panic(panic_text);
  if (!ok) {
    if (errors.pending()) return errors.raise();
    if (!PyErr_Occurred()) return raise_panic("engine phase failed without an error");
    return nullptr;
  }
  return build();
}

// The receiver's share of the core, taken under a read borrow.
std::shared_ptr<sync::SyncRuntimeCore> core_of(PyObject* self) {
  auto* o = as_record<SyncHandle>(self);
  ReadBorrow borrow(o->borrow);
  if (!borrow.ok()) {
    fail_read_borrow();
    return nullptr;
  }
  return o->record.core;
}

}  // namespace

PyObject* road_detail::run_sync_method_on_slots(const Method& method, PyObject* self, PyObject* const* args,
                                                Py_ssize_t nargs, PyObject* kwnames, ConvertPhase convert,
                                                SyncPhase work, BuildPhase build) {
  KPY_GUARD_BEGIN
  PyObject* slots[kMaxMethodParams];
  if (!take_fastcall_args(method.signature, args, nargs, kwnames, slots)) return nullptr;
  auto core = core_of(self);
  if (!core) return nullptr;
  if (!convert(Slots(slots, method.signature.params))) return nullptr;
  return finish(method, std::move(core), work, build, false);
  KPY_GUARD_END(nullptr)
}

PyObject* run_sync_method(const Method& method, PyObject* self, SyncPhase work, BuildPhase build) {
  KPY_GUARD_BEGIN
  auto core = core_of(self);
  if (!core) return nullptr;
  return finish(method, std::move(core), work, build, false);
  KPY_GUARD_END(nullptr)
}

PyObject* run_sync_network_method(const Method& method, PyObject* self, SyncPhase work, BuildPhase build) {
  KPY_GUARD_BEGIN
  auto core = core_of(self);
  if (!core) return nullptr;
  return finish(method, std::move(core), work, build, true);
  KPY_GUARD_END(nullptr)
}

// ---- Conversions ----

SyncEventPy sync_event_to_py(const sync::SyncEvent& e) {
  SyncEventPy p;
  p.id = e.id.to_string();
  p.sequence = e.sequence;
  p.sequence_authority = sync::sequence_authority_text(e.sequence_authority);
  if (e.sequence != 0) {
    if (e.sequence_authority == sync::SequenceAuthority::CanonicalRemote) p.canonical_sequence = e.sequence;
    else p.local_sequence = e.sequence;
  }
  p.event_type = e.event_type;
  p.entity_type = e.entity_type;
  p.entity_id = e.entity_id;
  p.payload_json = json::to_compact(e.payload);
  p.hash = e.hash;
  p.signature = e.signature;
  p.command_id = e.command_id;
  p.base_version = e.base_version;
  p.source_agent_id = e.source_agent_id;
  p.agent_key_id = e.agent_key_id;
  p.timestamp = e.timestamp.to_rfc3339();
  return p;
}


SyncStatusPy sync_status_to_py(const sync::SyncStatusView& s) {
  SyncStatusPy p;
  p.initialized = s.initialized;
  p.local_head = s.local_head;
  p.remote_head = s.remote_head;
  p.remote_state_root = s.remote_state_root;
  p.last_commitment_id = s.last_commitment_id;
  p.remote_cursor = s.remote_cursor;
  p.next_pull_cursor = s.next_pull_cursor;
  p.last_acknowledged_remote_sequence = s.last_acknowledged_remote_sequence;
  p.pending = s.pending;
  p.dead_letters = s.dead_letters;
  p.retained_confirmations = s.retained_confirmations;
  p.lag = s.lag;
  p.caught_up = s.caught_up;
  p.last_push = optional_text(s.last_push);
  p.last_pull = optional_text(s.last_pull);
  p.buffered_events = s.buffered_events;
  p.remote_rollback_from = s.remote_rollback_from;
  p.remote_rollback_to = s.remote_rollback_to;
  return p;
}

SyncConfirmationPy sync_confirmation_to_py(const sync::PushConfirmation& c) {
  return SyncConfirmationPy{c.event_id.to_string(), c.command_id, c.event_type, c.entity_type, c.entity_id,
                            c.local_sequence, c.remote_sequence, c.hash, c.receipt, c.confirmed_at.to_rfc3339()};
}

SyncRejectionPy sync_rejection_to_py(const sync::PushRejection& r) {
  return SyncRejectionPy{r.event_id.to_string(), r.code, r.reason, r.retryable};
}

SyncDeadLetterPy sync_dead_letter_to_py(const sync::DeadLetter& d) {
  return SyncDeadLetterPy{sync_event_to_py(d.event), sync_rejection_to_py(d.rejection), d.rejected_at.to_rfc3339()};
}

SyncPushResultPy sync_push_result_to_py(const sync::PushResult& r) {
  SyncPushResultPy p;
  p.accepted = r.accepted;
  p.remote_head = r.remote_head;
  p.acknowledged_head = r.acknowledged_head();
  for (const auto& a : r.acknowledgements)
    p.acknowledgements.push_back(SyncAcknowledgementPy{a.event_id.to_string(), a.remote_sequence, a.receipt});
  p.rejections = convert_all(r.rejections, sync_rejection_to_py);
  return p;
}

SyncPullResultPy sync_pull_result_to_py(const sync::PullResult& r) {
  return SyncPullResultPy{convert_all(r.events, sync_event_to_py), r.remote_head, r.has_more};
}

}  // namespace kestrune::py
